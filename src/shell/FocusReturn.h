#pragma once

#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace qd {

// Gives the keyboard back to where the user was once a modal box has closed: the window that
// was active, the MDI child that was active in it and the widget that had the focus. Without
// it the window manager's choice after the box is gone decides, which may be another child or
// another window altogether. Made just before the box is shown; gives back when destroyed.
class TFocusReturn {
public:
    TFocusReturn();
    ~TFocusReturn();
    TFocusReturn(const TFocusReturn &) = delete;
    TFocusReturn &operator=(const TFocusReturn &) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QMdiArea> m_area;
    QPointer<QMdiSubWindow> m_child;
    QPointer<QWidget> m_focus;
};

} // namespace qd
