#pragma once

#include <QString>

namespace qd {

// What the statement splitter and the history's masking both need to read SQL literals the way
// the server reads them, kept in one place so that the two never disagree on where a literal
// ends.

// A letter, digit, "_", "$" or "#": a character that continues a name.
bool IsSqlNameChar(QChar c);

// Whether a q'x...x' literal opens at the q at p: a quote follows, then a delimiter that is
// neither a blank nor a quote. Whether the q starts a word is the caller's to judge.
bool OpensAltQuote(QStringView text, qsizetype p);

// The character that closes a q'x...x' literal opened with open: "]", "}", ")" or ">" for their
// brackets, else the same character.
QChar AltQuoteClosing(QChar open);

} // namespace qd
