#pragma once

// Database work off the GUI thread: a BackgroundJob (classlib/BackgroundJob.h) run on a session.
//
// The work function is given the session besides the stop flag and the hand-overs. Cancel sets
// the stop flag and breaks the session's running call; the work function checks StopRequested
// between statements and rows. A break reaches only a call under way: one sent just before the
// worker made its call is lost, so Cancel sends it again until the work has seen the stop flag
// (its own cleanup calls after that are not broken) or has ended. Deleting a running job detaches
// it, cancels it and waits for the worker, breaking the session's call again while it waits.

#include "classlib/BackgroundJob.h"

#include <functional>

class QTimer;

namespace qd {

class TOracleSession;

class DatabaseJob : public BackgroundJob {
    Q_OBJECT
public:
    // What the work function is given on the worker thread.
    class Context : public BackgroundJob::Context {
    public:
        TOracleSession *Session() const { return m_session; }

    private:
        friend class DatabaseJob;
        Context(const BackgroundJob::Context &base, TOracleSession *session)
            : BackgroundJob::Context(base)
            , m_session(session)
        {
        }
        TOracleSession *m_session;
    };
    using Work = std::function<void(Context &context)>;

    explicit DatabaseJob(QObject *parent = nullptr);
    ~DatabaseJob() override;

    // Runs work on a new worker thread; session (may be null) is what Cancel breaks. Raises
    // when the job is still running.
    void Start(TOracleSession *session, Work work);
    // The stop flag plus a break of the session's running call.
    void Cancel();

private:
    void breakSession();
    void breakAgainUnlessSeen();

    TOracleSession *m_session = nullptr;
    QTimer *m_breakAgain;
};

} // namespace qd
