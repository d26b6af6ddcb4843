/*
 * Splits and rejoins delimited text using 1-based positions. PosOfNth finds the n-th delimiter,
 * SafeCopy extracts a clamped range, and GetToken combines the two to pick one token. SplitString
 * walks the text once and yields the same tokens in order.
 */
#include "classlib/StringTools.h"

namespace qd {

bool MatchAt(const QString &s, const QString &delimiter, qsizetype pos, qsizetype *after)
{
    // pos is 1-based, and slicing at pos-1 is capped at the text's length, so a pos past the end
    // gives an empty view and no match. In "a;b" with ";", pos 2 matches and after becomes 3.
    const bool match = !delimiter.isEmpty() && pos >= 1
        && QStringView(s).sliced(std::min(pos - 1, s.size())).startsWith(delimiter);
    if (after)
        *after = match ? pos + delimiter.size() : pos;
    return match;
}

qsizetype PosOfNth(const QString &s, const QString &delimiter, qsizetype n)
{
    // An empty delimiter would match everywhere without advancing: it never matches.
    if (delimiter.isEmpty() || n < 1)
        return 0;
    qsizetype from = 0;
    qsizetype found = -1;
    for (qsizetype i = 0; i < n; ++i) {
        found = s.indexOf(delimiter, from);
        if (found < 0)
            return 0;
        // Searching resumes past the whole delimiter, so matches never overlap: "aaaa" with "aa"
        // and n 2 gives 3.
        from = found + delimiter.size();
    }
    return found + 1;
}

QString SafeCopy(const QString &s, qsizetype index, qsizetype count)
{
    // Clamped into 1..length, the lower bound first, so an empty s yields 0 and no copy.
    if (index < 1)
        index = 1;
    else if (index > s.size())
        index = s.size();
    // An index past the end is clamped to the last character, so "abc" with index 10 and count 1
    // gives "c". With index 2, count 2 gives "bc", while count 3 reaches position 4 and gives
    // empty text.
    if (index < 1 || count < 0 || index + count - 1 > s.size())
        return QString();
    return s.mid(index - 1, count);
}

QString GetToken(const QString &s, const QString &delimiter, qsizetype n, bool &last)
{
    last = false;
    if (n < 1 || s.isEmpty()) {
        last = true;
        return QString();
    }
    qsizetype start = 1;
    if (n > 1) {
        // Token n begins right after the (n-1)-th delimiter. In "a;;b" with n 3, PosOfNth returns
        // 3, start is 4, no delimiter follows, and SafeCopy(4, 1) gives "b".
        const qsizetype previous = PosOfNth(s, delimiter, n - 1);
        if (previous == 0) {
            last = true;
            return QString();
        }
        start = previous + delimiter.size();
    }
    // In "a;" with n 2, start is 3, past the end, so the token is empty and last stays false.
    if (start > s.size())
        return QString(); // the empty token behind a trailing delimiter
    const qsizetype next = s.indexOf(delimiter, start - 1);
    const qsizetype end = delimiter.isEmpty() || next < 0 ? s.size() + 1 : next + 1;
    return SafeCopy(s, start, end - start);
}

void SplitString(const QString &s, const QString &delimiter, QStringList &list)
{
    list.clear();
    if (s.isEmpty())
        return;
    // Walks the text once; each token is what GetToken gives for its number.
    qsizetype from = 0;
    while (true) {
        // An empty delimiter makes the whole text one token.
        const qsizetype next = delimiter.isEmpty() ? -1 : s.indexOf(delimiter, from);
        if (next < 0) {
            list.append(s.mid(from));
            return;
        }
        list.append(s.mid(from, next - from));
        from = next + delimiter.size();
    }
}

QStringList SplitString(const QString &s, const QString &delimiter)
{
    QStringList list;
    SplitString(s, delimiter, list);
    return list;
}

QString JoinStrings(const QStringList &list, const QString &delimiter)
{
    // Items that contain the delimiter split into more items. An empty list and a list of one
    // empty item both join to empty text, which splits back to no items.
    return list.join(delimiter);
}

} // namespace qd
