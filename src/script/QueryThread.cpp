/*
 * Runs a parsed script statement by statement on a database job's worker thread. Each UI step goes
 * back to the TScriptHost through synchronize. StartQueryThread checks the parameters and starts
 * the job; the constructor parses the lines if no parsed script was handed over, and the job calls
 * run and then runScript. runScript sends each statement to an executor by its kind and buffers
 * the output, which a timer delivers. The run state loaded in the constructor is saved again with
 * the final script directory, whether the run ends normally or through endWithError.
 */
#include "script/QueryThread.h"

#include "oracle/OraclePackage.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "oracle_data/OracleDataSet.h"
#include "script/KXScript.h"

namespace qd {

// A parse failure is stored in Error, not thrown. It travels with the result, and runScript
// rethrows it on the worker so that endWithError reports it.
std::shared_ptr<TQueryThreadScript> ParseRunScript(const QStringList &lines, TKXParseMode mode,
    int caretLine, const TScriptRunSettings &settings, const QString &scriptDir)
{
    auto parsed = std::make_shared<TQueryThreadScript>();
    parsed->Script = std::make_unique<TKXScript>();
    parsed->Script->SetScriptPath(settings.ScriptPath);
    parsed->Script->SetCurrentDir(scriptDir);
    TStringList text;
    for (const QString &line : lines)
        text.Add(line);
    try {
        parsed->Script->Parse(text, mode, caretLine, settings.MaxNestedScript);
    } catch (...) {
        parsed->Error = std::current_exception();
    }
    return parsed;
}

// Empty lines give no runner and nullptr. A parsed script whose Script was already moved out by an
// earlier runner is refused, so one parse feeds only one run.
TQueryThread *TQueryThread::StartQueryThread(TScriptHost &host, const TQueryThreadParams &params)
{
    if (params.Lines.isEmpty())
        return nullptr;
    if (!params.Session)
        throw Exception(QStringLiteral("The script runner needs a session."));
    if (params.Statements && !params.Statements->Script)
        throw Exception(QStringLiteral("The script runner was handed a script already run."));
    auto *runner = new TQueryThread(host, params);
    runner->m_job->Start(
        params.Session, [runner](DatabaseJob::Context &context) { runner->run(context); });
    return runner;
}

TQueryThread::TQueryThread(TScriptHost &host, const TQueryThreadParams &params)
    : m_job(new DatabaseJob(this))
    , m_host(&host)
    , m_session(params.Session)
    , m_gridDataSet(host.ResultDataSet())
    , m_settings(params.Settings)
    , m_placeCaretOnError(params.PlaceCaretOnError)
    , m_runMode(params.RunMode)
    , m_caretLine(params.CaretLine)
    , m_isTransactionCommand(params.IsTransactionCommand)
{
    if (m_isTransactionCommand) {
        const QString first = params.Lines.first();
        // The command name goes into the "Commit was successful." message; any other first line is
        // used as it stands.
        if (first == u"COMMIT")
            m_commandName = QStringLiteral("Commit");
        else if (first == u"ROLLBACK")
            m_commandName = QStringLiteral("Rollback");
        else
            m_commandName = first;
    }
    // The loaded ScriptDir is the current directory for parsing and the starting value of
    // m_scriptDir.
    m_state = host.LoadRunState();
    m_scriptDir = m_state.ScriptDir;
    std::shared_ptr<TQueryThreadScript> statements = params.Statements;
    if (!statements)
        statements
            = ParseRunScript(params.Lines, m_runMode, m_caretLine, m_settings, m_state.ScriptDir);
    // This move empties statements->Script, which is the condition StartQueryThread checks for.
    m_script = std::move(statements->Script);
    m_parseError = statements->Error;
    connect(m_job, &DatabaseJob::finished, this, &TQueryThread::finishedOnGuiThread);
    // The timer runs from construction on, so buffered output reaches the host during the run and
    // not only at its end.
    m_outputTimer = new QTimer(this);
    m_outputTimer->setInterval(OutputIntervalMs);
    connect(m_outputTimer, &QTimer::timeout, this, &TQueryThread::deliverOutput);
    m_outputTimer->start();
}

TQueryThread::~TQueryThread()
{
    // Never leave a running worker behind an object that is gone: the job detaches, stops and
    // joins it before any member of this object goes.
    if (m_job->Running())
        DetachHost();
    delete m_job;
    closeSpool();
}

void TQueryThread::Cancel()
{
    if (m_job->Running())
        m_job->Cancel();
}

// Every exception from the run, including a rethrown parse error, ends in endWithError, so none
// leaves the job.
void TQueryThread::run(DatabaseJob::Context &context)
{
    m_context = &context;
    try {
        runScript();
    } catch (...) {
        endWithError(std::current_exception());
    }
}

bool TQueryThread::isRememberedKind(TKXStatementKind kind) const
{
    // These kinds replace m_lastStatement. CREATE TYPE and TYPE BODY go to CreateStoredObject but
    // are not in this list.
    switch (kind) {
    case skSelect:
    case skUpdate:
    case skInsert:
    case skDelete:
    case skMerge:
    case skOtherSQL:
    case skPLSQLBlock:
    case skCreateProcedure:
    case skCreateFunction:
    case skCreateTrigger:
    case skCreatePackage:
    case skCreatePackageBody:
    case skCreateView:
        return true;
    default:
        return false;
    }
}

void TQueryThread::runScript()
{
    m_query = std::make_unique<TOracleQuery>();
    m_query->SetSession(m_session);
    m_query->SetReadBuffer(25);
    m_query->SetStringFieldsOnly(true);

    // BeginRunUI comes before the parse error is rethrown, so the error path's FinishResult and
    // EndRunUI always follow a started run.
    synchronize([](TScriptHost &host) { host.BeginRunUI(); });
    if (m_settings.ServerOutputOn)
        m_session->DBMS_Output().Enable(m_settings.DBMSOutputBuffer);
    else
        m_session->DBMS_Output().Disable();

    if (m_parseError)
        std::rethrow_exception(m_parseError);
    m_script->First();
    // For an empty script no result page is shown and no run state or elapsed time is saved.
    if (m_script->Eof()) {
        releaseRunObjects();
        FlushOutput();
        reportRunStatus();
        return;
    }

    // With a grid data set, a lone SELECT goes to the grid, while two SELECTs or any command
    // switch the whole run to text.
    m_textMode = m_script->CommandCount() >= 1 || m_script->QueryCount() >= 2 || !m_gridDataSet;
    if (m_textMode) {
        if (m_settings.ClearSpoolOut)
            synchronize([](TScriptHost &host) { host.ClearTextOutput(); });
        synchronize([](TScriptHost &host) { host.ShowResultPage(srpText); });
    } else {
        synchronize([](TScriptHost &host) { host.ShowResultPage(srpGrid); });
    }

    m_lastKind = skCommand;
    m_startTime = NowTimeStamp();
    while (!m_script->Eof()) {
        const TKXStatement statement = m_script->CurrentStatement();
        // Lines is a copy that dispatch may change; what it leaves behind is what gets remembered
        // below.
        TStringList lines = statement.Lines();
        // Until a server error says better, an error of this statement is placed at its start.
        m_errorLine = statement.FirstLine + 1;
        m_errorColumn = statement.StartColumn + 1;
        // The sink is chosen before dispatch, which uses m_dataSet to pick between text and grid.
        askStatementSink(statement);
        dispatch(statement, lines);
        // Grid mode flushes only after the loop.
        if (m_textMode)
            FlushOutput();
        if (isRememberedKind(statement.Kind))
            m_lastStatement = std::move(lines);
        m_lastKind = statement.Kind;
        // Termination is checked only between statements. The rest of the script is skipped and
        // the normal ending below still runs.
        if (Terminated()) {
            AddOutputLine(QStringLiteral("User terminated script."));
            AddOutputLine(QString());
            break;
        }
        m_script->Next();
    }

    m_stopTime = NowTimeStamp();
    closeSpool();
    // This is read before releaseRunObjects resets m_script.
    m_scriptDir = m_script->CurrentDir();
    releaseRunObjects();

    FlushOutput();
    // The saved directory is where the next run's parse starts.
    m_state.ScriptDir = m_scriptDir;
    const TScriptRunState state = m_state;
    synchronize([state](TScriptHost &host) { host.SaveRunState(state); });
    const TScriptResultPage page = m_textMode ? srpText : srpGrid;
    synchronize([page](TScriptHost &host) { host.FinishResult(page); });
    reportRunStatus();
    const QString elapsed = ElapsedTimeText(TimeStampDiffMs(m_startTime, m_stopTime));
    synchronize([elapsed](TScriptHost &host) { host.ShowElapsedTime(elapsed); });
    synchronize([](TScriptHost &host) { host.SyncNavigatorLogon(); });
}

void TQueryThread::reportRunStatus()
{
    // The values are copied so that the host-side lambda holds no reference into this object.
    const TScriptErrorList errors = m_errorMessages;
    const bool transaction = m_isTransactionCommand;
    const QString command = m_commandName;
    synchronize([errors, transaction, command](TScriptHost &host) {
        host.ShowRunStatus(errors.isEmpty() ? QString() : QStringLiteral("Errors occurred"));
        host.EndRunUI(errors);
        // A commit or rollback that failed has its error listed; it is not reported as done.
        if (transaction && errors.isEmpty())
            ScreenMessage(mkInformation, command + QStringLiteral(" was successful."));
    });
}

void TQueryThread::endWithError(std::exception_ptr error)
{
    m_runException = error;
    m_stopTime = NowTimeStamp();
    // An all-zero start time means the loop never started, for example after a parse error, so the
    // elapsed time shows as zero.
    if (m_startTime.Date == 0 && m_startTime.Time == 0)
        m_startTime = m_stopTime;
    // Each step on its own: a window that fails one of them still gets the others.
    auto step = [this](const std::function<void()> &body) {
        try {
            body();
        } catch (...) {
        }
    };
    const TScriptResultPage page = m_textMode ? srpText : srpGrid;
    step([&] { synchronize([page](TScriptHost &host) { host.FinishResult(page); }); });
    if (m_placeCaretOnError) {
        // These are the 1-based position of the current statement, or the position a server error
        // gave.
        const int line = m_errorLine;
        const int column = m_errorColumn;
        step([&] {
            synchronize(
                [line, column](TScriptHost &host) { host.ShowErrorPosition(line, column); });
        });
    }
    // m_script is null once releaseRunObjects has run; in that case m_scriptDir keeps its earlier
    // value.
    if (m_script)
        m_scriptDir = m_script->CurrentDir();
    step([&] {
        // Server output produced before the error is still fetched and shown.
        if (m_settings.ServerOutputOn)
            FetchDbmsOutput();
    });
    releaseRunObjects();
    closeSpool();
    step([&] { FlushOutput(); });
    // Pending output is dropped even if the flush failed, so nothing stale is left for the timer
    // to deliver.
    m_pendingOutput.clear();
    m_state.ScriptDir = m_scriptDir;
    const TScriptRunState state = m_state;
    step([&] { synchronize([state](TScriptHost &host) { host.SaveRunState(state); }); });
    const QString elapsed = ElapsedTimeText(TimeStampDiffMs(m_startTime, m_stopTime));
    step([&] { synchronize([elapsed](TScriptHost &host) { host.ShowElapsedTime(elapsed); }); });
    const TScriptErrorList errors = m_errorMessages;
    // The message is taken from the exception here so that only plain text crosses to the host.
    const QString message = ExceptionMessage(error);
    step([&] {
        synchronize([errors, message](TScriptHost &host) {
            host.ShowRunStatus(QStringLiteral("Error"));
            host.EndRunUI(errors);
            host.ShowRunError(message);
        });
    });
    step([&] { synchronize([](TScriptHost &host) { host.SyncNavigatorLogon(); }); });
}

// Called on every way a run ends; it frees the script, the query and the remembered lines.
void TQueryThread::releaseRunObjects()
{
    m_script.reset();
    m_query.reset();
    m_lastStatement.Clear();
}

// noexcept, because the destructor and the error path call it.
void TQueryThread::closeSpool() noexcept
{
    if (m_spoolFile.isOpen())
        m_spoolFile.close();
}

void TQueryThread::askStatementSink(const TKXStatement &statement)
{
    // The sink is reset for every statement, so a sink left from an earlier SELECT never gets a
    // later statement's rows.
    m_dataSet = nullptr;
    if (statement.Kind != skSelect && statement.Kind != skDescribe)
        return;
    const TScriptResultPage page = m_textMode ? srpText : srpGrid;
    TOracleDataSet *sink = nullptr;
    synchronize([&sink, &statement, page](
                    TScriptHost &host) { sink = host.StatementDataSet(statement, page); });
    m_dataSet = sink;
}

void TQueryThread::dispatch(const TKXStatement &statement, TStringList &lines)
{
    const StatementPlace place { statement.FirstLine, statement.StartColumn, statement.Nested };
    switch (statement.Kind) {
    case skNone:
    case skReserved9:
    case skRunScript:
    case skRunScriptRelative:
    case skStartScript:
    case skLineComment:
    case skBlockComment:
    case skRemark:
        break;
    case skCommand:
        UnrecognizedCommand(lines, place);
        break;
    case skSelect:
        if (!m_dataSet)
            ExecuteSelectToText(lines, place);
        else
            ExecuteSelectToGrid(lines, place);
        break;
    case skUpdate:
    case skInsert:
    case skDelete:
    case skMerge:
    case skOtherSQL:
        // Only the feedback of other SQL names its first word.
        ExecuteSqlStatement(lines, statement.Kind,
            statement.Kind == skOtherSQL && statement.WordCount() > 0 ? statement.Word(0)
                                                                      : QString(),
            place);
        break;
    case skExecute:
        ExecuteProcedureCommand(lines, place);
        break;
    case skPLSQLBlock:
        ExecutePlSqlBlock(lines, place);
        break;
    case skDescribe:
        if (!m_dataSet)
            DescribeToText(lines, statement.Words());
        else
            DescribeCommand(lines, statement.Words(), place);
        break;
    case skSpool:
        // The second word is the spool argument; a bare SPOOL passes an empty one.
        SpoolCommand(lines, statement.WordCount() > 1 ? statement.Word(1) : QString(), place);
        break;
    case skRunBuffer:
        RerunLastCommand(statement, place);
        break;
    case skCreateProcedure:
    case skCreateFunction:
    case skCreateTrigger:
    case skCreatePackage:
    case skCreatePackageBody:
    case skCreateType:
    case skCreateTypeBody:
    case skCreateView:
        CreateStoredObject(lines, statement, place);
        break;
    case skShowErrors:
        ShowErrorsCommand(
            m_state.LastObjectName, TKXStatementKind(m_state.LastObjectKind), true, place);
        break;
    case skPrompt:
        PromptCommand(lines);
        break;
    case skVariable:
        VariableCommand(lines);
        break;
    case skAccept:
        AcceptCommand(lines);
        break;
    case skDefine:
        DefineCommand(lines);
        break;
    case skConnect:
        ConnectCommand(lines, statement.Words());
        break;
    }
}

} // namespace qd
