// Statements: prepare, bind, define, execute, fetch and the select-list parameters.
#include "Export.h"
#include "engine/BindBuffers.h"
#include "engine/ObjectTypes.h"
#include "engine/OraErrors.h"
#include "engine/PlsqlStatement.h"
#include "oci/Handles.h"
#include "oci/ObjectCache.h"

#include <cstring>

using namespace qdsi;
using namespace qdsi::oci;
using engine::oraFail;

namespace {

// Binds, defines and the parameter descriptors in `params` belong to the previous text, so they
// are dropped before the new text is prepared. A re-prepared handle must be bound and defined
// again, and every descriptor OCIParamGet handed out for it is destroyed here.
void prepareText(StmtHandle &stmt, std::string text)
{
    stmt.binds.clear();
    stmt.defines.clear();
    stmt.params.clear();
    stmt.statement.prepare(std::move(text));
}

// A service without a session handle, or a session handle without an engine session, is ORA-01012.
// It is thrown rather than returned because both callers run it inside `guarded`.
engine::Session &sessionOf(SvcCtxHandle *service)
{
    if (!service || !service->session || !service->session->session)
        throw oraFail(1012);
    return *service->session->session;
}

// The values are collected in the order the binds were first made. Binding an index again updates
// its entry in place, so each index appears once.
std::vector<engine::BoundValue> boundValues(const StmtHandle &stmt)
{
    std::vector<engine::BoundValue> values;
    values.reserve(stmt.binds.size());
    for (const auto &b : stmt.binds)
        values.push_back(b->value);
    return values;
}

// The vector is indexed by column position minus one and only ever grows to the largest defined
// position. Gaps stay empty: defines at positions 1 and 3 give three slots with the second one
// empty.
std::vector<std::optional<engine::ClientBuffer>> defineBuffers(const StmtHandle &stmt)
{
    std::vector<std::optional<engine::ClientBuffer>> buffers;
    for (const auto &d : stmt.defines) {
        if (buffers.size() < d->position)
            buffers.resize(d->position);
        buffers[d->position - 1] = d->buffer;
    }
    return buffers;
}

// OCI status for rows moved into the caller's buffers.
sword rowsStatus(OCIError *errhp, const engine::FetchResult &result)
{
    // Exhaustion is checked before any warning, so a fetch that runs out of rows reports ORA-01403
    // with OCI_NO_DATA even if a warning was also set.
    if (result.exhausted)
        return note(errhp, 1403, OCI_NO_DATA);
    if (result.warning)
        return note(errhp, result.warning, OCI_SUCCESS_WITH_INFO);
    return OCI_SUCCESS;
}

// The statement OCIStmtExecute is running on this thread and its service context: a cursor
// variable the statement opens is fetched through that service.
thread_local StmtHandle *executingStatement = nullptr;
// Both pointers are non-null only while OCIStmtExecute runs on this thread; outside it
// openCursorVariable refuses with ORA-01001.
thread_local SvcCtxHandle *executingService = nullptr;

// Saves the values from an enclosing execute on this thread and restores them on exit, including
// on an exception. After a nested execute the outer statement is still the one seen as running.
class ExecutingScope {
public:
    ExecutingScope(StmtHandle *stmt, SvcCtxHandle *service)
        : m_stmt(executingStatement)
        , m_service(executingService)
    {
        executingStatement = stmt;
        executingService = service;
    }
    ~ExecutingScope()
    {
        executingStatement = m_stmt;
        executingService = m_service;
    }
    ExecutingScope(const ExecutingScope &) = delete;
    ExecutingScope &operator=(const ExecutingScope &) = delete;

private:
    StmtHandle *m_stmt;
    SvcCtxHandle *m_service;
};

// This is called by the engine, through the opener installed below, when a running statement opens
// a cursor variable. `client` is the statement handle that receives the query. The handle is given
// the executing service so that later fetches through fetchRows find a service instead of failing
// with ORA-24338. It is executed with zero iterations, so no rows move until the client fetches.
void openCursorVariable(engine::Session &session, void *client, const std::string &query,
    const std::vector<plsql::NamedValue> &binds)
{
    auto *stmt = handleOf<StmtHandle>(client, OCI_HTYPE_STMT);
    // The running statement cannot become its own cursor: preparing it would pull its text
    // away from under the call.
    if (!stmt || stmt == executingStatement || !executingService)
        throw oraFail(1001);
    prepareText(*stmt, query);
    engine::BindBuffers buffers;
    for (const plsql::NamedValue &b : binds)
        buffers.add(stmt->statement, b);
    stmt->service = executingService;
    stmt->statement.execute(session, buffers.values(), {}, 0, 0, false, false);
}

// The comma expression installs the opener during this file's static initialisation; the bool
// exists only to carry that call.
[[maybe_unused]] const bool cursorOpenerInstalled
    = (engine::setCursorVariableOpener(&openCursorVariable), true);

// A value buffer the call can use: a negative size, or a size without a buffer, would have the
// value read or written through memory the caller does not own. `argument` is the buffer's place
// among the call's arguments, as the error names it.
sword checkBuffer(OCIError *errhp, const void *valuep, sb4 value_sz, int argument)
{
    // Returns 0 when the buffer is usable, so callers test the result directly. For example, a
    // size of -1, or a size of 8 with a null buffer, fails with ORA-21560 naming `argument`.
    if (value_sz < 0 || (!valuep && value_sz > 0))
        return fail(errhp, oraFail(21560, std::to_string(argument)));
    return OCI_SUCCESS;
}

// Calls that run a statement want the error handle that will carry its outcome.
bool isErrorHandle(OCIError *errhp)
{
    // Execute and fetch answer OCI_INVALID_HANDLE without an error handle, because the statement's
    // outcome would have nowhere to go.
    return handleOf<ErrorHandle>(errhp, OCI_HTYPE_ERROR) != nullptr;
}

sword bindAt(StmtHandle *stmt, OCIBind **bindpp, OCIError *errhp, int index, void *valuep,
    sb4 value_sz, ub2 dty, void *indp, ub2 *alenp, ub2 *rcodep, ub4 *curelep, ub4 mode)
{
    if (mode != OCI_DEFAULT)
        return fail(errhp, 3001); // data at execute time is not supported
    if (const sword refused = checkBuffer(errhp, valuep, value_sz, 5))
        return refused;
    // A bind index is a SQLite parameter number, which counts from 1, so 0 never names a
    // placeholder and fails with ORA-01036.
    if (index == 0)
        return fail(errhp, 1036);
    BindHandle *bind = nullptr;
    // Binding an index again reuses its handle, so a bind pointer handed out earlier stays valid
    // and `binds` keeps one entry per index.
    for (const auto &b : stmt->binds)
        if (b->value.sqliteIndex == index)
            bind = b.get();
    if (!bind) {
        stmt->binds.push_back(std::make_unique<BindHandle>());
        bind = stmt->binds.back().get();
        bind->statement = stmt;
        bind->env = nullptr;
    }
    // The extras are reset before clientBuffer fills them, because the new buffer points into this
    // bind's own `extras`.
    bind->extras = {};
    engine::ClientBuffer buffer
        = clientBuffer(valuep, value_sz, dty, indp, alenp, rcodep, &bind->extras);
    buffer.currentElements = curelep;
    // This replaces the whole buffer, so any skips set by OCIBindArrayOfStruct for an earlier bind
    // are lost and must be set again after rebinding.
    bind->value = { index, buffer };
    if (bindpp)
        *bindpp = reinterpret_cast<OCIBind *>(static_cast<Handle *>(bind));
    return OCI_SUCCESS;
}

} // namespace

