// The PL/SQL debugger window against the stand-in's debugging package: its two sessions, the run
// loop with its waits off the GUI thread, breakpoints, source pages, watches and the Edit
// commands, on real widgets with the boxes answered by the screen services.
#include "tools/debugger/DebugForm.h"

#include "classlib/StringList.h"
#include "common/ScriptedScreensTest.h"
#include "common/StandinConfiguration.h"
#include "common/StandinSession.h"
#include "editor/CodeGutter.h"
#include "editor/SQLEditor.h"
#include "oracle/OracleSession.h"
#include "tools/debugger/TargetThread.h"
#include "tools/debugger/WatchDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace qd::test {
namespace {

constexpr TColor kDarkRed = 0x000080;
// Line colours the tests expect: red on white for a breakpoint, dark red on white for a breakpoint
// on the stop line, and yellow on black for the stop line.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;

// The body of the sample schema's EMP_API: editor line 3 holds the update, line 5 is blank.
constexpr int kUpdateLine = 3;
constexpr int kBlankLine = 5;

// One call of raise_salary, so a step into it reaches the update at kUpdateLine in the body.
const QString kRaiseSalary = QStringLiteral("begin\n  emp_api.raise_salary(7369, 10);\nend;");

// A line's background and text colour; {-1, -1} is what a line without a colour of its own reads.
struct Colors {
    TColor back;
    TColor text;
    bool operator==(const Colors &) const = default;
};

Colors colorsOf(TSQLEditor *editor, int line)
{
    // Record is used without a check, so the line must exist in the editor.
    const TParagraph *p = editor->Paragraphs().Record(line);
    return { p->BackColor, p->TextColor };
}

// Lets gtest print Colors in failure messages.
std::ostream &operator<<(std::ostream &out, const Colors &c)
{
    return out << "{back " << c.back << ", text " << c.text << "}";
}

// A stand-in configuration with the DEMO alias and one whose server reports an older probe.
class ProbeConfiguration {
public:
    // Keeps the earlier value of QD_STANDIN_CONFIG so the destructor can restore it.
    ProbeConfiguration()
        : m_previous(qgetenv("QD_STANDIN_CONFIG"))
    {
        const QString path = QDir(programDirectory()).filePath(QStringLiteral("probe.ini"));
        QFile file(path);
        // written reports whether the file could be opened; tests assert it before relying on the
        // OLDPROBE alias.
        m_written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Two aliases with the same DEMO user; OLDPROBE's server reports probe 2.1.
        file.write("[alias DEMO]\ndemo = yes\ndefault = yes\n[user DEMO@DEMO]\npassword = DEMO\n"
                   "[alias OLDPROBE]\ndemo = yes\nprobe_version = 2.1\n"
                   "[user DEMO@OLDPROBE]\npassword = DEMO\n");
        file.close();
        // Sessions opened after this point read this file.
        qputenv("QD_STANDIN_CONFIG", QFile::encodeName(path));
    }
    ~ProbeConfiguration()
    {
        // An earlier value that was empty ends unset.
        if (m_previous.isEmpty())
            qunsetenv("QD_STANDIN_CONFIG");
        else
            qputenv("QD_STANDIN_CONFIG", m_previous);
    }
    bool written() const { return m_written; }

private:
    QByteArray m_previous;
    bool m_written = false;
};

class DebugFormTest : public ScriptedScreensTest {
protected:
    // Builds a window that logs DEMO/DEMO on to the given database. With WA_DeleteOnClose off,
    // close() only hides the window, so the unique_ptr still owns it and the tests can inspect it
    // after closing.
    std::unique_ptr<TDebugForm> open(const QString &database = QStringLiteral("DEMO"))
    {
        auto window = std::make_unique<TDebugForm>(
            nullptr, database, QStringLiteral("DEMO"), QStringLiteral("DEMO"));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Records the name the window offered, then answers with the next entry of watchAnswers as
        // name, owner and package; missing entries are empty, and an empty list means Cancel.
        window->AskWatch = [this](QString &name, QString &owner, QString &package) {
            prefilled.append(name);
            if (watchAnswers.isEmpty())
                return false;
            const QStringList answer = watchAnswers.takeFirst();
            name = answer.value(0);
            owner = answer.value(1);
            package = answer.value(2);
            return true;
        };
        return window;
    }

    // Waits for the window's wait for the target to end.
    static bool settle(TDebugForm &window)
    {
        // waitFor polls the event loop until the condition holds or its own time limit passes.
        return waitFor([&] { return !window.Waiting(); });
    }

    static void act(TDebugForm &window, int32_t flags)
    {
        // act sends one command, then requires the wait for the next stop to end. The ASSERT ends
        // only this helper, so the caller goes on.
        window.DebugAction(flags);
        ASSERT_TRUE(settle(window));
    }

    static TSQLEditor *openEmpApi(TDebugForm &window)
    {
        // Opens EMP_API in the package-body namespace and returns the editor of its page.
        window.ShowProgramSource(
            QStringLiteral("DEMO"), QStringLiteral("EMP_API"), DebugConstants().namespace_pkg_body);
        return window.ActiveEditor();
    }

    // Runs one statement in a session of its own and logs it off. An exception from Execute
    // reaches the caller, which one test expects.
    static void exec(const QString &sql)
    {
        auto session = LogOnDemo();
        TOracleQuery q;
        q.SetSession(session.get());
        q.SQL().SetText(sql);
        q.Execute();
        session->LogOff();
    }

    static QStringList trace(TOracleSession &session)
    {
        // takeTrace returns the calls recorded for this session's service and clears them, so a
        // call to trace first discards earlier calls.
        const StandinHooks &hooks = StandinHooks::get();
        return hooks.takeTrace(hooks.ServiceOf(session));
    }

    static QString watchValue(TDebugForm &window, int row)
    {
        // Column 1 holds the value and column 0 the caption; a missing item reads as empty.
        QTableWidgetItem *item = window.WatchGrid()->item(row, 1);
        return item ? item->text() : QString();
    }
    static QString watchCaption(TDebugForm &window, int row)
    {
        QTableWidgetItem *item = window.WatchGrid()->item(row, 0);
        return item ? item->text() : QString();
    }

