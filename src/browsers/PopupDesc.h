#pragma once

// The popup description: a small tool window of the main window, beside the text caret, that
// lists the columns of a table, view or materialized view, one row per column under three header
// panels.
// Each row can be dragged into the worksheet's SQL editor as the column's name.

#include <QPoint>
#include <QStringList>
#include <QWidget>

class QKeyEvent;
class QMimeData;
class QScrollArea;

namespace qd {

class TStringList;

class TPopupDesc : public QWidget {
    Q_OBJECT
public:
    // The lists are copied (the caller frees its own). position is the caret's screen position,
    // lineHeight the caret line's height; the window opens below and right of the caret in the
    // upper-left quarter of the caret's screen and flips above or left of it elsewhere.
    TPopupDesc(QWidget *owner, const TStringList &columnNames, const TStringList &notNulls,
        const TStringList &types, const QString &objectName, const QString &owner_,
        const QPoint &position, int lineHeight);

    // Bottom of the last row built, in the window's content.
    int RowTop() const { return m_rowTop; }
    int RowCount() const { return static_cast<int>(m_columnNames.size()); }
    // The drag payload of a row: the column's name. A drag from any cell of the row carries it
    // (DragDataOf the cell); null for a widget that is not a row cell.
    QMimeData *DragData(int row) const;
    QMimeData *DragDataOf(const QWidget *cell) const;
    // The cell of a row (0 name, 1 not-null, 2 type).
    QWidget *Cell(int row, int column) const;
    // The window a popup belongs to: the program's main window, else the owner's window.
    static QWidget *ToolWindowParent(QWidget *owner);

protected:
    // Escape closes the window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_columnNames, m_notNulls, m_types;
    QList<QWidget *> m_cells;
    QScrollArea *m_scroll = nullptr;
    int m_rowTop = 0;
};

} // namespace qd
