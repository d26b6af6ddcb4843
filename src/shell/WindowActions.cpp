/*
 * Builds a tool window's named actions. Add creates each action, gives it its key, handler and
 * menu place, and lists it by name. Forward and ForwardSecurityItems build on Add: their items run
 * the main window's action of the same name, looked up through mainWindow() at the moment of use,
 * and copy its enabled state when the menu opens.
 */
#include "shell/WindowActions.h"

#include "shell/WindowServices.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace qd {

QAction *TWindowActions::Add(QMenu *menu, const QString &name, const QString &caption,
    const QKeySequence &key, std::function<void()> handler)
{
    // Parented to the window, so the window owns and deletes it; m_actions only holds the pointer.
    auto *action = new QAction(caption, m_window);
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Limits the key to focus inside this window, so another window under the same top-level
        // window with the same key does not fire this action.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    if (handler)
        QObject::connect(
            action, &QAction::triggered, m_window, [handler = std::move(handler)] { handler(); });
    if (menu)
        menu->addAction(action);
    // Adding it to the window, not only to the menu, is what lets the key work while no menu is
    // open.
    m_window->addAction(action);
    // A repeated name replaces the earlier entry in the lookup, while the earlier action stays on
    // the window.
    m_actions.insert(name, action);
    return action;
}

QAction *TWindowActions::Forward(QMenu *menu, const QString &name, const QString &caption)
{
    // The main window and its action are looked up each time the item is triggered; the item does
    // nothing while there is no main window or it has no action of that name.
    return Add(menu, name, caption, QKeySequence(), [name] {
        if (MainWindowInterface *main = mainWindow())
            if (QAction *target = main->MainAction(name))
                target->trigger();
    });
}

void TWindowActions::ForwardSecurityItems(QMenu *menu)
{
    QAction *security[] = {
        Forward(menu, QStringLiteral("ChangePassword1"), QStringLiteral("Change Password")),
        Forward(menu, QStringLiteral("ViewSQLHistory1"), QStringLiteral("View SQL History")),
        Forward(
            menu, QStringLiteral("EnterSecureMode1"), QStringLiteral("Enter Security Password")),
        Forward(menu, QStringLiteral("ShutOffSecuredFeatures1"),
            QStringLiteral("Shut Off Secured Features")),
        // Locking means nothing while security is off: enabled only as the main window's is.
        Forward(menu, QStringLiteral("LockQuarloDesk1"), QStringLiteral("&Lock Quarlo Desk")),
    };
    // Enabled states are copied only when the menu is about to show. An item whose name the main
    // window does not know keeps its last state.
    QObject::connect(menu, &QMenu::aboutToShow, m_window, [security] {
        if (MainWindowInterface *main = mainWindow())
            for (QAction *item : security)
                if (QAction *target = main->MainAction(item->objectName()))
                    item->setEnabled(target->isEnabled());
    });
}

} // namespace qd
