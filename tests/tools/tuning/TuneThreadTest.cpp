// The tuning run on the stand-in: plans and costs, server-side timings through the throw-away
// package, the client-side fallback, the log, cancel and close while a run goes on. Logs are
// compared whole with their times, dates and package names masked.
#include "tools/tuning/TuneThread.h"

#include "classlib/Field.h"
#include "classlib/MemoryData.h"
#include "classlib/TimeTools.h"
#include "common/ScriptedScreensTest.h"
#include "common/StandinSession.h"
#include "editor/SQLEditor.h"
#include "oracle/OracleSession.h"
#include "tools/tuning/PowerTune.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>

#include <memory>

namespace qd::test {
namespace {

// Drives a TPowerTune window through whole tuning runs and checks what each run leaves behind.
// Each test opens the window with its statements, may switch the configuration page to executing
// them, starts BeginTune and polls until Tuning() turns false. It then reads each statement's
// record in QueryList, the masked log text, the QD_TUNE objects left in the schema and the
// recorded messages. The fixture owns the window in a unique_ptr so a test can close or destroy it
// while a run goes on. setRowDelay slows every fetched row, which keeps a run busy long enough for
// the cancel and close tests to act; kTenThousand is the query those tests run.
const QString kTenThousand = QStringLiteral("select level n from dual connect by level <= 10000");

class TuneThreadTest : public ScriptedScreensTest {
protected:
    void TearDown() override
    {
        // The window goes first, so any run it still holds is ended before the base fixture tears
        // down its own state.
        window.reset();
        ScriptedScreensTest::TearDown();
    }

    void open(const QStringList &statements, const QString &user = QStringLiteral("DEMO"),
        const QString &password = QStringLiteral("DEMO"),
        const QString &database = QStringLiteral("DEMO"))
    {
        // Only the first statement goes through the constructor, as a pointer to a one-item list,
        // or nullptr when there are none; first lives until the constructor returns.
        const QStringList first
            = statements.isEmpty() ? QStringList() : QStringList { statements[0] };
        window = std::make_unique<TPowerTune>(nullptr,
            TLogonValues { database, user, password, QString() },
            statements.isEmpty() ? nullptr : &first, QString());
        // With delete-on-close off, close() in the closing test leaves the window alive for the
        // unique_ptr to delete, rather than Qt deleting it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The rest are named by their 1-based position: with three statements, i runs 1 and 2 and
        // adds "Statement 2" and "Statement 3".
        for (int i = 1; i < statements.size(); ++i)
            window->AddStatement(QStringLiteral("Statement %1").arg(i + 1), statements[i]);
    }

    // The configuration page: execute the statements, first statement twice or not.
    void execute(bool firstTwice)
    {
        window->Check(QStringLiteral("chkRunQueries"))->setChecked(true);
        // setChecked does not emit clicked, so the click handler is called by hand to make the
        // page react as it would to a click.
        window->RunQueriesClicked();
        // Set only after RunQueriesClicked has run, so the handler cannot overwrite it.
        window->Check(QStringLiteral("chkFirstTwice"))->setChecked(firstTwice);
    }

    void runToEnd()
    {
        // If the run is refused, the recorded messages are joined with '|' so the failure shows
        // why.
        ASSERT_TRUE(window->BeginTune()) << messages.join(u'|').toStdString();
        // Allows up to 120000 ms for the run thread to finish before the test fails.
        ASSERT_TRUE(waitFor([&] { return !window->Tuning(); }, 120000));
    }

    // Finds a statement by list position: the item keeps its QueryID under Qt::UserRole, and that
    // record is located in QueryList before the field is read; -1 marks a value the run did not
    // measure.
    int timing(int position, const char *field)
    {
        TMemoryData &q = window->QueryList();
        const int id = window->StatementList()->item(position)->data(Qt::UserRole).toInt();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
        // return void.
        EXPECT_TRUE(q.Locate(QStringLiteral("QueryID"), id, 0));
        return q.FieldByName(QLatin1String(field))->AsInteger();
    }

