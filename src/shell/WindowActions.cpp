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
    auto *action = new QAction(caption, m_window);
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    if (handler)
        QObject::connect(
            action, &QAction::triggered, m_window, [handler = std::move(handler)] { handler(); });
    if (menu)
        menu->addAction(action);
    m_window->addAction(action);
    m_actions.insert(name, action);
    return action;
}

QAction *TWindowActions::Forward(QMenu *menu, const QString &name, const QString &caption)
{
    return Add(menu, name, caption, QKeySequence(), [name] {
        if (MainWindowInterface *main = mainWindow())
            if (QAction *target = main->MainAction(name))
                target->trigger();
    });
}

} // namespace qd
