/*
 * Shows one table's rows in a grid, queried in a worker thread with a WHERE text the user types.
 * Execute hands the dataset to TTableThread after beginQuery detaches the grid model and data
 * source and swaps the execute and cancel controls; queryEnded, run through the thread's OnEnded
 * callback, restores the controls, reattaches the grid and reports any error other than a
 * cancelled call. m_busy is true from beginQuery until queryEnded or waitForQuery, and blocks a
 * second Execute and printing meanwhile. SetTable must come before Execute, which does nothing
 * while the table name is empty.
 */
#include "browsers/TableDataPage.h"

#include "browsers/PanelStatusBar.h"
#include "browsers/TableThread.h"
#include "classlib/DataSetModel.h"
#include "dbcontrols/DBNavigator.h"
#include "oracle/OracleError.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "oracle_data/NumberText.h"
#include "oracle_data/OracleDataSet.h"
#include "shell/ControlStates.h"
#include "shell/MessageBoxes.h"
#include "worksheet/GridRowDelegate.h"
#include "worksheet/PrintGrid.h"

#include <QAction>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace qd {

namespace {

// The code of a server call that was broken on purpose: such an end is not an error to show.
constexpr int kCancelledCall = 1013;

// The current record's row and the selected or focused cells: sky blue and bold.
class TableGridDelegate : public GridRowDelegate {
public:
    using GridRowDelegate::GridRowDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        GridRowDelegate::initStyleOption(option, index);
        if (option->state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
            // Clearing State_Selected stops the style from painting its own selection colour over
            // the brush set here.
            option->state &= ~QStyle::State_Selected;
            option->backgroundBrush = CurrentRowColor();
            option->font.setBold(true);
        }
    }
};

bool isCancelledCall(std::exception_ptr error)
{
    try {
        // Rethrows the stored exception to look at its type: only an Oracle error with code 1013
        // counts as cancelled. Callers must pass a non-null error.
        std::rethrow_exception(error);
    } catch (const EOracleError &e) {
        return e.ErrorCode() == kCancelledCall;
    } catch (...) {
        return false;
    }
}

