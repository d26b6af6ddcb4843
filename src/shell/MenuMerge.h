#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenuBar;

namespace qd {

// Shows the current MDI child's menus in the main window's menu bar, so the program has one
// menu bar as users of a multiple-document program expect. A child menu whose title matches a
// main menu (ignoring "&" and case) takes that menu's place; the child's other menus follow the
// last one placed, before the main window's remaining menus; a hidden one of those appears when
// the child shows it. The child's own bar stays hidden.
//
// Only menus on show are in the bar: a menu bar answers Alt + a menu's letter for its hidden
// menus too, and two menus with one letter share the key by turns, so a hidden twin or a hidden
// child menu would swallow every other press of a shown menu's letter.
class TMenuMerge {
public:
    explicit TMenuMerge(QMenuBar *mainBar);
    ~TMenuMerge();

    // Merges childBar's menus (null: only the main window's menus are shown). Merging the bar
    // already merged does nothing.
    void Merge(QMenuBar *childBar);
    QMenuBar *MergedBar() const { return m_child; }

private:
    void merge(QMenuBar *childBar);
    void unmerge();

    QMenuBar *m_main;
    QPointer<QMenuBar> m_child;
    // The main menus in their order when the child was merged, the ones taken out of the bar
    // while a child menu stands in for them, and the child menus put in.
    QList<QPointer<QAction>> m_mainOrder;
    QList<QPointer<QAction>> m_removed;
    QList<QPointer<QAction>> m_inserted;
    // Holds the connections to the merged child's menus; replaced on each merge.
    std::unique_ptr<QObject> m_watch;
};

} // namespace qd
