#pragma once

// How the worksheet opens the popup description of the name at its caret, which lives in a
// layer above it: the browsers layer registers the handler when the program starts. It runs on
// the GUI thread on the worksheet's session.

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

namespace qd {

class TOracleSession;

// session, the owner of the window it opens, the name as typed, the caret's screen position,
// the caret line's height, and the window to bring to the foreground afterwards. Errors of
// name resolution pass on to the caller.
using TPopupDescribeHandler = std::function<void(TOracleSession &session, QWidget *owner,
    const QString &name, const QPoint &position, int lineHeight, QWidget *focusWindow)>;

namespace detail {
inline TPopupDescribeHandler &popupDescribeHandler()
{
    static TPopupDescribeHandler handler;
    return handler;
}
} // namespace detail

// The handler in use; empty while none is registered.
inline const TPopupDescribeHandler &PopupDescriber()
{
    return detail::popupDescribeHandler();
}

inline void SetPopupDescriber(TPopupDescribeHandler handler)
{
    detail::popupDescribeHandler() = std::move(handler);
}

} // namespace qd
