/*
 * Gives the XML document 1-based substring search, and whole-file byte loading and atomic saving,
 * on top of the text file helpers.
 */
#include "browsers/XMLStrings.h"

#include "classlib/TextFile.h"

namespace qd {

qsizetype PosFromOffset(const QString &subStr, const QString &s, qsizetype offset)
{
    if (subStr.isEmpty() || s.isEmpty())
        return 0;
    const qsizetype from = offset < 1 ? 0 : offset - 1;
    if (from >= s.size())
        return 0;
    // The -1 that indexOf gives for no match becomes 0, and a match at index 0 becomes 1.
    return s.indexOf(subStr, from) + 1;
}

void LoadStringFromFile(const QString &fileName, QByteArray &s)
{
    s = ReadFileBytes(fileName);
}

void SaveStringToFile(const QString &fileName, const QByteArray &s)
{
    WriteFileAtomically(fileName, s);
}

} // namespace qd
