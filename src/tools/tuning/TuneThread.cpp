/*
 * Runs a tuning pass over the window's statements on a database worker, then hands its results
 * back to the window. TTuneThread reads the options and each statement's text on the window's
 * thread, locks the editor and controls, and starts a DatabaseJob that builds a TuneRun. For each
 * statement the run may explain the plan, then wrap the statement in a cursor package and time the
 * first row and the row breaks. Fetching goes through the package's calls, or through a client
 * query once a package fails to compile. Logs, plans and timings reach the window only through
 * queued calls fed by HandOver. runEnded then restores the controls and editor.
 */
#include "tools/tuning/TuneThread.h"

#include "classlib/TimeTools.h"
#include "editor/SQLEditor.h"
#include "oracle/OracleCI.h"
#include "oracle/OracleError.h"
#include "oracle/OraclePackage.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "tools/tuning/PowerTune.h"
#include "worksheet/ExplainPlan.h"

#include <QCheckBox>
#include <QDateTime>
#include <QListWidget>
#include <QSpinBox>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace qd {

namespace {

// The editor's colour while a run lasts. start saves the old colour and runEnded puts it back.
constexpr TColor kYellow = 0x00FFFF;
// Passed to the client query's SetReadBuffer.
constexpr int kReadBuffer = 25;
// Passed as the last argument of ExplainStatementPlan.
constexpr int kMaxNestedScripts = 5;
// The client call returned with information: a stored unit compiled with errors.
constexpr int kSuccessWithInfo = 0x20;
// The error code dropPackage treats as a cancel, for which it tries the drop once more.
constexpr int kCancelled = 1013;

// Posted at the end of a run that timed some statements with the package and others with the
// client query.
const QString kImbalanceWarning = QStringLiteral(
    "Server-side retrieval and client-side retrieval were each used during this tune "
    "operation.\r\nThis could cause imbalance in the timed statistics.  Examine the log for "
    "more information.");

// Uses the C locale, so the log's timestamps do not follow the user's locale.
QString dateTimeText(const QDateTime &value)
{
    return QLocale::c().toString(value, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Milliseconds since some fixed point of a clock that never goes back.
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Caps long durations at INT32_MAX so that narrowing does not wrap them.
std::int32_t clampMs(qint64 value)
{
    return static_cast<std::int32_t>(std::min<qint64>(value, INT32_MAX));
}

// Results on their way to the window. The worker adds to them and queues one call that takes
// whatever has gathered by the time the window gets to it: however fast the statements go,
// at most one call waits in the window's queue, each shows every result that came before it,
// and nothing waits for the window.
struct HandOver {
    std::mutex lock;
    TTuneResults pending; // under lock
    bool queued = false; // under lock: a call that will take pending is on its way
};

// The worker's side of one run: it owns its query and package on the window's session and
// reaches the window only through queued calls.
class TuneRun {
public:
    // options and statements are references into the TTuneThread. The job's lambda builds the run
    // there, and TTuneThread's destructor deletes the job, which joins the worker.
    TuneRun(DatabaseJob::Context &context, TPowerTune &form, const TTuneThread::Options &options,
        const std::vector<TTuneThread::Statement> &statements, const QString &packageName)
        : m_context(context)
        , m_form(form)
        , m_session(*context.Session())
        , m_options(options)
        , m_statements(statements)
        , m_name(packageName)
    {
        m_query.SetSession(&m_session);
        m_query.SetReadBuffer(kReadBuffer);
        m_query.SetStringFieldsOnly(true);
        m_package.SetSession(&m_session);
        m_package.SetPackageName(m_name);
        m_package.SetParameterMode(pmPositional);
    }

    void run();

private:
    bool stopped() const { return m_context.StopRequested(); }
    // Lines gather here until flushLog sends them on.
    void log(const QString &text) { m_logBuffer.append(text); }
    void flushLog();
    // Adds to the results on their way to the window, and queues the call that takes them
    // unless one is on its way.
    void deliver(const std::function<void(TTuneResults &)> &add);
    void planStep(const TTuneThread::Statement &statement);
    void createPackage(const TTuneThread::Statement &statement);
    bool createUnit(const QStringList &lines, const QString &failure, const QString &examine);
    // Opens the cursor (server side) or executes the query (client side): the first row.
    void firstRow();
    // False when the run was cancelled after the step.
    bool timeSteps();
    std::int32_t timeRowRetrieval(
        std::int32_t baseTime, int rowCount, std::int32_t &count, bool &allRows);
    // cur_eof, cur_rowcount and cur_fetch are the package functions that createPackage compiles.
    bool serverEof()
    {
        return m_package.CallBooleanFunction(QStringLiteral("cur_eof")).AsBoolean();
    }
    int serverRowCount()
    {
        return int(m_package.CallIntegerFunction(QStringLiteral("cur_rowcount")).AsInteger());
    }
    void serverFetch() { m_package.CallProcedure(QStringLiteral("cur_fetch")); }
    void storeTimings(int queryId);
    void rollback();
    void dropPackage();
    void canceled() { log(QStringLiteral("User canceled tune operation.")); }

    DatabaseJob::Context &m_context;
    TPowerTune &m_form;
    TOracleSession &m_session;
    const TTuneThread::Options &m_options;
    const std::vector<TTuneThread::Statement> &m_statements;
    const QString m_name;
    TOracleQuery m_query;
    TOraclePackage m_package;
    QStringList m_logBuffer;
    // Shared with each posted call, so the hand-over outlives the run if a call reaches the window
    // after the run is gone.
    const std::shared_ptr<HandOver> m_handOver = std::make_shared<HandOver>();
    TTimings m_timings;
    // Starts true and is set false only by a failed package compile. The rest of the run then
    // times with the client query.
    bool m_serverSide = true;
    // These two counters decide whether the imbalance warning is posted at the end of the run.
    int m_serverRuns = 0;
    int m_clientRuns = 0;
    // m_start and m_stop bracket one timed step. firstRow and timeRowRetrieval set them.
    qint64 m_start = 0;
    qint64 m_stop = 0;
};

void TuneRun::flushLog()
{
    if (m_logBuffer.isEmpty())
        return;
    // deliver runs the lambda at once under the lock, on the worker thread, so it may take
    // m_logBuffer through this.
    deliver([this](TTuneResults &results) { results.Log += std::exchange(m_logBuffer, {}); });
}

// For example, three deliveries made before the window runs: the first sets queued and posts, the
// next two only add. The window's one call then takes all three results and clears queued.
void TuneRun::deliver(const std::function<void(TTuneResults &)> &add)
{
    {
        const std::lock_guard hold(m_handOver->lock);
        add(m_handOver->pending);
        // exchange returns the old flag, so only the delivery that found it false posts a call.
        if (std::exchange(m_handOver->queued, true))
            return;
    }
    // Captures the form pointer and the shared hand-over, not this.
    m_context.Post([form = &m_form, handOver = m_handOver] {
        TTuneResults results;
        {
            const std::lock_guard hold(handOver->lock);
            results = std::exchange(handOver->pending, {});
            handOver->queued = false;
        }
        form->ApplyRunResults(results);
    });
}

// i moves by hand, so the first statement can run twice without advancing.
void TuneRun::run()
{
    log(QStringLiteral("Tune operation beginning at ")
        + dateTimeText(QDateTime::currentDateTime()));
    log(QString());
    bool firstTwiceDone = false;
    std::size_t i = 0;
    while (i < m_statements.size() && !stopped()) {
        const TTuneThread::Statement &statement = m_statements[i];
        bool leave = false;
        try {
            // The plan is fetched once per statement. On the second pass of statement 0 (i == 0
            // with firstTwiceDone), the explain is skipped.
            if (m_options.ExplainQueries && (i > 0 || !firstTwiceDone))
                planStep(statement);
            if (!m_options.RunQueries) {
                ++i;
            } else {
                // Each statement starts from fresh timings and an ended transaction. The package
                // is recreated because its cursor is the statement itself.
                m_timings.Reset();
                rollback();
                m_query.Close();
                createPackage(statement);
                // The client query gets the text as well, so the client path can execute it if the
                // package failed.
                m_query.SQL().SetText(statement.Text);
                log(QStringLiteral("Executing statement ") + quotedName(statement.Name));
                log(QString());
                flushLog();
                firstRow();
                // timeSteps returns false on a cancel, which ends the loop without storing
                // timings.
                leave = !timeSteps();
                if (!leave) {
                    if (!firstTwiceDone && m_options.FirstTwice && i == 0) {
                        // The first run warms the server's caches; its timings are replaced.
                        firstTwiceDone = true;
                        log(QString());
                        log(QStringLiteral("Executing statement ") + quotedName(statement.Name)
                            + QStringLiteral(" again."));
                        log(QString());
                        flushLog();
                    } else {
                        ++i;
                    }
                    // The package cursor is closed before the next statement recreates the
                    // package.
                    if (m_serverSide)
                        m_package.CallProcedure(QStringLiteral("cur_close"));
                    storeTimings(statement.QueryID);
                }
            }
        } catch (...) {
            ++i;
            log(QString());
            log(QStringLiteral("An error has occurred:"));
            log(ExceptionMessage(std::current_exception()));
            log(QString());
            if (stopped()) {
                canceled();
                leave = true;
            }
        }
        if (leave)
            break;
        log(QString());
    }
    // A rollback and a drop of the package run whether the loop finished or was cancelled. The
    // package is dropped only when RunQueries made one.
    flushLog();
    rollback();
    if (m_options.RunQueries)
        dropPackage();
    flushLog();
    if (m_serverRuns > 0 && m_clientRuns > 0)
        m_context.Post([] { ScreenMessage(mkWarning, kImbalanceWarning); });
}

// Plan lines and cost go to the window even when the explain fails. In that case the lines carry
// the error text and the cost is -1.
void TuneRun::planStep(const TTuneThread::Statement &statement)
{
    log(QStringLiteral("Getting execution plan for statement: ") + quotedName(statement.Name));
    log(QString());
    QStringList planLines;
    int cost = -1;
    try {
        bool found = false;
        QStringList statementLines;
        QString costText;
        ExplainStatementPlan(m_session, statement.Text.split(QLatin1Char('\n')), QString(),
            QString(), found, statementLines, planLines, costText, kMaxNestedScripts);
        // "unavailable", or nothing at all, is no cost.
        bool ok = false;
        const int value = costText.toInt(&ok);
        // For example, cost text "17" gives 17, and "unavailable" or "" gives -1.
        cost = ok ? value : -1;
    } catch (const EOracleError &e) {
        log(QStringLiteral("An error has occurred: "));
        log(e.Message());
        log(QString());
        flushLog();
        planLines = QStringList { QStringLiteral("Could not explain plan."), e.Message() };
        cost = -1;
    }
    // Ends the session's transaction so that the explain leaves nothing in it before the statement
    // is timed.
    rollback();
    deliver([&](TTuneResults &results) {
        results.Plans.push_back({ statement.QueryID, planLines, cost });
    });
}

// Returns true only for a clean compile. A compile with errors, reported through the warning flag,
// or a thrown error turns off the package path for the rest of the run and logs why.
bool TuneRun::createUnit(const QStringList &lines, const QString &failure, const QString &examine)
{
    m_query.Close();
    m_query.SQL().Clear();
    for (const QString &line : lines)
        m_query.SQL().Add(line);
    QString detail;
    try {
        m_query.Execute();
        if (!(m_query.WarningFlags() & kSuccessWithInfo))
            return true;
        detail = examine;
    } catch (const EOracleError &e) {
        detail = e.Message();
    }
    m_serverSide = false;
    log(failure);
    log(detail);
    log(QString());
    return false;
}

void TuneRun::createPackage(const TTuneThread::Statement &statement)
{
    log(QStringLiteral("Creating server-side package"));
    const QString &n = m_name;
    QStringList header { QStringLiteral("create or replace package ") + n + QStringLiteral(" as"),
        QStringLiteral("  cursor cur_tune is") };
    // The statement's lines are inserted as they are. The ";" line that follows ends the cursor
    // declaration.
    header += statement.Text.split(QLatin1Char('\n'));
    header += QStringList { QStringLiteral(";"), QStringLiteral("  rec_tune cur_tune%rowtype;"),
        QStringLiteral("  procedure cur_open;"), QStringLiteral("  procedure cur_fetch;"),
        QStringLiteral("  function cur_eof return boolean;"),
        QStringLiteral("  function cur_rowcount return number;"),
        QStringLiteral("  procedure cur_close;"), QStringLiteral("end;") };
    createUnit(header,
        QStringLiteral("An error has occurred while creating the package specification.  "
                       "Server-side retrieval disabled."),
        QStringLiteral("Examine DBA_ERRORS for package ") + n);

    // Every call names the cursor and record through the package name.
    const QStringList body { QStringLiteral("create or replace package body ") + n
            + QStringLiteral(" as"),
        QStringLiteral("procedure cur_open is"), QStringLiteral("begin"),
        QStringLiteral("  open ") + n + QStringLiteral(".cur_tune;"), QStringLiteral("end;"),
        QStringLiteral("procedure cur_fetch is"), QStringLiteral("begin"),
        QStringLiteral("  fetch ") + n + QStringLiteral(".cur_tune into ") + n
            + QStringLiteral(".rec_tune;"),
        QStringLiteral("end;"), QStringLiteral("function cur_eof return boolean is"),
        QStringLiteral("begin"),
        QStringLiteral("  if (") + n + QStringLiteral(".cur_tune%notfound is not null) and (") + n
            + QStringLiteral(".cur_tune%notfound)"),
        QStringLiteral("    then return true;"), QStringLiteral("    else return false;"),
        QStringLiteral("  end if;"), QStringLiteral("end;"),
        QStringLiteral("function cur_rowcount return number is"), QStringLiteral("begin"),
        QStringLiteral("  return ") + n + QStringLiteral(".cur_tune%rowcount;"),
        QStringLiteral("end;"), QStringLiteral("procedure cur_close is"), QStringLiteral("begin"),
        QStringLiteral("  close ") + n + QStringLiteral(".cur_tune;"), QStringLiteral("end;"),
        QStringLiteral("end;") };
    // Tried even when the package's declaration part failed to compile, so that the log names
    // both failures.
    createUnit(body,
        QStringLiteral("An error has occurred while creating the package body.  "
                       "Server-side retrieval disabled."),
        QStringLiteral("Examine DBA_ERRORS for package body ") + n);
    m_query.Close();
}

// An error is logged and not thrown, so the timings still record how long the failing call took.
// m_stop is taken either way.
void TuneRun::firstRow()
{
    if (!m_serverSide) {
        ++m_clientRuns;
        m_start = monotonicMs();
        try {
            m_query.Execute();
        } catch (const EOracleError &e) {
            log(QStringLiteral("An error has occurred at line ")
                + QString::number(m_query.ErrorLine()) + QStringLiteral(", pos ")
                + QString::number(m_query.ErrorPosition()) + QStringLiteral(":"));
            log(e.Message());
            log(QString());
            flushLog();
        }
    } else {
        ++m_serverRuns;
        m_start = monotonicMs();
        try {
            m_package.CallProcedure(QStringLiteral("cur_open"));
        } catch (const EOracleError &e) {
            log(QStringLiteral("An error has occurred:"));
            log(e.Message());
            log(QString());
            flushLog();
        }
    }
    m_stop = monotonicMs();
}

// Cancels are checked before and after each step. A cancelled run logs it once and stores no
// timings for the statement.
bool TuneRun::timeSteps()
{
    if (stopped()) {
        canceled();
        return false;
    }
    TTimings &t = m_timings;
    bool allRows = false;
    if (m_options.TimeFirstRow) {
        // The first row's time is the span firstRow measured.
        t.TimeFirstRow = clampMs(m_stop - m_start);
        log(QStringLiteral("First Row Retrieved: ") + ElapsedTimeText(t.TimeFirstRow));
        log(QString());
        flushLog();
        if (stopped()) {
            canceled();
            return false;
        }
    }
    // Each break is timed from the start: its base is the measurement before it, and one
    // that was not measured (-1) counts as 0.
    const auto measure = [&](bool on, const std::int32_t &base, int rows, std::int32_t &time,
                             std::int32_t &count) {
        if (!on || allRows)
            return true;
        // Only the first break is preceded by a blank log line.
        if (&time == &t.TimeRows1)
            log(QString());
        // The base is only the field just before this one. For example, TimeFirstRow 120 and a
        // first break read in 30 ms give TimeRows1 = 150. If TimeRows1 was not measured, TimeRows2
        // counts from 0.
        time = timeRowRetrieval(base < 0 ? 0 : base, rows, count, allRows);
        flushLog();
        // A break that reached the end has timed all rows; left unset, the "All Rows"
        // column would stay empty though every row was read.
        if (&time != &t.TimeAllRows && allRows) {
            t.TimeAllRows = time;
            t.TimeAllRowsCount = count;
        }
        if (stopped()) {
            canceled();
            return false;
        }
        return true;
    };
    // The && chain stops at the first cancelled step. Once allRows is set, every later break
    // returns at once.
    return measure(
               m_options.TimeRows1, t.TimeFirstRow, m_options.Rows1, t.TimeRows1, t.TimeRows1Count)
        && measure(m_options.TimeRows2, t.TimeRows1, m_options.Rows2, t.TimeRows2, t.TimeRows2Count)
        && measure(m_options.TimeRows3, t.TimeRows2, m_options.Rows3, t.TimeRows3, t.TimeRows3Count)
        && measure(m_options.TimeAllRows, t.TimeRows3, 0, t.TimeAllRows, t.TimeAllRowsCount);
}

// rowCount 0 reads to the end and marks allRows first. Otherwise allRows is set afterwards, when
// the reads reached the end before rowCount rows.
std::int32_t TuneRun::timeRowRetrieval(
    std::int32_t baseTime, int rowCount, std::int32_t &count, bool &allRows)
{
    if (rowCount == 0) {
        allRows = true;
        log(QStringLiteral("Timing retrieval of all rows."));
    } else {
        log(QStringLiteral("Timing retrieval of first ") + QString::number(rowCount)
            + QStringLiteral(" rows."));
    }
    flushLog();
    // rowCount 0 reads to the end.
    bool eof = false;
    m_start = monotonicMs();
    if (m_serverSide) {
        // For example, rowCount 100 over a 40-row result stops on eof after 40 rows. count is then
        // 40 and the break counts as all rows.
        while (!(eof = serverEof()) && !stopped() && (rowCount == 0 || serverRowCount() < rowCount))
            serverFetch();
    } else {
        while (!(eof = m_query.Eof()) && !stopped()
            && (rowCount == 0 || m_query.RowsProcessed() < rowCount))
            m_query.Next();
    }
    m_stop = monotonicMs();
    // The step's time includes the base, so each break counts from the start of the statement.
    const std::int32_t result = clampMs(m_stop - m_start + baseTime);
    // A cancelled step measured nothing: its rows are only those read so far, and the caller
    // logs the cancel instead.
    if (stopped())
        return result;
    count = m_serverSide ? serverRowCount() : m_query.RowsProcessed();
    if (rowCount > 0)
        allRows = eof;
    if (allRows)
        log(QStringLiteral("  All rows retrieved (") + QString::number(count)
            + QStringLiteral("): ") + ElapsedTimeText(result));
    else
        log(QStringLiteral("  First ") + QString::number(count)
            + QStringLiteral(" rows retrieved: ") + ElapsedTimeText(result));
    return result;
}

void TuneRun::storeTimings(int queryId)
{
    // Runs at once under the lock, so m_timings is copied into the results before the next
    // statement resets it.
    deliver([&](TTuneResults &results) { results.Timings.push_back({ queryId, m_timings }); });
}

void TuneRun::rollback()
{
    m_session.Rollback();
}

void TuneRun::dropPackage()
{
    m_query.Close();
    m_query.SQL().SetText(QStringLiteral("drop package ") + m_name);
    // A cancel that arrives as the run ends may break this very call: the package must not
    // stay behind, so a broken drop is tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            m_query.Execute();
            return;
        } catch (const EOracleError &e) {
            if (e.ErrorCode() == kCancelled && attempt == 0)
                continue;
            log(QStringLiteral("An error has occurred while dropping the package ") + m_name
                + QStringLiteral(":"));
            log(e.Message());
            log(QString());
            flushLog();
            return;
        }
    }
}

} // namespace

