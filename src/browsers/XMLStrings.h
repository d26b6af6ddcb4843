#pragma once

// Text and file routines of the XML document: positions are 1-based.

#include <QByteArray>
#include <QString>

namespace qd {

// The position of subStr in s at or after offset; 0 when it is not there or either is empty.
qsizetype PosFromOffset(const QString &subStr, const QString &s, qsizetype offset);

// s := the file's bytes, exactly. A file that cannot be read raises Exception naming it.
void LoadStringFromFile(const QString &fileName, QByteArray &s);

// Replaces the file with the bytes of s in one step, so a failed write leaves the old file
// whole; a file that cannot be created raises Exception naming it.
void SaveStringToFile(const QString &fileName, const QByteArray &s);

} // namespace qd