QDSI_EXPORT sword OCIStmtPrepare(
    OCIStmt *stmtp, OCIError *errhp, const text *stmt, ub4 stmt_len, ub4, ub4)
{
    auto *handle = handleOf<StmtHandle>(stmtp, OCI_HTYPE_STMT);
    if (!handle)
        return OCI_INVALID_HANDLE;
    // A null text with a non-zero length is refused as argument 3; a null text with length 0 is
    // prepared as given.
    if (!stmt && stmt_len != 0)
        return fail(errhp, oraFail(21560, "3"));
    return guarded(errhp, [&] {
        prepareText(*handle, textOf(stmt, static_cast<sb4>(stmt_len)));
        return OCI_SUCCESS;
    });
}

// The new handle is registered among its environment's children, and OCIStmtRelease removes it
// from there before deleting it. Its service is set at once, so it can be fetched or described
// without passing through OCIStmtExecute first.
QDSI_EXPORT sword OCIStmtPrepare2(OCISvcCtx *svchp, OCIStmt **stmthp, OCIError *errhp,
    const text *stmttext, ub4 stmt_len, const text *, ub4, ub4, ub4)
{
    auto *service = handleOf<SvcCtxHandle>(svchp, OCI_HTYPE_SVCCTX);
    if (!service || !stmthp)
        return OCI_INVALID_HANDLE;
    if (!stmttext && stmt_len != 0)
        return fail(errhp, oraFail(21560, "4"));
    return guarded(errhp, [&] {
        auto *handle = new StmtHandle;
        handle->env = service->env;
        if (handle->env) {
            std::lock_guard lock(handle->env->mutex);
            handle->env->children.insert(handle);
        }
        handle->service = service;
        *stmthp = reinterpret_cast<OCIStmt *>(static_cast<Handle *>(handle));
        prepareText(*handle, textOf(stmttext, static_cast<sb4>(stmt_len)));
        return OCI_SUCCESS;
    });
}

