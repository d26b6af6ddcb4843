// The debug package wrapper driving the stand-in's debugging package: a target session runs a
// script on a thread of its own while the debugging session, on the test's thread, attaches,
// synchronizes, steps, reads values and sets breakpoints. Every case runs against the stand-in
// and against its variant whose package numbers its constants differently.

#include "tools/debugger/KXdbms_debug.h"
#include "classlib/StringList.h"
#include "common/TestSupport.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace qd;

namespace {

// The stand-in's statement trace of one service context.
struct Traces {
    // Loads the library at the given path and looks up its two trace functions. A failed load or
    // lookup leaves the pointers null, and SetUp stops the test on that before any trace is read.
    explicit Traces(const QString &path)
        : library(path)
    {
        library.load();
        count = reinterpret_cast<int (*)(void *)>(library.resolve("qdsi_trace_count"));
        get = reinterpret_cast<int (*)(void *, int, char *, int)>(
            library.resolve("qdsi_trace_get"));
    }
    // Returns every statement traced for the session's service context, in trace order, so InOrder
    // and Occurrences can check which calls the wrapper sent.
    QStringList of(TOracleSession &session)
    {
        QStringList texts;
        void *svc = session.ServiceContext();
        const int n = count(svc);
        for (int i = 0; i < n; ++i) {
            // Each statement gets a fresh zero-filled buffer, so the text read back by fromUtf8
            // always ends at a zero byte inside the buffer.
            QByteArray buffer(65536, '\0');
            get(svc, i, buffer.data(), int(buffer.size()));
            // Carriage returns are dropped so the texts compare equal to the tests' literals,
            // which end their lines with a bare '\n'.
            texts.append(QString::fromUtf8(buffer.constData()).remove(u'\r'));
        }
        return texts;
    }
    QLibrary library;
    int (*count)(void *) = nullptr;
    int (*get)(void *, int, char *, int) = nullptr;
};

// True when each fragment occurs in a later statement than the one before it.
::testing::AssertionResult InOrder(const QStringList &trace, const QStringList &fragments)
{
    // `at` only moves forward, so each fragment must match a later statement than the one before
    // it, and one statement can satisfy at most one fragment. For the trace {"a b", "c"} and the
    // fragments {"a", "b"}, "a" matches index 0 and `at` becomes 1, so "b" is looked for only in
    // "c" and fails.
    int at = 0;
    for (const QString &f : fragments) {
        while (at < trace.size() && !trace[at].contains(f))
            ++at;
        // Running off the end means the fragment is absent after the previous match. The whole
        // trace is printed, split by "---", so the failure shows what was sent instead.
        if (at == trace.size())
            return ::testing::AssertionFailure()
                << "\"" << f.toStdString() << "\" missing (in order) from:\n"
                << trace.join(QStringLiteral("\n---\n")).toStdString();
        // Steps past the matched statement so the next fragment cannot match the same one.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Counts the statements that contain the fragment, not the times it occurs within one statement.
// The tests take the difference before and after a call to learn how many get_Value calls that one
// DebugGetValue made.
int Occurrences(const QStringList &trace, const QString &fragment)
{
    int n = 0;
    for (const QString &t : trace)
        n += t.contains(fragment) ? 1 : 0;
    return n;
}

QString VariantPath()
{
    QString path = test::standinLibraryPath();
    return path.replace(
        QStringLiteral("libqdstandin.so"), QStringLiteral("libqdstandin_debugperm.so"));
}

// A configuration of the test's own with an alias that serves the package and one that does
// not. It lives in the test's program directory; the one in force before comes back at the end.
class DebugConfiguration {
public:
    // The previous value of QD_STANDIN_CONFIG is read before it is overwritten, so the destructor
    // can restore it.
    DebugConfiguration()
        : m_previous(qgetenv("QD_STANDIN_CONFIG"))
    {
        const QString path = QDir(test::programDirectory()).filePath(QStringLiteral("debug.ini"));
        QFile file(path);
        // written() reports only whether the file opened; the tests assert it before logging on.
        m_written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Alias DBG offers the debug package. Alias NODBG turns it off with debug_package = no.
        // Both accept DEMO with password DEMO, the user that LogOn uses.
        file.write("[alias DBG]\ndemo = yes\n[user DEMO@DBG]\npassword = DEMO\n"
                   "[alias NODBG]\ndemo = yes\ndebug_package = no\n"
                   "[user DEMO@NODBG]\npassword = DEMO\n");
        file.close();
        // encodeName turns the path into the local 8-bit file-name encoding that the environment
        // variable needs.
        qputenv("QD_STANDIN_CONFIG", QFile::encodeName(path));
    }
    ~DebugConfiguration()
    {
        // An empty saved value, whether the variable was unset or set to nothing, ends with the
        // variable unset.
        if (m_previous.isEmpty())
            qunsetenv("QD_STANDIN_CONFIG");
        else
            qputenv("QD_STANDIN_CONFIG", m_previous);
    }
    // Callers assert this before logging on, since without the file the DBG and NODBG aliases are
    // not defined by this test.
    bool written() const { return m_written; }

private:
    QByteArray m_previous;
    bool m_written = false;
};

// Switches the shared client library to the given path. It does nothing when that path is already
// loaded, and otherwise unloads first so that InitClientLibrary loads from the new path.
void UseLibrary(const QString &path)
{
    OracleClientLibrary &library = OracleClientLibrary::instance();
    if (library.ClientLibraryLoaded() && library.OCIDLL() == path)
        return;
    if (library.ClientLibraryLoaded())
        library.UnloadClientLibrary();
    library.SetOCIDLL(path);
    library.InitClientLibrary();
}

// Logs on as DEMO/DEMO to the given alias. The session is owned by the returned pointer, and the
// fixture keeps it until TearDown.
std::unique_ptr<TOracleSession> LogOn(const QString &database)
{
    auto s = std::make_unique<TOracleSession>();
    s->SetLogonUsername(QStringLiteral("DEMO"));
    s->SetLogonPassword(QStringLiteral("DEMO"));
    s->SetLogonDatabase(database);
    s->LogOn();
    return s;
}

// Executes one statement without fetching anything. The query is destroyed on return, so this
// suits DDL and PL/SQL calls only.
void RunSql(TOracleSession &session, const QString &sql)
{
    TOracleQuery q;
    q.SetSession(&session);
    q.SQL().SetText(sql);
    q.Execute();
}

const QString StepsSource = QStringLiteral("procedure dbg_inner(p_n in out number) is\n" // 1
                                           "  v_local number := 10;\n" // 2
                                           "begin\n" // 3
                                           "  p_n := p_n + v_local;\n" // 4
                                           "  p_n := p_n * 2;\n" // 5
                                           "end;"); // 6

const QString OuterSource = QStringLiteral(
    "procedure dbg_outer is\n" // 1
    "  v_n number := 1;\n" // 2
    "  v_when date := to_date('2026-12-24 13:45:10', 'YYYY-MM-DD HH24:MI:SS');\n" // 3
    "  v_none varchar2(10);\n" // 4
    "  type t_list is table of number index by binary_integer;\n" // 5
    "  v_list t_list;\n" // 6
    "begin\n" // 7
    "  v_list(1) := 5;\n" // 8
    "  dbg_inner(v_n);\n" // 9
    "  v_n := v_n + dbg_pkg.g_count;\n" // 10
    "  begin\n" // 11
    "    raise no_data_found;\n" // 12
    "  exception\n" // 13
    "    when no_data_found then\n" // 14
    "      v_n := -1;\n" // 15
    "  end;\n" // 16
    "end;"); // 17

class DebugWrapperTest : public ::testing::TestWithParam<bool> {
protected:
    // The configuration is written and named in the environment before the library is chosen and
    // any session logs on. A failed ASSERT here ends the test before its body runs.
    void SetUp() override
    {
        configuration = std::make_unique<DebugConfiguration>();
        ASSERT_TRUE(configuration->written());
        libraryPath = GetParam() ? VariantPath() : test::standinLibraryPath();
        ASSERT_TRUE(QFile::exists(libraryPath)) << libraryPath.toStdString();
        UseLibrary(libraryPath);
        // The trace reader loads the same library file as the client, so its functions see the
        // service contexts of the sessions made below.
        traces = std::make_unique<Traces>(libraryPath);
        ASSERT_TRUE(traces->count && traces->get);
        debug = LogOn(QStringLiteral("DBG"));
        target = LogOn(QStringLiteral("DBG"));
        // dbg_pkg comes first because dbg_outer reads dbg_pkg.g_count. dbg_inner comes before
        // dbg_outer because dbg_outer calls it.
        RunSql(*target,
            QStringLiteral("create or replace package dbg_pkg is\n  g_count number := 7;\nend;"));
        RunSql(*target, QStringLiteral("create or replace ") + StepsSource);
        RunSql(*target, QStringLiteral("create or replace ") + OuterSource);
    }

    void TearDown() override
    {
        // A test that fails before joining leaves the target blocked in its call. BreakExecution
        // ends that call so join can return, since destroying a joinable std::thread would call
        // std::terminate.
        if (worker.joinable()) {
            if (target)
                target->BreakExecution();
            worker.join();
        }
        // A failed LogOff is swallowed so the other session, the library switch and the
        // configuration reset still happen.
        for (auto *s : { &debug, &target })
            if (*s) {
                try {
                    (*s)->LogOff();
                } catch (...) {
                }
                s->reset();
            }
        // The next test finds the usual client library.
        if (GetParam())
            UseLibrary(test::standinLibraryPath());
        // Reset last, so the environment variable is restored only after both sessions are gone.
        configuration.reset();
    }

    // The debugger's start-up handshake, in its order.
    void Handshake()
    {
        // The constants are read first because every later result is compared against them.
        // plsql_debug is set on the target before initialize, and the id returned by initialize is
        // what the debug session attaches to. The version check accepts 2.2 or later, so "2"/"2"
        // and "3"/"0" pass while "2"/"1" fails.
        DebugInitConstants(debug.get());
        RunSql(*target, QStringLiteral("alter session set plsql_debug = true"));
        QString major, minor;
        DebugProbeVersion(debug.get(), major, minor);
        EXPECT_TRUE(major.toInt() > 2 || (major.toInt() == 2 && minor.toInt() >= 2))
            << major.toStdString() << "." << minor.toStdString();
        const QString id = DebugInitialize(target.get());
        EXPECT_FALSE(id.isEmpty());
        DebugOn(target.get());
        DebugAttachSession(debug.get(), id);
    }

    // Runs the script in the target session on a thread; the call blocks there while the
    // debugger holds it.
    void Start(const QString &script)
    {
        // The lambda copies the script and uses the fixture's target. It writes targetError only
        // on that thread, and the tests read it only after join, so the two threads never touch it
        // at once.
        worker = std::thread([this, script] {
            try {
                TOracleQuery q;
                q.SetSession(target.get());
                q.SetThreaded(false);
                q.SQL().SetText(script);
                q.Execute();
                q.Close();
            } catch (const EOracleError &e) {
                targetError = e.Message();
            }
        });
    }

    // The three info requests every Synchronize and Continue asks for: stack depth, breakpoint and
    // line information. All three come from the server's constants, not from fixed numbers.
    int32_t InfoAll() const
    {
        const TDebugConstants &c = DebugConstants();
        return c.info_getstackdepth + c.info_getbreakpoint + c.info_getLineInfo;
    }

    // Synchronizes with the started target as the debugger does.
    void Synchronize()
    {
        // A two-second timeout makes the test fail quickly when the target never reaches the
        // debugger. The timeout is raised to 60 afterwards so later continue calls are not cut
        // short.
        DebugSetTimeout(debug.get(), 2);
        ASSERT_EQ(DebugSynchronize(debug.get(), info, InfoAll()), DebugConstants().success);
        DebugSetTimeout(debug.get(), 60);
    }

    // The handshake, then a block that calls dbg_outer once, held at its start.
    void DebugACallOfDbgOuter()
    {
        Handshake();
        Start(QStringLiteral("begin\n  dbg_outer;\nend;"));
        Synchronize();
    }

    // A breakpoint on an editor line of a unit in the DEMO schema.
    int32_t SetBreakpoint(const QString &unit, int32_t space, int editorLine, int32_t &number)
    {
        // Places a breakpoint on a unit owned by DEMO. The editor line is passed on unchanged, and
        // the tests show the server's line is one more.
        return DebugSetBreakpoint(
            debug.get(), unit, QStringLiteral("DEMO"), QString(), space, editorLine, number);
    }
    // Uses the namespace of top-level units such as dbg_inner and dbg_outer, and of package specs.
    int32_t SetBreakpoint(const QString &unit, int editorLine, int32_t &number)
    {
        return SetBreakpoint(
            unit, DebugConstants().namespace_pkgspec_or_toplevel, editorLine, number);
    }

    // Each call overwrites info with the stop it reaches, so checks after it always see the latest
    // stop.
    int32_t Continue(int32_t flags) { return DebugContinue(debug.get(), info, flags, InfoAll()); }

    // With no break flags the target runs to its next breakpoint or its end. The test expects the
    // end, and joining makes targetError safe to read.
    void RunToEnd()
    {
        ASSERT_EQ(Continue(0), DebugConstants().success);
        EXPECT_EQ(info.Terminated, 1);
        worker.join();
    }

    std::unique_ptr<DebugConfiguration> configuration;
    QString libraryPath;
    std::unique_ptr<Traces> traces;
    std::unique_ptr<TOracleSession> debug, target;
    std::thread worker;
    QString targetError;
    // Shared by Synchronize and every Continue, and read by the tests after each of them.
    TDebugRuntimeInfo info;
};

TEST_P(DebugWrapperTest, ConstantsComeFromTheServerAndKeepTheirGroupsApart)
{
    // Only the constants are needed here, so no handshake is done.
    DebugInitConstants(debug.get());
    const TDebugConstants &c = DebugConstants();
    const std::vector<int32_t> flags = { c.break_next_line, c.break_any_call, c.break_any_return,
        c.break_return, c.break_exception, c.break_handler, c.abort_execution };
    int32_t seen = 0;
    for (int32_t f : flags) {
        EXPECT_GT(f, 0);
        // f & (f - 1) clears the lowest set bit and is zero only for a power of two: 8 & 7 is 0,
        // while 6 & 5 is 4.
        EXPECT_EQ(f & (f - 1), 0) << f << " is not a single bit";
        // seen collects the flags checked so far, so any overlap means two flags share a bit.
        EXPECT_EQ(seen & f, 0) << f << " repeats a flag";
        seen |= f;
    }
    const std::vector<int32_t> codes = { c.success, c.error_timeout, c.error_bogus_frame,
        c.error_nullvalue, c.error_illegal_line, c.error_bad_handle, c.error_no_such_breakpt };
    // Every pair of result codes is compared once, so no two may be equal.
    for (size_t i = 0; i < codes.size(); ++i)
        for (size_t j = i + 1; j < codes.size(); ++j)
            EXPECT_NE(codes[i], codes[j]);
    // The variant numbers them otherwise: a client that assumed numbers would fail there.
    if (GetParam())
        EXPECT_NE(c.success, 0);
    else
        EXPECT_EQ(c.success, 0);
}

TEST_P(DebugWrapperTest, BreakpointAtAnEditorLineStopsOnTheNextServerLine)
{
    // The first stop is the interpreter starting, before any breakpoint can be reached.
    DebugACallOfDbgOuter();
    EXPECT_EQ(info.Reason, DebugConstants().reason_interpreter_starting);
    int32_t number = 0;
    // Editor line 4 (0-based) is the server's line 5.
    ASSERT_EQ(SetBreakpoint(QStringLiteral("DBG_INNER"), 4, number), DebugConstants().success);
    // A set breakpoint gets a positive number, which the later stop reports back in
    // info.Breakpoint.
    EXPECT_GT(number, 0);
    ASSERT_EQ(Continue(0), DebugConstants().success);
    EXPECT_EQ(info.Reason, DebugConstants().reason_breakpoint);
    EXPECT_EQ(info.Line, 5);
    EXPECT_EQ(info.Breakpoint, number);
    EXPECT_EQ(info.Name, QStringLiteral("DBG_INNER"));
    EXPECT_EQ(info.Owner, QStringLiteral("DEMO"));
    EXPECT_EQ(info.Namespace, DebugConstants().namespace_pkgspec_or_toplevel);
    // Three frames: the anonymous block, dbg_outer and dbg_inner.
    EXPECT_EQ(info.StackDepth, 3);
    EXPECT_EQ(info.Terminated, 0);
    QString value;
    DebugGetValue(debug.get(), QStringLiteral("p_n"), 0, value, QString());
    EXPECT_EQ(value, QStringLiteral("11"));
    RunToEnd();
    EXPECT_TRUE(targetError.isEmpty()) << targetError.toStdString();

    // Both sessions' calls, in the handshake's order.
    EXPECT_TRUE(InOrder(traces->of(*debug),
        { QStringLiteral(":break_next_line := dbms_debug.break_next_line;"),
            QStringLiteral("dbms_debug.probe_version(:major, :minor);"),
            QStringLiteral("dbms_debug.attach_session(:session_id);"),
            QStringLiteral("dbms_debug.set_timeout(:timeout);"),
            QStringLiteral("dbms_debug.synchronize(ri, :info_Requested);"),
            QStringLiteral("dbms_debug.set_timeout(:timeout);"),
            QStringLiteral("pi.line# := :LineNum;"),
            QStringLiteral("dbms_debug.continue(ri, :breakflags, :info_Requested);") }));
    // The target's own statements, from the debug setting to the call being debugged, must appear
    // in this order.
    EXPECT_TRUE(InOrder(traces->of(*target),
        { QStringLiteral("alter session set plsql_debug = true"),
            QStringLiteral(":return_value := dbms_debug.initialize();"),
            QStringLiteral("dbms_debug.debug_on;"), QStringLiteral("dbg_outer;") }));
}

TEST_P(DebugWrapperTest, AStopInAPackageBodyNamesTheBodysNamespaceAndItsSource)
{
    // Re-creates the spec with a procedure, so that the body below can define it.
    RunSql(*target,
        QStringLiteral("create or replace package dbg_pkg is\n  g_count number := 7;\n"
                       "  procedure bump;\nend;"));
    RunSql(*target,
        QStringLiteral("create or replace package body dbg_pkg is\n" // 1
                       "  procedure bump is\n" // 2
                       "  begin\n" // 3
                       "    g_count := g_count + 1;\n" // 4
                       "  end;\n" // 5
                       "end;")); // 6
    Handshake();
    Start(QStringLiteral("begin\n  dbg_pkg.bump;\nend;"));
    Synchronize();
    const TDebugConstants &c = DebugConstants();
    int32_t number = 0;
    // The body, not the header, holds the statements.
    EXPECT_EQ(SetBreakpoint(QStringLiteral("DBG_PKG"), 3, number), c.error_illegal_line);
    ASSERT_EQ(SetBreakpoint(QStringLiteral("DBG_PKG"), c.namespace_pkg_body, 3, number), c.success);
    ASSERT_EQ(Continue(0), c.success);
    EXPECT_EQ(info.Reason, c.reason_breakpoint);
    EXPECT_EQ(info.Name, QStringLiteral("DBG_PKG"));
    EXPECT_EQ(info.Namespace, c.namespace_pkg_body);
    EXPECT_EQ(info.Line, 4);
    TStringList lines;
    ASSERT_TRUE(DebugGetSource(debug.get(), info.Owner, info.Name, info.Namespace, lines));
    // info.Line is 1-based while Strings is 0-based, hence the minus one.
    EXPECT_EQ(lines.Strings(info.Line - 1), QStringLiteral("    g_count := g_count + 1;"));
    QString count;
    DebugGetPackageValue(debug.get(), QStringLiteral("g_count"), QStringLiteral("DEMO"),
        QStringLiteral("DBG_PKG"), count, QString());
    EXPECT_EQ(count, QStringLiteral("7"));
    RunToEnd();
}

TEST_P(DebugWrapperTest, ABreakpointInATriggerStopsInTheTriggerAndShowsItsBody)
{
    // The drop fails when the table is missing, which is fine. The create after it needs the name
    // free.
    try {
        RunSql(*target, QStringLiteral("drop table dbg_trg_t"));
    } catch (const EOracleError &) {
    }
    RunSql(*target, QStringLiteral("create table dbg_trg_t (id number, note varchar2(20))"));
    RunSql(*target,
        QStringLiteral("create or replace trigger dbg_trg\n"
                       "before insert on dbg_trg_t\n"
                       "for each row\n"
                       "begin\n" // the body's line 1
                       "  :new.note := 'seen';\n" // 2
                       "  :new.id := :new.id * 2;\n" // 3
                       "end;"));
    Handshake();
    Start(QStringLiteral("begin\n  insert into dbg_trg_t (id) values (21);\nend;"));
    Synchronize();
    const TDebugConstants &c = DebugConstants();
    int32_t number = 0;
    // A trigger's lines count from its body, as its source shows them.
    ASSERT_EQ(SetBreakpoint(QStringLiteral("DBG_TRG"), c.namespace_trigger, 2, number), c.success);
    ASSERT_EQ(Continue(0), c.success);
    EXPECT_EQ(info.Reason, c.reason_breakpoint);
    EXPECT_EQ(info.Breakpoint, number);
    EXPECT_EQ(info.Owner, QStringLiteral("DEMO"));
    EXPECT_EQ(info.Name, QStringLiteral("DBG_TRG"));
    EXPECT_EQ(info.Namespace, c.namespace_trigger);
    EXPECT_EQ(info.Line, 3);
    TStringList lines;
    ASSERT_TRUE(DebugGetSource(debug.get(), info.Owner, info.Name, info.Namespace, lines));
    EXPECT_EQ(lines.Strings(info.Line - 1), QStringLiteral("  :new.id := :new.id * 2;"));
    RunToEnd();
    EXPECT_TRUE(targetError.isEmpty()) << targetError.toStdString();
    TOracleQuery q;
    q.SetSession(target.get());
    q.SQL().SetText(QStringLiteral("select id || note from dbg_trg_t"));
    q.Execute();
    // The trigger ran to its end: 21 * 2 is 42, and the note was set to "seen".
    EXPECT_EQ(q.FieldAsString(0), QStringLiteral("42seen"));
    q.Close();
    RunSql(*target, QStringLiteral("drop table dbg_trg_t"));
}

TEST_P(DebugWrapperTest, TheTestScriptStopsAtItsOwnBreakpointsAndRunsAgain)
{
    // A single handshake serves both runs, so the attached debug session must be able to debug a
    // second call after the first has ended.
    Handshake();
    const QString script = QStringLiteral("declare\n" // 1
                                          "  v number := 1;\n" // 2
                                          "begin\n" // 3
                                          "  v := v + 1;\n" // 4
                                          "  dbg_outer;\n" // 5
                                          "end;"); // 6
    for (int run = 1; run <= 2; ++run) {
        Start(script);
        Synchronize();
        const TDebugConstants &c = DebugConstants();
        EXPECT_EQ(info.Reason, c.reason_interpreter_starting) << "run " << run;
        EXPECT_EQ(info.Line, 4);
        int32_t number = 0, refused = 0;
        // The running block has no name: its breakpoints name none.
        ASSERT_EQ(DebugSetBreakpoint(
                      debug.get(), QString(), QString(), QString(), c.namespace_cursor, 4, number),
            c.success);
        EXPECT_EQ(DebugSetBreakpoint(
                      debug.get(), QString(), QString(), QString(), c.namespace_cursor, 2, refused),
            c.error_illegal_line);
        ASSERT_EQ(Continue(0), c.success);
        EXPECT_EQ(info.Reason, c.reason_breakpoint);
        EXPECT_EQ(info.Line, 5);
        EXPECT_EQ(info.Name, QString());
        EXPECT_EQ(info.Namespace, c.namespace_cursor);
        QString v;
        EXPECT_EQ(DebugGetValue(debug.get(), QStringLiteral("v"), 0, v, QString()), c.success);
        EXPECT_EQ(v, QStringLiteral("2"));
        // Deleted while the run is still held, so the run ends with none of its breakpoints left.
        EXPECT_EQ(DebugDeleteBreakpoint(debug.get(), number), c.success);
        RunToEnd();
        EXPECT_TRUE(targetError.isEmpty()) << targetError.toStdString();
    }
}

TEST_P(DebugWrapperTest, EditorLineZeroIsTheServersFirstLine)
{
    Handshake();
    Start(QStringLiteral("begin dbg_outer; end;"));
    Synchronize();
    const TDebugConstants &c = DebugConstants();
    int32_t number = 0, refused = 0;
    EXPECT_EQ(DebugSetBreakpoint(
                  debug.get(), QString(), QString(), QString(), c.namespace_cursor, 0, number),
        c.success);
    EXPECT_EQ(DebugSetBreakpoint(
                  debug.get(), QString(), QString(), QString(), c.namespace_cursor, 1, refused),
        c.error_illegal_line);
    // The block's only line has not run yet: its breakpoint stops it.
    ASSERT_EQ(Continue(0), c.success);
    EXPECT_EQ(info.Reason, c.reason_breakpoint);
    EXPECT_EQ(info.Line, 1);
    EXPECT_EQ(info.Breakpoint, number);
    RunToEnd();
}

TEST_P(DebugWrapperTest, AScriptThatFailsStillEndsTheDebuggersRun)
{
    Handshake();
    Start(QStringLiteral("begin\n  raise_application_error(-20001, 'boom');\nend;"));
    Synchronize();
    // Continuing lets the raised error end the run, and the debugger sees it terminated rather
    // than waiting.
    ASSERT_EQ(Continue(0), DebugConstants().success);
    EXPECT_EQ(info.Terminated, 1);
    worker.join();
    // The worker caught the error of the failed block and stored its text.
    EXPECT_TRUE(targetError.contains(QStringLiteral("ORA-20001"))) << targetError.toStdString();
}

TEST_P(DebugWrapperTest, ABlockRunWithoutPlsqlDebugHasNoValuesToShow)
{
    // The handshake without plsql_debug: the target runs its block with no debug information.
    DebugInitConstants(debug.get());
    const QString id = DebugInitialize(target.get());
    DebugOn(target.get());
    DebugAttachSession(debug.get(), id);
    Start(QStringLiteral("declare\n  v number := 1;\nbegin\n  v := 2;\nend;"));
    Synchronize();
    QString value;
    EXPECT_EQ(DebugGetValue(debug.get(), QStringLiteral("v"), 0, value, QString()),
        DebugConstants().error_no_debug_info);
    // Besides the code, the value carries a text naming the failure.
    EXPECT_EQ(value, QStringLiteral("Debug Info Not Available"));
    RunToEnd();
}

TEST_P(DebugWrapperTest, AnElementOfATableIsAValue)
{
    DebugACallOfDbgOuter();
    const TDebugConstants &c = DebugConstants();
    int32_t number = 0;
    ASSERT_EQ(SetBreakpoint(QStringLiteral("DBG_OUTER"), 8, number), c.success);
    ASSERT_EQ(Continue(0), c.success);
    ASSERT_EQ(info.Line, 9);
    QString value;
    EXPECT_EQ(
        DebugGetValue(debug.get(), QStringLiteral("v_list(1)"), 0, value, QString()), c.success);
    EXPECT_EQ(value, QStringLiteral("5"));
    // The caller's frame is one up.
    EXPECT_EQ(DebugGetValue(debug.get(), QStringLiteral("v_n"), 1, value, QString()),
        c.error_no_such_object);
    EXPECT_EQ(DebugGetValue(debug.get(), QStringLiteral("v_n"), 0, value, QString()), c.success);
    // Still 1, because dbg_inner has not been called yet.
    EXPECT_EQ(value, QStringLiteral("1"));
    RunToEnd();
}

TEST_P(DebugWrapperTest, StepIntoOverAndOutFollowTheCalls)
{
    Handshake();
    Start(QStringLiteral("begin\n  dbg_outer;\n  dbg_outer;\nend;"));
    Synchronize();
    const TDebugConstants &c = DebugConstants();
    EXPECT_EQ(info.Line, 2);
    EXPECT_EQ(info.Name, QString());
    EXPECT_EQ(info.Namespace, c.namespace_cursor);
    struct Step {
        int32_t flags;
        const char *unit;
        int line;
        int depth;
    };
    const Step steps[] = {
        { c.break_any_call, "", 2, 1 }, // the block's first line, the call not yet made
        { c.break_any_call, "DBG_OUTER", 8, 2 }, // into the call: its first statement
        { c.break_next_line, "DBG_OUTER", 9, 2 },
        { c.break_next_line, "DBG_OUTER", 10, 2 }, // over the call of dbg_inner
        { c.break_any_return, "", 3, 1 }, // out of dbg_outer: the block's next line
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &s = steps[i];
        ASSERT_EQ(Continue(s.flags), c.success);
        EXPECT_EQ(info.Name, QString::fromLatin1(s.unit)) << "step " << i;
        EXPECT_EQ(info.Line, s.line) << "step " << i;
        EXPECT_EQ(info.StackDepth, s.depth) << "step " << i;
        EXPECT_EQ(info.Terminated, 0);
    }
    // Stepping over the last line ends the program.
    ASSERT_EQ(Continue(c.break_next_line), c.success);
    EXPECT_EQ(info.Terminated, 1);
    worker.join();
    EXPECT_TRUE(targetError.isEmpty()) << targetError.toStdString();
}

// The stop at synchronisation comes before the block's first line has run: the first step,
// or a breakpoint on that line, stops there with nothing assigned yet.
TEST_P(DebugWrapperTest, TheFirstStopIsTheFirstStatementBeforeItRuns)
{
    Handshake();
    const TDebugConstants &c = DebugConstants();
    const QString script = QStringLiteral("declare\n" // 1
                                          "  n number;\n" // 2
                                          "begin\n" // 3
                                          "  n := 1;\n" // 4
                                          "  n := n + 1;\n" // 5
                                          "end;"); // 6
    const struct {
        const char *what;
        int32_t flags;
        bool breakpointOnFirstLine;
        int32_t reason;
    } cases[] = {
        { "step into", c.break_any_call, false, c.reason_line },
        { "step over", c.break_next_line, false, c.reason_line },
        { "run to a breakpoint on the first line", 0, true, c.reason_breakpoint },
        { "step over onto a breakpoint", c.break_next_line, true, c.reason_breakpoint },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        Start(script);
        Synchronize();
        int32_t number = 0;
        if (k.breakpointOnFirstLine) {
            ASSERT_EQ(DebugSetBreakpoint(debug.get(), QString(), QString(), QString(),
                          c.namespace_cursor, 3, number),
                c.success);
        }
        ASSERT_EQ(Continue(k.flags), c.success);
        EXPECT_EQ(info.Terminated, 0);
        EXPECT_EQ(info.Line, 4);
        EXPECT_EQ(info.Reason, k.reason);
        QString n;
        EXPECT_EQ(
            DebugGetValue(debug.get(), QStringLiteral("n"), 0, n, QString()), c.error_nullvalue);
        ASSERT_EQ(Continue(c.break_next_line), c.success);
        EXPECT_EQ(info.Line, 5);
        EXPECT_EQ(DebugGetValue(debug.get(), QStringLiteral("n"), 0, n, QString()), c.success);
        EXPECT_EQ(n, QStringLiteral("1"));
        // number stays 0 when the case set no breakpoint, and a set breakpoint gets a positive
        // number.
        if (number) {
            EXPECT_EQ(DebugDeleteBreakpoint(debug.get(), number), c.success);
        }
        RunToEnd();
        EXPECT_TRUE(targetError.isEmpty()) << targetError.toStdString();
    }
    // Run without a breakpoint passes the first line and every other.
    Start(script);
    Synchronize();
    RunToEnd();
    // With no breakpoint, the run's last stop is the end, with reason_finish.
    EXPECT_EQ(info.Reason, c.reason_finish);
}

TEST_P(DebugWrapperTest, StepIntoEntersACallThatStepOverPassesAndStepOutReturns)
{
    DebugACallOfDbgOuter();
    const TDebugConstants &c = DebugConstants();
    int32_t number = 0;
    ASSERT_EQ(SetBreakpoint(QStringLiteral("DBG_OUTER"), 8, number), c.success);
    ASSERT_EQ(Continue(0), c.success);
    ASSERT_EQ(info.Line, 9);
    ASSERT_EQ(Continue(c.break_any_call), c.success);
    EXPECT_EQ(info.Name, QStringLiteral("DBG_INNER"));
    EXPECT_EQ(info.Line, 4);
    // Three frames: the block, dbg_outer and dbg_inner.
    EXPECT_EQ(info.StackDepth, 3);
    ASSERT_EQ(Continue(c.break_any_return), c.success);
    EXPECT_EQ(info.Name, QStringLiteral("DBG_OUTER"));
    // Back in dbg_outer, at the statement after the call.
    EXPECT_EQ(info.Line, 10);
    RunToEnd();
    EXPECT_EQ(info.Reason, c.reason_finish);
}

TEST_P(DebugWrapperTest, ValuesAreFormattedOrNamedByWhatWentWrong)
{
    DebugACallOfDbgOuter();
    const TDebugConstants &c = DebugConstants();
    int32_t number = 0;
    ASSERT_EQ(SetBreakpoint(QStringLiteral("DBG_OUTER"), 10, number), c.success);
    ASSERT_EQ(Continue(0), c.success);
    ASSERT_EQ(info.Line, 11);

    // The trace grows with each call, so the count is taken before each check and compared after.
    const int before = Occurrences(traces->of(*debug), QStringLiteral("dbms_debug.get_Value"));
    QString value;
    EXPECT_EQ(DebugGetValue(debug.get(), QStringLiteral("v_when"), 0, value,
                  QStringLiteral("MM/DD/YYYY:HH24:MI:SS")),
        c.success);
    // The format given here reorders the date set in OuterSource, and one get_Value call gives it.
    EXPECT_EQ(value, QStringLiteral("12/24/2026:13:45:10"));
    EXPECT_EQ(Occurrences(traces->of(*debug), QStringLiteral("dbms_debug.get_Value")), before + 1)
        << "a formatted date needs one attempt";

    const struct {
        const char *name;
        int frame;
        int32_t code;
        const char *text;
    } cases[] = {
        { "v_none", 0, c.error_nullvalue, "NULL" },
        { "v_missing", 0, c.error_no_such_object, "Variable Does Not Exist" },
        { "v_list", 0, c.error_indexed_table, "No Index Provided" },
        { "v_n", 7, c.error_bogus_frame, "Non Existent Frame" },
    };
    for (const auto &k : cases) {
        QString v;
        EXPECT_EQ(
            DebugGetValue(debug.get(), QString::fromLatin1(k.name), k.frame, v, QString()), k.code)
            << k.name;
        if (k.code != c.success) {
            EXPECT_EQ(v, QString::fromLatin1(k.text)) << k.name;
        }
    }
    QString n;
    DebugGetValue(debug.get(), QStringLiteral("v_n"), 0, n, QString());
    EXPECT_EQ(n, QStringLiteral("29")); // (1 + 10) * 2 + 7
    // A value that comes back empty is asked for once more, without the format.
    const int beforeNull = Occurrences(traces->of(*debug), QStringLiteral("dbms_debug.get_Value"));
    QString none;
    // The format asks for a day on a varchar2. The null comes back as the text "NULL", which is
    // not empty, so no second attempt follows.
    DebugGetValue(debug.get(), QStringLiteral("v_none"), 0, none, QStringLiteral("DD"));
    EXPECT_EQ(
        Occurrences(traces->of(*debug), QStringLiteral("dbms_debug.get_Value")), beforeNull + 1)
        << "NULL is a text, not an empty value";
    // A format the date does not take leaves the value empty: the second attempt has none.
    const int beforeBadFormat
        = Occurrences(traces->of(*debug), QStringLiteral("dbms_debug.get_Value"));
    QString plain;
    EXPECT_EQ(DebugGetValue(
                  debug.get(), QStringLiteral("v_when"), 0, plain, QStringLiteral("NO SUCH MODEL")),
        c.success);
    // The value is in the session's default date format, from the second attempt made without a
    // format.
    EXPECT_EQ(plain, QStringLiteral("2026-12-24 13:45:10"));
    EXPECT_EQ(Occurrences(traces->of(*debug), QStringLiteral("dbms_debug.get_Value")),
        beforeBadFormat + 2);
    QString count;
    EXPECT_EQ(DebugGetPackageValue(debug.get(), QStringLiteral("g_count"), QStringLiteral("DEMO"),
                  QStringLiteral("DBG_PKG"), count, QString()),
        c.success);
    // g_count is read through its owner and package, not through a frame.
    EXPECT_EQ(count, QStringLiteral("7"));
    RunToEnd();
}

TEST_P(DebugWrapperTest, ExceptionsAndHandlersStopWhenAsked)
{
    DebugACallOfDbgOuter();
    const TDebugConstants &c = DebugConstants();
    ASSERT_EQ(Continue(c.break_exception), c.success);
    EXPECT_EQ(info.Reason, c.reason_exception);
    EXPECT_EQ(info.Name, QStringLiteral("DBG_OUTER"));
    EXPECT_EQ(info.Line, 12);
    ASSERT_EQ(Continue(c.break_handler), c.success);
    EXPECT_EQ(info.Reason, c.reason_handler);
    EXPECT_EQ(info.Line, 15);
    RunToEnd();
    EXPECT_TRUE(targetError.isEmpty()) << targetError.toStdString();
}

TEST_P(DebugWrapperTest, BreakpointCallsAnswerWithTheirCodes)
{
    DebugACallOfDbgOuter();
    const TDebugConstants &c = DebugConstants();
    int32_t number = 0;
    // An unknown unit answers error_bad_handle.
    EXPECT_EQ(SetBreakpoint(QStringLiteral("DBG_NOWHERE"), 3, number), c.error_bad_handle);
    // Line 5 of dbg_outer declares a type: nothing runs there.
    EXPECT_EQ(SetBreakpoint(QStringLiteral("DBG_OUTER"), 4, number), c.error_illegal_line);
    // A number this test never got answers error_no_such_breakpt.
    EXPECT_EQ(DebugDeleteBreakpoint(debug.get(), 4711), c.error_no_such_breakpt);
    ASSERT_EQ(SetBreakpoint(QStringLiteral("DBG_INNER"), 3, number), c.success);
    EXPECT_EQ(DebugDeleteBreakpoint(debug.get(), number), c.success);
    // Deleting the same number twice: the second time it no longer exists.
    EXPECT_EQ(DebugDeleteBreakpoint(debug.get(), number), c.error_no_such_breakpt);
    // The deleted breakpoint no longer stops the run.
    RunToEnd();
    // The run ended without stopping on any breakpoint, so no number is reported.
    EXPECT_EQ(info.Breakpoint, 0);
}

TEST_P(DebugWrapperTest, SynchronizeWithoutATargetTimesOut)
{
    Handshake();
    // No target is started, so synchronize can only time out.
    DebugSetTimeout(debug.get(), 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DebugSynchronize(debug.get(), info, InfoAll()), DebugConstants().error_timeout);
    // The lower bound of 1900 ms leaves some slack below the 2-second timeout.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
}

TEST_P(DebugWrapperTest, ABreakEndsTheDebuggersWaitAndTheSessionStaysUsable)
{
    Handshake();
    DebugSetTimeout(debug.get(), 60);
    // BreakExecution is called on the debug session from another thread while synchronize waits,
    // well within its 60-second timeout.
    std::thread breaker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        debug->BreakExecution();
    });
    try {
        DebugSynchronize(debug.get(), info, InfoAll());
        ADD_FAILURE() << "the wait was not broken";
    } catch (const EOracleError &e) {
        // The broken wait surfaces as an exception with code 1013, not as a result code.
        EXPECT_EQ(e.ErrorCode(), 1013);
    }
    breaker.join();
    // The same session still answers afterwards, returning the timeout it was given.
    EXPECT_EQ(DebugSetTimeout(debug.get(), 2), 2);
}

TEST_P(DebugWrapperTest, AbortExecutionEndsTheTargetsCall)
{
    DebugACallOfDbgOuter();
    // abort_execution ends the target's call with ORA-01013 instead of running it to its end.
    ASSERT_EQ(Continue(DebugConstants().abort_execution), DebugConstants().success);
    EXPECT_EQ(info.Terminated, 1);
    worker.join();
    EXPECT_TRUE(targetError.contains(QStringLiteral("ORA-01013"))) << targetError.toStdString();
    // The target's session goes on working.
    TOracleQuery q;
    q.SetSession(target.get());
    q.SQL().SetText(QStringLiteral("select 1 from dual"));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0), QStringLiteral("1"));
}

