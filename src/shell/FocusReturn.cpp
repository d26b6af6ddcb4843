/*
 * Records, when made, the active window, the focused widget and the MDI child around it, and when
 * destroyed gives them back in that order: window, then child, then widget. Each is a guarded
 * pointer, so one destroyed meanwhile is skipped.
 */
#include "shell/FocusReturn.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace qd {

TFocusReturn::TFocusReturn()
    : m_window(QApplication::activeWindow())
    , m_focus(QApplication::focusWidget())
{
    if (!m_window)
        return;
    // The MDI child the focus is in, else the area's active one.
    for (QWidget *widget = m_focus; widget && widget != m_window; widget = widget->parentWidget()) {
        if (auto *child = qobject_cast<QMdiSubWindow *>(widget)) {
            m_child = child;
            m_area = child->mdiArea();
            return;
        }
    }
    // The focus was outside any child, or nowhere: the area's active child is taken instead.
    m_area = m_window->findChild<QMdiArea *>();
    if (m_area)
        m_child = m_area->activeSubWindow();
}

TFocusReturn::~TFocusReturn()
{
    if (!m_window || !m_window->isVisible())
        return;
    if (QApplication::activeWindow() != m_window.data())
        m_window->activateWindow();
    if (m_area && m_child && m_child->isVisible() && m_area->activeSubWindow() != m_child)
        m_area->setActiveSubWindow(m_child);
    if (m_focus && m_focus->isVisible() && m_focus->isEnabled() && m_focus->window() == m_window)
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace qd
