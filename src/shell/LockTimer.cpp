/*
 * Fires OnTimer each time m_interval milliseconds pass while enabled, and separately reports user
 * input. TLockTimer keeps the real end time in a QDeadlineTimer and drives a single-shot QTimer
 * towards it in steps of at most INT_MAX ms. wake re-arms the step until the deadline has passed,
 * then starts the next countdown before calling OnTimer. SetEnabled and SetInterval restart the
 * countdown only when the value actually changes. TActivityFilter hooks the whole application and
 * calls its callback on key and mouse-button presses and releases, letting every event through.
 */
#include "shell/LockTimer.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <climits>

namespace qd {

namespace {
// The longest step a QTimer takes in one go.
constexpr qint64 MaxStep = INT_MAX;
} // namespace

TLockTimer::TLockTimer(QObject *parent)
    : QObject(parent)
{
    // Single-shot, because wake re-arms each step itself: one step or the remaining time,
    // whichever is smaller.
    m_step.setSingleShot(true);
    m_step.setTimerType(Qt::CoarseTimer);
    connect(&m_step, &QTimer::timeout, this, [this] { wake(); });
}

void TLockTimer::SetEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    restart();
}

void TLockTimer::SetInterval(qint64 value)
{
    // A negative interval is stored as 0, and restart treats 0 as off.
    value = std::max<qint64>(0, value);
    if (value == m_interval)
        return;
    m_interval = value;
    restart();
}

void TLockTimer::restart()
{
    m_step.stop();
    // A disabled timer or a zero interval never fires, and the deadline is set to Forever.
    if (!m_enabled || m_interval <= 0) {
        m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
        return;
    }
    m_deadline = QDeadlineTimer(m_interval);
    // Example: an interval of 3,000,000,000 ms first waits 2,147,483,647 ms, then wake finds about
    // 852,516,353 ms left and waits again.
    m_step.start(int(std::min(m_interval, MaxStep)));
}

void TLockTimer::wake()
{
    if (!m_enabled)
        return;
    const qint64 left = m_deadline.remainingTime();
    // A coarse step can end slightly early, so time still left only re-arms the step.
    if (left > 0) {
        m_step.start(int(std::min(left, MaxStep)));
        return;
    }
    // As a periodic timer: the next countdown starts now unless the handler changes it.
    m_deadline = QDeadlineTimer(m_interval);
    m_step.start(int(std::min(m_interval, MaxStep)));
    // OnTimer runs after the re-arm, so a handler that calls SetEnabled or SetInterval overrides
    // the new countdown.
    if (OnTimer)
        OnTimer(this);
}

TActivityFilter::TActivityFilter(std::function<void()> onActivity, QObject *parent)
    : QObject(parent)
    , m_onActivity(std::move(onActivity))
{
    // Without an application instance at construction, nothing is installed and the callback never
    // runs.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TActivityFilter::~TActivityFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TActivityFilter::isActivity(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return false;
    }
}

bool TActivityFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (isActivity(event) && m_onActivity)
        m_onActivity();
    // The base filter returns false, so the event always goes on to its target.
    return QObject::eventFilter(watched, event);
}

} // namespace qd