    // Each AddWatch takes the first remaining answer.
    QList<QStringList> watchAnswers;
    // The names the window offered, one for each AskWatch call, cancelled or not.
    QStringList prefilled;
};

TEST_F(DebugFormTest, OpensWithBothSessionsAndTheFormsLayoutAndClosesLoggingThemOff)
{
    auto window = open();
    EXPECT_TRUE(window->DebugSession()->Connected());
    EXPECT_TRUE(window->TargetSession()->Connected());
    // Panel 0 shows user@database in lower case; panel 1 shows line:column counted from 1.
    EXPECT_EQ(window->StatusText(0), QStringLiteral("demo@demo"));
    EXPECT_EQ(window->StatusText(1), QStringLiteral("1:1"));
    ASSERT_EQ(window->EditorPages()->count(), 2);
    EXPECT_EQ(window->EditorPages()->tabText(0), QStringLiteral("Test Script"));
    EXPECT_EQ(window->EditorPages()->tabText(1), QStringLiteral("Anonymous Block Watch"));
    EXPECT_FALSE(window->MainEditor()->ReadOnly());
    EXPECT_TRUE(window->AnonBlockEditor()->ReadOnly());
    EXPECT_FALSE(window->Action(QStringLiteral("Abort1"))->isEnabled());
    EXPECT_TRUE(window->Action(QStringLiteral("Run1"))->isEnabled());
    // The grid starts with one empty row.
    EXPECT_EQ(window->WatchGrid()->rowCount(), 1);
    EXPECT_EQ(window->WatchGrid()->columnWidth(0), 150);
    EXPECT_EQ(window->WatchGrid()->columnWidth(1), 400);
    EXPECT_EQ(window->BreakOptions(), 0);
    const std::pair<const char *, QKeySequence> keys[] = { { "ToggleBreakpoint1", Qt::Key_F5 },
        { "Run1", QKeySequence(QStringLiteral("Ctrl+E")) }, { "StepInto1", Qt::Key_F7 },
        { "StepOver1", Qt::Key_F8 }, { "AddWatch1", QKeySequence(QStringLiteral("Ctrl+F5")) },
        { "Open1", QKeySequence(QStringLiteral("Ctrl+O")) },
        { "CommentSelection1", QKeySequence(QStringLiteral("Ctrl+Del")) },
        { "UncommentSelection1", QKeySequence(QStringLiteral("Ctrl+Ins")) } };
    for (const auto &[name, key] : keys)
        EXPECT_EQ(window->Action(QLatin1String(name))->shortcut(), key) << name;
    // The options add and take away the package's flags.
    window->BreakExceptionCheck()->setChecked(true);
    window->BreakHandlerCheck()->setChecked(true);
    // Each check adds its flag: both checked gives break_exception + break_handler.
    EXPECT_EQ(
        window->BreakOptions(), DebugConstants().break_exception + DebugConstants().break_handler);
    window->BreakExceptionCheck()->setChecked(false);
    EXPECT_EQ(window->BreakOptions(), DebugConstants().break_handler);

    // Closing logs both sessions off without a box.
    window->close();
    EXPECT_FALSE(window->DebugSession()->Connected());
    EXPECT_FALSE(window->TargetSession()->Connected());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DebugFormTest, AFailedLogonLeavesNoWindow)
{
    const int before = int(QApplication::topLevelWidgets().size());
    // A wrong password throws from the constructor, and no top-level widget is left behind.
    EXPECT_THROW(TDebugForm(nullptr, QStringLiteral("DEMO"), QStringLiteral("DEMO"),
                     QStringLiteral("wrong")),
        std::exception);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before);
}

TEST_F(DebugFormTest, ABreakpointBeforeTheRunStaysLocalUntilSynchronisationSetsIt)
{
    auto window = open();
    TSQLEditor *body = openEmpApi(*window);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(window->EditorPages()->tabText(2), QStringLiteral("DEMO.EMP_API"));
    EXPECT_TRUE(body->GetLineText(kUpdateLine).contains(QStringLiteral("update emp")));
    // The test script has no unit: toggling there does nothing.
    window->ToggleBreakpoint(window->MainEditor(), 0);
    EXPECT_TRUE(window->Breakpoints().empty());

    // Empties the trace, so the next check sees only calls made by the toggle.
    trace(*window->DebugSession());
    window->ToggleBreakpoint(body, kUpdateLine);
    // Before a run a toggle calls nothing on the server; BreakpointNumber 0 means the breakpoint
    // is not set there yet.
    EXPECT_TRUE(trace(*window->DebugSession()).isEmpty());
    ASSERT_EQ(window->Breakpoints().size(), 1u);
    EXPECT_EQ(window->Breakpoints()[0]->BreakpointNumber, 0);
    EXPECT_EQ(colorsOf(body, kUpdateLine), (Colors { kRed, kWhite }));
    EXPECT_TRUE(window->IsBreakpointLine(body, kUpdateLine));

    window->MainEditor()->SetTextBuf(kRaiseSalary);
    // Flags 0 run on until something stops the target, here the breakpoint.
    act(*window, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_TRUE(window->Synchronized());
    EXPECT_TRUE(window->MainEditor()->ReadOnly());
    EXPECT_TRUE(window->Action(QStringLiteral("Abort1"))->isEnabled());
    EXPECT_NE(window->Breakpoints()[0]->BreakpointNumber, 0);
    const QStringList calls = trace(*window->DebugSession());
    // Index of the first traced call that contains the text, or -1.
    const auto at = [&](const QString &text) {
        for (int i = 0; i < calls.size(); ++i)
            if (calls[i].contains(text))
                return i;
        return -1;
    };
    ASSERT_GE(at(QStringLiteral("dbms_debug.synchronize")), 0);
    // set_Breakpoint comes after synchronize: the local breakpoint is sent only once the target is
    // synchronised.
    EXPECT_GT(at(QStringLiteral("set_Breakpoint")), at(QStringLiteral("dbms_debug.synchronize")));
    // Stopped at the breakpoint: the line is both the stop and a breakpoint.
    EXPECT_EQ(window->LastStop().Reason, DebugConstants().reason_breakpoint);
    EXPECT_EQ(window->CurrentEditor(), body);
    EXPECT_EQ(window->CurrentLine(), kUpdateLine);
    EXPECT_EQ(colorsOf(body, kUpdateLine), (Colors { kDarkRed, kWhite }));
    EXPECT_EQ(window->CurrentProgramEdit()->text(), QStringLiteral("DEMO.EMP_API"));

    // Toggled off while synchronised: deleted on the server at once.
    window->ToggleBreakpoint(body, kUpdateLine);
    EXPECT_TRUE(
        trace(*window->DebugSession()).join(u' ').contains(QStringLiteral("delete_Breakpoint")));
    EXPECT_FALSE(window->Breakpoints()[0]->Enabled);
    EXPECT_EQ(colorsOf(body, kUpdateLine), (Colors { kYellow, kBlack }));
    act(*window, 0);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });
}

