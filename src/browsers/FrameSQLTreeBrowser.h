#pragma once

// The file tree's frame: the tree of SQL, template and wizard files under a row of four buttons
// that expand and collapse the selected node, one level or all of it, with the same commands
// in the tree's popup menu (the worksheet puts its file commands at the menu's top).

#include <QWidget>

class QMenu;
class QToolButton;

namespace qd {

class TSQLTreeBrowser;

class TFrameSQLTreeBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSQLTreeBrowser(QWidget *parent = nullptr);

    TSQLTreeBrowser *SQLTreeBrowser() const { return m_tree; }
    QMenu *BrowserPopup() const { return m_popup; }
    QToolButton *Button(int index) const { return m_buttons[index]; }

    // With no node selected these do nothing.
    void Expand1Click();
    void ExpandAll1Click();
    void Collapse1Click();
    void CollapseAll1Click();
    // A popup from the mouse (position not negative) first selects the node under it.
    void SQLTreeBrowserContextPopup(const QPoint &position);

private:
    TSQLTreeBrowser *m_tree = nullptr;
    QMenu *m_popup = nullptr;
    QToolButton *m_buttons[4] = { nullptr, nullptr, nullptr, nullptr };
};

} // namespace qd
