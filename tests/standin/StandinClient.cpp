/*
 * Loads the client library once by path and binds its exports into an Api table that every helper
 * reaches through api(). Connection owns an environment and its handles, and logs on by attaching
 * to the server and then beginning a session on a service context. Cursor gives one statement its
 * own statement and error handles from the connection's environment, while executing on the
 * connection's service context. The free helpers build on Cursor to define every column as text
 * and fetch row by row, or to bind :r. Others write a configuration file and point the library at
 * it, or poll for a running call.
 */
#include "StandinClient.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <thread>

namespace qd::test::standin {

namespace {

// Casts the dlsym result to the function pointer type F. A missing export adds a non-fatal failure
// and returns, so the next exports are still bound and every missing name is reported.
template <class F> void bind(void *library, F &pointer, const char *name)
{
    pointer = reinterpret_cast<F>(dlsym(library, name));
    if (!pointer)
        ADD_FAILURE() << "missing export " << name;
}

// RTLD_NOW resolves all of the library's references at load, so an unresolved one fails here
// rather than at its first call. RTLD_LOCAL keeps its symbols out of the process's global
// namespace. On a load failure the table is returned with library null and no export bound.
Api load()
{
    Api a;
    const std::string path = standinLibraryPath().toStdString();
    a.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!a.library) {
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        return a;
    }
    bind(a.library, a.EnvCreate, "OCIEnvCreate");
    bind(a.library, a.HandleAlloc, "OCIHandleAlloc");
    bind(a.library, a.HandleFree, "OCIHandleFree");
    bind(a.library, a.DescriptorAlloc, "OCIDescriptorAlloc");
    bind(a.library, a.DescriptorFree, "OCIDescriptorFree");
    bind(a.library, a.AttrGet, "OCIAttrGet");
    bind(a.library, a.AttrSet, "OCIAttrSet");
    bind(a.library, a.ErrorGet, "OCIErrorGet");
    bind(a.library, a.ServerAttach, "OCIServerAttach");
    bind(a.library, a.ServerDetach, "OCIServerDetach");
    bind(a.library, a.SessionBegin, "OCISessionBegin");
    bind(a.library, a.SessionEnd, "OCISessionEnd");
    bind(a.library, a.PasswordChange, "OCIPasswordChange");
    bind(a.library, a.ServerVersion, "OCIServerVersion");
    bind(a.library, a.Break, "OCIBreak");
    bind(a.library, a.TransCommit, "OCITransCommit");
    bind(a.library, a.TransRollback, "OCITransRollback");
    bind(a.library, a.StmtPrepare, "OCIStmtPrepare");
    bind(a.library, a.StmtExecute, "OCIStmtExecute");
    bind(a.library, a.StmtFetch, "OCIStmtFetch");
    bind(a.library, a.StmtFetch2, "OCIStmtFetch2");
    bind(a.library, a.BindByName, "OCIBindByName");
    bind(a.library, a.BindByPos, "OCIBindByPos");
    bind(a.library, a.DefineByPos, "OCIDefineByPos");
    bind(a.library, a.ParamGet, "OCIParamGet");
    bind(a.library, a.Logon, "OCILogon");
    bind(a.library, a.traceCount, "qdsi_trace_count");
    bind(a.library, a.traceGet, "qdsi_trace_get");
    bind(a.library, a.roundTrips, "qdsi_round_trips");
    bind(a.library, a.resetRoundTrips, "qdsi_reset_round_trips");
    bind(a.library, a.callInProgress, "qdsi_call_in_progress");
    bind(a.library, a.failNextLogon, "qdsi_fail_next_logon");
    bind(a.library, a.loseConnection, "qdsi_lose_connection");
    bind(a.library, a.blockNextFetch, "qdsi_block_next_fetch");
    bind(a.library, a.setRowDelay, "qdsi_set_row_delay");
    return a;
}

// Reads record 1 of the error handle. It returns 0 when ErrorGet does not return SUCCESS.
int codeOf(void *err)
{
    sb4 code = 0;
    text buffer[4001];
    if (api().ErrorGet(err, 1, nullptr, &code, buffer, sizeof buffer, HTYPE_ERROR) != SUCCESS)
        return 0;
    return code;
}

// The same call as codeOf, keeping the message instead. The buffer is read as a zero-terminated C
// string.
std::string textOf(void *err)
{
    sb4 code = 0;
    text buffer[4001];
    if (api().ErrorGet(err, 1, nullptr, &code, buffer, sizeof buffer, HTYPE_ERROR) != SUCCESS)
        return {};
    return reinterpret_cast<const char *>(buffer);
}

// The pointer is valid only while s lives and is not changed.
const text *bytes(const std::string &s)
{
    return reinterpret_cast<const text *>(s.c_str());
}

} // namespace

