/*
 * Park moves keyboard focus to a holder widget when the window's focus sits in one of the given
 * widgets or their children, remembering where it was; Release gives it back only if focus is
 * still on the holder and that widget is enabled, then forgets both.
 */
#include "shell/FocusHold.h"

#include <QWidget>

namespace qd {

void TFocusHold::Park(QWidget *holder, std::initializer_list<QWidget *> widgets)
{
    QWidget *focus = holder ? holder->window()->focusWidget() : nullptr;
    if (!focus)
        return;
    for (QWidget *widget : widgets) {
        if (widget && (focus == widget || widget->isAncestorOf(focus))) {
            m_focus = focus;
            m_holder = holder;
            holder->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TFocusHold::Release()
{
    // Focus the user moved elsewhere meanwhile is left alone.
    if (m_focus && m_holder && m_holder->window()->focusWidget() == m_holder
        && m_focus->isEnabled())
        m_focus->setFocus(Qt::OtherFocusReason);
    m_focus = nullptr;
    m_holder = nullptr;
}

} // namespace qd