QDSI_EXPORT sword OCIStmtRelease(OCIStmt *stmtp, OCIError *errhp, const text *, ub4, ub4)
{
    auto *handle = handleOf<StmtHandle>(stmtp, OCI_HTYPE_STMT);
    if (!handle)
        return OCI_INVALID_HANDLE;
    clearError(errhp);
    if (handle->env) {
        std::lock_guard lock(handle->env->mutex);
        handle->env->children.erase(handle);
    }
    delete handle;
    return OCI_SUCCESS;
}

QDSI_EXPORT sword OCIBindByName(OCIStmt *stmtp, OCIBind **bindpp, OCIError *errhp,
    const text *placeholder, sb4 placeh_len, void *valuep, sb4 value_sz, ub2 dty, void *indp,
    ub2 *alenp, ub2 *rcodep, ub4, ub4 *curelep, ub4 mode)
{
    auto *stmt = handleOf<StmtHandle>(stmtp, OCI_HTYPE_STMT);
    if (!stmt)
        return OCI_INVALID_HANDLE;
    clearError(errhp);
    // Binding by name and binding by position both resolve to an engine index first, then share
    // bindAt.
    const int index = stmt->statement.placeholderIndex(textOf(placeholder, placeh_len));
    return bindAt(
        stmt, bindpp, errhp, index, valuep, value_sz, dty, indp, alenp, rcodep, curelep, mode);
}

QDSI_EXPORT sword OCIBindByPos(OCIStmt *stmtp, OCIBind **bindpp, OCIError *errhp, ub4 position,
    void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *alenp, ub2 *rcodep, ub4, ub4 *curelep,
    ub4 mode)
{
    auto *stmt = handleOf<StmtHandle>(stmtp, OCI_HTYPE_STMT);
    if (!stmt)
        return OCI_INVALID_HANDLE;
    clearError(errhp);
    const int index = stmt->statement.placeholderIndex(position);
    return bindAt(
        stmt, bindpp, errhp, index, valuep, value_sz, dty, indp, alenp, rcodep, curelep, mode);
}

// The skips go into the buffer that already exists, so this call must come after OCIBindByName or
// OCIBindByPos for the same bind.
QDSI_EXPORT sword OCIBindArrayOfStruct(
    OCIBind *bindp, OCIError *errhp, ub4 pvskip, ub4 indskip, ub4 alskip, ub4 rcskip)
{
    auto *bind = handleOf<BindHandle>(bindp, OCI_HTYPE_BIND);
    if (!bind)
        return OCI_INVALID_HANDLE;
    clearError(errhp);
    engine::ClientBuffer &b = bind->value.buffer;
    b.skip = pvskip;
    b.indicatorSkip = indskip;
    b.lengthSkip = alskip;
    b.codeSkip = rcskip;
    return OCI_SUCCESS;
}

