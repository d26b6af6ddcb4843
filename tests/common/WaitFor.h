#pragma once

// Waiting in the tests for what happens on its own time (a run on a worker thread, a window that
// closes itself, a file the system reports), with this thread's events served meanwhile. The
// bound only catches a hang: a test asserts the result, so a condition that never comes fails it.

#include <QCoreApplication>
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace qd::test
