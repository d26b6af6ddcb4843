#pragma once

// A navigator tree under a row of four small buttons that expand and collapse the selected
// node. The navigator window and the worksheet's browser pane embed it and set the tree's
// properties for their use; their popup menus call the handlers of the same names.

#include <QWidget>

class QToolButton;
class QTreeWidgetItem;

namespace qd {

class TDBNavTreeView;

class TDBNavTreeViewFrame : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavTreeViewFrame(QWidget *parent = nullptr);

    TDBNavTreeView *DBNavTreeView1() const { return m_tree; }
    QWidget *pnlButtons() const { return m_buttons; }
    QToolButton *btnTvwExpand() const { return m_expand; }
    QToolButton *btnTvwExpandAll() const { return m_expandAll; }
    QToolButton *btnTvwCollapse() const { return m_collapse; }
    QToolButton *btnTvwCollapseAll() const { return m_collapseAll; }

    // Each acts on the selected node; none does anything while a reader of the tree runs or
    // when no node is selected.
    void btnTvwExpandClick() { Expand1Click(); }
    void btnTvwExpandAllClick() { ExpandAll1Click(); }
    void btnTvwCollapseClick() { Collapse1Click(); }
    void btnTvwCollapseAllClick() { CollapseAll1Click(); }
    void Expand1Click();
    // Stops at the first node whose children must be read first: that reader is the press's
    // whole work.
    void ExpandAll1Click();
    void Collapse1Click();
    void CollapseAll1Click();
    // A popup opened with the mouse (mousePos not negative) selects the node under it first
    // when the tree selects on right clicks.
    void DBNavTreeView1ContextPopup(QObject *sender, const QPoint &mousePos, bool &handled);

private:
    QTreeWidgetItem *idleSelection() const;
    bool expandAll(QTreeWidgetItem *node);

    QWidget *m_buttons = nullptr;
    QToolButton *m_expand = nullptr;
    QToolButton *m_expandAll = nullptr;
    QToolButton *m_collapse = nullptr;
    QToolButton *m_collapseAll = nullptr;
    TDBNavTreeView *m_tree = nullptr;
};

} // namespace qd
