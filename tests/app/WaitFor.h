#pragma once

// Waiting in the program's tests for what the windows do on their own time (a run on a worker
// thread, a window that closes itself), with the events served meanwhile.

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace qd::test {

// Serves events until condition holds; false when timeoutMs pass first.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace qd::test