TEST_P(DebugWrapperTest, ALongBlockComesBackWholeFromShowSource)
{
    Handshake();
    QString script = QStringLiteral("declare\n  v number := 0;\nbegin\n");
    // Lines of about fifty characters are added until the block passes 10000 characters, so its
    // source needs at least three pieces of 4000.
    while (script.size() < 10000)
        script += QStringLiteral("  v := v + 1; -- a line that makes the block longer\n");
    script += QStringLiteral("end;");
    Start(script);
    Synchronize();
    QString buffer;
    int32_t pieces = 0;
    // Asks for all lines in pieces of 4000 characters. pieces receives how many there are, and the
    // first one lands in buffer.
    DebugShowSource(debug.get(), 1, 9999999, 0, 0, buffer, 4000, pieces);
    EXPECT_GE(pieces, 3);
    // The client hands line ends back as CR LF: the server's piece is 4000 characters.
    EXPECT_EQ(QString(buffer).remove(u'\r').size(), 4000);
    QString whole = buffer;
    // Pieces 2 up to the count are fetched in turn and appended in order.
    for (int32_t piece = 2; piece <= pieces; ++piece) {
        QString more;
        DebugGetMoreSource(debug.get(), more, 4000, piece);
        whole += more;
    }
    const QStringList sent = traces->of(*target);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_GE(whole.size(), 10000);
    // With CRs removed, the joined pieces equal the target's last traced statement, the block
    // itself.
    EXPECT_EQ(whole.remove(u'\r'), sent.last());
    RunToEnd();
}