// The function-local static is initialized once, thread-safely under C++11. A failed load is not
// retried, so every later call gets the same table.
const Api &api()
{
    static const Api loaded = load();
    return loaded;
}

// For exports that the Api table does not bind. It gives nullptr when the library did not load.
void *symbol(const char *name)
{
    return api().library ? dlsym(api().library, name) : nullptr;
}

// Every handle comes from the one environment, which is created with THREADED and OBJECT. The
// allocation statuses are not checked.
Connection::Connection()
{
    const Api &a = api();
    EXPECT_EQ(a.EnvCreate(&env, THREADED | OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
        SUCCESS);
    a.HandleAlloc(env, &err, HTYPE_ERROR, 0, nullptr);
    a.HandleAlloc(env, &srv, HTYPE_SERVER, 0, nullptr);
    a.HandleAlloc(env, &svc, HTYPE_SVCCTX, 0, nullptr);
    a.HandleAlloc(env, &usr, HTYPE_SESSION, 0, nullptr);
    a.HandleAlloc(env, &stmt, HTYPE_STMT, 0, nullptr);
}

// Ends the session before freeing the environment. The server is not detached here.
Connection::~Connection()
{
    logoff();
    api().HandleFree(env, HTYPE_ENV);
}

// The order matters: attach with the alias as the connect string, set the server and session on
// the service context, set user and password on the session, then begin. A failed attach returns
// at once and leaves loggedOn false. SUCCESS_WITH_INFO counts as logged on, so logoff still ends
// that session.
sword Connection::logon(
    const std::string &user, const std::string &password, const std::string &alias)
{
    const Api &a = api();
    sword status = a.ServerAttach(srv, err, bytes(alias), static_cast<sb4>(alias.size()), DEFAULT);
    if (status != SUCCESS)
        return status;
    a.AttrSet(svc, HTYPE_SVCCTX, srv, 0, ATTR_SERVER, err);
    a.AttrSet(svc, HTYPE_SVCCTX, usr, 0, ATTR_SESSION, err);
    a.AttrSet(usr, HTYPE_SESSION, const_cast<char *>(user.c_str()), static_cast<ub4>(user.size()),
        ATTR_USERNAME, err);
    a.AttrSet(usr, HTYPE_SESSION, const_cast<char *>(password.c_str()),
        static_cast<ub4>(password.size()), ATTR_PASSWORD, err);
    status = a.SessionBegin(svc, err, usr, CRED_RDBMS, DEFAULT);
    loggedOn = status == SUCCESS || status == SUCCESS_WITH_INFO;
    return status;
}

// Can be called again. The flag is cleared either way.
void Connection::logoff()
{
    if (loggedOn)
        api().SessionEnd(svc, err, usr, DEFAULT);
    loggedOn = false;
}

int Connection::errorCode() const
{
    return codeOf(err);
}

std::string Connection::errorText() const
{
    return textOf(err);
}

// Every run reuses the connection's single stmt handle, replacing the previous statement.
// Statement type 1 gets 0 iterations and any other type 1. The mode is passed through, so a caller
// can give COMMIT_ON_SUCCESS or DESCRIBE_ONLY.
sword Connection::run(const std::string &sql, ub4 mode)
{
    const Api &a = api();
    sword status
        = a.StmtPrepare(stmt, err, bytes(sql), static_cast<ub4>(sql.size()), NTV_SYNTAX, DEFAULT);
    if (status != SUCCESS)
        return status;
    ub2 type = 0;
    a.AttrGet(stmt, HTYPE_STMT, &type, nullptr, ATTR_STMT_TYPE, err);
    return a.StmtExecute(svc, stmt, err, type == 1 ? 0 : 1, 0, nullptr, nullptr, mode);
}

// An empty sql leaves the cursor unprepared for a later prepare(). A failed prepare is only an
// expectation failure, and the cursor is still built.
Cursor::Cursor(Connection &c, const std::string &sql)
    : connection(c)
{
    api().HandleAlloc(c.env, &stmt, HTYPE_STMT, 0, nullptr);
    api().HandleAlloc(c.env, &err, HTYPE_ERROR, 0, nullptr);
    if (!sql.empty()) {
        EXPECT_EQ(prepare(sql), SUCCESS) << sql;
    }
}

// Frees only the cursor's own handles. The connection must outlive the cursor, since execute uses
// its service context.
Cursor::~Cursor()
{
    api().HandleFree(stmt, HTYPE_STMT);
    api().HandleFree(err, HTYPE_ERROR);
}

sword Cursor::prepare(const std::string &sql)
{
    return api().StmtPrepare(
        stmt, err, bytes(sql), static_cast<ub4>(sql.size()), NTV_SYNTAX, DEFAULT);
}

sword Cursor::execute(ub4 iterations, ub4 rowOffset, ub4 mode)
{
    return api().StmtExecute(
        connection.svc, stmt, err, iterations, rowOffset, nullptr, nullptr, mode);
}

sword Cursor::fetch(ub4 rows)
{
    return api().StmtFetch2(stmt, err, rows, FETCH_NEXT, 0, DEFAULT);
}

// Reads a 4-byte attribute. The value stays 0 if AttrGet writes nothing.
ub4 Cursor::attribute4(ub4 attr) const
{
    ub4 value = 0;
    api().AttrGet(stmt, HTYPE_STMT, &value, nullptr, attr, err);
    return value;
}

// The 2-byte twin of attribute4. The attribute's width must match the getter used.
ub2 Cursor::attribute2(ub4 attr) const
{
    ub2 value = 0;
    api().AttrGet(stmt, HTYPE_STMT, &value, nullptr, attr, err);
    return value;
}

int Cursor::errorCode() const
{
    return codeOf(err);
}

std::string Cursor::errorText() const
{
    return textOf(err);
}

// Takes the column count from ATTR_PARAM_COUNT after the execute and defines each column as a
// zero-terminated string in a width-byte buffer, with an indicator that is -1 for NULL. The
// buffers are reused for every row, so each fetched row is copied out before the next fetch.
FetchedText fetchAsText(Cursor &cursor, size_t width, bool takeTruncated)
{
    FetchedText out;
    const ub4 count = cursor.attribute4(ATTR_PARAM_COUNT);
    std::vector<std::vector<char>> values(count, std::vector<char>(width));
    std::vector<sb2> indicators(count);
    for (ub4 i = 0; i < count; ++i) {
        void *define = nullptr;
        EXPECT_EQ(api().DefineByPos(cursor.stmt, &define, cursor.err, i + 1, values[i].data(),
                      static_cast<sb4>(width), SQLT_STR, &indicators[i], nullptr, nullptr, DEFAULT),
            SUCCESS);
    }
    for (;;) {
        out.status = cursor.fetch(1);
        if (out.status != SUCCESS && !(takeTruncated && out.status == SUCCESS_WITH_INFO))
            return out;
        auto &row = out.rows.emplace_back();
        for (ub4 i = 0; i < count; ++i)
            row.push_back(
                indicators[i] == -1 ? std::nullopt : std::optional<std::string>(values[i].data()));
    }
}

// For example, a row {"7", NULL} becomes "7|<null>".
std::vector<std::string> joinedRows(const FetchedText &fetched)
{
    std::vector<std::string> out;
    for (const auto &row : fetched.rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i)
            line += (i ? "|" : "") + (row[i] ? *row[i] : std::string("<null>"));
        out.push_back(line);
    }
    return out;
}

