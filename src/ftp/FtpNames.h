#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace qd {

// Remote names as the server has them. A server's names are bytes: mostly UTF-8, but a folder
// may hold Latin-1 or other single-byte names beside them, and two names can read the same
// ("café" in Latin-1 and in UTF-8) while being different entries. A name is therefore kept as
// a text that gives its bytes back: UTF-8 where the bytes are UTF-8, and each other byte as the
// character U+DC80..U+DCFF (a lone low surrogate, which no decoded UTF-8 ever holds). Commands
// about a listed entry send those bytes; only VisibleName turns such a text into something to
// read.

// The name for bytes the server sent.
QString ServerNameFromBytes(const QByteArray &bytes);
// The bytes of a name: each kept byte as it came; every other character in UTF-8, or in Latin-1
// when singleByte is set and the character has a Latin-1 code.
QByteArray ServerNameBytes(QStringView name, bool singleByte = false);
// Whether the name holds bytes that are no UTF-8.
bool HoldsRawBytes(QStringView name);
// A name with its kept bytes percent-encoded ("%E9"), and "%" itself as "%25", for an "ftp://"
// address; FromAddressPath reverses it (a "%" without two hexadecimal digits stays itself).
QString AddressPath(QStringView name);
QString FromAddressPath(QStringView path);
// The byte that the escape "%" + two hexadecimal digits at position i of text stands for; -1
// when no such escape starts there. The reader of every escaped part of an address.
int EscapedByteAt(QStringView text, qsizetype i);
// A server's text (a reply, a listing line) to read in a message or the log: each kept byte as
// its Latin-1 character, everything else as it is.
QString ReadableText(QStringView text);

} // namespace qd
