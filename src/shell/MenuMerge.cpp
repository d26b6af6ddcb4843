#include "shell/MenuMerge.h"

#include <QAction>
#include <QMenuBar>

namespace qd {

namespace {

QString menuKey(const QAction *action)
{
    return action->text().remove(QLatin1Char('&')).trimmed().toCaseFolded();
}

} // namespace

TMenuMerge::TMenuMerge(QMenuBar *mainBar)
    : m_main(mainBar)
{
}

TMenuMerge::~TMenuMerge() = default;

void TMenuMerge::Merge(QMenuBar *childBar)
{
    if (childBar == m_child && (childBar || m_inserted.isEmpty()))
        return;
    unmerge();
    if (childBar)
        merge(childBar);
}

void TMenuMerge::merge(QMenuBar *childBar)
{
    m_child = childBar;
    childBar->setVisible(false);
    // A child menu shown or hidden later is merged again, so the bar holds the menus on show.
    m_watch = std::make_unique<QObject>();
    for (QAction *childMenu : childBar->actions())
        QObject::connect(childMenu, &QAction::visibleChanged, m_watch.get(), [this] {
            if (QMenuBar *child = m_child) {
                unmerge();
                merge(child);
            }
        });

    const QList<QAction *> mainMenus = m_main->actions();
    for (QAction *mainMenu : mainMenus)
        m_mainOrder.append(mainMenu);
    // Child menus go before this main menu; null appends them at the end.
    QAction *anchor = mainMenus.isEmpty() ? nullptr : mainMenus.first();
    for (QAction *childMenu : childBar->actions()) {
        if (!childMenu->isVisible())
            continue;
        const QString key = menuKey(childMenu);
        QAction *twin = nullptr;
        for (QAction *mainMenu : mainMenus)
            if (mainMenu->isVisible() && !m_removed.contains(mainMenu)
                && menuKey(mainMenu) == key) {
                twin = mainMenu;
                break;
            }
        if (twin) {
            m_main->insertAction(twin, childMenu);
            m_main->removeAction(twin);
            m_removed.append(twin);
            const qsizetype next = mainMenus.indexOf(twin) + 1;
            anchor = next < mainMenus.size() ? mainMenus.at(next) : nullptr;
        } else {
            m_main->insertAction(anchor, childMenu);
        }
        m_inserted.append(childMenu);
    }
}

void TMenuMerge::unmerge()
{
    m_watch.reset();
    for (const QPointer<QAction> &action : std::as_const(m_inserted))
        if (action)
            m_main->removeAction(action);
    // The main menus taken out go back to their places, from the last: the one after each is
    // then in the bar already.
    QAction *next = nullptr;
    for (auto it = m_mainOrder.crbegin(); it != m_mainOrder.crend(); ++it) {
        QAction *action = *it;
        if (!action)
            continue;
        if (m_removed.contains(action))
            m_main->insertAction(next, action);
        next = action;
    }
    m_mainOrder.clear();
    m_removed.clear();
    m_inserted.clear();
    m_child = nullptr;
}

} // namespace qd
