#include "oracle/DatabaseJob.h"

#include "classlib/Exception.h"
#include "oracle/OracleSession.h"

#include <QTimer>

namespace qd {

namespace {

// How long a job being deleted waits for its worker before breaking the session's call again.
constexpr int kBreakAgainMs = 100;
// How often a cancelled job whose work has not yet seen the stop breaks the session's call again.
constexpr int kCancelBreakAgainMs = 250;

} // namespace

DatabaseJob::DatabaseJob(QObject *parent)
    : BackgroundJob(parent)
    , m_breakAgain(new QTimer(this))
{
    m_breakAgain->setInterval(kCancelBreakAgainMs);
    connect(m_breakAgain, &QTimer::timeout, this, &DatabaseJob::breakAgainUnlessSeen);
    connect(this, &BackgroundJob::finished, m_breakAgain, &QTimer::stop);
}

DatabaseJob::~DatabaseJob()
{
    if (!Running())
        return;
    m_breakAgain->stop();
    Detach();
    // The break reaches a worker waiting in the server; the base then joins it. A break reaches
    // only a call under way, so one sent as the worker was about to make its call is lost and
    // that call would run to its end (a window closing would hang as long): it is sent again
    // until the worker, which the stop flag keeps from starting anything more, has ended.
    Cancel();
    StopAndJoin([this] { breakSession(); }, kBreakAgainMs);
}

void DatabaseJob::Start(TOracleSession *session, Work work)
{
    if (Running())
        throw Exception(QStringLiteral("The database job is already running."));
    if (!work)
        throw Exception(QStringLiteral("The database job has no work to run."));
    m_session = session;
    BackgroundJob::Start([session, work = std::move(work)](BackgroundJob::Context &base) {
        Context context(base, session);
        work(context);
    });
}

void DatabaseJob::Cancel()
{
    RequestStop();
    if (!Running())
        return;
    breakSession();
    m_breakAgain->start();
}

void DatabaseJob::breakAgainUnlessSeen()
{
    if (!Running() || StopSeen()) {
        m_breakAgain->stop();
        return;
    }
    breakSession();
}

void DatabaseJob::breakSession()
{
    if (!m_session)
        return;
    try {
        m_session->BreakExecution();
    } catch (const std::exception &) {
        // A break that cannot be delivered leaves the stop flag: the work ends after the call.
    }
}

} // namespace qd
