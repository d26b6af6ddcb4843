/*
 * Builds a Blowfish CFB-8 cipher from a pass phrase once per TPassPhraseCipher and runs it over
 * byte arrays; the free Encrypt and Decrypt functions each build a short-lived cipher and call it.
 * The constructor turns the padded pass phrase into the key schedule, and each run works on a copy
 * of that schedule, so calls do not affect one another and the object can stay const. Decrypt with
 * a prefix check compares the first 32 deciphered bytes with the padded phrase. The decimal-code
 * helpers turn cipher bytes into digit text and back.
 */
#include "shell/Encrypt.h"

#include "classlib/TextFile.h"
#include "shell/Blowfish.h"

#include <string.h>

namespace qd {

namespace {

constexpr int PassPhraseLength = 32;
constexpr quint8 FixedIV[8] = { 0x5A, 0x93, 0xC1, 0xE0, 0xB7, 0x26, 0x4D, 0x8F };

// Only spaces are stripped, and only from the end: "ab  " becomes "ab", and an all-blank array
// becomes empty.
QByteArray withoutTrailingBlanks(const QByteArray &bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return bytes.left(end);
}

} // namespace

QByteArray PaddedPassPhrase(const QString &passPhrase, bool caseSensitive)
{
    QByteArray padded = (caseSensitive ? passPhrase : passPhrase.toUpper()).toUtf8();
    // The cut counts UTF-8 bytes, not characters; a 5-byte phrase gets 27 blanks, and a 40-byte
    // phrase loses its last 8 bytes.
    if (padded.size() > PassPhraseLength)
        padded.truncate(PassPhraseLength);
    else
        padded.append(PassPhraseLength - padded.size(), ' ');
    return padded;
}

TPassPhraseCipher::TPassPhraseCipher(const QString &passPhrase, bool caseSensitive)
    : m_padded(PaddedPassPhrase(passPhrase, caseSensitive))
    , m_schedule(std::make_unique<TBlowfishContext>())
{
    // The key lives on the stack only while BlowfishInit reads it; the wipe below clears it again.
    quint8 key[PassPhraseLength];
    key[0] = 0;
    std::memcpy(key + 1, m_padded.constData(), PassPhraseLength - 1);
    BlowfishInit(*m_schedule, key, PassPhraseLength, FixedIV);
    explicit_bzero(key, sizeof key);
}

TPassPhraseCipher::~TPassPhraseCipher()
{
    BlowfishBurn(*m_schedule);
}

// Runs CFB-8 over data in place, from a copy of the schedule with its feedback register fresh.
void TPassPhraseCipher::run(QByteArray &data, bool encrypting) const
{
    // The copy starts every call from the initialisation vector, so encrypting the same text twice
    // gives the same bytes, and the stored schedule is never advanced.
    TBlowfishContext context = *m_schedule;
    auto *bytes = reinterpret_cast<quint8 *>(data.data());
    if (encrypting)
        BlowfishEncryptCFB8(context, bytes, bytes, data.size());
    else
        BlowfishDecryptCFB8(context, bytes, bytes, data.size());
    // The copy holds schedule and feedback state, so it is wiped as the stored schedule is in the
    // destructor.
    BlowfishBurn(context);
}

QByteArray TPassPhraseCipher::Encrypt(const QByteArray &text, bool addPrefix) const
{
    // With the prefix the cipher text is 32 bytes longer than text.
    QByteArray data = addPrefix ? m_padded + text : text;
    run(data, true);
    return data;
}

bool TPassPhraseCipher::Decrypt(const QByteArray &cipher, QByteArray &plain, bool checkPrefix) const
{
    QByteArray data = cipher;
    run(data, false);
    if (!checkPrefix) {
        plain = data;
        return true;
    }
    // A cipher text shorter than 32 bytes leaves plain empty and compares only what there is with
    // the padded phrase.
    const QByteArray prefix = data.left(PassPhraseLength);
    plain = data.mid(PassPhraseLength);
    return withoutTrailingBlanks(prefix) == withoutTrailingBlanks(m_padded);
}

QByteArray EncryptString(
    const QByteArray &text, const QString &passPhrase, bool caseSensitive, bool addPrefix)
{
    return TPassPhraseCipher(passPhrase, caseSensitive).Encrypt(text, addPrefix);
}

QByteArray EncryptWithKeyCheck(
    const QByteArray &text, const QString &passPhrase, bool caseSensitive)
{
    return EncryptString(text, passPhrase, caseSensitive, true);
}

bool DecryptString(const QByteArray &cipher, QByteArray &plain, const QString &passPhrase,
    bool caseSensitive, bool checkPrefix)
{
    return TPassPhraseCipher(passPhrase, caseSensitive).Decrypt(cipher, plain, checkPrefix);
}

bool DecryptWithKeyCheck(
    const QByteArray &cipher, QByteArray &plain, const QString &passPhrase, bool caseSensitive)
{
    return DecryptString(cipher, plain, passPhrase, caseSensitive, true);
}

bool DecryptFileCheck(
    const QString &fileName, QByteArray &plain, const QString &passPhrase, bool caseSensitive)
{
    return DecryptWithKeyCheck(ReadFileBytes(fileName), plain, passPhrase, caseSensitive);
}

QString EncodeDecimalCodes(const QByteArray &bytes)
{
    QString text;
    // Each byte takes exactly three characters.
    text.reserve(bytes.size() * 3);
    for (const char c : bytes)
        text += QStringLiteral("%1").arg(quint8(c), 3, 10, QLatin1Char('0'));
    return text;
}

QByteArray DecodeDecimalCodes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 3 + 1);
    // "12345" is read as the groups "123" and "45".
    for (qsizetype i = 0; i < text.size(); i += 3) {
        const QStringView group = QStringView(text).mid(i, 3);
        bool ok = false;
        const int value = group.toInt(&ok, 10);
        // The cast keeps the low 8 bits: "300" gives 44, and "-01" parses as -1 and gives 255.
        bytes.append(ok ? char(quint8(value)) : char(20));
    }
    return bytes;
}

} // namespace qd