TEST_F(DebugFormTest, ABreakpointOnABlankLineAsksAtSynchronisationAndYesDisablesIt)
{
    auto window = open();
    TSQLEditor *body = openEmpApi(*window);
    // A blank line is not checked yet; the question comes only when the run sends the breakpoint.
    window->ToggleBreakpoint(body, kBlankLine);
    EXPECT_TRUE(messages.isEmpty()); // nothing said before the run
    answers = { mrYes };
    window->MainEditor()->SetTextBuf(kRaiseSalary);
    act(*window, 0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0],
        QStringLiteral("Could not set breakpoint in DEMO.EMP_API, line 6 is not a valid "
                       "breakpoint line.\nDelete this breakpoint?"));
    ASSERT_EQ(window->Breakpoints().size(), 1u);
    // Yes leaves the entry disabled and unset, number 0, and takes its line's colour away.
    EXPECT_FALSE(window->Breakpoints()[0]->Enabled);
    EXPECT_EQ(window->Breakpoints()[0]->BreakpointNumber, 0);
    EXPECT_EQ(colorsOf(body, kBlankLine), (Colors { -1, -1 }));
    // Nothing else stops the run.
    EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });
}

TEST_F(DebugFormTest, StepIntoOpensTheBodyAndRunToTheEndLeavesNoStopLine)
{
    auto window = open();
    window->MainEditor()->SetTextBuf(kRaiseSalary);
    // The first step stops on the script's call, before it is made.
    act(*window, DebugConstants().break_any_call);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(window->EditorPages()->currentIndex(), 1);
    EXPECT_EQ(window->CurrentEditor(), window->AnonBlockEditor());
    EXPECT_EQ(window->CurrentLine(), 1);
    EXPECT_EQ(window->CurrentProgramEdit()->text(), QStringLiteral("Anonymous Block"));
    // The second step goes into the call: the body opens on a new page, 2, in a read-only editor
    // that has its own gutter.
    act(*window, DebugConstants().break_any_call);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_EQ(window->EditorPages()->count(), 3);
    EXPECT_EQ(window->EditorPages()->currentIndex(), 2);
    EXPECT_EQ(window->EditorPages()->tabText(2), QStringLiteral("DEMO.EMP_API"));
    TSQLEditor *body = window->ActiveEditor();
    EXPECT_EQ(body->objectName(), QStringLiteral("seEditor2"));
    EXPECT_TRUE(body->ReadOnly());
    ASSERT_NE(window->GutterOfPage(2), nullptr);
    EXPECT_EQ(window->GutterOfPage(2)->CodeMemo(), body);
    EXPECT_EQ(window->CurrentLine(), kUpdateLine);
    EXPECT_EQ(body->GetCaretParagraph(), kUpdateLine);
    EXPECT_EQ(colorsOf(body, kUpdateLine), (Colors { kYellow, kBlack }));
    EXPECT_EQ(window->StatusText(1), QStringLiteral("4:1"));
    // A breakpoint on the stop line shows dark red.
    window->ToggleBreakpoint(body, kUpdateLine);
    EXPECT_EQ(colorsOf(body, kUpdateLine), (Colors { kDarkRed, kWhite }));
    // While synchronised the server refuses a line without a statement at once.
    window->ToggleBreakpoint(body, kBlankLine);
    EXPECT_EQ(messages,
        QStringList {
            QStringLiteral("Could not set breakpoint, line 6 is not a valid breakpoint line") });
    messages.clear();
    EXPECT_EQ(window->Breakpoints().size(), 1u);
    EXPECT_EQ(colorsOf(body, kBlankLine), (Colors { -1, -1 }));

    // Running to the end unlocks the script, disables Abort and clears the stop line; the
    // breakpoint's colour shows again.
    act(*window, 0);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });
    EXPECT_FALSE(window->Synchronized());
    EXPECT_FALSE(window->Running());
    EXPECT_FALSE(window->MainEditor()->ReadOnly());
    EXPECT_FALSE(window->Action(QStringLiteral("Abort1"))->isEnabled());
    EXPECT_EQ(window->CurrentEditor(), nullptr);
    EXPECT_EQ(window->CurrentLine(), -1);
    EXPECT_TRUE(window->CurrentProgramEdit()->text().isEmpty());
    for (int line = 0; line < body->ParagraphCount(); ++line)
        EXPECT_NE(colorsOf(body, line).back, kYellow) << line;
    EXPECT_EQ(colorsOf(body, kUpdateLine), (Colors { kRed, kWhite }));

    // The same window runs the script again and stops at the breakpoint kept from the first.
    messages.clear();
    // Breakpoints outlive the run: the second run stops at the same line.
    act(*window, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(window->LastStop().Reason, DebugConstants().reason_breakpoint);
    EXPECT_EQ(window->CurrentLine(), kUpdateLine);
    act(*window, 0);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });
}

// Step Into and Step Over from the start of a run stop on the script's first statement before it
// has run, as every user of the sample database.
TEST_F(DebugFormTest, TheFirstStepStopsOnTheFirstStatementBeforeItRuns)
{
    // The comments give the server's line numbers: LastStop().Line is 4 where CurrentLine, counted
    // from 0, is 3.
    const QString script = QStringLiteral("declare\n" // 1
                                          "  n number;\n" // 2
                                          "begin\n" // 3
                                          "  n := 1;\n" // 4
                                          "  n := n + 1;\n" // 5
                                          "end;"); // 6
    const struct {
        const char *user, *password;
    } users[] = { { "DEMO", "DEMO" }, { "SYSTEM", "MANAGER" } };
    // Both an ordinary user and SYSTEM must get the same first stop.
    for (const auto &u : users) {
        SCOPED_TRACE(u.user);
        auto window = std::make_unique<TDebugForm>(
            nullptr, QStringLiteral("DEMO"), QLatin1String(u.user), QLatin1String(u.password));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Every watch request is answered with n.
        window->AskWatch = [](QString &name, QString &, QString &) {
            name = QStringLiteral("n");
            return true;
        };
        window->AddWatch();
        window->MainEditor()->SetTextBuf(script);
        for (const int32_t flags :
            { DebugConstants().break_any_call, DebugConstants().break_next_line }) {
            SCOPED_TRACE(flags);
            act(*window, flags);
            ASSERT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
            EXPECT_EQ(window->LastStop().Line, 4);
            EXPECT_EQ(window->CurrentEditor(), window->AnonBlockEditor());
            EXPECT_EQ(window->CurrentLine(), 3);
            // The first stop comes before n := 1 has run, so n is still NULL; one step later it is
            // 1.
            EXPECT_EQ(watchValue(*window, 0), QStringLiteral("NULL"));
            act(*window, flags);
            EXPECT_EQ(window->LastStop().Line, 5);
            EXPECT_EQ(watchValue(*window, 0), QStringLiteral("1"));
            // Flags 0 run to the end, so each flag starts a fresh run.
            act(*window, 0);
            EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });
            messages.clear();
        }
    }
}

