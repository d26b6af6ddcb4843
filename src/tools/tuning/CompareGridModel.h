#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace qd {

// What the tuning window's comparison grid shows: a row per statement, its name and six of its
// numbers (cost and timings), with an empty cell where a number is -1 (nothing measured). A row
// is a name and six integers: an item object per cell, with its own copy of the text and a
// value list, took more than the statement's line in the project file does.
class TCompareGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int NumberColumns = 6;
    struct Row {
        QString name;
        std::array<int, NumberColumns> numbers {};
    };

    explicit TCompareGridModel(QStringList titles, QObject *parent = nullptr);

    // Replaces every row: the old ones are removed and the new ones inserted in one go each.
    void SetRows(std::vector<Row> rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_titles;
    std::vector<Row> m_rows;
};

} // namespace qd