QDSI_EXPORT sword OCIDefineByPos(OCIStmt *stmtp, OCIDefine **defnpp, OCIError *errhp, ub4 position,
    void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *rlenp, ub2 *rcodep, ub4 mode)
{
    auto *stmt = handleOf<StmtHandle>(stmtp, OCI_HTYPE_STMT);
    if (!stmt)
        return OCI_INVALID_HANDLE;
    clearError(errhp);
    // With OCI_DYNAMIC_FETCH the buffer checks are skipped, since valuep and value_sz are not used
    // for that define.
    if (mode != OCI_DEFAULT && mode != OCI_DYNAMIC_FETCH)
        return fail(errhp, 3001);
    // A dynamic define gets its buffers from the callback later.
    if (mode == OCI_DEFAULT) {
        if (const sword refused = checkBuffer(errhp, valuep, value_sz, 5))
            return refused;
        // A null-terminated string needs room for its terminator at least.
        if (dty == SQLT_STR && valuep && value_sz == 0)
            return fail(errhp, oraFail(21560, "6"));
    }
    // The upper bound is checked only once the columns are known. Before a describe, any position
    // from 1 up is accepted.
    if (position < 1
        || (!stmt->statement.columns().empty() && position > stmt->statement.columns().size()))
        return fail(errhp, 1007);
    DefineHandle *define = nullptr;
    for (const auto &d : stmt->defines)
        if (d->position == position)
            define = d.get();
    if (!define) {
        stmt->defines.push_back(std::make_unique<DefineHandle>());
        define = stmt->defines.back().get();
        define->statement = stmt;
        define->position = position;
    }
    define->extras = {};
    // As with binds, this replaces the buffer, so OCIDefineArrayOfStruct skips must be set again
    // after each redefine.
    define->buffer = clientBuffer(valuep, value_sz, dty, indp, rlenp, rcodep, &define->extras);
    if (defnpp)
        *defnpp = reinterpret_cast<OCIDefine *>(static_cast<Handle *>(define));
    return OCI_SUCCESS;
}

QDSI_EXPORT sword OCIDefineArrayOfStruct(
    OCIDefine *defnp, OCIError *errhp, ub4 pvskip, ub4 indskip, ub4 rlskip, ub4 rcskip)
{
    auto *define = handleOf<DefineHandle>(defnp, OCI_HTYPE_DEFINE);
    if (!define)
        return OCI_INVALID_HANDLE;
    clearError(errhp);
    engine::ClientBuffer &b = define->buffer;
    b.skip = pvskip;
    b.indicatorSkip = indskip;
    b.lengthSkip = rlskip;
    b.codeSkip = rcskip;
    return OCI_SUCCESS;
}

QDSI_EXPORT sword OCIStmtExecute(OCISvcCtx *svchp, OCIStmt *stmtp, OCIError *errhp, ub4 iters,
    ub4 rowoff, const OCISnapshot *, OCISnapshot *, ub4 mode)
{
    auto *service = handleOf<SvcCtxHandle>(svchp, OCI_HTYPE_SVCCTX);
    auto *stmt = handleOf<StmtHandle>(stmtp, OCI_HTYPE_STMT);
    if (!service || !stmt || !isErrorHandle(errhp))
        return OCI_INVALID_HANDLE;
    // The call lock serialises every execute and fetch on one service context; fetchRows takes the
    // same lock.
    std::lock_guard lock(service->callLock);
    return guarded(errhp, [&] {
        engine::Session &session = sessionOf(service);
        engine::Session::Call call(session, true);
        session.statementStarted();
        ExecutingScope executing(stmt, service);
        stmt->service = service;
        // Descriptors from the previous execute are destroyed, so OCIParamGet results do not
        // survive a new execute.
        stmt->params.clear();
        const bool describeOnly = (mode & OCI_DESCRIBE_ONLY) != 0;
        // Binds and defines are gathered again on each run, so the retry below sees the same
        // buffers as the first attempt.
        auto run = [&] {
            return stmt->statement.execute(session, boundValues(*stmt), defineBuffers(*stmt), iters,
                rowoff, describeOnly, (mode & OCI_COMMIT_ON_SUCCESS) != 0);
        };
        engine::FetchResult result;
        // The statement is retried only once, and only when the error names an object type. A
        // second failure, or any other error, propagates to `guarded`.
        try {
            result = run();
        } catch (const sql::OraError &e) {
            // A constructor of an object type made after the connection opened: make the
            // constructors known and run the statement again.
            if (!engine::namesObjectType(session, e))
                throw;
            engine::registerObjectConstructors(session);
            result = run();
        }
        // Only a query that actually fetched rows can report ORA-01403. A describe, a query run
        // with zero iterations, or any other statement reports just its warning.
        if (stmt->statement.isSelect() && !describeOnly && iters > 0)
            return rowsStatus(errhp, result);
        if (result.warning)
            return note(errhp, result.warning, OCI_SUCCESS_WITH_INFO);
        return OCI_SUCCESS;
    });
}