QToolButton *toolButton(
    QWidget *parent, const QString &name, const QString &text, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    // NoFocus keeps a click from taking focus away from the WHERE text or the grid.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TTableDataPage::TTableDataPage(TOracleSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_dataSet(std::make_unique<TOracleDataSet>())
{
    setObjectName(QStringLiteral("tbsData"));
    m_dataSet->SetSession(session);
    // Only the starting state; Execute sets the table's own read-only flag before each query.
    m_dataSet->SetReadOnly(true);
    m_dataSet->SetLockingMode(lmLockImmediate);
    m_dataSet->SetQueryAllRecords(false);
    // Long numbers are shown, and written back, with all their digits, not as a double.
    m_dataSet->SetExactNumbers(true);
    m_dataSet->SetRefreshOptions(roBeforeEdit | roAfterInsert | roAfterUpdate);
    // A NOT NULL column the user leaves empty is left out of the insert, so that a BEFORE
    // INSERT trigger (a key from a sequence) or the column's default fills it: only the server
    // knows whether one will, and it refuses the row itself (ORA-01400) when none does.
    m_dataSet->OracleDictionary().SetRequiredFields(false);
    // While a query runs the dataset is the worker's: its status is read when it has ended.
    m_dataSet->AfterOpen = [this](TDataSet *) {
        // Calls made on the worker thread are ignored; attachGrid updates the status once the
        // query has ended.
        if (QThread::currentThread() == thread())
            updateGridStatus(true);
    };
    m_dataSet->AfterScroll = [this](TDataSet *) {
        if (QThread::currentThread() == thread())
            updateGridStatus(false);
    };
    // A posted insert changes the count without a scroll: the status would still read 0/0.
    m_dataSet->AfterPost = m_dataSet->AfterScroll;
    m_dataSource.SetDataSet(m_dataSet.get());

    m_mnuExecute = new QAction(QStringLiteral("&Execute Query"), this);
    m_mnuExecute->setObjectName(QStringLiteral("mnuTableExecute"));
    m_mnuExecute->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    // The shortcut acts only while focus is inside this page, so other pages with the same key
    // don't compete for it.
    m_mnuExecute->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_mnuExecute, &QAction::triggered, this, &TTableDataPage::Execute);
    m_mnuCancel = new QAction(QStringLiteral("&Cancel Query"), this);
    m_mnuCancel->setObjectName(QStringLiteral("mnuTableCancel"));
    // A key of its own: Ctrl+C stays Copy. Ctrl+Break arrives as Ctrl with the Pause key.
    m_mnuCancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Pause));
    m_mnuCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Cancel stays off until beginQuery turns it on.
    m_mnuCancel->setEnabled(false);
    connect(m_mnuCancel, &QAction::triggered, this, &TTableDataPage::CancelQuery);
    addAction(m_mnuExecute);
    addAction(m_mnuCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navigator = new TDBNavigator(this);
    m_navigator->setObjectName(QStringLiteral("dbnTableData"));
    m_navigator->SetHints({ QStringLiteral("First Record"), QStringLiteral("Prior Record"),
        QStringLiteral("Next Record"), QStringLiteral("Last Record"),
        QStringLiteral("Insert Record"), QStringLiteral("Delete Record"),
        QStringLiteral("Edit Record"), QStringLiteral("Commit Changes"),
        QStringLiteral("Rollback Changes") });
    m_navigator->SetDataSource(&m_dataSource);
    layout->addWidget(m_navigator);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splWhere"));
    m_splitter->setChildrenCollapsible(false);
    auto *whereArea = new QWidget(m_splitter);
    auto *whereLayout = new QHBoxLayout(whereArea);
    whereLayout->setContentsMargins(2, 2, 2, 2);
    auto *buttons = new QVBoxLayout;
    m_btnExecute = toolButton(whereArea, QStringLiteral("btnTableExecute"),
        QStringLiteral("Execute"), QStringLiteral("Query table data"));
    connect(m_btnExecute, &QToolButton::clicked, this, &TTableDataPage::Execute);
    m_btnCancel = toolButton(whereArea, QStringLiteral("btnTableCancel"), QStringLiteral("Cancel"),
        QStringLiteral("Cancel the query"));
    m_btnCancel->setEnabled(false);
    connect(m_btnCancel, &QToolButton::clicked, this, &TTableDataPage::CancelQuery);
    m_btnPrint = toolButton(
        whereArea, QStringLiteral("btnPrint"), QStringLiteral("Print"), QStringLiteral("Print"));
    connect(m_btnPrint, &QToolButton::clicked, this, &TTableDataPage::PrintGrid);
    for (QToolButton *button : { m_btnExecute, m_btnCancel, m_btnPrint }) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    whereLayout->addLayout(buttons);
    m_memWhere = new QPlainTextEdit(whereArea);
    m_memWhere->setObjectName(QStringLiteral("memWhere"));
    m_memWhere->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_memWhere->setLineWrapMode(QPlainTextEdit::NoWrap);
    whereLayout->addWidget(m_memWhere, 1);
    whereArea->setMinimumHeight(60);

    // buildGrid makes the grid without a parent; it is moved into the splitter after the WHERE
    // area, so the WHERE text sits on top and the grid below.
    buildGrid();
    m_grid->setParent(m_splitter);
    m_grid->setMinimumHeight(130);
    m_splitter->addWidget(whereArea);
    m_splitter->addWidget(m_grid);
    // Extra height goes to the grid (index 1); 80 and 300 are only the starting split.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({ 80, 300 });
    layout->addWidget(m_splitter, 1);

    m_stbGrid = new PanelStatusBar({ 120, 50 }, this);
    m_stbGrid->setObjectName(QStringLiteral("stbGrid"));
    layout->addWidget(m_stbGrid);
}

void TTableDataPage::buildGrid()
{
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each row is one font line plus 4 pixels tall.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_model = new DataSetModel(this);
    m_model->SetNumericTextRule(
        [this](TField *field) { return IsNumberReadAsText(*m_dataSet, field); });
    m_model->SetDataSource(&m_dataSource);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new TableGridDelegate(m_model, m_grid));
    // The filter watches the grid's Show event, so a column fit put off while hidden runs once it
    // appears.
    m_grid->installEventFilter(this);
    // The grid's row is the dataset's record and the other way round.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            // No record is moved while the worker owns the dataset; the row check keeps this
            // connection and the one below from feeding each other.
            if (!m_busy && current.isValid() && current.row() != m_model->CurrentRow())
                m_model->SetCurrentRow(current.row());
        });
    connect(m_model, &DataSetModel::currentRowChanged, this, [this](int row) {
        // The column is kept as the row moves, or 0 when nothing is current (column -1).
        if (row >= 0 && row != m_grid->currentIndex().row())
            m_grid->setCurrentIndex(
                m_model->index(row, std::max(m_grid->currentIndex().column(), 0)));
        m_grid->viewport()->update();
    });
    connect(m_model, &DataSetModel::errorOccurred, this,
        [](const QString &message) { ShowErrorMessage(message); });
}

