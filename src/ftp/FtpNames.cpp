/*
 * Converts between a server's name bytes and a text that gives the same bytes back. Decoding tries
 * strict UTF-8 first. If that fails, it walks the bytes, keeping each well-formed UTF-8 sequence
 * and storing every other byte as RawBase plus the byte. Encoding reverses this: those characters
 * become their bytes again, and the text between them is written as UTF-8 or Latin-1. The address
 * form percent-encodes the kept bytes and "%", and reading it back rebuilds the bytes and decodes
 * them by the same rules.
 */
#include "ftp/FtpNames.h"

#include <QStringDecoder>

namespace qd {

namespace {

// Bytes below 0x80 always decode as themselves, so a kept byte is 0x80..0xFF and its character
// lies in 0xDC80..0xDCFF, the range IsRaw tests; byte 0xE9 becomes U+DCE9.
constexpr char16_t RawBase = 0xdc00;

bool IsRaw(char16_t c)
{
    return c >= 0xdc80 && c <= 0xdcff;
}

bool Continuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at i, 0 when there is none.
int SequenceLength(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    const qsizetype left = bytes.size() - i;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so valid two-byte leads start at
    // 0xC2.
    if (lead >= 0xc2 && lead <= 0xdf)
        return left >= 2 && Continuation(at(i + 1)) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        if (left < 3 || !Continuation(at(i + 1)) || !Continuation(at(i + 2)))
            return 0;
        // Neither an overlong form nor a surrogate.
        if ((lead == 0xe0 && at(i + 1) < 0xa0) || (lead == 0xed && at(i + 1) > 0x9f))
            return 0;
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        if (left < 4 || !Continuation(at(i + 1)) || !Continuation(at(i + 2))
            || !Continuation(at(i + 3)))
            return 0;
        // 0xF0 with a second byte below 0x90 is overlong; 0xF4 above 0x8F would pass U+10FFFF.
        if ((lead == 0xf0 && at(i + 1) < 0x90) || (lead == 0xf4 && at(i + 1) > 0x8f))
            return 0;
        return 4;
    }
    return 0;
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString ServerNameFromBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // Well-formed names return here; only a failed decode takes the byte walk.
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = SequenceLength(bytes, i);
        if (length == 0) {
            // For Latin-1 "caf\xE9", 0xE9 lacks its two continuation bytes, so the length is 0 and
            // it is kept as U+DCE9.
            text += QChar(char16_t(RawBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + i, length);
        i += length;
    }
    return text;
}

QByteArray ServerNameBytes(QStringView name, bool singleByte)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype plainStart = 0;
    auto flushPlain = [&](qsizetype end) {
        if (end <= plainStart)
            return;
        const QStringView plain = name.mid(plainStart, end - plainStart);
        // The whole run goes as Latin-1 only if every character in it fits one byte; one wider
        // character sends the run as UTF-8.
        bool latin1 = singleByte;
        if (latin1)
            for (const QChar c : plain)
                latin1 = latin1 && c.unicode() <= 0xff;
        bytes += latin1 ? plain.toLatin1() : plain.toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!IsRaw(name[i].unicode()))
            continue;
        flushPlain(i);
        bytes += char(name[i].unicode() - RawBase);
        plainStart = i + 1;
    }
    flushPlain(name.size());
    return bytes;
}

bool HoldsRawBytes(QStringView name)
{
    for (const QChar c : name)
        if (IsRaw(c.unicode()))
            return true;
    return false;
}

QString AddressPath(QStringView name)
{
    QString path;
    path.reserve(name.size());
    for (const QChar c : name) {
        if (IsRaw(c.unicode()))
            path += QStringLiteral("%%1").arg(int(c.unicode() - RawBase), 2, 16).toUpper();
        else if (c == u'%')
            path += QStringLiteral("%25");
        else
            path += c;
    }
    return path;
}

QString FromAddressPath(QStringView path)
{
    if (!path.contains(u'%'))
        return path.toString();
    // The escaped bytes join the text's own UTF-8 and are read again as a server's name.
    QByteArray bytes;
    qsizetype plainStart = 0;
    // Each escape consumes three characters, so an escaped "%25" followed by "41" yields byte 0x25
    // and then the text "41".
    for (qsizetype i = 0; i + 2 < path.size(); ++i) {
        const int escaped = EscapedByteAt(path, i);
        if (escaped < 0)
            continue;
        bytes += ServerNameBytes(path.mid(plainStart, i - plainStart));
        bytes += char(escaped);
        i += 2;
        plainStart = i + 1;
    }
    bytes += ServerNameBytes(path.mid(plainStart));
    // Decoding the joined bytes makes "%C3%A9" read back as "é", while a lone "%E9" stays a kept
    // byte.
    return ServerNameFromBytes(bytes);
}

int EscapedByteAt(QStringView text, qsizetype i)
{
    if (i < 0 || i + 2 >= text.size() || text[i] != u'%')
        return -1;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

QString ReadableText(QStringView text)
{
    QString readable = text.toString();
    for (QChar &c : readable)
        if (IsRaw(c.unicode()))
            c = QChar(char16_t(c.unicode() - RawBase));
    return readable;
}

} // namespace qd
