/*
 * Serves the tuning comparison rows to a table view as a flat list. Column 0 holds a row's name
 * and columns 1 to 6 hold its numbers as text, with -1 shown as an empty cell. SetRows swaps the
 * whole list at once, and the horizontal headers come by position from the titles given at
 * construction.
 */
#include "tools/tuning/CompareGridModel.h"

namespace qd {

TCompareGridModel::TCompareGridModel(QStringList titles, QObject *parent)
    : QAbstractTableModel(parent)
    , m_titles(std::move(titles))
{
}

void TCompareGridModel::SetRows(std::vector<Row> rows)
{
    // An empty old list skips the removal, since first 0 and last -1 is no range to announce;
    // otherwise every old row is dropped and its memory released.
    if (!m_rows.empty()) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(m_rows.size()) - 1);
        m_rows.clear();
        m_rows.shrink_to_fit();
        endRemoveRows();
    }
    // An empty new list leaves the model empty, with only the removal announced.
    if (rows.empty())
        return;
    beginInsertRows(QModelIndex(), 0, static_cast<int>(rows.size()) - 1);
    m_rows = std::move(rows);
    endInsertRows();
}

int TCompareGridModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has children, which keeps the model a flat table.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TCompareGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1 + NumberColumns;
}

QVariant TCompareGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()
        || index.column() >= columnCount())
        return QVariant();
    const Row &row = m_rows[static_cast<size_t>(index.row())];
    if (index.column() == 0)
        return row.name;
    // Column c reads numbers[c - 1]: column 3, for example, reads numbers[2].
    const int value = row.numbers[static_cast<size_t>(index.column() - 1)];
    return value == -1 ? QVariant() : QVariant(QString::number(value));
}

QVariant TCompareGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_titles.size())
        return m_titles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TCompareGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace qd
