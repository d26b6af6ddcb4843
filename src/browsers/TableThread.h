#pragma once

#include "oracle/DatabaseJob.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace qd {

class TOracleDataSet;
class TOracleSession;

// The statement that reads a table's or view's rows: owner and name quoted as the dictionary
// gives them (exact case). A read-only result is a plain select; an editable one selects the
// row address first, so that edits are posted to the right row. The WHERE lines are trimmed and
// blank ones dropped; unless none is left or the only one is the bare keyword WHERE (any case),
// they follow the select as written (the user writes the keyword WHERE in them).
QStringList TableDataQuery(
    const QString &owner, const QString &tableName, const QStringList &whereLines, bool readOnly);

struct TTableThreadParams {
    TOracleDataSet *DataSet = nullptr;
    TOracleSession *Session = nullptr;
    QString Owner;
    QString TableName;
    QStringList WhereLines;
    // Called on the GUI thread once the worker has ended; error is null after success. Not
    // called for a detached window.
    std::function<void(std::exception_ptr error)> OnEnded;
};

// A table query as a database job: the worker sets the dataset's statement and opens it. The
// window lets go of the dataset before it starts one (its grid and controls take no part) and
// takes it back in OnEnded. It deletes itself after it has ended (keep a QPointer).
class TTableThread : public QObject {
public:
    static TTableThread *StartTableThread(const TTableThreadParams &params);

    ~TTableThread() override = default;
    TTableThread(const TTableThread &) = delete;
    TTableThread &operator=(const TTableThread &) = delete;

    // Breaks the session's running call and asks the worker to end.
    void Cancel() { m_job->Cancel(); }
    bool Terminated() const { return m_job->StopRequested(); }
    bool Running() const { return m_job->Running(); }
    // GUI thread: OnEnded is not called after this returns.
    void DetachWindow();
    void WaitForEnd() { m_job->WaitForEnd(); }

private:
    explicit TTableThread(const TTableThreadParams &params);
    void work(DatabaseJob::Context &context);
    void ended(std::exception_ptr error);

    DatabaseJob *m_job;
    TTableThreadParams m_params;
    bool m_detached = false;
};

} // namespace qd