    // The log with its dates, elapsed times and package names masked.
    QString maskedLog() const
    {
        QString text = window->LogMemo()->toPlainText();
        // A date and time in year-month-day hour:minute:second form becomes <when>.
        text.replace(
            QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")),
            QStringLiteral("<when>"));
        // The optional groups swallow larger units before the milliseconds, so "2s 15ms" and
        // "15ms" both become <elapsed>.
        text.replace(QRegularExpression(QStringLiteral("(\\d+[dhms] )*\\d+ms")),
            QStringLiteral("<elapsed>"));
        // Package names carry two numbers that change from run to run; the pattern matches the
        // form MakePackageName is tested to produce.
        text.replace(
            QRegularExpression(QStringLiteral("QD_TUNE_\\d+_\\d+")), QStringLiteral("<package>"));
        return text;
    }

    // Runs the query on the window's own session and returns its single value as text.
    QString scalar(const QString &sql) { return ScalarText(*window->Session(), sql); }

    // Objects of the run's kind left in the schema.
    QString packagesLeft()
    {
        // Returned as text, so "0" means the run dropped everything it created.
        return scalar(
            QStringLiteral("select count(*) from user_objects where object_name like 'QD_TUNE%'"));
    }

    void *service() const { return StandinHooks::get().ServiceOf(*window->Session()); }

    void setRowDelay(int ms)
    {
        using SetRowDelay = int (*)(void *, int);
        // The delay hook is looked up by name in the library at standinLibraryPath() and called
        // with the window session's service; a return of 0 is taken as success.
        auto hook = reinterpret_cast<SetRowDelay>(
            QLibrary::resolve(standinLibraryPath(), "qdsi_set_row_delay"));
        ASSERT_NE(hook, nullptr);
        ASSERT_EQ(hook(service(), ms), 0);
    }

