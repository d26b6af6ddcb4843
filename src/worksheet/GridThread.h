#pragma once

#include "oracle/DatabaseJob.h"
#include "worksheet/GridExport.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace qd {

class TOracleDataSet;
class TOracleSession;

// What a grid operation works on and with.
enum TGridOpMode : quint8 { gomFetchAll = 0, gomExport = 1, gomNothing = 2 };

struct TGridThreadParams {
    quint8 Mode = gomNothing;
    TOracleDataSet *DataSet = nullptr;
    TOracleSession *Session = nullptr;
    TGridExportOptions Export;
    // Called on the worker for every row Get All Rows fetches beyond those the dataset already
    // held, with the rows fetched so far: the row's position, had the cursor moved onto it.
    std::function<void(int rows)> OnRowFetched;
    // Called on the GUI thread once the worker has ended: error is null after success, and
    // clipboardText holds an export meant for the clipboard. Not called for a detached window.
    std::function<void(std::exception_ptr error, const QString &clipboardText)> OnEnded;
};

// A grid operation of the worksheet as a database job: fetching every row of the grid's dataset,
// or exporting the grid's query to a file or the clipboard. The worker touches no widget: the
// window readies its grid and controls before it starts the operation (the grid lets go of the
// dataset, which the worker then moves through) and restores them in OnEnded.
//
// StartGridThread starts it; it deletes itself after it has ended (keep a QPointer). Terminate
// stops it between rows. A window that goes away calls DetachWindow, then Terminate, and waits
// for it (WaitForEnd), or deletes it.
class TGridThread : public QObject {
public:
    static TGridThread *StartGridThread(const TGridThreadParams &params);

    ~TGridThread() override = default;
    TGridThread(const TGridThread &) = delete;
    TGridThread &operator=(const TGridThread &) = delete;

    void Terminate() { m_job->RequestStop(); }
    bool Terminated() const { return m_job->StopRequested(); }
    // GUI thread: OnEnded is not called after this returns.
    void DetachWindow();
    bool Running() const { return m_job->Running(); }
    void WaitForEnd() { m_job->WaitForEnd(); }
    // Whether the calling thread is a grid operation's worker (the dataset's scroll events come
    // from there while it runs).
    static bool OnWorkerThread();

private:
    explicit TGridThread(const TGridThreadParams &params);
    void work(DatabaseJob::Context &context);
    void fetchAll(DatabaseJob::Context &context);
    void ended(std::exception_ptr error);

    DatabaseJob *m_job;
    TGridThreadParams m_params;
    bool m_detached = false;
    // Written by the worker, read after it has ended.
    QString m_clipboardText;
};

} // namespace qd