QString TTuneThread::MakePackageName()
{
    // The name is built from a day count and the millisecond of the day, so runs started at
    // different milliseconds get different package names.
    const QDateTime now = QDateTime::currentDateTime();
    // Days from 1 January of year 1, plus one, and the milliseconds of the day.
    const qint64 day = QDate(1, 1, 1).daysTo(now.date()) + 1;
    return QStringLiteral("QD_TUNE_") + QString::number(day) + QLatin1Char('_')
        + QString::number(now.time().msecsSinceStartOfDay());
}

// Refuses an empty statement list with a message. Otherwise the worker is already running when the
// thread object is returned.
std::unique_ptr<TTuneThread> TTuneThread::Create(TPowerTune &form, const TControlList &runControls,
    const TControlList &cancelControls, const TControlList &lockedControls,
    const TControlList &otherControls)
{
    if (form.StatementList()->count() == 0) {
        ScreenMessage(mkInformation, QStringLiteral("There are no statements to tune."));
        return nullptr;
    }
    std::unique_ptr<TTuneThread> thread(
        new TTuneThread(form, runControls, cancelControls, lockedControls, otherControls));
    thread->start();
    return thread;
}

TTuneThread::TTuneThread(TPowerTune &form, const TControlList &runControls,
    const TControlList &cancelControls, const TControlList &lockedControls,
    const TControlList &otherControls)
    : m_form(form)
    , m_job(new DatabaseJob(this))
    , m_runControls(runControls)
    , m_cancelControls(cancelControls)
    , m_lockedControls(lockedControls)
    , m_otherControls(otherControls)
    , m_packageName(MakePackageName())
{
    // A check box the form does not have counts as unchecked.
    const auto checked = [&form](const char *name) {
        const QCheckBox *box = form.Check(QLatin1String(name));
        return box && box->isChecked();
    };
    m_options.ExplainQueries = checked("chkExplainQueries");
    m_options.RunQueries = checked("chkRunQueries");
    m_options.FirstTwice = checked("chkFirstTwice");
    m_options.TimeFirstRow = checked("chkTimeFirstRow");
    m_options.TimeRows1 = checked("chkTimeRows1");
    m_options.Rows1 = form.RowCountEdit(0)->value();
    m_options.TimeRows2 = checked("chkTimeRows2");
    m_options.Rows2 = form.RowCountEdit(1)->value();
    m_options.TimeRows3 = checked("chkTimeRows3");
    m_options.Rows3 = form.RowCountEdit(2)->value();
    m_options.TimeAllRows = checked("chkTimeAllRows");
    m_options.CancelAfter = checked("chkCancelTime");
    // CancelMinutes keeps its default when the spin box is not found.
    if (const auto *minutes = form.findChild<QSpinBox *>(QStringLiteral("edtCancelTime")))
        m_options.CancelMinutes = minutes->value();
    QListWidget *list = form.StatementList();
    // Texts are gathered once on the window's thread, so the worker never reads the tables.
    // texts.value gives an empty text for a position with none.
    const QStringList texts = form.StatementTexts();
    m_statements.reserve(std::size_t(list->count()));
    for (int position = 0; position < list->count(); ++position) {
        Statement statement;
        statement.QueryID = list->item(position)->data(Qt::UserRole).toInt();
        statement.Name = list->item(position)->text();
        statement.Text = texts.value(position);
        m_statements.push_back(std::move(statement));
    }
}