namespace {

sword fetchRows(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation)
{
    auto *stmt = handleOf<StmtHandle>(stmtp, OCI_HTYPE_STMT);
    if (!stmt || !isErrorHandle(errhp))
        return OCI_INVALID_HANDLE;
    // A handle that was never executed, prepared through OCIStmtPrepare2, or opened as a cursor
    // variable has no service, and fails with ORA-24338.
    if (!stmt->service)
        return fail(errhp, 24338);
    std::lock_guard lock(stmt->service->callLock);
    return guarded(errhp, [&] {
        // Orientation 0 is treated as OCI_FETCH_NEXT; any other orientation throws ORA-03001.
        if (orientation != OCI_FETCH_NEXT && orientation != 0)
            throw oraFail(3001); // scrolling is accepted at execute but fetches run forward
        // Asking for zero rows succeeds without touching the session or the cursor position.
        if (nrows == 0)
            return OCI_SUCCESS;
        engine::Session &session = sessionOf(stmt->service);
        engine::Session::Call call(session, true);
        return rowsStatus(errhp, stmt->statement.fetch(session, defineBuffers(*stmt), nrows));
    });
}

} // namespace

QDSI_EXPORT sword OCIStmtFetch(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation, ub4)
{
    return fetchRows(stmtp, errhp, nrows, orientation);
}

QDSI_EXPORT sword OCIStmtFetch2(
    OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation, sb4, ub4)
{
    return fetchRows(stmtp, errhp, nrows, orientation);
}

QDSI_EXPORT sword OCIParamGet(
    const void *hndlp, ub4 htype, OCIError *errhp, void **parmdpp, ub4 pos)
{
    // A parameter-list descriptor is answered from its own list. Otherwise the handle must be a
    // statement, whose select-list columns are counted from 1.
    if (auto *list = htype == OCI_DTYPE_PARAM ? handleOf<ParamDescriptor>(hndlp, htype) : nullptr) {
        if (!parmdpp)
            return OCI_INVALID_HANDLE;
        clearError(errhp);
        return listParamGet(*list, errhp, parmdpp, pos);
    }
    auto *stmt = htype == OCI_HTYPE_STMT ? handleOf<StmtHandle>(hndlp, OCI_HTYPE_STMT) : nullptr;
    if (!stmt || !parmdpp)
        return OCI_INVALID_HANDLE;
    clearError(errhp);
    const auto &columns = stmt->statement.columns();
    // Before a describe or execute the column list is empty, so every position fails with
    // ORA-24334.
    if (pos < 1 || pos > columns.size())
        return fail(errhp, 24334);
    auto param = std::make_unique<ParamDescriptor>();
    param->column = columns[pos - 1];
    param->env = stmt->env;
    // If attaching the column type throws, the descriptor is freed by its unique_ptr and nothing
    // is stored or returned.
    try {
        attachColumnType(*param, stmt->service);
    } catch (const sql::OraError &e) {
        return fail(errhp, e);
    }
    *parmdpp = static_cast<Handle *>(param.get());
    // The statement keeps ownership of the descriptor until its next prepare or execute clears
    // `params`.
    stmt->params.push_back(std::move(param));
    return OCI_SUCCESS;
}