TEST_F(DebugFormTest, BreakOnExceptionsStopsARunWithABoxAndAStepWithout)
{
    auto window = open();
    window->BreakExceptionCheck()->setChecked(true);
    const QString script = QStringLiteral("begin\n" // 1
                                          "  begin\n" // 2
                                          "    raise no_data_found;\n" // 3
                                          "  exception\n" // 4
                                          "    when no_data_found then null;\n" // 5
                                          "  end;\n" // 6
                                          "end;"); // 7
    window->MainEditor()->SetTextBuf(script);
    // A run that hits the exception stops with a box and shows the block on page 1.
    act(*window, 0);
    EXPECT_EQ(messages, QStringList { QStringLiteral("An exception was raised.") });
    EXPECT_EQ(window->LastStop().Reason, DebugConstants().reason_exception);
    EXPECT_EQ(window->EditorPages()->currentIndex(), 1);
    EXPECT_TRUE(window->AnonBlockEditor()->Text().contains(QStringLiteral("raise no_data_found")));
    EXPECT_EQ(window->CurrentEditor(), window->AnonBlockEditor());
    EXPECT_EQ(window->CurrentProgramEdit()->text(), QStringLiteral("Anonymous Block"));
    // Continuing finishes the run: the first box is followed by "Program finished." and the block
    // page is emptied.
    act(*window, 0);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], QStringLiteral("Program finished."));
    EXPECT_TRUE(window->AnonBlockEditor()->Text().isEmpty());

    // Stepping over until the same stop: no box.
    messages.clear();
    // Steps until the exception stop, at most six times; a stop reached by stepping shows no box.
    for (int step = 0; step < 6 && window->LastStop().Reason != DebugConstants().reason_exception;
         ++step)
        act(*window, DebugConstants().break_next_line);
    EXPECT_EQ(window->LastStop().Reason, DebugConstants().reason_exception);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // Abort still ends with "Program finished.".
    window->Abort();
    ASSERT_TRUE(settle(*window));
    EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });

    // Breaking on handlers instead: the run stops where the handler starts.
    messages.clear();
    window->BreakExceptionCheck()->setChecked(false);
    window->BreakHandlerCheck()->setChecked(true);
    act(*window, 0);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Entering an exception handler.") });
    EXPECT_EQ(window->LastStop().Reason, DebugConstants().reason_handler);
    EXPECT_EQ(window->LastStop().Line, 5);
    window->Abort();
    ASSERT_TRUE(settle(*window));
}

TEST_F(DebugFormTest, RunCommandsNeedBothSessions)
{
    auto window = open();
    window->MainEditor()->SetTextBuf(kRaiseSalary);
    // With the target session logged off the command is refused at once, and no run or wait
    // starts.
    window->TargetSession()->LogOff();
    window->DebugAction(0);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Not Logged On") });
    EXPECT_FALSE(window->Running());
    EXPECT_FALSE(window->Waiting());
}

TEST_F(DebugFormTest, WatchesFillTheEmptyRowShowValuesAndLeaveAnEmptyRow)
{
    // The package gives a package variable with a known value, 7, to watch.
    exec(
        QStringLiteral("create or replace package dbg_watch_pkg is\n  g_count number := 7;\nend;"));
    auto window = open();
    // Before a run a watch is only listed.
    watchAnswers = { { QStringLiteral("v_when") } };
    window->AddWatch();
    ASSERT_EQ(window->WatchGrid()->rowCount(), 1);
    EXPECT_EQ(watchCaption(*window, 0), QStringLiteral("v_when"));
    EXPECT_TRUE(watchValue(*window, 0).isEmpty());
    // Deleting the only one leaves one empty row.
    window->DeleteWatch();
    ASSERT_EQ(window->WatchGrid()->rowCount(), 1);
    EXPECT_TRUE(watchCaption(*window, 0).isEmpty());

    window->MainEditor()->SetTextBuf(QStringLiteral(
        "declare\n" // 1
        "  v_when date := to_date('2026-12-24 13:45:10', 'YYYY-MM-DD HH24:MI:SS');\n" // 2
        "  v_n number := 5;\n" // 3
        "begin\n" // 4
        "  v_n := v_n + dbg_watch_pkg.g_count;\n" // 5
        "  v_n := v_n + 1;\n" // 6
        "  v_n := v_n * 2;\n" // 7
        "end;")); // 8
    // Four answers: two taken before the run, two during it.
    watchAnswers = { { QStringLiteral("v_when") }, { QStringLiteral("v_n") },
        { QStringLiteral("v_none") },
        { QStringLiteral("g_count"), QStringLiteral("DEMO"), QStringLiteral("DBG_WATCH_PKG") } };
    window->AddWatch();
    window->AddWatch();
    act(*window, DebugConstants().break_next_line);
    ASSERT_EQ(window->LastStop().Line, 5);
    EXPECT_EQ(watchValue(*window, 1), QStringLiteral("5"));
    act(*window, DebugConstants().break_next_line);
    // One statement later v_n = 5 + 7 = 12; the date is shown as
    // month/day/year:hours:minutes:seconds.
    ASSERT_EQ(window->LastStop().Line, 6);
    EXPECT_EQ(watchValue(*window, 0), QStringLiteral("12/24/2026:13:45:10"));
    EXPECT_EQ(watchValue(*window, 1), QStringLiteral("12"));
    // Added during a run: shown at once.
    window->AddWatch();
    window->AddWatch();
    ASSERT_EQ(window->WatchGrid()->rowCount(), 4);
    EXPECT_EQ(watchValue(*window, 2), QStringLiteral("Variable Does Not Exist"));
    EXPECT_EQ(watchCaption(*window, 3), QStringLiteral("DBG_WATCH_PKG.g_count"));
    EXPECT_EQ(watchValue(*window, 3), QStringLiteral("7"));
    act(*window, DebugConstants().break_next_line);
    ASSERT_EQ(window->LastStop().Line, 7);
    // 12 + 1 = 13.
    EXPECT_EQ(watchValue(*window, 1), QStringLiteral("13"));

    // Deleting the selected row moves the ones below it up.
    window->WatchGrid()->setCurrentCell(1, 0);
    window->DeleteWatch();
    ASSERT_EQ(window->WatchGrid()->rowCount(), 3);
    EXPECT_EQ(watchCaption(*window, 1), QStringLiteral("v_none"));
    EXPECT_EQ(watchCaption(*window, 2), QStringLiteral("DBG_WATCH_PKG.g_count"));
    // Cancel adds nothing.
    window->AddWatch();
    EXPECT_EQ(window->WatchGrid()->rowCount(), 3);
    act(*window, 0);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });
}

