#include "classlib/BackgroundJob.h"

#include "classlib/Exception.h"
#include "classlib/ThreadHandOver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace qd {

bool BackgroundJob::Context::StopRequested() const
{
    if (!m_state->stop.load())
        return false;
    m_state->stopSeen.store(true);
    return true;
}

void BackgroundJob::Context::Post(std::function<void()> fn) const
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        if (m_state->detached)
            return;
    }
    // Detach happens on the receiving thread too, so the check there cannot race with it.
    PostCall(m_receiver, [state = m_state, fn = std::move(fn)] {
        {
            std::lock_guard<std::mutex> guard(state->lock);
            if (state->detached)
                return;
        }
        fn();
    });
}

bool BackgroundJob::Context::Call(const std::function<void()> &fn) const
{
    struct Pending {
        bool done = false;
        std::exception_ptr error;
    };
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        if (m_state->detached)
            return false;
    }
    // fn is taken by reference: the call runs it only while not detached, and until then this
    // thread is still waiting below.
    PostCall(m_receiver, [state = m_state, pending, &fn] {
        std::exception_ptr error;
        bool detached;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            detached = state->detached;
        }
        if (!detached) {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        }
        std::lock_guard<std::mutex> guard(state->lock);
        pending->error = error;
        pending->done = !detached;
        state->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(m_state->lock);
    m_state->changed.wait(lock, [&] { return pending->done || m_state->detached; });
    if (!pending->done)
        return false;
    if (pending->error)
        std::rethrow_exception(pending->error);
    return true;
}

BackgroundJob::BackgroundJob(QObject *parent)
    : QObject(parent)
{
}

BackgroundJob::~BackgroundJob()
{
    StopAndJoin();
}

void BackgroundJob::StopAndJoin()
{
    StopAndJoin(nullptr, 0);
}

void BackgroundJob::StopAndJoin(const std::function<void()> &nudge, int intervalMs)
{
    if (!m_thread)
        return;
    Detach();
    RequestStop();
    // No hand-over can hold the worker any more: waiting without events is safe.
    if (nudge) {
        while (!m_thread->wait(QDeadlineTimer(intervalMs)))
            nudge();
    } else {
        m_thread->wait();
    }
    ThreadJoined(m_state.get());
    delete m_thread;
    m_thread = nullptr;
    m_running = false;
}

void BackgroundJob::Start(Work work)
{
    if (m_running)
        throw Exception(QStringLiteral("The job is already running."));
    if (!work)
        throw Exception(QStringLiteral("The job has no work to run."));
    m_state = std::make_shared<Context::State>();
    m_error = nullptr;
    auto state = m_state;
    QObject *receiver = this;
    m_thread = QThread::create([state, receiver, work = std::move(work)] {
        // Declared first, so it lets go of the run's writes (the error too) last.
        const ThreadRunScope scope(state.get());
        Context context(state, receiver);
        try {
            work(context);
        } catch (...) {
            state->error = std::current_exception();
        }
    });
    // The thread object lives here: its finished signal, sent from the worker, arrives queued.
    connect(m_thread, &QThread::finished, this, &BackgroundJob::workerEnded);
    m_running = true;
    m_thread->start();
}

void BackgroundJob::RequestStop()
{
    if (m_state)
        m_state->stop.store(true);
}

void BackgroundJob::Detach()
{
    if (!m_state)
        return;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->detached = true;
    }
    m_state->changed.notify_all();
}

bool BackgroundJob::StopRequested() const
{
    return m_state && m_state->stop.load();
}

bool BackgroundJob::StopSeen() const
{
    return m_state && m_state->stopSeen.load();
}

void BackgroundJob::workerEnded()
{
    if (!m_thread)
        return;
    m_thread->wait();
    ThreadJoined(m_state.get());
    delete m_thread;
    m_thread = nullptr;
    m_error = m_state->error;
    m_running = false;
    emit finished(m_error);
}

void BackgroundJob::WaitForEnd()
{
    if (!m_running)
        return;
    QEventLoop loop;
    connect(this, &BackgroundJob::finished, &loop, &QEventLoop::quit);
    // A handler of finished may delete the job before the loop hears of it.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // When this wait runs inside the delivery of another posted event (a close asked for while
    // a save waits), the GLib event dispatcher can miss the wake-up of a call the worker posts
    // at that moment and sleep while the worker waits for it: a beat delivers the job's calls.
    QTimer beat;
    connect(&beat, &QTimer::timeout, this, [this] { QCoreApplication::sendPostedEvents(this); });
    beat.start(20);
    loop.exec();
}

} // namespace qd
