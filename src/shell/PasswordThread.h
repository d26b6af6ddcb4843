#pragma once

#include "oracle/DatabaseJob.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace qd {

class TOracleSession;

// Changes one user's password on several instances in turn with one session, as a database job.
// Each line of its log goes to the window through a call the GUI thread runs while the worker
// waits; the worker touches no widget. The window switches its controls when it starts the run
// and again when Job() reports finished.
class TPasswordThread : public QObject {
public:
    // The values as read from the window's edits when the run starts; log is called on the GUI
    // thread with each line.
    TPasswordThread(TOracleSession &session, const QString &userName, const QString &oldPassword,
        const QString &newPassword, const QStringList &instances,
        std::function<void(const QString &line)> log, QObject *parent = nullptr);

    void Start();
    // Asks the run to stop after the current server call.
    void Stop() { m_job->RequestStop(); }
    bool StopRequested() const { return m_job->StopRequested(); }
    // The stop request plus a break of the running server call.
    void Cancel() { m_job->Cancel(); }
    bool Running() const { return m_job->Running(); }
    // Waits for the end while the GUI thread keeps running the worker's calls.
    void WaitForEnd() { m_job->WaitForEnd(); }
    DatabaseJob &Job() const { return *m_job; }

private:
    void run(DatabaseJob::Context &context);
    void log(DatabaseJob::Context &context, const QString &line);

    DatabaseJob *m_job;
    TOracleSession &m_session;
    QString m_userName;
    QString m_oldPassword;
    QString m_newPassword;
    QStringList m_instances;
    std::function<void(const QString &line)> m_log;
};

} // namespace qd