TEST_F(DebugFormTest, APackageWatchIsRefusedOnAnOlderProbe)
{
    ProbeConfiguration configuration;
    ASSERT_TRUE(configuration.written());
    // The OLDPROBE alias reports probe 2.1.
    auto window = open(QStringLiteral("OLDPROBE"));
    watchAnswers = { { QStringLiteral("g_count"), QStringLiteral("DEMO"), QStringLiteral("PKG") },
        { QStringLiteral("v_local") } };
    // A package watch on that probe is refused with a box naming the version, and no row is
    // filled.
    window->AddWatch();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
        QStringLiteral("This version (2.1) of Oracle PL/SQL Probe does not support package "
                       "variable watches.\nOracle 8i or above is required for package variable "
                       "watching."));
    EXPECT_TRUE(watchCaption(*window, 0).isEmpty());
    // A local variable is watched on any probe.
    window->AddWatch();
    EXPECT_EQ(watchCaption(*window, 0), QStringLiteral("v_local"));
    window->close();
}

TEST_F(DebugFormTest, TheWatchNameStartsAsTheWordAtTheCaretOfTheFocusedEditor)
{
    auto window = open();
    // The window must be shown and active for the focus checks to work.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    window->MainEditor()->SetTextBuf(QStringLiteral("begin\n  v_total := 1;\nend;"));
    window->MainEditor()->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window->MainEditor(); }));
    // The caret stands inside v_total, so the offered name is that word.
    window->MainEditor()->SetCaretParagraph(1);
    window->MainEditor()->SetCaretColumn(4);
    // Cancelled because watchAnswers is empty; prefilled still records v_total.
    window->AddWatch(); // cancelled
    window->WatchGrid()->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window->WatchGrid(); }));
    // With the grid focused there is no word to offer: the name is empty.
    window->AddWatch();
    EXPECT_EQ(prefilled, (QStringList { QStringLiteral("v_total"), QString() }));
    EXPECT_EQ(window->WatchGrid()->rowCount(), 1);
    EXPECT_TRUE(watchCaption(*window, 0).isEmpty());
}

TEST_F(DebugFormTest, TheWatchDialogLimitsItsTextsAndGivesThemBack)
{
    TWatchDialog dialog;
    for (QLineEdit *edit : { dialog.VariableEdit(), dialog.OwnerEdit(), dialog.PackageEdit() }) {
        // Each edit cuts text to WatchTextLimit characters.
        edit->setText(QString(300, u'x'));
        EXPECT_EQ(edit->text().size(), WatchTextLimit);
    }
    QString name = QString(300, u'n'), owner, package;
    // A zero timer fires inside the dialog's modal loop and answers the shown dialog; it also
    // checks that the 300-character name was cut when shown.
    QTimer::singleShot(0, [] {
        auto *shown = qobject_cast<TWatchDialog *>(QApplication::activeModalWidget());
        if (!shown)
            return;
        EXPECT_EQ(shown->VariableEdit()->text().size(), WatchTextLimit);
        shown->VariableEdit()->setText(QStringLiteral("g_count"));
        shown->OwnerEdit()->setText(QStringLiteral("DEMO"));
        shown->PackageEdit()->setText(QStringLiteral("PKG"));
        shown->accept();
    });
    // Accepting gives true and the three texts back.
    ASSERT_TRUE(ShowWatchDialog(nullptr, name, owner, package));
    EXPECT_EQ(name, QStringLiteral("g_count"));
    EXPECT_EQ(owner, QStringLiteral("DEMO"));
    EXPECT_EQ(package, QStringLiteral("PKG"));
}

