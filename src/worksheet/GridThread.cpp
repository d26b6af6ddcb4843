// The worksheet's grid operations as a database job: fetch all rows, export.
#include "worksheet/GridThread.h"

#include "oracle_data/OracleDataSet.h"

namespace qd {

namespace {

thread_local bool t_gridWorker = false;

} // namespace

TGridThread *TGridThread::StartGridThread(const TGridThreadParams &params)
{
    auto *operation = new TGridThread(params);
    operation->m_job->Start(
        params.Session, [operation](DatabaseJob::Context &context) { operation->work(context); });
    return operation;
}

TGridThread::TGridThread(const TGridThreadParams &params)
    : m_job(new DatabaseJob(this))
    , m_params(params)
{
    // It frees itself once the worker has ended and the window has been told.
    connect(m_job, &DatabaseJob::finished, this, &TGridThread::ended);
}

bool TGridThread::OnWorkerThread()
{
    return t_gridWorker;
}

void TGridThread::DetachWindow()
{
    m_detached = true;
    m_job->Detach();
}

void TGridThread::work(DatabaseJob::Context &context)
{
    struct WorkerMark {
        WorkerMark() { t_gridWorker = true; }
        ~WorkerMark() { t_gridWorker = false; }
    } mark;
    TOracleDataSet *dataSet = m_params.DataSet;
    switch (m_params.Mode) {
    case gomFetchAll:
        fetchAll(context);
        break;
    case gomExport:
        m_clipboardText = ExportGridToFile(*dataSet, *m_params.Session, m_params.Export,
            [&context] { return context.StopRequested(); });
        if (!m_params.Export.ToClipboard)
            m_clipboardText.clear();
        break;
    default:
        break;
    }
}

void TGridThread::fetchAll(DatabaseJob::Context &context)
{
    TOracleDataSet &dataSet = *m_params.DataSet;
    // The rows already held are walked, each move telling the window its position.
    while (dataSet.Active() && !dataSet.Eof() && dataSet.RecNo() < dataSet.RecordCount()
        && !context.StopRequested())
        dataSet.Next();
    // The rest are fetched without the cursor moving through them: decoding every row into the
    // current record and announcing each move cost a fifth more than fetching it.
    bool fetched = false;
    while (dataSet.Active() && !context.StopRequested() && dataSet.FetchRecord()) {
        fetched = true;
        if (m_params.OnRowFetched)
            m_params.OnRowFetched(dataSet.RecordCount());
    }
    // The cursor ends on the last row read, as if it had walked there: the grid then shows every
    // row read, also when the fetch was stopped. Moving on through rows already read fetches
    // none (a jump there would fill the rows around it from the server).
    if (!dataSet.Active())
        return;
    if (dataSet.AllFetched())
        dataSet.Last();
    else if (fetched)
        dataSet.MoveBy(dataSet.RecordCount() - dataSet.RecNo());
}

void TGridThread::ended(std::exception_ptr error)
{
    if (!m_detached && m_params.OnEnded)
        m_params.OnEnded(error, m_clipboardText);
    deleteLater();
}

} // namespace qd
