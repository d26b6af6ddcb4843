#pragma once

// The blocks a text file is read and written in. Their sizes only bound the memory a load or a
// save holds at a time; no byte of the text depends on where a block ends. Tests set small
// ones, so that a small text crosses as many block ends as a file of megabytes does.

#include <QtGlobal>

namespace qd {

// Bytes read from a stream in one call while loading (4 MiB).
extern qint64 TextReadBlockBytes;
// Bytes gathered before they are handed to the stream while saving (1 MiB).
extern qsizetype TextWriteBlockBytes;
// Characters encoded in one call while saving (64 Ki); at least 2, so a surrogate pair fits.
extern qsizetype TextEncodePieceChars;

} // namespace qd