TEST_F(DebugFormTest, OneUnitHasOnePageAndAClosedPageKeepsItsBreakpoints)
{
    auto window = open();
    TSQLEditor *first = openEmpApi(*window);
    window->EditorPages()->setCurrentIndex(0);
    // Opening a unit that already has a page returns the same editor and switches to the page,
    // with no new page.
    TSQLEditor *again = openEmpApi(*window);
    EXPECT_EQ(window->EditorPages()->count(), 3);
    EXPECT_EQ(again, first);
    EXPECT_EQ(window->EditorPages()->currentIndex(), 2);

    for (int fixed : { 0, 1 }) {
        // Pages 0 and 1 cannot be closed; each attempt shows a box.
        window->CloseSourcePage(fixed);
        EXPECT_EQ(messages.takeFirst(), QStringLiteral("You cannot close this page."));
    }
    EXPECT_EQ(window->EditorPages()->count(), 3);

    window->ToggleBreakpoint(first, kUpdateLine);
    // Closing a source page keeps its breakpoint, enabled and with no editor.
    window->CloseSourcePage(2);
    EXPECT_EQ(window->EditorPages()->count(), 2);
    EXPECT_EQ(window->EditorPages()->currentIndex(), 1);
    ASSERT_EQ(window->Breakpoints().size(), 1u);
    EXPECT_EQ(window->Breakpoints()[0]->Editor, nullptr);
    EXPECT_TRUE(window->Breakpoints()[0]->Enabled);

    // Reopening attaches the breakpoint to the new editor and colours its line again.
    TSQLEditor *reopened = openEmpApi(*window);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(window->Breakpoints()[0]->Editor, reopened);
    EXPECT_EQ(colorsOf(reopened, kUpdateLine), (Colors { kRed, kWhite }));
    EXPECT_TRUE(window->IsBreakpointLine(reopened, kUpdateLine));
    // Open Source asks the object picker and opens the unit's page (a package on its body).
    EXPECT_FALSE(window->Action(QStringLiteral("Open1"))->isEnabled());
    QStringList picked
        = { QStringLiteral("DEMO"), QStringLiteral("EMP_API"), QStringLiteral("PACKAGE") };
    // Answers once with EMP_API, then cancels.
    window->SetObjectPicker([&](QString &owner, QString &name, QString &kind) {
        if (picked.isEmpty())
            return false;
        owner = picked[0];
        name = picked[1];
        kind = picked[2];
        picked.clear();
        return true;
    });
    ASSERT_TRUE(window->Action(QStringLiteral("Open1"))->isEnabled());
    window->EditorPages()->setCurrentIndex(0);
    window->Action(QStringLiteral("Open1"))->trigger();
    EXPECT_EQ(window->EditorPages()->currentIndex(), 2);
    EXPECT_EQ(window->EditorPages()->count(), 3);
    window->Action(QStringLiteral("Open1"))->trigger(); // cancelled
    EXPECT_EQ(window->EditorPages()->count(), 3);

    // A package opens in the body namespace; an unknown kind such as TABLE gives -1.
    EXPECT_EQ(TDebugForm::KindToNamespace(QStringLiteral("PACKAGE")),
        DebugConstants().namespace_pkg_body);
    EXPECT_EQ(TDebugForm::KindToNamespace(QStringLiteral("FUNCTION")),
        DebugConstants().namespace_pkgspec_or_toplevel);
    EXPECT_EQ(
        TDebugForm::KindToNamespace(QStringLiteral("TRIGGER")), DebugConstants().namespace_trigger);
    EXPECT_EQ(TDebugForm::KindToNamespace(QStringLiteral("TABLE")), -1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DebugFormTest, TheEditMenuFollowsTheFocusedEditor)
{
    auto window = open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    const auto enabled
        = [&](const char *name) { return window->Action(QLatin1String(name))->isEnabled(); };

    // With the grid focused no edit command applies.
    window->WatchGrid()->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window->WatchGrid(); }));
    window->UpdateEditMenu();
    for (const char *name : { "Find1", "SelectAll1", "Redo1", "Replace1", "CommentSelection1",
             "UncommentSelection1", "IndentSelection1", "UnindentSelection1", "Text1" })
        EXPECT_FALSE(enabled(name)) << name;

    // The anonymous block page is read-only: only Find and Select All are enabled.
    window->EditorPages()->setCurrentIndex(1);
    window->AnonBlockEditor()->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window->AnonBlockEditor(); }));
    window->UpdateEditMenu();
    EXPECT_TRUE(enabled("Find1"));
    EXPECT_TRUE(enabled("SelectAll1"));
    for (const char *name : { "Undo1", "Cut1", "Paste1", "Replace1", "CommentSelection1", "Text1" })
        EXPECT_FALSE(enabled(name)) << name;

    // The script is editable, but Undo stays off until a change.
    window->EditorPages()->setCurrentIndex(0);
    TSQLEditor *script = window->MainEditor();
    script->SetTextBuf(QStringLiteral("select 1\nfrom dual"));
    script->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == script; }));
    window->UpdateEditMenu();
    for (const char *name : { "Find1", "Replace1", "CommentSelection1", "Text1", "Cut1" })
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("Undo1"));

    // Ctrl+Del and Ctrl+Ins are the window's, not the editor's own keys.
    script->SelectAll();
    // Ctrl+Del puts "--" before each selected line and Ctrl+Ins takes it away; \r is removed
    // because the text may have CRLF line ends.
    QTest::keyClick(script, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(script->Text().remove(u'\r'), QStringLiteral("--select 1\n--from dual"));
    script->SelectAll();
    QTest::keyClick(script, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(script->Text().remove(u'\r'), QStringLiteral("select 1\nfrom dual"));
    window->UpdateEditMenu();
    EXPECT_TRUE(enabled("Undo1"));

    // Upper case of the selection.
    script->SetSelStart(0);
    script->SetSelLength(6);
    // Only the first six selected characters become upper case.
    window->EditCommand(QStringLiteral("UppercaseSelection1"));
    EXPECT_TRUE(script->Text().startsWith(QStringLiteral("SELECT 1")));
    // Copy from the "Current Program" edit.
    window->CurrentProgramEdit()->setText(QStringLiteral("DEMO.EMP_API"));
    window->CurrentProgramEdit()->setFocus();
    ASSERT_TRUE(
        waitFor([&] { return QApplication::focusWidget() == window->CurrentProgramEdit(); }));
    window->CurrentProgramEdit()->selectAll();
    // Copy acts on whatever has focus, here the line edit.
    window->EditCommand(QStringLiteral("Copy1"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("DEMO.EMP_API"));
    // The read-only page refuses changes.
    window->EditorPages()->setCurrentIndex(1);
    window->AnonBlockEditor()->SetTextBuf(QStringLiteral("begin null; end;"));
    window->AnonBlockEditor()->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window->AnonBlockEditor(); }));
    window->AnonBlockEditor()->SelectAll();
    // A change command on the read-only page leaves its text as it was.
    window->EditCommand(QStringLiteral("CommentSelection1"));
    EXPECT_EQ(window->AnonBlockEditor()->Text(), QStringLiteral("begin null; end;"));
}

