#pragma once

// The debugger's target run: the test script executed in the target session, which blocks
// inside the server for the whole debug run while the debug session drives it. It runs as a
// database job; the window learns of its end through Finished, and of a failure from ErrorText,
// and tells the user itself once its own state says the run is over.

#include "oracle/DatabaseJob.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace qd {

class TOracleQuery;
class TOracleSession;

// True when the text, past blanks, comments and block labels, starts with DECLARE or BEGIN:
// the only kind of text whose parse check on the server runs nothing.
bool IsPlsqlBlock(const QString &script);

class TTargetThread : public QObject {
    Q_OBJECT
public:
    // What the run tells the window; every call arrives on the GUI thread.
    struct Hooks {
        // The run's state as the window keeps it (FRunning).
        std::function<void(bool running)> SetRunning;
        // Parses the script on the debug session; raises the server's error when it does not.
        std::function<void(const QString &script)> ParseCheck;
    };

    // Checks the script and starts the run. Raises "Nothing to trace." for an empty script and
    // "Could not parse the main program:" with the reason for one that is not a single PL/SQL
    // block or does not parse; SetRunning(false) is called first then.
    TTargetThread(TOracleSession *session, TOracleQuery *query, const QStringList &script,
        Hooks hooks, QObject *parent = nullptr);
    ~TTargetThread() override;

    bool Running() const { return m_job->Running(); }
    // Breaks the target's running call.
    void Cancel() { m_job->Cancel(); }
    // No hook is called any more.
    void Detach();
    // Once Finished: "Error while executing:" and the reason when the run failed on the server,
    // else empty (also when it was cancelled).
    const QString &ErrorText() const { return m_errorText; }

signals:
    // On the GUI thread once the run has ended.
    void Finished();

private:
    void Execute(DatabaseJob::Context &context);

    TOracleSession *m_session;
    TOracleQuery *m_query;
    QStringList m_script;
    Hooks m_hooks;
    QString m_errorText;
    DatabaseJob *m_job;
};

} // namespace qd
