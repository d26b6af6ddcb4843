#pragma once

// The encodings a text file is read in and saved back in, byte for byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qd {

enum class TTextEncoding {
    Utf8,
    // Not UTF-8: every byte one character of the same code.
    Latin1,
    // Not UTF-8, with bytes in 0x80-0x9F that Windows-1252 gives characters (curly quotes, the
    // euro sign): those read as them; the five bytes it leaves undefined keep their own codes.
    Windows1252,
    // Read only when the file begins with the byte-order mark, which a save writes again.
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE,
};

// Its name in messages ("UTF-16 (little-endian)").
QString EncodingName(TTextEncoding encoding);
// One byte a character, which not every character fits.
bool IsSingleByte(TTextEncoding encoding);
// Every character of text can be written in encoding.
bool FitsEncoding(QStringView text, TTextEncoding encoding);

// The UTF-16 or UTF-32 byte-order mark at the start of bytes (Utf8 when there is none): the
// four bytes of UTF-32's little-endian mark start with those of UTF-16's, and win.
TTextEncoding WideEncodingByMark(QByteArrayView start);
// The mark's bytes for a UTF-16 or UTF-32 encoding.
QByteArray ByteOrderMark(TTextEncoding encoding);

// Decodes bytes (without a mark) of a UTF-16 or UTF-32 encoding. False when they are not valid
// in it (a cut character, a code beyond U+10FFFF or a surrogate in UTF-32); text then holds
// what could be read, with U+FFFD in place of the faults, for showing only. Unpaired surrogates
// of UTF-16 are kept as they are, which writing gives back as the same bytes.
bool DecodeWide(QByteArrayView bytes, TTextEncoding encoding, QString &text);

// Whether bytes hold a byte of 0x80-0x9F that Windows-1252 defines.
bool HasWindows1252Bytes(QByteArrayView bytes);
// The character of a Windows-1252 byte.
char16_t Windows1252Char(uchar byte);
// The byte of a character that fits Windows-1252 (FitsEncoding).
uchar Windows1252Byte(char16_t c);

} // namespace qd
