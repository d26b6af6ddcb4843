#pragma once

// The payload of a file-tree node on its way to a drop target; it lives below both the file
// tree that makes it and the worksheet's editor and workspace that take it.

#include "worksheet/SQLBrowserFrame.h"

#include <QString>

class QMimeData;

namespace qd {

// What a file node carries to a drop target (the worksheet's editor, the workspace), inside
// QMimeData under a private type.
class TSQLTreeBrowserDrag {
public:
    static const QString MimeType;

    TSQLTreeBrowserDrag() = default;
    explicit TSQLTreeBrowserDrag(const TSQLBrowserFileInfo &fileInfo);

    TSQLTreeBrowserType FileType = tbtSQL;
    QString FileName;
    QString DirName;

    // A new QMimeData with the payload, and the file as a local address; the caller owns it.
    QMimeData *ToMimeData() const;
    // True when data holds a well-formed payload, which then replaces this one.
    bool FromMimeData(const QMimeData *data);
};

} // namespace qd
