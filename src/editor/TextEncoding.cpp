/*
 * Names the supported encodings, checks whether text fits one and finds a UTF-16 or UTF-32 mark.
 * It also decodes wide bytes and converts single characters for Windows-1252. One 32-entry table
 * of characters for 0x80-0x9F serves every Windows-1252 function here and FitsEncoding.
 */
#include "editor/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace qd {

namespace {

// The characters of 0x80-0x9F; 0 where Windows-1252 defines none (the byte keeps its own code).
constexpr char16_t HighControls[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// The byte of c among 0x80-0x9F, or 0.
uchar highControlByte(char16_t c)
{
    // A byte in this range keeps its own code only where the table has no character for it. Where
    // it has one, that byte reads as another character, so c has no byte. Callers pass only c >=
    // 0x80 outside 0xA0-0xFF.
    if (c >= 0x80 && c <= 0x9F)
        return HighControls[c - 0x80] == 0 ? uchar(c) : 0;
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == c)
            return uchar(0x80 + i);
    return 0;
}

// Byte i of the unit is shifted by 8*i, and is taken from the far end when big-endian. The bytes
// 12 34 give 0x1234 big-endian and 0x3412 little-endian.
quint32 readUnit(const uchar *p, int size, bool bigEndian)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint32(p[bigEndian ? size - 1 - i : i]) << (8 * i);
    return value;
}

} // namespace

QString EncodingName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TTextEncoding::Latin1:
        return QStringLiteral("Latin-1 (ISO 8859-1)");
    case TTextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case TTextEncoding::Utf16LE:
        return QStringLiteral("UTF-16 (little-endian)");
    case TTextEncoding::Utf16BE:
        return QStringLiteral("UTF-16 (big-endian)");
    case TTextEncoding::Utf32LE:
        return QStringLiteral("UTF-32 (little-endian)");
    case TTextEncoding::Utf32BE:
        return QStringLiteral("UTF-32 (big-endian)");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

bool IsSingleByte(TTextEncoding encoding)
{
    return encoding == TTextEncoding::Latin1 || encoding == TTextEncoding::Windows1252;
}

bool FitsEncoding(QStringView text, TTextEncoding encoding)
{
    if (encoding == TTextEncoding::Latin1)
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (encoding == TTextEncoding::Windows1252)
        return std::all_of(text.begin(), text.end(), [](QChar c) {
            const char16_t u = c.unicode();
            return u < 0x80 || (u >= 0xA0 && u <= 0xFF) || highControlByte(u) != 0;
        });
    // UTF-8, UTF-16 and UTF-32 can hold every character of a QString.
    return true;
}

TTextEncoding WideEncodingByMark(QByteArrayView start)
{
    const auto starts = [&](const char *mark, qsizetype n) {
        // The size is checked first, so a start shorter than the mark is never read past its end.
        return start.size() >= n && std::memcmp(start.data(), mark, size_t(n)) == 0;
    };
    // This must come before the two-byte little-endian test; otherwise a UTF-32 little-endian file
    // would read as UTF-16.
    if (starts("\xFF\xFE\x00\x00", 4))
        return TTextEncoding::Utf32LE;
    if (starts("\x00\x00\xFE\xFF", 4))
        return TTextEncoding::Utf32BE;
    if (starts("\xFF\xFE", 2))
        return TTextEncoding::Utf16LE;
    if (starts("\xFE\xFF", 2))
        return TTextEncoding::Utf16BE;
    // Utf8 means only that no wide mark is there; the bytes are not checked.
    return TTextEncoding::Utf8;
}

QByteArray ByteOrderMark(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf16LE:
        return QByteArray("\xFF\xFE", 2);
    case TTextEncoding::Utf16BE:
        return QByteArray("\xFE\xFF", 2);
    case TTextEncoding::Utf32LE:
        return QByteArray("\xFF\xFE\x00\x00", 4);
    case TTextEncoding::Utf32BE:
        return QByteArray("\x00\x00\xFE\xFF", 4);
    default:
        // UTF-8 and the single-byte encodings get no mark.
        return QByteArray();
    }
}

bool DecodeWide(QByteArrayView bytes, TTextEncoding encoding, QString &text)
{
    const bool wide32 = encoding == TTextEncoding::Utf32LE || encoding == TTextEncoding::Utf32BE;
    const bool bigEndian = encoding == TTextEncoding::Utf16BE || encoding == TTextEncoding::Utf32BE;
    const int unit = wide32 ? 4 : 2;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype units = bytes.size() / unit;
    // A trailing partial unit makes the result invalid. The loop reads only whole units, and the
    // remnant becomes one U+FFFD at the end.
    bool valid = bytes.size() % unit == 0;
    text.clear();
    // A UTF-32 code above U+FFFF takes two UTF-16 units; the extra 1 is for a possible trailing
    // replacement.
    text.reserve(units * (wide32 ? 2 : 1) + 1);
    for (qsizetype i = 0; i < units; ++i) {
        const quint32 value = readUnit(p + i * unit, unit, bigEndian);
        if (!wide32) {
            // UTF-16 units are copied unchecked, lone surrogates included, so UTF-16 fails only on
            // an odd byte count.
            text.append(QChar(char16_t(value)));
        } else if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            valid = false;
            text.append(QChar(QChar::ReplacementCharacter));
        } else {
            const char32_t code = value;
            // fromUcs4 gives a surrogate pair for codes above U+FFFF.
            text.append(QString::fromUcs4(&code, 1));
        }
    }
    if (bytes.size() % unit != 0)
        text.append(QChar(QChar::ReplacementCharacter));
    return valid;
}

bool HasWindows1252Bytes(QByteArrayView bytes)
{
    // Only the defined bytes count; a file with only the undefined ones does not need Windows-1252
    // to read the same.
    return std::any_of(bytes.begin(), bytes.end(), [](char b) {
        const uchar u = uchar(b);
        return u >= 0x80 && u <= 0x9F && HighControls[u - 0x80] != 0;
    });
}

char16_t Windows1252Char(uchar byte)
{
    if (byte >= 0x80 && byte <= 0x9F && HighControls[byte - 0x80] != 0)
        return HighControls[byte - 0x80];
    // Every other byte maps to the character of the same code.
    return byte;
}

uchar Windows1252Byte(char16_t c)
{
    // 0 also comes back for a character with no byte, and it is also the byte of U+0000, so
    // callers check FitsEncoding first.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return uchar(c);
    return highControlByte(c);
}

} // namespace qd
