#pragma once

#include <QString>
#include <QStringView>

namespace qd {

class TMFtpFileInfoList;

// Line 1 of the index files of the archive whose entries take two lines (the name line, then
// the description line); it selects that layout.
inline constexpr QStringView TwoLineIndexBanner
    = u"******** Quarlo Shareware Library - the file you want, described in a line ********";

// The longest index text read; a larger one is not an index file.
inline constexpr qsizetype MaxIndexTextLength = 16 * 1024 * 1024;
// A description is cut to this many characters.
inline constexpr int MaxIndexDescriptionLength = 999;

// Reads the text of a folder's index file and stores each description in the entries of the
// listing that carry exactly that name (case matters): first every description is cleared, then
// the layout is chosen by the first lines (a keeper's separator list, fixed columns, two-line
// entries, 8.3 names, else "name description" lines with optional quotes around the name).
// Names that are not listed are ignored. False when the text is too large to be an index file.
bool ParseIndexFile(const QString &text, TMFtpFileInfoList &folders, TMFtpFileInfoList &files);

} // namespace qd
