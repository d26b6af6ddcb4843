#pragma once

// What a row of the popup description carries to a SQL editor: the column's name, under a
// private MIME type so that only the worksheet's editor takes it (with its comma rule).

#include <QString>

class QMimeData;

namespace qd {

class TDragColumn {
public:
    static const QString MimeType;

    TDragColumn() = default;
    explicit TDragColumn(const QString &columnName)
        : ColumnName(columnName)
    {
    }

    QString ColumnName;

    // A new QMimeData holding the payload; the caller owns it.
    QMimeData *ToMimeData() const;
    // True when data holds a payload, which then replaces this one; otherwise nothing changes.
    bool FromMimeData(const QMimeData *data);
};

} // namespace qd
