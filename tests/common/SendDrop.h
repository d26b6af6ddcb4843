#pragma once

// A drag and drop delivered to a widget as the window system delivers it: the drag enters at a
// point, and only when the widget accepts it does the drop follow.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QWidget>

namespace qd::test {

struct DropAnswer {
    bool entered = false; // the widget accepted the entering drag
    bool dropped = false; // and then the drop
};

inline DropAnswer SendDrop(QWidget *target, QPoint at, const QMimeData &data)
{
    DropAnswer answer;
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    answer.entered = enter.isAccepted();
    if (!answer.entered)
        return answer;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    answer.dropped = drop.isAccepted();
    return answer;
}

} // namespace qd::test
