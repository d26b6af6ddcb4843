#pragma once

// The named commands of a tool window built in code. Each is an action of the window, so its key
// works wherever the focus is inside it, and is found again by its object name.

#include <QHash>
#include <QString>

#include <functional>

class QAction;
class QKeySequence;
class QMenu;
class QWidget;

namespace qd {

class TWindowActions {
public:
    explicit TWindowActions(QWidget *window)
        : m_window(window)
    {
    }

    // A new action named name, on menu when one is given; the key reaches it only while the
    // window (or one of its children) has the focus.
    QAction *Add(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &key,
        std::function<void()> handler);
    // An item that runs the main window's action of the same name: window commands belong to
    // the main window.
    QAction *Forward(QMenu *menu, const QString &name, const QString &caption);
    // The main window's security commands (change password, SQL history, secure mode, shut off
    // secured features), each enabled as the main window's own when menu opens, then Lock.
    void ForwardSecurityItems(QMenu *menu);
    // Lists an action made elsewhere (a submenu's) under name.
    void Insert(const QString &name, QAction *action) { m_actions.insert(name, action); }
    QAction *Value(const QString &name) const { return m_actions.value(name); }

private:
    QWidget *m_window;
    QHash<QString, QAction *> m_actions;
};

} // namespace qd