TEST_P(DebugWrapperTest, SourceOfUnitsKeepsEveryCharacter)
{
    DebugInitConstants(debug.get());
    const TDebugConstants &c = DebugConstants();
    TStringList lines;
    // Lowercase owner and unit names find the same source. Each of its 6 lines must equal the
    // matching line of StepsSource.
    ASSERT_TRUE(DebugGetSource(debug.get(), QStringLiteral("demo"), QStringLiteral("dbg_inner"),
        c.namespace_pkgspec_or_toplevel, lines));
    EXPECT_EQ(lines.Count(), 6);
    for (int i = 0; i < lines.Count(); ++i)
        EXPECT_EQ(lines.Strings(i), StepsSource.split(u'\n')[i]) << "line " << i + 1;

    // The package body is created here, so there is a body source to read.
    RunSql(*target,
        QStringLiteral("create or replace package body dbg_pkg is\n"
                       "  procedure nothing is begin null; end;\nend;"));
    ASSERT_TRUE(DebugGetSource(debug.get(), QStringLiteral("DEMO"), QStringLiteral("DBG_PKG"),
        c.namespace_pkg_body, lines));
    EXPECT_EQ(lines.Strings(0), QStringLiteral("package body dbg_pkg is"));
    ASSERT_TRUE(DebugGetSource(debug.get(), QStringLiteral("DEMO"), QStringLiteral("DBG_PKG"),
        c.namespace_pkgspec_or_toplevel, lines));
    EXPECT_EQ(lines.Strings(0), QStringLiteral("package dbg_pkg is"));

    // EMP_BIU is not created by this test, so it must already exist in the DEMO schema for this to
    // pass.
    ASSERT_TRUE(DebugGetSource(debug.get(), QStringLiteral("DEMO"), QStringLiteral("EMP_BIU"),
        c.namespace_trigger, lines));
    EXPECT_TRUE(lines.Text().toUpper().contains(QStringLiteral("BEGIN")));

    // A leftover line must be cleared even when the lookup fails, leaving no lines.
    lines.Add(QStringLiteral("left over"));
    EXPECT_FALSE(DebugGetSource(debug.get(), QStringLiteral("DEMO"), QStringLiteral("NO_SUCH_UNIT"),
        c.namespace_pkgspec_or_toplevel, lines));
    EXPECT_EQ(lines.Count(), 0);
}

