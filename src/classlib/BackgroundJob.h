#pragma once

// Work off the GUI thread: one worker thread per run of a work function.
//
// The job lives on the thread that starts it (the GUI thread); the work function runs on a
// worker and reaches that thread only through its Context: queued calls (Post) and calls it
// waits for (Call), both through the hand-over helpers so that ThreadSanitizer sees them.
// A window switches its own controls when it starts the job and again from finished; the work
// function touches no widget itself.
//
// The work function checks StopRequested between its steps. Detach is for a window that is
// going away: no hand-over runs after it returns and a worker waiting for one goes on at once.
// Deleting a running job detaches it, asks it to stop and waits for the worker (without
// processing events, which is safe as no hand-over can block any more).
//
// DatabaseJob (oracle/) is this job on a session, whose Cancel also breaks the running call.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace qd {

class BackgroundJob : public QObject {
    Q_OBJECT
public:
    // What the work function is given on the worker thread.
    class Context {
    public:
        // True once the job was asked to stop; the first true also tells the job that the work
        // has seen the request (StopSeen).
        bool StopRequested() const;
        // Queues fn to the job's thread and returns at once. Calls keep their order with each
        // other and with Call; dropped once the job is detached or gone.
        void Post(std::function<void()> fn) const;
        // Runs fn on the job's thread and waits for it; an exception of fn is raised again
        // here. False (fn not run) when the job was detached before or while waiting.
        bool Call(const std::function<void()> &fn) const;

        struct State;

    protected:
        friend class BackgroundJob;
        Context(std::shared_ptr<State> state, QObject *receiver)
            : m_state(std::move(state))
            , m_receiver(receiver)
        {
        }

    private:
        std::shared_ptr<State> m_state;
        QObject *m_receiver;
    };
    using Work = std::function<void(Context &context)>;

    explicit BackgroundJob(QObject *parent = nullptr);
    ~BackgroundJob() override;
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    // Runs work on a new worker thread. Raises when the job is still running. An exception
    // that leaves work ends the run with it as the error; nothing leaves the worker thread.
    void Start(Work work);
    // Asks the work to stop at its next check.
    void RequestStop();
    // The window is going away: see above. The finished signal still comes when the worker
    // ends (unless the job is deleted first).
    void Detach();

    // From Start until the worker has ended and finished has been emitted.
    bool Running() const { return m_running; }
    bool StopRequested() const;
    // The work has seen the stop request through its context: it is ending on its own.
    bool StopSeen() const;
    // The error that ended the last run; null after success.
    std::exception_ptr Error() const { return m_error; }

    // Waits for the running work to end while processing events, so that the worker's calls
    // to this thread still run. Returns at once when nothing runs.
    void WaitForEnd();

signals:
    // On the job's thread once the worker has ended; error is null after success.
    void finished(std::exception_ptr error);

protected:
    // Detaches a running job, asks it to stop and joins its worker: for the destructor of a
    // derived job that must stop its work in its own way first.
    void StopAndJoin();
    // The same, calling nudge every intervalMs while the worker has not ended: for a way of
    // stopping the work that the worker can miss, such as a break of a call it had not yet made.
    void StopAndJoin(const std::function<void()> &nudge, int intervalMs);

private:
    void workerEnded();

    std::shared_ptr<Context::State> m_state;
    QThread *m_thread = nullptr;
    bool m_running = false;
    std::exception_ptr m_error;
};

// The stop flag, the hand-over bookkeeping and the outcome of one run: shared by the job and its
// worker, so that a worker that outlives a wait (the job detached) finds nothing dangling.
struct BackgroundJob::Context::State {
    std::atomic<bool> stop { false };
    std::atomic<bool> stopSeen { false };
    std::mutex lock;
    std::condition_variable changed;
    bool detached = false; // under lock
    std::exception_ptr error; // written by the worker, read after it has ended
};

} // namespace qd