// The value must fit in 512 bytes with its terminator. A negative indicator means NULL, and an
// error's text is wrapped in brackets so it is not mistaken for a value.
std::string blockResult(Connection &db, const std::string &block)
{
    Cursor c(db, block);
    char value[512] = {};
    sb2 indicator = 0;
    void *handle = nullptr;
    EXPECT_EQ(api().BindByName(c.stmt, &handle, c.err, reinterpret_cast<const text *>(":r"), -1,
                  value, sizeof value, SQLT_STR, &indicator, nullptr, nullptr, 0, nullptr, DEFAULT),
        SUCCESS);
    if (c.execute(1) != SUCCESS)
        return "[" + c.errorText() + "]";
    return indicator < 0 ? "(null)" : std::string(value);
}

// A failed execute adds a non-fatal failure, and the fetch is still tried. fetchRows then turns
// each NULL into "<null>".
TextRows fetchRows(Connection &db, const std::string &sql)
{
    Cursor c(db, sql);
    EXPECT_EQ(c.execute(0), SUCCESS) << sql << "\n" << c.errorText();
    TextRows out;
    for (const auto &row : fetchAsText(c, 4000).rows) {
        out.emplace_back();
        for (const auto &v : row)
            out.back().push_back(v ? *v : "<null>");
    }
    return out;
}

// Valid only while a test is running, since current_test_info is null outside one.
std::string currentTestName()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The stream is closed before it is checked, so a failed write or flush shows in its state. The
// environment variable is set for the whole process and is not restored.
std::string useConfiguration(const std::string &name, const std::string &text)
{
    const std::string path = programDirectory().toStdString() + "/" + name;
    std::ofstream out(path);
    out << text;
    out.close();
    EXPECT_TRUE(out) << path;
    setenv("QD_STANDIN_CONFIG", path.c_str(), 1);
    return path;
}

// Polls 2000 times at 5 ms, about 10 seconds at the least, and returns true as soon as
// callInProgress reports 1.
bool waitForCall(void *svc)
{
    for (int i = 0; i < 2000; ++i) {
        if (api().callInProgress(svc) == 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace qd::test::standin
