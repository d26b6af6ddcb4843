#pragma once

#include "classlib/Colors.h"
#include "oracle/DatabaseJob.h"
#include "shell/ControlStates.h"
#include "tools/tuning/Timings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qd {

class TOraclePackage;
class TOracleQuery;
class TOracleSession;
class TPowerTune;

// One tuning run over every statement of a tuning window's project, as a database job: per
// statement the plan and its cost, then (when the statements are to be executed) the time to
// the first row, to three row counts and to all rows. Rows are fetched on the server through a
// throw-away package that wraps the statement in a cursor; when that package does not compile
// (a statement that is no query) they are fetched by the client instead.
//
// What the run reads of the window (options, statements with their hints) is taken when it is
// made; every log line and every change of the window reaches the GUI thread by queued calls,
// so the worker never waits for it. The window switches its controls here when the run starts
// and again when it ends.
class TTuneThread : public QObject {
public:
    // The configuration page as the run starts.
    struct Options {
        bool ExplainQueries = true;
        bool RunQueries = false;
        bool FirstTwice = true;
        bool TimeFirstRow = true;
        bool TimeRows1 = true;
        int Rows1 = 50;
        bool TimeRows2 = true;
        int Rows2 = 500;
        bool TimeRows3 = true;
        int Rows3 = 5000;
        bool TimeAllRows = true;
        // Read but not acted on: a run is ended by Cancel only.
        bool CancelAfter = true;
        int CancelMinutes = 15;
    };
    struct Statement {
        int QueryID = -1;
        QString Name;
        QString Text; // with its hints
    };

    // Starts a run for the window. With no statement in its list shows "There are no
    // statements to tune." and returns null (nothing runs).
    static std::unique_ptr<TTuneThread> Create(TPowerTune &form, const TControlList &runControls,
        const TControlList &cancelControls, const TControlList &lockedControls,
        const TControlList &otherControls);
    ~TTuneThread() override;

    // The session's running call is broken and the run stops at its next check.
    void Cancel();
    bool Running() const { return m_job->Running(); }
    // Waits while the GUI thread keeps turning, so the run's queued calls still arrive.
    void WaitForEnd() { m_job->WaitForEnd(); }
    // The window is going away: nothing of the run reaches it any more.
    void Detach() { m_job->Detach(); }
    DatabaseJob &Job() const { return *m_job; }

    const Options &RunOptions() const { return m_options; }
    const QString &PackageName() const { return m_packageName; }

    // "QD_TUNE_<day>_<milliseconds>": a valid identifier of 30 characters at most whatever the
    // user is called, fresh for each run.
    static QString MakePackageName();

private:
    TTuneThread(TPowerTune &form, const TControlList &runControls,
        const TControlList &cancelControls, const TControlList &lockedControls,
        const TControlList &otherControls);
    void start();
    void runEnded(std::exception_ptr error);

    TPowerTune &m_form;
    DatabaseJob *m_job;
    TControlList m_runControls;
    TControlList m_cancelControls;
    TControlList m_lockedControls;
    TControlList m_otherControls;
    TColor m_editorColor = clWindow;
    bool m_editorReadOnly = false;
    Options m_options;
    std::vector<Statement> m_statements;
    QString m_packageName;
};

} // namespace qd