TEST_F(DebugFormTest, TheWindowPaintsAndAbortsWhileTheTargetRunsBetweenStops)
{
    auto window = open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString script = QStringLiteral("begin\n" // 1
                                          "  dbms_lock.sleep(0);\n" // 2
                                          "  dbms_lock.sleep(5);\n" // 3
                                          "  dbms_lock.sleep(0);\n" // 4
                                          "end;"); // 5
    window->MainEditor()->SetTextBuf(script);
    act(*window, DebugConstants().break_next_line);
    ASSERT_EQ(window->LastStop().Line, 2);
    act(*window, DebugConstants().break_next_line);
    ASSERT_EQ(window->LastStop().Line, 3);

    // Paint events that reach the window's widgets.
    struct PaintCounter : QObject {
        QWidget *window = nullptr;
        int paints = 0;
        // Counts paint events of the window and its children, and returns false so each event
        // still reaches its widget.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (event->type() == QEvent::Paint && widget
                && (widget == window || window->isAncestorOf(widget)))
                ++paints;
            return false;
        }
    } counter;
    counter.window = window.get();
    // Stepping over the sleep returns at once with Waiting set; the GUI thread is free.
    window->DebugAction(DebugConstants().break_next_line);
    ASSERT_TRUE(window->Waiting()); // the GUI thread does not wait with the debug session
    // The filter goes on after the command, so only paints made during the wait count.
    qApp->installEventFilter(&counter);
    window->update();
    // While the target runs, panel 2 says Running, Run is disabled and Abort is enabled.
    EXPECT_EQ(window->StatusText(2), QStringLiteral("Running"));
    EXPECT_FALSE(window->Action(QStringLiteral("Run1"))->isEnabled());
    EXPECT_TRUE(window->Action(QStringLiteral("Abort1"))->isEnabled());
    // A second command while the target runs waits: nothing is started.
    window->DebugAction(0);
    const bool painted = waitFor([&] { return counter.paints > 0; });
    qApp->removeEventFilter(&counter);
    ASSERT_TRUE(painted);
    EXPECT_TRUE(window->Waiting());
    ASSERT_TRUE(settle(*window));
    EXPECT_EQ(window->LastStop().Line, 4);
    EXPECT_TRUE(window->StatusText(2).isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    // Abort while the target sleeps again: the wait and the call end, and nothing is said.
    act(*window, DebugConstants().break_next_line); // to the end
    EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });
    messages.clear();
    act(*window, DebugConstants().break_next_line);
    ASSERT_EQ(window->LastStop().Line, 2);
    act(*window, DebugConstants().break_next_line);
    ASSERT_EQ(window->LastStop().Line, 3);
    // Waits in the sleep again, then Abort ends both the wait and the run without a box.
    window->DebugAction(DebugConstants().break_next_line);
    ASSERT_TRUE(window->Waiting());
    window->Abort();
    ASSERT_TRUE(settle(*window));
    EXPECT_FALSE(window->Running());
    EXPECT_FALSE(window->Synchronized());
    EXPECT_FALSE(window->MainEditor()->ReadOnly());
    EXPECT_FALSE(window->Action(QStringLiteral("Abort1"))->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // The next run starts from its first line, not from what the broken one left behind.
    act(*window, DebugConstants().break_next_line);
    EXPECT_EQ(window->LastStop().Line, 2);
    EXPECT_EQ(window->LastStop().Terminated, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DebugFormTest, ClosingAtAStopEndsTheRunAndLogsOff)
{
    auto window = open();
    window->MainEditor()->SetTextBuf(kRaiseSalary);
    // Closing at a stop ends the run and logs both sessions off, without a box.
    act(*window, DebugConstants().break_any_call);
    ASSERT_TRUE(window->Running());
    window->close();
    EXPECT_FALSE(window->Running());
    EXPECT_FALSE(window->DebugSession()->Connected());
    EXPECT_FALSE(window->TargetSession()->Connected());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(DebugFormTest, ClosingWhileTheTargetRunsEndsTheRunAndLogsOff)
{
    auto window = open();
    window->MainEditor()->SetTextBuf(
        QStringLiteral("begin\n  dbms_lock.sleep(0);\n  dbms_lock.sleep(3600);\nend;"));
    act(*window, DebugConstants().break_next_line);
    act(*window, DebugConstants().break_next_line);
    ASSERT_EQ(window->LastStop().Line, 3);
    // The target now sleeps an hour, and the window waits for its next stop.
    window->DebugAction(DebugConstants().break_next_line);
    ASSERT_TRUE(window->Waiting());
    // The window goes while the target sleeps, at once: its wait for the next stop had not yet
    // reached the server, and closing must not wait out the target's sleep (an hour, longer
    // than the test may run).
    window.reset();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // The server has no session left hanging: a new window debugs at once.
    auto next = open();
    next->MainEditor()->SetTextBuf(kRaiseSalary);
    act(*next, DebugConstants().break_any_call);
    EXPECT_EQ(next->CurrentLine(), 1);
    act(*next, DebugConstants().break_any_call);
    EXPECT_EQ(next->CurrentLine(), kUpdateLine);
}

TEST_F(DebugFormTest, AScriptThatIsNotOneBlockIsRefusedBeforeTheServerSeesIt)
{
    auto window = open();
    const QString prefix
        = QStringLiteral("An error has occurred.  Tracing not started.\nReason:\n");
    // Whitespace alone is refused with "Nothing to trace.".
    window->MainEditor()->SetTextBuf(QStringLiteral("  \n"));
    window->DebugAction(0);
    EXPECT_EQ(messages, QStringList { prefix + QStringLiteral("Nothing to trace.") });
    messages.clear();

    trace(*window->DebugSession());
    // A statement that is not a block is refused before any server call, so dbg_made is never
    // created.
    window->MainEditor()->SetTextBuf(QStringLiteral("create table dbg_made (n number)"));
    window->DebugAction(0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(
        messages[0].startsWith(prefix + QStringLiteral("Could not parse the main program:\r\n")))
        << messages[0].toStdString();
    EXPECT_TRUE(trace(*window->DebugSession()).isEmpty());
    EXPECT_FALSE(window->Running());
    EXPECT_THROW(exec(QStringLiteral("select * from dbg_made")), std::exception);
    messages.clear();

    // A block that does not parse: the server's reason.
    window->MainEditor()->SetTextBuf(QStringLiteral("begin\n  null\nend;"));
    window->DebugAction(0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(
        messages[0].startsWith(prefix + QStringLiteral("Could not parse the main program:\r\n")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("PLS-"))
        || messages[0].contains(QStringLiteral("ORA-")))
        << messages[0].toStdString();
    EXPECT_FALSE(window->Running());
    EXPECT_FALSE(window->Synchronized());
}

TEST_F(DebugFormTest, AScriptThatFailsOnTheServerSaysSoAndEndsTheRun)
{
    auto window = open();
    window->MainEditor()->SetTextBuf(
        QStringLiteral("begin\n  raise_application_error(-20001, 'boom');\nend;"));
    act(*window, 0);
    // Running may still be set after the wait ends, so the test waits for it to clear.
    ASSERT_TRUE(waitFor([&] { return !window->Running(); }));
    ASSERT_EQ(messages.size(), 2) << messages.join(u'|').toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Program finished.")));
    // The error box has a CRLF after its first line and carries the server's ORA-20001.
    const QString error = messages.filter(QStringLiteral("Error while executing:\r\n")).value(0);
    EXPECT_TRUE(error.contains(QStringLiteral("ORA-20001"))) << messages.join(u'|').toStdString();
}

// A box shown while the window's own state says the run goes on, or one box over another,
// is what this test watches for: each box records the window as the user sees it then, and
// turns the event loop as a modal box does.
TEST_F(DebugFormTest, ARunThatFailsEndsInTheWindowBeforeItsBoxesComeOneAfterTheOther)
{
    auto window = open();
    struct Seen {
        QString message;
        QString status;
        bool runEnabled;
        bool abortEnabled;
        int32_t currentLine;
        // The nesting depth when the box appeared; 1 means no other box was open.
        int depth;
    };
    QList<Seen> seen;
    int depth = 0;
    ScreenServices hooks;
    hooks.confirm = [](const QString &, const QString &) { return int(mrCancel); };
    // Each box records the window's state, then turns the event loop for 400 ms as a modal box
    // would, so work that arrives meanwhile runs under it.
    hooks.message = [&](TMessageKind, const QString &message) {
        ++depth;
        seen.append({ message, window->StatusText(2),
            window->Action(QStringLiteral("Run1"))->isEnabled(),
            window->Action(QStringLiteral("Abort1"))->isEnabled(), window->CurrentLine(), depth });
        // The box's own event loop: whatever arrives meanwhile is handled under it.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 400)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        --depth;
    };
    // An exception box is recorded too, so any such box shows up as an extra entry.
    hooks.showException = [&](std::exception_ptr error) {
        seen.append({ ExceptionMessage(error), QString(), false, false, -2, depth + 1 });
    };
    InstallScreenServices(hooks);

    window->MainEditor()->SetTextBuf(
        QStringLiteral("begin\n  raise_application_error(-20001, 'boom');\nend;"));
    act(*window, 0);
    // Waits until the run has ended and both boxes have been seen.
    ASSERT_TRUE(waitFor([&] { return !window->Running() && seen.size() >= 2; }));
    QApplication::processEvents();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].message.startsWith(QStringLiteral("Error while executing:\r\n")));
    EXPECT_TRUE(seen[0].message.contains(QStringLiteral("ORA-20001")))
        << seen[0].message.toStdString();
    EXPECT_EQ(seen[1].message, QStringLiteral("Program finished."));
    // Every box saw the run already ended: one level deep, an empty status, Run on, Abort off and
    // no stop line.
    for (const Seen &box : seen) {
        EXPECT_EQ(box.depth, 1) << box.message.toStdString(); // never one box over another
        EXPECT_TRUE(box.status.isEmpty()) << box.status.toStdString();
        EXPECT_TRUE(box.runEnabled) << box.message.toStdString();
        EXPECT_FALSE(box.abortEnabled) << box.message.toStdString();
        EXPECT_EQ(box.currentLine, -1) << box.message.toStdString();
    }
    EXPECT_FALSE(window->MainEditor()->ReadOnly());
}

TEST_F(DebugFormTest, ThePlusButtonStartsTheWatchWithTheWordAtTheCaretAsCtrlF5Does)
{
    auto window = open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    window->MainEditor()->SetTextBuf(QStringLiteral("begin\n  v_total := 1;\nend;"));
    window->MainEditor()->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window->MainEditor(); }));
    window->MainEditor()->SetCaretParagraph(1);
    window->MainEditor()->SetCaretColumn(4);
    auto *plus = window->findChild<QPushButton *>(QStringLiteral("btnAddWatch"));
    ASSERT_NE(plus, nullptr);
    // Clicking the button offers the editor's word, as Ctrl+F5 does.
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::keyClick(window->MainEditor(), Qt::Key_F5, Qt::ControlModifier);
    // Reached with the keyboard, the button still names the editor's word.
    plus->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == plus; }));
    // Pressing the button with Space, after focus moved to it, still offers v_total; all three
    // requests were cancelled.
    QTest::keyClick(plus, Qt::Key_Space);
    EXPECT_EQ(prefilled,
        (QStringList {
            QStringLiteral("v_total"), QStringLiteral("v_total"), QStringLiteral("v_total") }));
}