TTableDataPage::~TTableDataPage()
{
    // A running worker is detached, cancelled and waited for before the dataset it uses is
    // released; the views then let go of the data source before the dataset closes.
    if (m_tableThread) {
        m_tableThread->DetachWindow();
        m_tableThread->Cancel();
        m_tableThread->WaitForEnd();
    }
    m_navigator->SetDataSource(nullptr);
    m_model->SetDataSource(nullptr);
    m_dataSource.SetDataSet(nullptr);
    if (m_dataSet->Active())
        m_dataSet->Close();
}

void TTableDataPage::SetTable(const QString &owner, const QString &name, bool readOnly)
{
    // Only stores the table; nothing is queried until Execute.
    m_owner = owner;
    m_name = name;
    m_readOnly = readOnly;
}

void TTableDataPage::waitForQuery()
{
    if (!m_tableThread)
        return;
    m_tableThread->Cancel();
    // The worker may wait for this thread; the loop lets it go on and its end arrive.
    m_tableThread->WaitForEnd();
    // Clears m_busy so Execute and PrintGrid work again.
    m_busy = false;
}

void TTableDataPage::ClearData()
{
    waitForQuery();
    if (m_dataSet->Active())
        m_dataSet->Close();
    m_memWhere->clear();
    m_stbGrid->SetPanelText(0, QString());
}

void TTableDataPage::Execute()
{
    if (m_busy || m_name.isEmpty())
        return;
    // During a query the data source has no dataset, so this also refuses to start.
    if (!m_dataSource.DataSet())
        return;
    if (m_dataSet->Active())
        m_dataSet->Close();
    m_dataSet->SetReadOnly(m_readOnly);
    beginQuery();
    TTableThreadParams params;
    params.DataSet = m_dataSet.get();
    params.Session = m_session;
    params.Owner = m_owner;
    params.TableName = m_name;
    // The WHERE text goes to the thread line by line.
    params.WhereLines = m_memWhere->toPlainText().split(u'\n');
    // queryEnded gets the failure, or a null pointer when the query succeeded.
    params.OnEnded = [this](std::exception_ptr error) { queryEnded(error); };
    m_tableThread = TTableThread::StartTableThread(params);
}