TTuneThread::~TTuneThread()
{
    // Deleting the job detaches, cancels and joins a worker still running.
    delete m_job;
}

// The editor's colour and read-only state are saved so runEnded can restore them.
void TTuneThread::start()
{
    // The editor shows the run: yellow and read-only until it ends.
    TSQLEditor *editor = m_form.Editor();
    m_editorColor = editor->Color();
    m_editorReadOnly = editor->ReadOnly();
    editor->SetColor(kYellow);
    editor->SetReadOnly(true);
    DisableControlList(m_runControls, false);
    DisableControlList(m_lockedControls, false);
    EnableControlList(m_cancelControls, false);
    // Connected before Start, so the job's finished signal cannot be missed.
    connect(m_job, &DatabaseJob::finished, this, &TTuneThread::runEnded);
    m_job->Start(m_form.Session(), [this](DatabaseJob::Context &context) {
        TuneRun run(context, m_form, m_options, m_statements, m_packageName);
        run.run();
    });
}

void TTuneThread::Cancel()
{
    // Does nothing when no worker is running.
    if (m_job->Running())
        m_job->Cancel();
}

void TTuneThread::runEnded(std::exception_ptr error)
{
    // After a failed run the session's transaction is rolled back. A failing rollback is swallowed
    // so that the run's own error is the one shown.
    if (error) {
        try {
            m_form.Session()->Rollback();
        } catch (const std::exception &) {
            // The failure below is what the user needs to hear of.
        }
    }
    // Controls go back in the reverse of start's order, and the ending time goes into the log.
    EnableControlList(m_runControls, false);
    DisableControlList(m_cancelControls, false);
    EnableControlList(m_lockedControls, true);
    EnableControlList(m_otherControls, true);
    m_form.AppendLog({ QString(),
        QStringLiteral("Tune operation ending at ") + dateTimeText(QDateTime::currentDateTime()),
        QString() });
    TSQLEditor *editor = m_form.Editor();
    editor->SetColor(m_editorColor);
    editor->SetReadOnly(m_editorReadOnly);
    // The window hears of the end before any error is shown.
    m_form.TuneEnded();
    if (error)
        ShowException(error);
}

} // namespace qd
