// Statement execution of TOracleQuery: parse, execute (with array DML), fetch and status.

#include "oracle/OracleQuery.h"

#include "classlib/Exception.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleCodes.h"
#include "oracle/OracleError.h"
#include "oracle/OracleMonitor.h"
#include "oracle/OracleQueryExtensions.h"
#include "oracle/OracleSession.h"
#include "oracle/OracleSqlText.h"
#include "oracle/OracleStatementCalls.h"

#include <QDateTime>

#include <cstdlib>
#include <utility>

namespace qd {

namespace {

// Statement kinds whose parse is kept for an unchanged text.
bool keepsParse(int sqlType)
{
    using namespace SqlFunction;
    // prepareStatement skips a new parse only when this returns true, m_optimize is set and the
    // text equals m_parsedSQL. Any kind not listed here is parsed again on every run.
    switch (sqlType) {
    case Insert:
    case Select:
    case Update:
    case Delete:
    case SetTransaction:
    case PlsqlBlock:
    case LockTable:
    case Commit:
    case Rollback:
    case Savepoint:
        return true;
    default:
        return false;
    }
}

// Sets the query's state for one scope and sets it back to qsIdle when the scope ends, by return
// or by exception, so a throwing execute or fetch never leaves the query marked busy. It restores
// qsIdle, not the value it found.
class StateGuard {
public:
    StateGuard(int &state, TQueryState value)
        : m_state(state)
    {
        m_state = value;
    }
    ~StateGuard() { m_state = qsIdle; }
    StateGuard(const StateGuard &) = delete;
    StateGuard &operator=(const StateGuard &) = delete;

private:
    // Refers to the query's own state field, so a guard must not outlive the query it was made
    // for.
    int &m_state;
};

// Only exactly 1 takes the singular: 1 gives "1 record", while 0 and 2 give "0 records" and "2
// records".
QString recordsText(qint64 n)
{
    return n == 1 ? QStringLiteral("%1 record").arg(n) : QStringLiteral("%1 records").arg(n);
}

} // namespace

// Lets callers hold the session by reference; every path below that needs the session goes through
// here and throws when none is set.
TOracleSession &TOracleQuery::requireSession() const
{
    if (!m_session)
        throw Exception(QStringLiteral("Session undefined"));
    return *m_session;
}

void TOracleQuery::checkConnected()
{
    if (!requireSession().Connected())
        throw Exception(QStringLiteral("Not logged on"));
}

// ---- Execute -----------------------------------------------------------------------------------

void TOracleQuery::Execute()
{
    // While a run is in progress the query belongs to its worker, threaded or not.
    checkThreadIdle();
    // ExecuteRows with -1 and -1 runs the whole statement, with all array rows.
    if (m_threaded)
        executeThreaded();
    else
        ExecuteRows(-1, -1);
}

// index and count pick a slice of the bound array rows, and -1/-1 means all of them. A count of 0
// returns 0 before BeforeQuery is called or the state changes.
int TOracleQuery::ExecuteRows(int index, int count)
{
    if (count == 0)
        return 0;
    StateGuard state(m_state, qsExecuting);
    if (BeforeQuery)
        BeforeQuery(this);
    m_afterQueryPending = true;
    int start = 0;
    int stop = 0;
    // With -1/-1 both bounds stay 0, and runStatement turns 0 iterations into the full array size.
    // With index 5 and count 10, start is 5 and stop is 15.
    if (index != -1 || count != -1) {
        start = index;
        stop = index + count;
    }
    int total = 0;
    bool continueRun = false;
    // Each pass runs from start. When a row fails, the row count says how many rows before it
    // succeeded, and the next pass resumes after the failed row.
    do {
        continueRun = true;
        try {
            executeCore(false, start, stop);
            total += currentRowCount();
            continueRun = false;
        } catch (const EOracleError &e) {
            // A stop of 0 meant the whole array, so the array size becomes the bound that ends the
            // resumes.
            if (stop == 0)
                stop = m_arraySize;
            const int done = currentRowCount();
            // With start 5 and 3 rows done, start becomes 9 and the failing row reported to
            // OnArrayError is 8. The failed row itself is not counted in total.
            start += done + 1; // resume after the failing row
            total += done;
            // continueRun is handed to the handler already true. Without a handler, a
            // whole-statement run rethrows the error, and a slice run stops and returns the rows
            // done so far.
            if (OnArrayError)
                OnArrayError(this, start - 1, e.ErrorCode(), e.Message(), continueRun);
            else if (index == -1 && count == -1)
                throw;
            else
                continueRun = false;
            if (start >= stop)
                continueRun = false;
        }
    } while (continueRun);
    // AfterQuery fires here only if the run ended at eof. For a select with rows left, it fires
    // later, in Next or raisePendingFetchError, when the last row is passed.
    if (m_eof && m_afterQueryPending) {
        m_afterQueryPending = false;
        if (AfterQuery)
            AfterQuery(this);
    }
    return total;
}

// Parses, and for a select describes and defines the columns, without executing or fetching. A
// non-select is only parsed.
void TOracleQuery::Describe()
{
    checkThreadIdle();
    executeCore(true, 0, 0);
}

void TOracleQuery::executeCore(bool describeOnly, int rowOffset, int iterations)
{
    TOracleSession &s = requireSession();
    // Read once so that a monitorBegin is always paired with its monitorEnd, even if tracing is
    // switched during the call.
    const bool tracing = OracleMonitor::TracingEnabled();
    if (tracing)
        monitorBegin(
            describeOnly ? QStringLiteral("Query.Describe") : QStringLiteral("Query.Execute"));
    // Describe-only takes precedence over auto commit, so a describe never commits.
    ub4 mode = OCI_DEFAULT;
    if (describeOnly)
        mode = OCI_DESCRIBE_ONLY;
    else if (s.AutoCommit())
        mode = OCI_COMMIT_ON_SUCCESS;
    // Set before anything can throw, so a failed execute leaves no rows readable and no earlier
    // deferred fetch error pending.
    m_eof = true;
    m_pendingFetchError = nullptr;
    // The client library is loaded on the first execute that needs it.
    if (!s.library().ClientLibraryLoaded()) {
        ScreenCursorSaver busy(m_cursor);
        s.library().InitClientLibrary();
    }
    if (!s.Connected())
        throw Exception(QStringLiteral("Not logged on"));
    // The debug dialog is not shown for a describe, or when a bound cursor variable stands in for
    // the statement text.
    if (m_debug && !describeOnly && !m_cursorVariableBound)
        showDebug();

    ScreenCursorSaver busy(m_cursor);
    prepareStatement(true);
    bindVariables();
    // A describe-only call on a non-select stops after the parse and the binds.
    if (m_sqlType == SqlFunction::Select)
        runSelect(describeOnly, mode);
    else if (!describeOnly)
        runStatement(rowOffset, iterations, mode);
    syncComplexVariables();
    if (tracing) {
        // The row count is reported only for DML; other kinds end with an empty text.
        if (!describeOnly && SqlFunction::IsDml(m_sqlType))
            monitorEnd(QStringLiteral(" (") + recordsText(currentRowCount())
                + QStringLiteral(" processed)"));
        else
            monitorEnd(QString());
    }
    // Status must be read first: saveStatus returns early once releaseCursorIfDone has closed the
    // cursor.
    saveStatus();
    releaseCursorIfDone();
}

void TOracleQuery::runSelect(bool describeOnly, ub4 mode)
{
    // If the execute failed after rows had already arrived, those rows are kept and the error is
    // deferred until Next moves past them.
    if (FailedCall call = m_calls->executeSelect(describeOnly, mode)) {
        // A described select fetches its first array inside the execute call.
        if (!describeOnly && m_described && keepRowsBeforeError(call, currentRowCount())) {
            m_cursorVariableBound = false;
            prepareRowObjects();
            return;
        }
        // Otherwise the error is raised with its position in the statement text.
        raiseStatementError(call);
    }
    // Only the first run after a parse describes and defines. A kept parse reuses the columns and
    // buffers it already has.
    if (!m_described) {
        describeFields();
        defineFields();
    }
    // A describe leaves an empty buffer at eof, so no field data can be read.
    if (describeOnly) {
        m_bufferIndex = 0;
        m_rowsInBuffer = 0;
        m_eof = true;
        return;
    }
    const FailedCall call = m_calls->fetchFirst(m_rowsPerFetch);
    // The bound cursor variable has now been consumed, so the next prepareStatement parses the
    // statement text again.
    m_cursorVariableBound = false;
    if (call) {
        if (keepRowsBeforeError(call, currentRowCount())) {
            prepareRowObjects();
            return;
        }
        raiseError(call);
    }
    m_bufferIndex = 0;
    m_rowsInBuffer = currentRowCount();
    // When the first fetch returns no rows, the query is at eof at once and no row objects are
    // built.
    m_eof = m_rowsInBuffer == 0;
    if (!m_eof)
        prepareRowObjects();
}

void TOracleQuery::runStatement(int rowOffset, int iterations, ub4 mode)
{
    // With an array size of 1 or 0, exactly one row at offset 0 is always run. With an array size
    // of 100 and 0 iterations requested, rows 0 to 99 are run.
    if (m_arraySize < 2) {
        iterations = 1;
        rowOffset = 0;
    } else if (iterations < 1) {
        rowOffset = 0;
        iterations = m_arraySize;
    }
    if (FailedCall call = m_calls->execute(iterations, rowOffset, mode, m_sqlType))
        raiseStatementError(call);
}

// ---- Parse
// ---------------------------------------------------------------------------------------

void TOracleQuery::applySubstitutions(QString &text) const
{
    // Quick check first: with no substitution variable, the text is left untouched and is never
    // scanned.
    bool any = false;
    for (int i = 0; i < m_variables->Count() && !any; ++i)
        any = m_variables->Items(i).type == otSubst;
    if (!any)
        return;
    const TStringList found = FindVariables(text, true);
    // Goes from the last match to the first, so replacing a later marker never shifts the
    // positions recorded for earlier ones.
    for (int i = found.Count() - 1; i >= 0; --i) {
        const QString &name = found.Strings(i);
        const int index = m_variables->VariableIndex(name);
        if (index < 0)
            continue;
        TVariableData &v = m_variables->Items(index);
        if (v.type != otSubst)
            continue;
        // A null substitution value becomes an empty string, which removes the marker from the
        // text.
        const QString value = v.IsNull(0) ? QString() : v.GetValue(0, m_session).AsString();
        // Positions from FindVariables are 1-based. The replaced span is the name plus the one
        // character before it.
        const qsizetype at = found.Integers(i) - 1;
        if (at >= 0 && at < text.size())
            text.replace(at, name.size() + 1, value);
    }
}

void TOracleQuery::SubstitutedSQL(QString &text) const
{
    // Gives the text as it is sent, with substitutions applied, for monitoring.
    text = m_sql.Text();
    applySubstitutions(text);
}

void TOracleQuery::prepareStatement(bool deferred)
{
    // Cleared so a position left over from an earlier error never describes this statement.
    m_errorPosition = 0;
    m_errorLine = 0;
    openCursor();
    // With a bound cursor variable there is no text to parse. The result is treated as a select
    // and described anew.
    if (m_cursorVariableBound) {
        m_sqlType = SqlFunction::Select;
        m_described = false;
        return;
    }
    QString text = m_sql.Text();
    applySubstitutions(text);
    // m_parsedSQL keeps this form, so the error offsets in locateError count against text without
    // carriage returns.
    text.remove(QLatin1Char('\r'));
    // Ensures the prepare call never receives an empty text.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    // Statement families that cannot keep a parse together with binds forget it on every prepare.
    if (!m_calls->keepsParseWithBinds())
        forgetParse();
    // For example, running an unchanged select twice with m_optimize set skips the parse;
    // m_described stays true, so runSelect skips the describe too.
    if (m_optimize && !m_parsedSQL.isEmpty() && m_parsedSQL == text && keepsParse(m_sqlType))
        return;

    clearFields();
    // Stored before the prepare call, so that if the parse fails, locateError measures the error
    // offset against this text.
    m_parsedSQL = text;
    m_sqlType = SqlFunction::None;
    if (FailedCall call = m_calls->prepare(text.toUtf8(), deferred, m_sqlType)) {
        // The position of a parse error is reported like that of an execute error.
        raiseStatementError(call);
    }
    // Forces runSelect to describe and define the new select list.
    m_described = false;
}

// ---- Cursor
// ----------------------------------------------------------------------------------------

void TOracleQuery::openCursor()
{
    // Safe to call on every execute; only a closed cursor is opened.
    if (m_cursorOpen)
        return;
    TOracleSession &s = requireSession();
    // The family is the session's; a query moved to a session of the other family changes.
    if (!m_calls || m_calls->handleBased() != s.OCI8Mode())
        m_calls = s.OCI8Mode() ? MakeHandleStatementCalls(*this) : MakeCursorStatementCalls(*this);
    m_calls->open();
    m_cursorOpen = true;
}

void TOracleQuery::closeCursor()
{
    // Nothing is reset without a connected session and an open cursor.
    if (!m_session || !m_session->Connected() || !m_cursorOpen)
        return;
    m_cursorOpen = false;
    // Forgetting the parse and marking eof mean the next execute parses again and no stale rows
    // can be read.
    forgetParse();
    m_described = false;
    m_eof = true;
    m_pendingFetchError = nullptr;
    m_calls->close();
}

void TOracleQuery::Close()
{
    if (m_session && m_session->Connected() && m_cursorOpen) {
        clearFields();
        closeCursor();
    }
}

// Drops the variables, the text and the parse, but leaves an open cursor open.
void TOracleQuery::Clear()
{
    DeleteVariables();
    m_sql.Clear();
    forgetParse();
    m_described = false;
    m_cursorVariableBound = false;
}

void TOracleQuery::releaseCursorIfDone()
{
    // With no statement cache and m_optimize set, the cursor stays open so its parse can be
    // reused. Otherwise a select keeps it only while rows remain or it is scrollable, and any
    // other statement closes it after it runs.
    if (m_session && !m_session->UsesStatementCache() && m_optimize)
        return;
    if (m_sqlType == SqlFunction::Select && (!m_eof || m_scrollable))
        return;
    closeCursor();
}

// ---- Status and errors
// ---------------------------------------------------------------------------

int TOracleQuery::currentRowCount()
{
    // Returns 0 when there is no session or open cursor. The count is cumulative over fetches on
    // the cursor.
    if (!m_session || !m_cursorOpen)
        return 0;
    return m_calls->rowCount();
}

void TOracleQuery::saveStatus()
{
    if (!m_session || !m_cursorOpen)
        return;
    StatementStatus status = m_calls->status();
    m_rowsProcessed = status.rowsProcessed;
    m_errorCode = status.errorCode;
    m_warningFlags = status.warningFlags;
    // Moved, since the status is a local copy used only here.
    m_rowId = std::move(status.rowId);
}

void TOracleQuery::locateError()
{
    if (!m_session || !m_calls)
        return;
    const int offset = m_calls->errorOffset();
    int line = 0;
    int column = 0;
    if (offset < 1) {
        m_errorLine = 1;
        m_errorPosition = 1;
        return;
    }
    // Capped at the text length so the scan never reads past the parsed text.
    const int n = std::min<int>(offset, static_cast<int>(m_parsedSQL.size()));
    for (int i = 0; i < n; ++i) {
        if (m_parsedSQL.at(i) == QLatin1Char('\n')) {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    m_errorLine = line + 1;
    m_errorPosition = column + 1;
}

void TOracleQuery::raiseError(const char *callName)
{
    // AfterQuery runs once, before the error leaves the query, so its pair with BeforeQuery holds
    // on failure too.
    if (m_afterQueryPending) {
        m_afterQueryPending = false;
        if (AfterQuery)
            AfterQuery(this);
    }
    requireSession();
    if (!m_calls)
        throw Exception(QStringLiteral("TOracleQuery: Invalid handle"));
    m_calls->raise(callName);
    // Not reached: every family's raise throws (a virtual call is not known not to return).
    std::abort();
}

// The position is taken before the parse is forgotten, and the parse is dropped so the next
// execute parses the text again.
void TOracleQuery::raiseStatementError(const char *callName)
{
    locateError();
    forgetParse();
    raiseError(callName);
}

// ---- Fetch
// ------------------------------------------------------------------------------------------

void TOracleQuery::Next()
{
    // Calling Next at eof does nothing, so moving past the end repeatedly is harmless.
    if (m_eof)
        return;
    checkConnected();
    // Within the fetched array no client call is made, so the status stays as it was.
    if (m_bufferIndex + 1 < m_rowsInBuffer) {
        ++m_bufferIndex;
        if (m_hasComplexFields)
            prepareRowObjects();
        return;
    }
    // The fetching state is set only on the path that may call the client.
    StateGuard state(m_state, qsFetching);
    ++m_bufferIndex;
    // Past the buffered rows, a deferred error is raised before any new fetch is tried.
    if (m_bufferIndex >= m_rowsInBuffer) {
        if (m_pendingFetchError)
            raisePendingFetchError();
        // With 100 rows per fetch and 37 received, the 38th Next reaches eof without another round
        // trip.
        if (m_rowsInBuffer < m_rowsPerFetch)
            m_eof = true; // a short array was the last one
        else
            fetchRows();
    }
    if (!m_eof) {
        prepareRowObjects();
    } else if (m_afterQueryPending) {
        m_afterQueryPending = false;
        if (AfterQuery)
            AfterQuery(this);
    }
    // Status is saved at each array boundary and at eof, and the cursor is released once the
    // select is done.
    saveStatus();
    releaseCursorIfDone();
}

void TOracleQuery::fetchRows()
{
    // The client count is cumulative, so the rows in this array are the difference: a count of 200
    // before and 250 after gives 50.
    const int before = currentRowCount();
    const bool tracing = OracleMonitor::TracingEnabled();
    ScreenCursorSaver busy(m_cursor);
    if (tracing)
        monitorBegin(QStringLiteral("Query.Next for up to ") + recordsText(m_rowsPerFetch));
    // Rows delivered before the error are served first, and the error waits in
    // m_pendingFetchError.
    if (FailedCall call = m_calls->fetch(m_rowsPerFetch)) {
        if (keepRowsBeforeError(call, currentRowCount() - before)) {
            if (tracing)
                monitorEnd(QStringLiteral(" (") + recordsText(m_rowsInBuffer)
                    + QStringLiteral(" processed)"));
            return;
        }
        // The cursor ended with the error: there is nothing more to fetch.
        m_eof = true;
        m_bufferIndex = 0;
        m_rowsInBuffer = 0;
        raiseError(call);
    }
    m_bufferIndex = 0;
    m_rowsInBuffer = currentRowCount() - before;
    m_eof = m_rowsInBuffer <= 0;
    if (tracing)
        monitorEnd(
            QStringLiteral(" (") + recordsText(m_rowsInBuffer) + QStringLiteral(" processed)"));
}

bool TOracleQuery::keepRowsBeforeError(const char *callName, int delivered)
{
    // With no rows delivered, false is returned and the caller raises the error at once.
    if (delivered <= 0 || !m_calls)
        return false;
    // The error is taken now, while the client still holds its text.
    try {
        // raise throws the client error, and it is captured here as an exception_ptr for later. If
        // raise did not throw, nothing is kept and false is returned.
        m_calls->raise(callName);
    } catch (...) {
        m_pendingFetchError = std::current_exception();
    }
    if (!m_pendingFetchError)
        return false;
    // The buffer then holds only the delivered rows, starting from its first row.
    m_bufferIndex = 0;
    m_rowsInBuffer = delivered;
    m_eof = false;
    return true;
}

void TOracleQuery::raisePendingFetchError()
{
    // The cursor ended with the error: there is nothing more to fetch.
    std::exception_ptr error = std::exchange(m_pendingFetchError, nullptr);
    m_eof = true;
    m_bufferIndex = 0;
    m_rowsInBuffer = 0;
    // Status, cursor release and AfterQuery all happen before the rethrow, matching the order of a
    // normal end of fetch.
    saveStatus();
    releaseCursorIfDone();
    if (m_afterQueryPending) {
        m_afterQueryPending = false;
        if (AfterQuery)
            AfterQuery(this);
    }
    std::rethrow_exception(error);
}

int TOracleQuery::RowCount() const
{
    // Before eof, the count is the rows up to the current one. With 150 processed, 50 in the
    // buffer and index 9, this gives 150 - 50 + 9 + 1 = 110.
    if (m_eof)
        return m_rowsProcessed;
    return m_rowsProcessed - m_rowsInBuffer + m_bufferIndex + 1;
}

// ---- Debug and monitor
// ----------------------------------------------------------------------------

void TOracleQuery::showDebug()
{
    QString text = m_sql.Text();
    for (int i = 0; i < m_variables->Count(); ++i) {
        TVariableData &v = m_variables->Items(i);
        // Each variable goes on its own line after the statement text, separated by carriage
        // returns.
        text
            += QLatin1Char('\r') + v.name + QStringLiteral(" = ") + v.DisplayText(variableValue(v));
    }
    ScreenConfirm(text, QStringLiteral("O"));
}

void TOracleQuery::monitorBegin(const QString &text)
{
    // A call id is taken once per query and reused for all its later calls.
    if (m_monitorId == 0)
        m_monitorId = OracleMonitor::NewCallId();
    QString sql;
    SubstitutedSQL(sql);
    QStringList variables;
    for (int i = 0; i < m_variables->Count(); ++i) {
        TVariableData &v = m_variables->Items(i);
        variables.append(v.name + QStringLiteral(" = ") + v.DisplayText(variableValue(v)));
    }
    OracleMonitor::ReportCall(
        true, 2, m_monitorId, m_session, { text, sql, variables.join(QLatin1Char('\n')) });
    // The start time is taken after the report, so monitorEnd measures the client work.
    m_monitorStart = QDateTime::currentMSecsSinceEpoch();
}

void TOracleQuery::monitorEnd(const QString &text)
{
    // Without a matching monitorBegin, nothing is reported. Zeroing the start time makes each
    // begin produce one end at most.
    if (m_monitorStart == 0)
        return;
    const qint64 started = m_monitorStart;
    m_monitorStart = 0;
    OracleMonitor::ReportCall(false, 2, m_monitorId, m_session,
        { static_cast<qint64>(QDateTime::currentMSecsSinceEpoch() - started), text });
}

} // namespace qd