    std::unique_ptr<TPowerTune> window;
};

// With no statements, BeginTune refuses before any thread exists or any line is logged.
TEST_F(TuneThreadTest, NoStatementsNoRun)
{
    open({});
    EXPECT_FALSE(window->BeginTune());
    EXPECT_EQ(messages, QStringList { QStringLiteral("There are no statements to tune.") });
    EXPECT_EQ(window->TuneThread(), nullptr);
    EXPECT_FALSE(window->Tuning());
    EXPECT_TRUE(window->LogMemo()->toPlainText().isEmpty());
}

TEST_F(TuneThreadTest, PlansOnlyStorePlanAndCostAndMakeNoPackage)
{
    open({ QStringLiteral("select ename from emp where empno = 101"),
        QStringLiteral("insert into dept values (99, 'X', 'Y')") });
    // Clears the statement trace so the checks below see only what this run sent.
    StandinHooks::get().traceClear(service());
    runToEnd();
    EXPECT_GE(timing(0, "ExecutionPlanCost"), 0);
    window->QueryList().Locate(
        QStringLiteral("QueryID"), window->StatementList()->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_TRUE(window->QueryList()
                    .FieldByName(QStringLiteral("ExecutionPlan"))
                    ->AsString()
                    .contains(QStringLiteral("EMP")));
    // An INSERT has no plan here: its cost stays unknown.
    EXPECT_EQ(timing(1, "ExecutionPlanCost"), -1);
    // Only plans were asked for, so nothing was executed and no first-row time exists.
    EXPECT_EQ(timing(0, "TimeFirstRow"), -1);
    // No statement sent during a plans-only run may create a package.
    for (const QString &text : StandinHooks::get().trace(service()))
        EXPECT_FALSE(
            text.contains(QStringLiteral("create or replace package"), Qt::CaseInsensitive))
            << text.toStdString();
    // Each statement gets a heading and blank lines, but no plan text is logged by default.
    EXPECT_EQ(maskedLog(),
        QStringLiteral("Tune operation beginning at <when>\n"
                       "\n"
                       "Getting execution plan for statement: \"Statement 1\"\n"
                       "\n"
                       "\n"
                       "Getting execution plan for statement: \"Statement 2\"\n"
                       "\n"
                       "\n"
                       "\n"
                       "Tune operation ending at <when>\n"));
    // Storing plans and costs marks the project as changed.
    EXPECT_TRUE(window->Modified());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // The plan rows written while explaining are removed again.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from plan_table")), QStringLiteral("0"));
}

TEST_F(TuneThreadTest, ServerSideBreaksCountUpToAllRows)
{
    open({ QStringLiteral("select level n from dual connect by level <= 1000") });
    execute(false);
    // Explaining is switched off, so the expected log below holds no plan lines.
    window->Check(QStringLiteral("chkExplainQueries"))->setChecked(false);
    // Breaks a tenth of their defaults, typed in order as the window lets them be.
    const int breaks[] = { 5, 50, 500 };
    for (int which = 0; which < 3; ++which) {
        window->RowCountEdit(which)->setValue(breaks[which]);
        // Each value is handled as if typed, and the check confirms the window kept it as entered
        // rather than adjusting it.
        window->RowCountEdited(which);
        ASSERT_EQ(window->RowCountEdit(which)->value(), breaks[which]);
    }
    runToEnd();
    EXPECT_EQ(timing(0, "TimeRows1Count"), 5);
    EXPECT_EQ(timing(0, "TimeRows2Count"), 50);
    EXPECT_EQ(timing(0, "TimeRows3Count"), 500);
    // 1000 rows and a last break of 500 leave the all-rows step with the full count.
    EXPECT_EQ(timing(0, "TimeAllRowsCount"), 1000);
    // Every break includes the time of the one before it.
    int previous = 0;
    for (const char *field :
        { "TimeFirstRow", "TimeRows1", "TimeRows2", "TimeRows3", "TimeAllRows" }) {
        const int ms = timing(0, field);
        EXPECT_GE(ms, previous) << field;
        previous = ms;
    }
    // The package created for server-side timing is dropped again once the run ends.
    EXPECT_EQ(packagesLeft(), QStringLiteral("0"));
    EXPECT_EQ(maskedLog(),
        QStringLiteral("Tune operation beginning at <when>\n"
                       "\n"
                       "Creating server-side package\n"
                       "Executing statement \"Statement 1\"\n"
                       "\n"
                       "First Row Retrieved: <elapsed>\n"
                       "\n"
                       "\n"
                       "Timing retrieval of first 5 rows.\n"
                       "  First 5 rows retrieved: <elapsed>\n"
                       "Timing retrieval of first 50 rows.\n"
                       "  First 50 rows retrieved: <elapsed>\n"
                       "Timing retrieval of first 500 rows.\n"
                       "  First 500 rows retrieved: <elapsed>\n"
                       "Timing retrieval of all rows.\n"
                       "  All rows retrieved (1000): <elapsed>\n"
                       "\n"
                       "\n"
                       "Tune operation ending at <when>\n"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // The row statistics of the statement shown show the run.
    EXPECT_TRUE(
        window->RowStatsMemo()->Text().contains(QStringLiteral("All rows (1000) retrieved in ")));
}

TEST_F(TuneThreadTest, ASmallResultFillsTheFirstBreakAndAllRows)
{
    // 20 rows are fewer than the first break of 50, so the first break already reaches the end.
    open({ QStringLiteral("select level n from dual connect by level <= 20") });
    execute(false);
    runToEnd();
    EXPECT_EQ(timing(0, "TimeRows1Count"), 20);
    EXPECT_EQ(timing(0, "TimeAllRowsCount"), 20);
    // The all-rows time is taken from the first break that reached the end, not measured again.
    EXPECT_EQ(timing(0, "TimeAllRows"), timing(0, "TimeRows1"));
    EXPECT_GE(timing(0, "TimeRows1"), timing(0, "TimeFirstRow"));
    // Breaks after the end was reached are not run, so they keep -1.
    for (const char *field : { "TimeRows2", "TimeRows2Count", "TimeRows3", "TimeRows3Count" })
        EXPECT_EQ(timing(0, field), -1) << field;
    // The step is announced as 50 rows, but its result line reports all 20 rows.
    EXPECT_TRUE(maskedLog().contains(QStringLiteral("Timing retrieval of first 50 rows.\n"
                                                    "  All rows retrieved (20): <elapsed>\n")))
        << maskedLog().toStdString();
    EXPECT_FALSE(maskedLog().contains(QStringLiteral("500 rows")));
}

// Text typed over the shown statement is what the run tunes, and the editor still shows it
// afterwards.
TEST_F(TuneThreadTest, TheRunTunesTheTypedTextAndKeepsIt)
{
    open({ QStringLiteral("select level n from dual connect by level <= 20") });
    execute(false);
    window->Editor()->setFocus();
    // Replacing the whole editor text leaves the editor modified, which the assert below confirms
    // before the run starts.
    window->Editor()->SelectAll();
    const QString typed = QStringLiteral("select level n from dual connect by level <= 7");
    window->Editor()->SetSelText(typed);
    ASSERT_TRUE(window->Editor()->Modified());
    runToEnd();
    // Seven rows prove the typed query ran rather than the 20-row statement it replaced.
    EXPECT_EQ(timing(0, "TimeRows1Count"), 7);
    EXPECT_TRUE(maskedLog().contains(QStringLiteral("  All rows retrieved (7): <elapsed>\n")))
        << maskedLog().toStdString();
    EXPECT_EQ(window->Editor()->Text().trimmed(), typed);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(TuneThreadTest, ABreakAfterAnUnmeasuredStepStartsFromZero)
{
    open({ QStringLiteral("select level n from dual connect by level <= 600") });
    execute(false);
    // Both the first-row step and the second break are switched off.
    window->Check(QStringLiteral("chkTimeFirstRow"))->setChecked(false);
    window->Check(QStringLiteral("chkTimeRows2"))->setChecked(false);
    runToEnd();
    EXPECT_EQ(timing(0, "TimeFirstRow"), -1);
    EXPECT_GE(timing(0, "TimeRows1"), 0);
    // The first break keeps its default of 50 rows.
    EXPECT_EQ(timing(0, "TimeRows1Count"), 50);
    EXPECT_EQ(timing(0, "TimeRows2"), -1);
    // The third break is based on the unmeasured second: its time is its own, never below 0.
    EXPECT_GE(timing(0, "TimeRows3"), 0);
    // The third break's default lies beyond 600 rows, so it reaches the end and counts all 600.
    EXPECT_EQ(timing(0, "TimeRows3Count"), 600);
    EXPECT_EQ(timing(0, "TimeAllRowsCount"), 600);
    // With the first-row step off, its log line never appears.
    EXPECT_EQ(maskedLog().count(QStringLiteral("First Row Retrieved")), 0);
}

TEST_F(TuneThreadTest, AnUpdateFallsBackToClientSideAndChangesNothing)
{
    // The salary is read on a separate session before the run so it can be compared afterwards.
    const QString salary = [] {
        auto session = LogOnDemo();
        return ScalarText(*session, QStringLiteral("select sal from emp where empno = 103"));
    }();
    open({ QStringLiteral("select ename from emp"),
        QStringLiteral("update emp set sal = sal + 1 where empno = 103") });
    execute(true);
    runToEnd();
    const QString log = maskedLog();
    // The update cannot go into the package, so both the specification and the body fail and the
    // run switches to client-side retrieval.
    EXPECT_TRUE(log.contains(
        QStringLiteral("An error has occurred while creating the package specification.  "
                       "Server-side retrieval disabled.\n"
                       "Examine DBA_ERRORS for package <package>\n\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "An error has occurred while creating the package body.  Server-side retrieval "
        "disabled.\nExamine DBA_ERRORS for package body <package>\n\n")))
        << log.toStdString();
    // Timed by the client: the change's row count is what it processed.
    EXPECT_EQ(timing(1, "TimeAllRowsCount"), 1);
    EXPECT_NE(timing(1, "TimeFirstRow"), -1);
    // An unchanged salary shows the client-side run left no change of the update in the table.
    EXPECT_EQ(scalar(QStringLiteral("select sal from emp where empno = 103")), salary);
    EXPECT_EQ(packagesLeft(), QStringLiteral("0"));
    // Mixing both kinds of retrieval in one run produces this single warning, with its CRLF line
    // break.
    EXPECT_EQ(messages,
        QStringList { QStringLiteral(
            "Server-side retrieval and client-side retrieval were each used during this tune "
            "operation.\r\nThis could cause imbalance in the timed statistics.  Examine the log "
            "for more information.") });
}

TEST_F(TuneThreadTest, FirstStatementTwiceKeepsTheSecondTimings)
{
    open({ QStringLiteral("select level n from dual connect by level <= 300"),
        QStringLiteral("select ename from emp") });
    execute(true);
    runToEnd();
    const QString log = window->LogMemo()->toPlainText();
    // Only the first statement is executed again, and its plan is still fetched only once.
    EXPECT_EQ(log.count(QStringLiteral("Executing statement \"Statement 1\" again.")), 1);
    EXPECT_EQ(
        log.count(QStringLiteral("Getting execution plan for statement: \"Statement 1\"")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Executing statement \"Statement 2\" again.")), 0);
    // Two measurements of the first statement; the one kept is the second. The second break
    // reached the end, so it is the time of all rows as well.
    const QRegularExpression allRows(QStringLiteral("All rows retrieved \\(300\\): (.*)\n"));
    // Collects the time of every all-rows line in log order; the first statement ran twice, so
    // there are two.
    QStringList times;
    for (auto it = allRows.globalMatch(log); it.hasNext();)
        times.append(it.next().captured(1));
    ASSERT_EQ(times.size(), 2) << log.toStdString();
    // The stored time matches the second measurement once formatted by ElapsedTimeText.
    EXPECT_EQ(ElapsedTimeText(timing(0, "TimeAllRows")), times[1]);
    EXPECT_EQ(timing(0, "TimeAllRowsCount"), 300);
    // The emp query returns 8 rows in the demo schema.
    EXPECT_EQ(timing(1, "TimeAllRowsCount"), 8);
}

TEST_F(TuneThreadTest, CancelDuringASlowFetchEndsPromptlyAndLeavesNothingBehind)
{
    open({ kTenThousand });
    execute(false);
    // 200 ms per row makes 10000 rows take about 2000 s, so the run is still fetching when the
    // test acts.
    setRowDelay(200);
    ASSERT_TRUE(window->BeginTune());
    // During a run, starting again and opening a project are disabled and the editor is read-only.
    EXPECT_FALSE(window->Action(QStringLiteral("BeginTune1"))->isEnabled());
    EXPECT_TRUE(window->Action(QStringLiteral("CancelTune1"))->isEnabled());
    EXPECT_FALSE(window->Action(QStringLiteral("OpenProject1"))->isEnabled());
    EXPECT_TRUE(window->Editor()->ReadOnly());
    // Waits until the first break's step has begun, so the cancel arrives during a fetch.
    ASSERT_TRUE(waitFor([&] {
        return window->LogMemo()->toPlainText().contains(
            QStringLiteral("Timing retrieval of first 50 rows."));
    }));
    // From here on a row takes longer than the test may run: only the break ends the fetch.
    setRowDelay(600000);
    // Cancels through the action, as the toolbar or menu would.
    window->Action(QStringLiteral("CancelTune1"))->trigger();
    ASSERT_TRUE(waitFor([&] { return !window->Tuning(); }));
    // The delay is removed so the queries below are not slowed.
    setRowDelay(0);

    const QString log = maskedLog();
    EXPECT_TRUE(log.contains(QStringLiteral("User canceled tune operation."))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("Tune operation ending at <when>\n")));
    // Once the run ends, the actions and the editor return to their idle state.
    EXPECT_TRUE(window->Action(QStringLiteral("BeginTune1"))->isEnabled());
    EXPECT_FALSE(window->Action(QStringLiteral("CancelTune1"))->isEnabled());
    EXPECT_TRUE(window->Action(QStringLiteral("OpenProject1"))->isEnabled());
    EXPECT_FALSE(window->Editor()->ReadOnly());
    EXPECT_EQ(packagesLeft(), QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from plan_table")), QStringLiteral("0"));
    // The cancelled statement keeps what it had: no timings of the broken run.
    EXPECT_EQ(timing(0, "TimeAllRows"), -1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// A step cancelled while it reads every row measured nothing: the log says the run was
// cancelled and names no rows retrieved for it, and the statement keeps no timings of it.
TEST_F(TuneThreadTest, ACancelWhileAllRowsAreReadLogsNoResultForTheStep)
{
    // Two billion rows cannot all be read within the test, so only the cancel ends the all-rows
    // step.
    open({ QStringLiteral("select level n from dual connect by level <= 2000000000") });
    execute(false);
    // Every break before it is switched off, so the first timed step is reading all rows.
    for (const char *step : { "chkTimeFirstRow", "chkTimeRows1", "chkTimeRows2", "chkTimeRows3" })
        window->Check(QLatin1String(step))->setChecked(false);
    ASSERT_TRUE(window->BeginTune());
    ASSERT_TRUE(waitFor([&] {
        return window->LogMemo()->toPlainText().contains(
            QStringLiteral("Timing retrieval of all rows."));
    }));
    // Calls CancelTune directly rather than through the action.
    window->CancelTune();
    ASSERT_TRUE(waitFor([&] { return !window->Tuning(); }, 60000));

    const QString log = maskedLog();
    // Only the log from the all-rows step onward is checked.
    const QString step = log.mid(log.indexOf(QStringLiteral("Timing retrieval of all rows.")));
    EXPECT_TRUE(step.contains(QStringLiteral("User canceled tune operation.")))
        << log.toStdString();
    EXPECT_FALSE(step.contains(QStringLiteral("rows retrieved"))) << log.toStdString();
    EXPECT_EQ(timing(0, "TimeAllRows"), -1);
    EXPECT_EQ(timing(0, "TimeAllRowsCount"), -1);
    EXPECT_EQ(packagesLeft(), QStringLiteral("0"));
}

TEST_F(TuneThreadTest, ClosingDuringARunCancelsAndWaits)
{
    open({ kTenThousand });
    execute(false);
    setRowDelay(200);
    ASSERT_TRUE(window->BeginTune());
    ASSERT_TRUE(waitFor([&] {
        return window->LogMemo()->toPlainText().contains(QStringLiteral("Timing retrieval"));
    }));
    // The run leaves the project changed: the save question is answered No.
    answers.push_back(mrNo);
    // close() must cancel the run and wait for it, so nothing is still running once it returns.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->Tuning());
    // The thread object outlives the close but is no longer running.
    EXPECT_FALSE(window->TuneThread()->Running());
    setRowDelay(0);
    EXPECT_EQ(packagesLeft(), QStringLiteral("0"));
    window.reset();
    // Nothing of the run is left to arrive.
    QApplication::processEvents();
}

TEST_F(TuneThreadTest, DestroyingTheWindowDuringARunJoinsIt)
{
    open({ kTenThousand });
    execute(false);
    setRowDelay(200);
    ASSERT_TRUE(window->BeginTune());
    ASSERT_TRUE(waitFor([&] {
        return window->LogMemo()->toPlainText().contains(QStringLiteral("Timing retrieval"));
    }));
    // Destroying the window mid-run must cancel the run and join its thread.
    window.reset();
    QApplication::processEvents();
    // The run was cancelled and ended before the window went, its package dropped.
    auto session = LogOnDemo();
    EXPECT_EQ(
        ScalarText(*session,
            QStringLiteral("select count(*) from user_objects where object_name like 'QD_TUNE%'")),
        QStringLiteral("0"));
    LogOffQuietly(session);
}

TEST_F(TuneThreadTest, AQuotedMixedCaseUserGetsServerSideTimings)
{
    const QByteArray previous = qgetenv("QD_STANDIN_CONFIG");
    // A configuration next to the program defines alias TUNE and a user whose name needs quotes;
    // the previous environment value is kept so it can be restored.
    const QString path = QDir(programDirectory()).filePath(QStringLiteral("tune.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[alias TUNE]\ndemo = yes\n[user \"Tuner\"@TUNE]\npassword = tuner\n");
    file.close();
    qputenv("QD_STANDIN_CONFIG", QFile::encodeName(path));
    // The quoted user name logs on as the mixed-case user, as the next check shows.
    open({ QStringLiteral("select level n from dual connect by level <= 30") },
        QStringLiteral("\"Tuner\""), QStringLiteral("tuner"), QStringLiteral("TUNE"));
    EXPECT_EQ(scalar(QStringLiteral("select user from dual")), QStringLiteral("Tuner"));
    execute(false);
    runToEnd();
    const QString log = maskedLog();
    EXPECT_FALSE(log.contains(QStringLiteral("Server-side retrieval disabled")))
        << log.toStdString();
    // The package is created with no error lines between creation and execution.
    EXPECT_TRUE(log.contains(QStringLiteral("Creating server-side package\nExecuting")));
    EXPECT_EQ(timing(0, "TimeAllRowsCount"), 30);
    EXPECT_EQ(packagesLeft(), QStringLiteral("0"));
    // The window goes before the environment variable is restored.
    window.reset();
    if (previous.isEmpty())
        qunsetenv("QD_STANDIN_CONFIG");
    else
        qputenv("QD_STANDIN_CONFIG", previous);
}

TEST(TuneThreadPackageName, IsAShortValidIdentifier)
{
    // The name must stay within 30 characters and match the QD_TUNE_ pattern that maskedLog masks.
    const QString name = TTuneThread::MakePackageName();
    EXPECT_LE(name.size(), 30);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^QD_TUNE_[0-9]+_[0-9]+$")).match(name).hasMatch())
        << name.toStdString();
}

} // namespace
} // namespace qd::test
