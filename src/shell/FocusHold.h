#pragma once

#include <QPointer>

#include <initializer_list>

class QWidget;

namespace qd {

// Disabling the widget that holds the keyboard focus makes Qt pass the focus along the
// window's tab chain, and in the MDI main window that chain runs through every child: the next
// child comes to the front and takes the user's keys, and the focus never comes back. A hold
// parks the focus on a widget that stays enabled (normally the form) while the others are
// disabled, and gives it back once they are enabled again, unless the user has put it elsewhere
// meanwhile.
class TFocusHold {
public:
    // Call just before disabling `widgets`: parks the focus on `holder` if it is in one of them.
    void Park(QWidget *holder, std::initializer_list<QWidget *> widgets);
    // Call once they are enabled again.
    void Release();

private:
    QPointer<QWidget> m_holder;
    QPointer<QWidget> m_focus;
};

} // namespace qd
