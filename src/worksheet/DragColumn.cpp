/*
 * Writes the column name into a new QMimeData as UTF-8 under the private type, and reads it back
 * only when that type is present.
 */
#include "worksheet/DragColumn.h"

#include <QMimeData>

namespace qd {

const QString TDragColumn::MimeType = QStringLiteral("application/x-quarlodesk-dragcolumn");

QMimeData *TDragColumn::ToMimeData() const
{
    auto *data = new QMimeData;
    data->setData(MimeType, ColumnName.toUtf8());
    return data;
}

bool TDragColumn::FromMimeData(const QMimeData *data)
{
    if (!data || !data->hasFormat(MimeType))
        return false;
    ColumnName = QString::fromUtf8(data->data(MimeType));
    return true;
}

} // namespace qd
