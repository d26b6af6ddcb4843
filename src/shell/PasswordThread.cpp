/*
 * Runs a password change for one user across a list of instances as a database job on a worker
 * thread. Start hands run to the job. For each instance, run logs on with the old password,
 * changes the password and reports the outcome through log, which passes each line to the GUI
 * thread with context.Call. Stop requests are checked after each server call and after each
 * instance, and the session is logged off at the end if it is still connected.
 */
#include "shell/PasswordThread.h"

#include "oracle/LogonValues.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"

namespace qd {

TPasswordThread::TPasswordThread(TOracleSession &session, const QString &userName,
    const QString &oldPassword, const QString &newPassword, const QStringList &instances,
    std::function<void(const QString &line)> log, QObject *parent)
    : QObject(parent)
    , m_job(new DatabaseJob(this))
    , m_session(session)
    , m_userName(userName)
    , m_oldPassword(oldPassword)
    , m_newPassword(newPassword)
    , m_instances(instances)
    , m_log(std::move(log))
{
}

void TPasswordThread::Start()
{
    m_job->Start(&m_session, [this](DatabaseJob::Context &context) { run(context); });
}

void TPasswordThread::log(DatabaseJob::Context &context, const QString &line)
{
    // Exceptions from the window's log callback are shown on the GUI thread and never reach the
    // worker's loop.
    context.Call([&] {
        try {
            m_log(line);
        } catch (...) {
            ShowCurrentException();
        }
    });
}

void TPasswordThread::run(DatabaseJob::Context &context)
{
    TOracleSession &session = m_session;
    log(context, QStringLiteral("Changing password for ") + m_userName);
    log(context, QString());
    for (const QString &instance : m_instances) {
        log(context, QStringLiteral("On instance ") + instance + u':');
        bool leave = false;
        try {
            ApplyLogonValues(session, TLogonValues { instance, m_userName, m_oldPassword, {} });
            session.LogOn();
            // A stop seen after logon or after the change breaks out of the loop without writing
            // the blank separator line.
            leave = context.StopRequested();
            if (!leave) {
                session.ChangePassword(m_newPassword);
                leave = context.StopRequested();
                if (!leave)
                    log(context, QStringLiteral("Change successful."));
            }
        } catch (...) {
            log(context, QStringLiteral("An error has occurred:"));
            log(context, ExceptionMessage(std::current_exception()));
        }
        if (leave)
            break;
        log(context, QString());
        if (context.StopRequested())
            break;
    }
    if (session.Connected()) {
        try {
            session.LogOff();
        } catch (...) {
            // The run is over either way; the window logs off again when it closes.
        }
    }
}

} // namespace qd
