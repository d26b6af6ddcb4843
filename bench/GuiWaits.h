#pragma once

// What the GUI benchmarks wait for and how they see the GUI answer: an event loop run until a
// condition holds, and keys typed through the window system's queue (where the platform puts a
// real key press) from a thread of their own, each key's wait measured from its post to its
// arrival at a widget, with the fresh pages the process touched while the GUI did not answer.
// Links Qt's platform interface (Qt6::GuiPrivate).

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "PageCost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace qd::bench {

// Seconds of the steady clock.
inline double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until done() holds or seconds have passed, looking every pollMs; false on
// the timeout.
template <typename Done> bool RunUntil(Done done, double seconds, int pollMs = 20)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > qint64(seconds * 1000))
            loop.quit();
    });
    poll.start(pollMs);
    if (!done())
        loop.exec();
    return done();
}

// Presses and releases key every 5 ms into window, from Start to Stop; the longest time a press
// took from its post to its arrival at target is the GUI's longest wait. Key_X types "x"; any
// other key (Shift, say) types nothing.
class KeyTypist : public QObject {
public:
    KeyTypist(QWindow *window, QWidget *target, Qt::Key key = Qt::Key_Shift)
        : m_window(window)
        , m_key(key)
        , m_text(key == Qt::Key_X ? QStringLiteral("x") : QString())
    {
        target->installEventFilter(this);
    }
    ~KeyTypist() override
    {
        if (m_thread.joinable())
            Stop();
    }
    void Start()
    {
        m_stop = false;
        m_faultsAtArrival = MinorFaults(FaultsOf::Process);
        m_thread = std::thread([this] {
            const Qt::KeyboardModifiers pressed
                = m_key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier;
            while (!m_stop) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_sent.push_back(SteadySeconds());
                }
                QWindowSystemInterface::handleKeyEvent<
                    QWindowSystemInterface::AsynchronousDelivery>(
                    m_window, QEvent::KeyPress, m_key, pressed, m_text);
                QWindowSystemInterface::handleKeyEvent<
                    QWindowSystemInterface::AsynchronousDelivery>(
                    m_window, QEvent::KeyRelease, m_key, Qt::NoModifier, m_text);
                ++m_count;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void Stop()
    {
        m_stop = true;
        m_thread.join();
    }
    int Sent() const { return m_count; }
    int ArrivedCount() const { return m_arrived; }
    double Longest() const { return m_longest; }
    // Fresh pages the process touched between the key before the longest wait's arrival and
    // that arrival: what the machine's page cost adds to the wait.
    double LongestPages() const { return m_longestPages; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key) {
            const std::lock_guard lock(m_mutex);
            if (!m_sent.empty()) {
                const double wait = SteadySeconds() - m_sent.front();
                const double faults = MinorFaults(FaultsOf::Process);
                if (wait > m_longest) {
                    m_longest = wait;
                    m_longestPages = faults - m_faultsAtArrival;
                }
                m_faultsAtArrival = faults;
                m_sent.pop_front();
                ++m_arrived;
            }
        }
        return false;
    }

private:
    QWindow *m_window;
    Qt::Key m_key;
    QString m_text;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_count { 0 };
    std::mutex m_mutex;
    std::deque<double> m_sent;
    double m_longest = 0;
    double m_longestPages = 0;
    double m_faultsAtArrival = 0;
    int m_arrived = 0;
};

} // namespace qd::bench
