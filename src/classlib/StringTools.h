#pragma once

// Tokens of a text split at a delimiter of one or more characters. Positions are 1-based, as
// the folder lists and watcher settings that use them count.

#include <QString>
#include <QStringList>

namespace qd {

// Whether delimiter occurs in s at position pos; after gets the position just behind it.
bool MatchAt(const QString &s, const QString &delimiter, qsizetype pos, qsizetype *after = nullptr);

// The position of the n-th non-overlapping occurrence of delimiter, searched left to right;
// 0 when there are fewer (or delimiter is empty).
qsizetype PosOfNth(const QString &s, const QString &delimiter, qsizetype n);

// The count characters of s from index, or the empty text when they do not all lie in s.
QString SafeCopy(const QString &s, qsizetype index, qsizetype count);

// The n-th token of s (empty tokens count). last turns true once n lies past the last token.
QString GetToken(const QString &s, const QString &delimiter, qsizetype n, bool &last);

// Clears list and adds every token of s in order: "a;" gives "a" and "", the empty text none.
void SplitString(const QString &s, const QString &delimiter, QStringList &list);
QStringList SplitString(const QString &s, const QString &delimiter);

// The items with delimiter between them; SplitString gives them back.
QString JoinStrings(const QStringList &list, const QString &delimiter);

} // namespace qd