TEST_F(DebugFormTest, BothSessionsLogOnInTheWindowsConnectMode)
{
    // A configuration in which the server accepts SYS only as SYSDBA.
    StandinConfiguration config(
        QStringLiteral("sysdba.ini"), StandinConfiguration::SysdbaOnlyText());
    ASSERT_TRUE(config.written());
    // The server refuses this user without SYSDBA.
    EXPECT_THROW(TDebugForm(nullptr, QStringLiteral("DEMO"), QStringLiteral("SYS"),
                     QStringLiteral("ORACLE")),
        std::exception);
    // The fifth argument is the connect mode; both sessions log on with it.
    auto window = std::make_unique<TDebugForm>(nullptr, QStringLiteral("DEMO"),
        QStringLiteral("SYS"), QStringLiteral("ORACLE"), QStringLiteral("SYSDBA"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(window->DebugSession()->ConnectAs(), caSYSDBA);
    EXPECT_EQ(window->TargetSession()->ConnectAs(), caSYSDBA);
    window->MainEditor()->SetTextBuf(QStringLiteral("begin\n  null;\nend;"));
    act(*window, 0);
    ASSERT_TRUE(waitFor([&] { return !window->Running(); }));
    QApplication::processEvents();
    EXPECT_EQ(messages, QStringList { QStringLiteral("Program finished.") });
    window->close();
}

TEST(DebugScriptCheck, OnlyAPlsqlBlockIsChecked)
{
    // A block may start after whitespace, comments and a label, and begin or declare match in any
    // case. "beginning", other statements, a comment alone, an unclosed comment and empty text are
    // not blocks.
    const std::pair<const char *, bool> cases[] = {
        { "begin null; end;", true },
        { "DECLARE v number; BEGIN v := 1; END;", true },
        { "  -- a note\n/* and more */ <<outer>>\n  Begin null; end;", true },
        { "beginning := 1", false },
        { "create table t (n number)", false },
        { "drop table emp", false },
        { "select * from dual", false },
        { "-- only a comment", false },
        { "/* unclosed begin", false },
        { "", false },
        { "alter session set plsql_debug = true", false },
    };
    for (const auto &[text, block] : cases)
        EXPECT_EQ(IsPlsqlBlock(QString::fromUtf8(text)), block) << text;
}

} // namespace
} // namespace qd::test
