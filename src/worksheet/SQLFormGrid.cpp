// The worksheet's grid commands: Get All Rows and the grid export on the grid thread.
#include "worksheet/SQLForm.h"

#include "classlib/DataSetModel.h"
#include "classlib/ThreadHandOver.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "oracle_data/OracleDataSet.h"
#include "shell/MessageBoxes.h"
#include "worksheet/EditorPane.h"
#include "worksheet/ExportProcedure.h"
#include "worksheet/GridExpOpt.h"
#include "worksheet/GridThread.h"
#include "worksheet/WorksheetSettings.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableView>

namespace qd {

namespace {

// While a grid operation runs, the row position is shown every this many rows.
constexpr int kGridStatusEvery = 200;

// ... and at most once in this time.
constexpr std::chrono::milliseconds kGridStatusInterval(100);

// The status bar's panel for the grid operation's state.
constexpr int kGridStatusPanel = 4;
const QColor kBusyGridColor(255, 255, 0);

const QString kGridBusyMessage
    = QStringLiteral("An operation is already being performed on the grid.");

// The control groups a grid operation switches: disabled, enabled, disabled and restored.
const QStringList kOpDisabled
    = { QStringLiteral("btnCommit"), QStringLiteral("btnRollback"), QStringLiteral("Commit1"),
          QStringLiteral("Rollback1"), QStringLiteral("Connect1"), QStringLiteral("btnConnect") };
const QStringList kOpEnabled = { QStringLiteral("btnCancel") };
const QStringList kOpDisabledRestore = { QStringLiteral("Grid1"), QStringLiteral("btnExec"),
    QStringLiteral("btnExecOne"), QStringLiteral("btnExecRest"), QStringLiteral("Execute1"),
    QStringLiteral("ExecuteAtCursor1"), QStringLiteral("ExecuteAllAfterCursor1"),
    QStringLiteral("btnCancel"), QStringLiteral("Cancel1"), QStringLiteral("btnCut"),
    QStringLiteral("btnCopy"), QStringLiteral("btnPaste"), QStringLiteral("Cut1"),
    QStringLiteral("Copy1"), QStringLiteral("Paste1"), QStringLiteral("btnExport") };

} // namespace

void TSQLForm::GetAllRows()
{
    if (m_gridBusy) {
        ShowInfoMessage(kGridBusyMessage);
        return;
    }
    startGridOperation(gomFetchAll, TGridExportOptions());
}

void TSQLForm::ExportGridContents()
{
    TGridExpOptForm &options = GridExpOptForm();
    if (options.Execute(0) != 1)
        return;
    TGridExportOptions exportOptions;
    exportOptions.FileName = options.FileName();
    exportOptions.Format = options.ExportFormat();
    exportOptions.Delimiter = options.Delimiter();
    exportOptions.ExportHeadings = options.ExportHeadings();
    exportOptions.ToClipboard = options.ClipboardExport();
    ExportGrid(exportOptions);
}

void TSQLForm::ExportAsPLSQL()
{
    if (m_running) {
        ShowInfoMessage(QStringLiteral("A query is already running."));
        return;
    }
    TGridExpOptForm &options = GridExpOptForm();
    if (options.Execute(1) != 1)
        return;
    QStringList query;
    for (int i = 0; i < m_dataSet->SQL().Count(); ++i)
        query.append(m_dataSet->SQL()[i]);
    if (query.join(QString()).trimmed().isEmpty()) {
        ShowInfoMessage(QStringLiteral("There is no query to export."));
        return;
    }
    try {
        GenerateExportProcedure(query, options.ExportFormat(), options.ExportHeadings(),
            options.Delimiter(), options.FileName(), options.ServerFile(), options.ServerDir(),
            options.ProcName(), *m_session);
    } catch (const std::exception &) {
        ShowCurrentException();
    }
}

void TSQLForm::ExportGrid(const TGridExportOptions &options)
{
    if (m_gridBusy) {
        ShowInfoMessage(kGridBusyMessage);
        return;
    }
    if (m_running) {
        // The runner owns the dataset until it ends.
        ShowInfoMessage(QStringLiteral("A query is already running."));
        return;
    }
    if (m_dataSet->Active()) {
        startGridOperation(gomExport, options);
        return;
    }
    // Nothing to export yet: run the whole editor first, and export once that run has ended
    // with the dataset open. Until then the runner owns the dataset: one thread on it at a time.
    RunSQL(kpmAll, m_editor->caretLine());
    if (!m_running)
        return;
    connect(
        this, &TSQLForm::runFinished, this,
        [this, options] {
            if (m_dataSet && m_dataSet->Active() && !m_gridBusy && !m_destroying)
                startGridOperation(gomExport, options);
        },
        Qt::SingleShotConnection);
}

bool TSQLForm::startGridOperation(quint8 mode, const TGridExportOptions &options)
{
    if (!m_session->Connected() || !m_dataSet->Active()) {
        ShowInfoMessage(QStringLiteral("There are no query rows in the grid."));
        return false;
    }
    TGridThreadParams params;
    params.Mode = mode;
    params.DataSet = m_dataSet.get();
    params.Session = m_session.get();
    params.Export = options;
    params.OnRowFetched = [this](int rows) { noteGridPosition(rows, rows); };
    params.OnEnded = [this](std::exception_ptr error, const QString &clipboardText) {
        endGridOperation(error, clipboardText);
    };
    beginGridOperation(mode);
    m_gridBusy = true;
    m_gridThread = TGridThread::StartGridThread(params);
    return true;
}

void TSQLForm::beginGridOperation(quint8 mode)
{
    m_gridOp = GridOperationState();
    {
        std::lock_guard<std::mutex> lock(m_gridPositions.mutex);
        m_gridPositions.pending.clear();
        m_gridPositions.lastCall = {};
    }
    SaveControlStates(m_gridOp.disabled, components(kOpDisabled));
    SaveControlStates(m_gridOp.enabled, components(kOpEnabled));
    SaveControlStates(m_gridOp.disabledRestore, components(kOpDisabledRestore));
    m_gridOp.palette = m_grid->palette();
    m_gridOp.editTriggers = m_grid->editTriggers();
    if (m_dataSet->Active())
        m_gridOp.bookmark = m_dataSet->GetBookmark();
    // Without "GridEnableOnOp" the grid stays where it is while the rows are read.
    if (!WorksheetBool(*m_settings, QStringLiteral("GridEnableOnOp"), false)) {
        m_dataSet->DisableControls();
        m_gridOp.controlsDisabled = true;
    }
    DisableControlList(m_gridOp.disabled, false);
    DisableControlList(m_gridOp.disabledRestore, false);
    EnableControlList(m_gridOp.enabled, false);
    m_statusBar->SetPanelText(kGridStatusPanel,
        mode == gomFetchAll ? QStringLiteral("Getting all query rows...")
                            : QStringLiteral("Exporting all query rows..."));
    QPalette busy = m_grid->palette();
    busy.setColor(QPalette::Base, kBusyGridColor);
    busy.setColor(QPalette::AlternateBase, kBusyGridColor);
    m_grid->setPalette(busy);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_editorFocusWhileFetching.Park(this, { m_editor });
    m_editor->setEnabled(false);
    // From here the worker drives the dataset: the model answers from its copy of the rows.
    m_gridModel->Detach();
}

void TSQLForm::endGridOperation(std::exception_ptr error, const QString &clipboardText)
{
    // The grid reads every row the dataset now holds, once: it is told how many before the
    // dataset moves back to the row the user was on, which it does before the grid is shown the
    // rows again (with the controls still disabled the move tells nobody). Reading on from
    // the current record instead would read them all twice, once up to the last row the worker
    // left the cursor on and once more after the move back.
    if (m_dataSet->Active() && m_dataSet->RecordStore())
        m_gridModel->ExpectRows(m_dataSet->RecordStore()->RecordCount());
    if (!m_gridOp.bookmark.isEmpty() && m_dataSet->Active()) {
        try {
            if (m_dataSet->BookmarkValid(m_gridOp.bookmark))
                m_dataSet->GotoBookmark(m_gridOp.bookmark);
        } catch (const std::exception &) {
            // The row is gone (the dataset was refreshed meanwhile): stay where it is.
        }
    }
    m_gridOp.bookmark.clear();
    // Enabling the controls shows the rows (its event reattaches the grid on this thread);
    // Reattach then has nothing left to do.
    if (m_gridOp.controlsDisabled) {
        m_gridOp.controlsDisabled = false;
        m_dataSet->EnableControls();
    }
    m_gridModel->Reattach();
    // The positions passed since the last batch (the worker has ended).
    showGridPositions();
    EnableControlList(m_gridOp.disabled, false);
    EnableControlList(m_gridOp.disabledRestore, true);
    DisableControlList(m_gridOp.enabled, false);
    m_grid->setPalette(m_gridOp.palette);
    m_grid->setEditTriggers(m_gridOp.editTriggers);
    m_editor->setEnabled(true);
    m_editorFocusWhileFetching.Release();
    if (error) {
        m_statusBar->SetPanelRaised(kGridStatusPanel, true);
        m_statusBar->SetPanelText(
            kGridStatusPanel, QStringLiteral("Error: ") + ExceptionMessage(error));
        ShowException(error);
    } else {
        if (!clipboardText.isEmpty())
            QApplication::clipboard()->setText(clipboardText);
        m_statusBar->SetPanelRaised(kGridStatusPanel, false);
        m_statusBar->SetPanelText(kGridStatusPanel, QString());
    }
    m_gridBusy = false;
    updateRowStatus();
    emit gridOperationFinished();
}

void TSQLForm::gridReadFailed(const QString &message)
{
    if (m_attachingGrid) {
        m_attachError = message;
        return;
    }
    m_statusBar->SetPanelRaised(kGridStatusPanel, true);
    m_statusBar->SetPanelText(kGridStatusPanel, QStringLiteral("Error: ") + message);
    // Told once the grid has finished asking for rows (the failure may come from a paint).
    QMetaObject::invokeMethod(
        this, [message] { ShowErrorMessage(message); }, Qt::QueuedConnection);
}

void TSQLForm::dataSetScrolled(TDataSet &dataSet)
{
    // On the GUI thread the grid's own row changes keep the position up to date. The grid
    // thread moves through the rows on its own thread (and fetches the rest, noting each as
    // reached): every 200th row it tells the position, read there (the dataset is that thread's
    // until it ends), to the status bar here.
    if (!TGridThread::OnWorkerThread())
        return;
    noteGridPosition(dataSet.RecNo(), dataSet.RecordCount());
}

void TSQLForm::noteGridPosition(int recNo, int recordCount)
{
    if (recNo <= 0 || recNo % kGridStatusEvery != 0)
        return;
    const QString position
        = QString::number(recNo) + QLatin1Char('/') + QString::number(recordCount);
    // A fast fetch passes thousands of such rows a second: the positions go over in batches,
    // at most one call in kGridStatusInterval (the rest when the operation ends).
    std::lock_guard<std::mutex> lock(m_gridPositions.mutex);
    m_gridPositions.pending.append(position);
    const auto now = std::chrono::steady_clock::now();
    if (m_gridPositions.callQueued || now - m_gridPositions.lastCall < kGridStatusInterval)
        return;
    m_gridPositions.callQueued = true;
    m_gridPositions.lastCall = now;
    PostCall(this, [this] { showGridPositions(); });
}

void TSQLForm::showGridPositions()
{
    QStringList positions;
    {
        std::lock_guard<std::mutex> lock(m_gridPositions.mutex);
        positions.swap(m_gridPositions.pending);
        m_gridPositions.callQueued = false;
    }
    if (!m_gridBusy)
        return;
    for (const QString &position : positions)
        m_statusBar->SetPanelText(2, position);
}

void TSQLForm::waitForGridThread()
{
    if (!m_gridThread)
        return;
    m_gridThread->DetachWindow();
    m_gridThread->Terminate();
    // Detached, the worker waits for nothing on this thread; the loop lets its end arrive.
    m_gridThread->WaitForEnd();
    m_gridBusy = false;
}

} // namespace qd
