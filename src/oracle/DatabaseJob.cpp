#include "oracle/DatabaseJob.h"

#include "classlib/Exception.h"
#include "oracle/OracleSession.h"

namespace qd {

DatabaseJob::DatabaseJob(QObject *parent)
    : BackgroundJob(parent)
{
}

DatabaseJob::~DatabaseJob()
{
    if (!Running())
        return;
    Detach();
    // The break reaches a worker waiting in the server; the base then joins it.
    Cancel();
    StopAndJoin();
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
    if (!Running() || !m_session)
        return;
    try {
        m_session->BreakExecution();
    } catch (const std::exception &) {
        // A break that cannot be delivered leaves the stop flag: the work ends after the call.
    }
}

} // namespace qd