TEST_P(DebugWrapperTest, ParseCheckRaisesTheParseErrorAndRunsNothing)
{
    // Syntax errors are raised as EOracleError, while a valid block passes without running it.
    EXPECT_THROW(
        DebugParseCheck(debug.get(), QStringLiteral("begin dbg_outer end;")), EOracleError);
    EXPECT_THROW(DebugParseCheck(debug.get(), QStringLiteral("selec * from dual")), EOracleError);
    EXPECT_NO_THROW(DebugParseCheck(debug.get(), QStringLiteral("begin\n  dbg_outer;\nend;")));
    try {
        RunSql(*target, QStringLiteral("drop table dbg_never"));
    } catch (const EOracleError &) {
    }
    // Only parsed: the DDL must not run, so afterwards the select fails with 942 instead of
    // finding the table.
    DebugParseCheck(debug.get(), QStringLiteral("create table dbg_never (x number)"));
    try {
        RunSql(*target, QStringLiteral("select * from dbg_never"));
        ADD_FAILURE() << "the parse check created the table";
    } catch (const EOracleError &e) {
        EXPECT_EQ(e.ErrorCode(), 942);
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, DebugWrapperTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &p) {
        return p.param ? std::string("PermutedConstants") : std::string("StandIn");
    });

TEST(DebugWrapperWithoutPackageTest, TheFirstDebugCallFails)
{
    DebugConfiguration configuration;
    ASSERT_TRUE(configuration.written());
    UseLibrary(test::standinLibraryPath());
    auto session = LogOn(QStringLiteral("NODBG"));
    try {
        // On NODBG the package is turned off, so the first debug call, reading the constants,
        // throws an error that names DBMS_DEBUG.
        DebugInitConstants(session.get());
        ADD_FAILURE() << "the package answered";
    } catch (const EOracleError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("DBMS_DEBUG")))
            << e.Message().toStdString();
    }
    session->LogOff();
}

} // namespace