void TTableDataPage::beginQuery()
{
    m_busy = true;
    m_stbGrid->SetPanelText(0, QString());
    m_disableList.Clear();
    m_enableList.Clear();
    // The lists record the controls' states before Execute is turned off and Cancel on; queryEnded
    // restores them with the opposite calls.
    SaveControlStates(m_disableList, { m_btnExecute, m_mnuExecute });
    SaveControlStates(m_enableList, { m_btnCancel, m_mnuCancel });
    DisableControlList(m_disableList, false);
    EnableControlList(m_enableList, false);
    // Saved so queryEnded can put back the exact palette.
    m_savedMemoPalette = m_memWhere->palette();
    QPalette busy = m_memWhere->palette();
    busy.setColor(QPalette::Base, BusyColor());
    m_memWhere->setPalette(busy);
    m_memWhere->setReadOnly(true);
    // m_partner, when set, is another item view that is shaded and made uneditable for the query's
    // length, its palette and triggers saved first.
    if (m_partner) {
        m_savedPartnerPalette = m_partner->palette();
        m_savedPartnerTriggers = m_partner->editTriggers();
        QPalette partner = m_partner->palette();
        partner.setColor(QPalette::Base, BusyColor());
        m_partner->setPalette(partner);
        m_partner->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // The worker opens the dataset: the grid and the navigator let go of it until it ends.
    m_model->Detach();
    m_dataSource.SetDataSet(nullptr);
}

void TTableDataPage::queryEnded(std::exception_ptr error)
{
    // Cleared first: the worker has ended, so CancelQuery and the destructor must not touch it.
    m_tableThread = nullptr;
    EnableControlList(m_disableList, false);
    DisableControlList(m_enableList, false);
    m_memWhere->setPalette(m_savedMemoPalette);
    m_memWhere->setReadOnly(false);
    if (m_partner) {
        m_partner->setPalette(m_savedPartnerPalette);
        m_partner->setEditTriggers(m_savedPartnerTriggers);
    }
    m_busy = false;
    // After an error the dataset is closed, so attachGrid finds it inactive: no edit triggers and
    // no status text.
    if (error && m_dataSet->Active())
        m_dataSet->Close();
    attachGrid();
    // A cancelled call shows no message; queryFinished is emitted either way.
    if (error && !isCancelledCall(error))
        ScreenMessage(mkError, ExceptionMessage(error));
    emit queryFinished();
}

void TTableDataPage::attachGrid()
{
    m_dataSource.SetDataSet(m_dataSet.get());
    m_model->Reattach();
    // Editing is allowed only for a writable table with an open dataset, by double-click or a key.
    m_grid->setEditTriggers(m_readOnly || !m_dataSet->Active() ? QAbstractItemView::NoEditTriggers
                                                               : QAbstractItemView::DoubleClicked
                | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    fitColumns();
    if (m_dataSet->Active()) {
        updateGridStatus(true);
        if (m_model->rowCount() > 0)
            m_grid->setCurrentIndex(m_model->index(std::max(m_model->CurrentRow(), 0), 0));
    }
}

bool TTableDataPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::Show && m_fitPending)
        QMetaObject::invokeMethod(this, &TTableDataPage::fitColumns, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void TTableDataPage::fitColumns()
{
    // The grid's width is known only once it is shown (its page may be hidden meanwhile).
    m_fitPending = !m_grid->isVisible();
    if (m_fitPending)
        return;
    m_grid->resizeColumnsToContents();
    // The current row is drawn bold: room for that. A column that would fill the grid by
    // itself is narrowed, so its neighbours show too.
    const int client = m_grid->viewport()->width();
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const int width = m_grid->columnWidth(i);
        // Each column gains an eighth plus 4 pixels, so 80 becomes 80 + 10 + 4 = 94; a column
        // reaching the viewport width is cut to 20 below it but never under 20, so 700 in a
        // 600-wide viewport becomes 580.
        m_grid->setColumnWidth(i, width + width / 8 + 4);
        if (m_grid->columnWidth(i) >= client)
            m_grid->setColumnWidth(i, std::max(client - 20, 20));
    }
}

void TTableDataPage::updateGridStatus(bool afterOpen)
{
    if (!m_dataSet->Active())
        return;
    // An empty set shows "No Rows" only right after opening; a scroll then leaves the panel alone.
    if (m_dataSet->IsEmpty()) {
        if (afterOpen)
            m_stbGrid->SetPanelText(0, QStringLiteral("No Rows"));
        return;
    }
    // Shows the position as "RecNo/RecordCount", for example "3/120".
    m_stbGrid->SetPanelText(
        0, QString::number(m_dataSet->RecNo()) + u'/' + QString::number(m_dataSet->RecordCount()));
}

void TTableDataPage::CancelQuery()
{
    // Only asks the worker to stop; the controls come back when queryEnded runs.
    if (m_tableThread)
        m_tableThread->Cancel();
}

TGridPrint &TTableDataPage::GridPrinter()
{
    // Made on first print and kept, with its grid and settings fixed then.
    if (!m_gridPrinter) {
        m_gridPrinter = std::make_unique<TGridPrint>();
        m_gridPrinter->SetDBGrid(m_grid);
        m_gridPrinter->SetRowNumbers(true);
        m_gridPrinter->SetPreviewPages(1);
        m_gridPrinter->SetDisableGrid(true);
        m_gridPrinter->SetPrintJobTitle(QStringLiteral("Data Grid"));
    }
    return *m_gridPrinter;
}

void TTableDataPage::PrintGrid()
{
    // No printing while the worker owns the dataset.
    if (m_busy)
        return;
    try {
        GridPrinter().Print();
    } catch (const std::exception &) {
        // A print failure is shown, not passed to the caller.
        ShowCurrentException();
    }
}

bool TTableDataPage::CloseQuery(bool ask)
{
    // Returns false only when asked and the user declines to cancel the running query; otherwise
    // any query is stopped, the dataset closed and true returned.
    if (m_busy) {
        if (ask
            && ScreenConfirm(QStringLiteral("Cancel the current query?"), QStringLiteral("YN"))
                != mrYes)
            return false;
        waitForQuery();
    }
    if (m_dataSet->Active())
        m_dataSet->Close();
    return true;
}

} // namespace qd
