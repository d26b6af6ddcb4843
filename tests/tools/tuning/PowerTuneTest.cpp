// The statement tuning window: its project of statements and hints, the texts it builds, its
// project file and its questions, on a real session with the stand-in and real widgets.
#include "tools/tuning/PowerTune.h"

#include "classlib/AtomicFileSyncHook.h"
#include "classlib/Field.h"
#include "classlib/MemoryData.h"
#include "classlib/TextFile.h"
#include "common/FileLoadAnswer.h"
#include "common/ScriptedScreensTest.h"
#include "editor/SQLEditor.h"
#include "oracle/OracleSession.h"
#include "shell/AccountList.h"
#include "shell/MRUList.h"
#include "shell/SettingFont.h"
#include "shell/Settings.h"
#include "shell/WindowServices.h"
#include "tools/plan/ShowPlan.h"
#include "tools/tuning/PowerTuneHintPages.h"
#include "tools/tuning/Timings.h"
#include "tools/tuning/TuningProjectFile.h"

#include "editor/CodeMemoViews.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <tuple>

namespace qd::test {
namespace {

// A project of count statements, "S<i>" with the text "SELECT <i> FROM dual"; fill gives each
// whatever more a test needs.
TTuningProject selectStatements(
    int count, const std::function<void(TTuningStatement &, int)> &fill = {})
{
    TTuningProject project;
    for (int i = 0; i < count; ++i) {
        TTuningStatement statement;
        statement.name = QStringLiteral("S%1").arg(i);
        statement.text = QStringLiteral("SELECT %1 FROM dual").arg(i);
        if (fill)
            fill(statement, i);
        project.statements.push_back(statement);
    }
    return project;
}

class PowerTuneTest : public ScriptedScreensTest {
protected:
    std::unique_ptr<TPowerTune> open(const QStringList *sql, const QString &file = QString())
    {
        auto window = std::make_unique<TPowerTune>(nullptr,
            TLogonValues {
                QStringLiteral("DEMO"), QStringLiteral("HR"), QStringLiteral("HR"), QString() },
            sql, file);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->AskText = [this](const QString &caption, const QString &, QString &value) {
            asked.append(caption);
            if (names.isEmpty())
                return false;
            value = names.takeFirst();
            return true;
        };
        window->AskFileName = [this](bool, const QString &) { return fileAnswer; };
        return window;
    }

    // Types parameters for a hint and adds it to the current statement.
    static bool addHint(TPowerTune &window, const QString &hint, const QString &parameters)
    {
        window.ChooseHint(hint);
        window.ParameterEdit(window.HintPages()->currentIndex())->setText(parameters);
        return window.AddHint();
    }

    QStringList names;
    QStringList asked;
    QString fileAnswer;
};

TEST_F(PowerTuneTest, OpensWithTheSQLAsOneModifiedStatement)
{
    const QStringList sql = { QStringLiteral("SELECT *"), QStringLiteral("  FROM employees") };
    auto window = open(&sql);
    EXPECT_TRUE(window->Session()->Connected());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("  Rizer Edor - [hr@demo]"));
    ASSERT_EQ(window->StatementList()->count(), 1);
    EXPECT_EQ(window->StatementList()->item(0)->text(), QStringLiteral("Statement 1"));
    EXPECT_EQ(window->CurrentStatement(), 0);
    EXPECT_TRUE(window->Modified());
    EXPECT_FALSE(window->Editor()->Modified());
    EXPECT_EQ(window->QueryList().RecordCount(), 1);
    EXPECT_EQ(
        window->QueryList().FieldByName(QStringLiteral("ExecutionPlanCost"))->AsInteger(), -1);
    EXPECT_EQ(window->PlanMemo()->Text().section(QLatin1Char('\n'), 0, 0).trimmed(),
        QStringLiteral("Cost: unavailable"));
    EXPECT_TRUE(window->Editor()->Text().contains(QStringLiteral("FROM employees")));
    // The tuning run's commands are there; Cancel Tune has a key of its own.
    EXPECT_EQ(window->Action(QStringLiteral("BeginTune1"))->shortcut(),
        QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_EQ(window->Action(QStringLiteral("CancelTune1"))->shortcut(),
        QKeySequence(Qt::CTRL | Qt::Key_Pause));
    EXPECT_NE(window->Action(QStringLiteral("CancelTune1"))->shortcut(),
        window->Action(QStringLiteral("Copy1"))->shortcut());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(PowerTuneTest, AFailedLogonLeavesNoWindow)
{
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    const int before = int(QApplication::topLevelWidgets().size());
    EXPECT_THROW(TPowerTune(nullptr,
                     TLogonValues { QStringLiteral("DEMO"), QStringLiteral("HR"),
                         QStringLiteral("wrong"), QString() },
                     &sql, QString()),
        std::exception);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before);
}

TEST_F(PowerTuneTest, ConfigurationDefaultsAndOrderedRowCounts)
{
    auto window = open(nullptr);
    EXPECT_FALSE(window->Modified());
    EXPECT_TRUE(window->Check(QStringLiteral("chkExplainQueries"))->isChecked());
    EXPECT_FALSE(window->Check(QStringLiteral("chkRunQueries"))->isChecked());
    EXPECT_FALSE(window->Check(QStringLiteral("chkTimeFirstRow"))->isEnabled());
    EXPECT_EQ(window->RowCountEdit(0)->value(), 50);
    EXPECT_EQ(window->RowCountEdit(1)->value(), 500);
    EXPECT_EQ(window->RowCountEdit(2)->value(), 5000);
    window->Check(QStringLiteral("chkRunQueries"))->click();
    EXPECT_TRUE(window->Check(QStringLiteral("chkTimeFirstRow"))->isEnabled());
    EXPECT_TRUE(window->RowCountEdit(2)->isEnabled());

    window->RowCountEdit(1)->setValue(700);
    window->RowCountEdited(1);
    EXPECT_EQ(window->RowCountEdit(2)->minimum(), 701);
    EXPECT_EQ(window->RowCountEdit(0)->maximum(), 699);
    window->RowCountEdit(0)->setValue(120);
    window->RowCountEdited(0);
    EXPECT_EQ(window->RowCountEdit(1)->minimum(), 121);
    window->RowCountEdit(2)->setValue(9000);
    window->RowCountEdited(2);
    EXPECT_EQ(window->RowCountEdit(1)->maximum(), 8999);
}

TEST_F(PowerTuneTest, HintPagesShowParametersOnlyForHintsThatTakeThem)
{
    auto window = open(nullptr);
    const QStringList pages = { "Optimizer Goals", "Access Methods", "Join Orders",
        "Join Operations", "Parallel", "Misc" };
    ASSERT_EQ(window->HintPages()->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(window->HintPages()->tabText(i), pages[i]);
    struct Case {
        const char *hint;
        int page;
        bool shown;
    };
    for (const Case &c : { Case { "INDEX", 1, true }, Case { "USE_CONCAT", 1, false },
             Case { "RULE", 0, false }, Case { "USE_HASH", 3, true }, Case { "APPEND", 4, false },
             Case { "PARALLEL_INDEX", 4, true }, Case { "PUSH_SUBQ", 5, false },
             Case { "NOCACHE", 5, true } }) {
        window->ChooseHint(QLatin1String(c.hint));
        EXPECT_EQ(window->HintPages()->currentIndex(), c.page) << c.hint;
        EXPECT_EQ(window->ParameterEdit(c.page)->isEnabled(), c.shown) << c.hint;
        EXPECT_EQ(window->ParameterPanel(c.page)->height(), c.shown ? 25 : 0) << c.hint;
        EXPECT_TRUE(window->HintHelpMemo(c.page)->Text().startsWith(QStringLiteral("Description:")))
            << c.hint;
    }
    // Hiding the edit also empties it.
    window->ChooseHint(QStringLiteral("FULL"));
    window->ParameterEdit(1)->setText(QStringLiteral("emp"));
    window->ChooseHint(QStringLiteral("USE_CONCAT"));
    EXPECT_TRUE(window->ParameterEdit(1)->text().isEmpty());
}

// The help memo takes the two lines after the hint's name in the hint help list.
TEST(PowerTuneHintHelp, DescriptionAndSyntaxFollowTheName)
{
    const QStringList help = { "FULL", "Chooses a full table scan.", "FULL(table)", "INDEX",
        "Chooses an index scan.", "INDEX(table index)" };
    EXPECT_EQ(TuneHintHelpText(help, QStringLiteral("INDEX")),
        QStringLiteral("Description:\nChooses an index scan.\n\nSyntax:\nINDEX(table index)"));
    EXPECT_EQ(TuneHintHelpText(help, QStringLiteral("RULE")),
        QStringLiteral("Description:\n\n\nSyntax:\n"));
    EXPECT_EQ(TuneHintHelpText({ "FULL", "Only a description." }, QStringLiteral("FULL")),
        QStringLiteral("Description:\nOnly a description.\n\nSyntax:\n"));
}

TEST_F(PowerTuneTest, HintsGoIntoOneCommentAfterTheFirstKeyword)
{
    const QStringList sql = { QStringLiteral("SELECT * FROM emp") };
    auto window = open(&sql);
    EXPECT_EQ(window->HintsComment(0), QString());
    EXPECT_EQ(window->StatementText(0), QStringLiteral("SELECT * FROM emp"));

    ASSERT_TRUE(addHint(*window, QStringLiteral("INDEX"), QStringLiteral("  (emp pk_emp) ")));
    window->HintList().Last();
    EXPECT_EQ(window->HintList().FieldByName(QStringLiteral("Parameters"))->AsString(),
        QStringLiteral("emp pk_emp"));
    EXPECT_EQ(window->HintList().FieldByName(QStringLiteral("HintText"))->AsString(),
        QStringLiteral("INDEX(emp pk_emp)"));
    ASSERT_TRUE(addHint(*window, QStringLiteral("RULE"), QString()));
    EXPECT_EQ(window->HintsComment(0), QStringLiteral("/*+ INDEX(emp pk_emp) RULE */"));
    // A blank after the keyword gives two blanks after the comment.
    EXPECT_EQ(window->StatementText(0),
        QStringLiteral("SELECT /*+ INDEX(emp pk_emp) RULE */  * FROM emp"));
    EXPECT_EQ(window->TunedSQL()->Text(), window->StatementText(0));
    EXPECT_EQ(window->HintsGrid()->rowCount(), 2);
    EXPECT_EQ(window->SQLHintList().RecordCount(), 2);
    EXPECT_EQ(window->HintsComment(5), QString());

    // A second statement, with the keyword alone on its line and written in lower case.
    const int second = window->AddStatement(
        QStringLiteral("two"), QStringLiteral("  select\r\n  ename FROM emp"));
    window->StatementList()->setCurrentRow(second);
    EXPECT_EQ(window->CurrentStatement(), second);
    EXPECT_EQ(window->HintsGrid()->rowCount(), 0);
    ASSERT_TRUE(addHint(*window, QStringLiteral("FULL"), QStringLiteral("emp")));
    EXPECT_EQ(window->StatementText(second),
        QStringLiteral("  select /*+ FULL(emp) */ \r\n  ename FROM emp"));
    // The first statement's hints stay its own.
    EXPECT_EQ(window->HintsComment(0), QStringLiteral("/*+ INDEX(emp pk_emp) RULE */"));

    // Deleting a hint takes it out of the text.
    window->HintsGrid()->setCurrentCell(0, 0);
    window->DeleteHint();
    EXPECT_EQ(window->StatementText(second), QStringLiteral("  select\r\n  ename FROM emp"));
    EXPECT_EQ(window->HintList().RecordCount(), 2);
}

// Hints added to statements in turn lie interleaved in the hint list: each statement shown
// still has all its own hints, in the order they were added, and no other's.
TEST_F(PowerTuneTest, EachStatementShowsItsOwnHintsWhateverOrderTheyWereAddedIn)
{
    const QStringList sql = { QStringLiteral("SELECT * FROM emp") };
    auto window = open(&sql);
    window->AddStatement(QStringLiteral("two"), QStringLiteral("SELECT * FROM dept"));
    window->AddStatement(QStringLiteral("three"), QStringLiteral("SELECT * FROM bonus"));
    const struct {
        int statement;
        const char *hint;
        const char *parameters;
    } added[] = { { 0, "INDEX", "(emp pk_emp)" }, { 1, "FULL", "dept" }, { 0, "RULE", "" },
        { 2, "FULL", "bonus" }, { 1, "RULE", "" } };
    for (const auto &hint : added) {
        window->StatementList()->setCurrentRow(hint.statement);
        ASSERT_EQ(window->CurrentStatement(), hint.statement);
        ASSERT_TRUE(addHint(*window, QLatin1String(hint.hint), QLatin1String(hint.parameters)));
    }
    const struct {
        int statement;
        QStringList grid;
        QString comment;
    } expected[] = { { 1, { "FULL", "RULE" }, "/*+ FULL(dept) RULE */" },
        { 0, { "INDEX", "RULE" }, "/*+ INDEX(emp pk_emp) RULE */" },
        { 2, { "FULL" }, "/*+ FULL(bonus) */" } };
    for (const auto &statement : expected) {
        SCOPED_TRACE(statement.statement);
        window->StatementList()->setCurrentRow(statement.statement);
        QStringList grid;
        for (int row = 0; row < window->HintsGrid()->rowCount(); ++row)
            grid << window->HintsGrid()->item(row, 0)->text();
        EXPECT_EQ(grid, statement.grid);
        EXPECT_EQ(window->HintsComment(statement.statement), statement.comment);
    }
}

TEST_F(PowerTuneTest, AddHintMessages)
{
    auto window = open(nullptr);
    EXPECT_FALSE(window->AddHint());
    window->AddStatement(QStringLiteral("one"), QStringLiteral("SELECT 1 FROM dual"));
    window->StatementList()->setCurrentRow(0);
    window->HintPages()->setCurrentIndex(2);
    EXPECT_FALSE(window->AddHint());
    window->ChooseHint(QStringLiteral("HASH"));
    EXPECT_FALSE(window->AddHint());
    EXPECT_EQ(messages,
        QStringList({ "Please select a statement to add the hint to.", "Please select a hint.",
            "A parameter is required for the HASH hint." }));
    EXPECT_EQ(window->HintList().RecordCount(), 0);
    EXPECT_FALSE(window->Modified());
}

TEST_F(PowerTuneTest, SaveStatementKeepsTheFirstQuery)
{
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    struct Case {
        const char *text;
        bool saved;
        const char *message;
        const char *stored;
    };
    const Case cases[] = {
        { "-- only a comment\n", false, "No statement to save.", "SELECT 1 FROM dual" },
        { "INSERT INTO t VALUES (1);\n", false,
            "No SELECT, UPDATE or DELETE statement found.\nStatement not saved.",
            "SELECT 1 FROM dual" },
        { "INSERT INTO t VALUES (1);\nSELECT ename\n  FROM emp;\nDELETE FROM t;\n", true,
            "Only the first encountered SELECT, UPDATE or DELETE was saved.",
            "SELECT ename\r\n  FROM emp" },
    };
    for (const Case &c : cases) {
        messages.clear();
        window->Editor()->SetTextBuf(QString::fromUtf8(c.text));
        window->Editor()->SetModified(true);
        EXPECT_EQ(window->SaveStatement(), c.saved) << c.text;
        EXPECT_EQ(messages, QStringList { QString::fromUtf8(c.message) }) << c.text;
        window->QueryList().First();
        EXPECT_EQ(window->QueryList().FieldByName(QStringLiteral("QueryText"))->AsString(),
            QString::fromUtf8(c.stored))
            << c.text;
    }
    EXPECT_FALSE(window->Editor()->Modified());
    EXPECT_EQ(window->Editor()->Text(), QStringLiteral("SELECT ename\r\n  FROM emp"));
}

TEST_F(PowerTuneTest, StatementCommandsAskAndTell)
{
    auto window = open(nullptr);
    window->RenameStatement();
    window->DeleteStatement();
    EXPECT_EQ(messages,
        QStringList({ "Select a statement to rename.", "Select a statement to delete." }));
    messages.clear();

    names = { QStringLiteral("first") };
    window->NewStatement();
    ASSERT_EQ(window->StatementList()->count(), 1);
    EXPECT_EQ(window->CurrentStatement(), 0);
    EXPECT_TRUE(window->Editor()->Modified());
    EXPECT_TRUE(window->Modified());

    // Another statement while the editor is modified: Cancel keeps everything as it was.
    answers = { mrCancel };
    window->NewStatement();
    EXPECT_EQ(questions, QStringList { "Save the current SQL?" });
    EXPECT_EQ(window->StatementList()->count(), 1);

    names = { QString() };
    window->RenameStatement();
    EXPECT_EQ(messages, QStringList { "Name cannot be blank." });
    names = { QStringLiteral("renamed") };
    window->RenameStatement();
    EXPECT_EQ(window->StatementList()->item(0)->text(), QStringLiteral("renamed"));
    window->QueryList().First();
    EXPECT_EQ(window->QueryList().FieldByName(QStringLiteral("QueryName"))->AsString(),
        QStringLiteral("renamed"));

    window->Editor()->SetModified(false);
    addHint(*window, QStringLiteral("RULE"), QString());
    window->DeleteStatement();
    EXPECT_EQ(window->StatementList()->count(), 0);
    EXPECT_EQ(window->QueryList().RecordCount(), 0);
    EXPECT_EQ(window->HintList().RecordCount(), 0);
    EXPECT_EQ(window->CurrentStatement(), -1);
}

TEST_F(PowerTuneTest, ChoosingAnotherStatementAsksToSaveTheEditor)
{
    auto window = open(nullptr);
    window->AddStatement(QStringLiteral("a"), QStringLiteral("SELECT 1 FROM dual"));
    window->AddStatement(QStringLiteral("b"), QStringLiteral("SELECT 2 FROM dual"));
    window->StatementList()->setCurrentRow(0);
    window->Editor()->SetTextBuf(QStringLiteral("SELECT 3 FROM dual"));
    window->Editor()->SetModified(true);
    answers = { mrCancel };
    window->StatementList()->setCurrentRow(1);
    EXPECT_EQ(window->CurrentStatement(), 0);
    EXPECT_EQ(window->StatementList()->currentRow(), 0);
    answers = { mrYes };
    window->StatementList()->setCurrentRow(1);
    EXPECT_EQ(window->CurrentStatement(), 1);
    EXPECT_EQ(window->StatementText(0), QStringLiteral("SELECT 3 FROM dual"));
    EXPECT_EQ(window->Editor()->Text(), QStringLiteral("SELECT 2 FROM dual"));
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(PowerTuneTest, CompareGridSortsDescendingThenAscending)
{
    auto window = open(nullptr);
    const int costs[] = { 5, 20, -1, 7 };
    for (int i = 0; i < 4; ++i) {
        window->AddStatement(QStringLiteral("s%1").arg(i), QStringLiteral("SELECT 1 FROM dual"));
        window->QueryList().Last();
        window->QueryList().Edit();
        window->QueryList()
            .FieldByName(QStringLiteral("ExecutionPlanCost"))
            ->SetAsInteger(costs[i]);
        window->QueryList().Post();
    }
    const auto names = [&] {
        QStringList result;
        for (int row = 0; row < window->CompareGrid()->model()->rowCount(); ++row)
            result << window->CompareGrid()->model()->index(row, 0).data().toString();
        return result;
    };
    EXPECT_EQ(window->CompareGrid()->model()->headerData(1, Qt::Horizontal).toString(),
        QStringLiteral("Cost"));
    window->SortCompareGrid(1);
    EXPECT_EQ(names(), QStringList({ "s1", "s3", "s0", "s2" }));
    // The costs as they show, an empty cell where there is none.
    QStringList shownCosts;
    for (int row = 0; row < window->CompareGrid()->model()->rowCount(); ++row)
        shownCosts << window->CompareGrid()->model()->index(row, 1).data().toString();
    EXPECT_EQ(shownCosts, QStringList({ "20", "7", "5", "" }));
    window->SortCompareGrid(1);
    EXPECT_EQ(names(), QStringList({ "s2", "s0", "s3", "s1" }));
    window->SortCompareGrid(0);
    EXPECT_EQ(names(), QStringList({ "s3", "s2", "s1", "s0" }));
}

// Each column of the grid shows its own measure of each statement, as read from the file and as
// read back from the tables once the grid is refilled.
TEST_F(PowerTuneTest, OpeningAProjectShowsEachStatementsNumbersInTheirColumns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTuningProject project = selectStatements(3, [](TTuningStatement &statement, int i) {
        for (int n = 0; n < tnCount; ++n)
            statement.numbers[static_cast<size_t>(n)] = 100 * i + n;
    });
    project.statements[1].numbers[tnTimeRows2] = -1; // nothing measured: an empty cell
    const QString file = dir.filePath(QStringLiteral("numbers.ptp"));
    WriteTuningProject(file, project);
    auto window = open(nullptr);
    ASSERT_TRUE(window->OpenProject(file));
    const auto cells = [&] {
        QStringList result;
        const QAbstractItemModel *model = window->CompareGrid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                result << model->index(row, column).data().toString();
        return result;
    };
    const QStringList expected = { "S0", "0", "1", "2", "4", "6", "8", //
        "S1", "100", "101", "102", "", "106", "108", //
        "S2", "200", "201", "202", "204", "206", "208" };
    EXPECT_EQ(cells(), expected);
    window->SortCompareGrid(0);
    window->SortCompareGrid(0); // ascending by name: the file's order again, read from the tables
    EXPECT_EQ(cells(), expected);
}

TEST_F(PowerTuneTest, ProjectsSaveAndReopenAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("two.ptp"));
    const QStringList sql = { QStringLiteral("SELECT * FROM emp") };
    auto window = open(&sql);
    addHint(*window, QStringLiteral("FULL"), QStringLiteral("emp"));
    window->AddStatement(QStringLiteral("Second"), QStringLiteral("// odd\r\n   DELETE FROM t"));
    fileAnswer = file;
    ASSERT_TRUE(window->SaveProject());
    EXPECT_FALSE(window->Modified());
    EXPECT_EQ(window->ProjectFile(), file);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("  Rizer Edor - [hr@demo] - [") + file + "]");
    EXPECT_EQ(ReadFileBytes(file),
        QByteArray("V1\r\nHR\r\nDEMO\r\nStatement 1\r\n/ SELECT * FROM emp\r\n//\r\n//\r\n"
                   "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1\r\n/ FULL\r\n/ emp\r\n/ FULL(emp)\r\n//\r\n"
                   "Second\r\n/ // odd\r\n/    DELETE FROM t\r\n//\r\n//\r\n"
                   "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1\r\n//\r\n"));

    auto again = open(nullptr, file);
    EXPECT_EQ(again->ProjectFile(), file);
    EXPECT_FALSE(again->Modified());
    ASSERT_EQ(again->StatementList()->count(), 2);
    EXPECT_EQ(again->CurrentStatement(), 0);
    EXPECT_EQ(again->StatementText(0), QStringLiteral("SELECT /*+ FULL(emp) */  * FROM emp"));
    EXPECT_EQ(again->StatementText(1), QStringLiteral("// odd\r\n   DELETE FROM t"));
}

TEST_F(PowerTuneTest, ManyStatementsAllKeepTheirHints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TTuningProject project = selectStatements(300);
    const QString file = dir.filePath(QStringLiteral("many.ptp"));
    WriteTuningProject(file, project);
    auto window = open(nullptr, file);
    ASSERT_EQ(window->StatementList()->count(), 300);
    window->StatementList()->setCurrentRow(299);
    ASSERT_TRUE(addHint(*window, QStringLiteral("RULE"), QString()));
    EXPECT_EQ(window->StatementText(299), QStringLiteral("SELECT /*+ RULE */  299 FROM dual"));
    fileAnswer = file;
    ASSERT_TRUE(window->SaveProject());
    const TTuningProject back = ReadTuningProject(file);
    ASSERT_EQ(back.statements.size(), 300u);
    EXPECT_EQ(back.statements[299].hints.size(), 1u);
}

// Opening fills the comparison grid once, with a row per statement: refilled after each
// statement, a project of many took time growing with the square of their number.
TEST_F(PowerTuneTest, OpeningAProjectFillsTheComparisonGridOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TTuningProject project = selectStatements(300, [](TTuningStatement &statement, int) {
        statement.hints = { { "RULE", "", "RULE" } };
    });
    const QString file = dir.filePath(QStringLiteral("many.ptp"));
    WriteTuningProject(file, project);
    auto window = open(nullptr);
    int rowsMade = 0;
    QObject::connect(window->CompareGrid()->model(), &QAbstractItemModel::rowsInserted,
        [&rowsMade](const QModelIndex &, int first, int last) { rowsMade += last - first + 1; });
    ASSERT_TRUE(window->OpenProject(file));
    EXPECT_EQ(rowsMade, 300);
    EXPECT_EQ(window->CompareGrid()->model()->rowCount(), 300);
    EXPECT_EQ(
        window->CompareGrid()->model()->index(299, 0).data().toString(), QStringLiteral("S299"));
    // The statement shown has its own hints at hand, and no copy of every other one.
    for (const int shown : { 0, 299 }) {
        window->StatementList()->setCurrentRow(shown);
        ASSERT_EQ(window->HintsGrid()->rowCount(), 1);
        EXPECT_EQ(window->HintsGrid()->item(0, 0)->text(), QStringLiteral("RULE"));
        window->SQLHintList().SetFiltered(false);
        EXPECT_EQ(window->SQLHintList().RecordCount(), 1);
        window->SQLHintList().SetFiltered(true);
    }
    // The cells of a statement's numbers: empty where nothing was measured.
    EXPECT_EQ(window->CompareGrid()->model()->index(0, 1).data().toString(), QString());
    EXPECT_EQ(window->CompareGrid()->model()->columnCount(), 7);
    // Saved back, every statement keeps its own hint.
    ASSERT_TRUE(window->SaveProject());
    const TTuningProject back = ReadTuningProject(file);
    ASSERT_EQ(back.statements.size(), 300u);
    EXPECT_EQ(back.statements, project.statements);
}

// Opening builds each statement's row with all its values at once and its list item carrying
// its QueryID: the list shows the statements in the file's order with the first chosen and
// shown, each item finds its own row, the grid shows the same rows, and a renamed statement is
// renamed everywhere and saved so.
TEST_F(PowerTuneTest, AnOpenedProjectListsItsStatementsInOrderEachWithItsOwnRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTuningProject project;
    const auto statement = [](const QString &name, const QString &text, const QString &plan,
                               std::array<int, tnCount> numbers, std::vector<TTuningHint> hints) {
        TTuningStatement result;
        result.name = name;
        result.text = text;
        result.plan = plan;
        result.numbers = numbers;
        result.hints = std::move(hints);
        return result;
    };
    project.statements = {
        statement(QStringLiteral("Zeta"), QStringLiteral("SELECT 1 FROM dual"),
            QStringLiteral("SELECT STATEMENT\r\n  FAST DUAL"),
            { 12, 3, 4, 50, 5, 500, -1, -1, 9, 7 },
            { { "RULE", "", "RULE" }, { "FULL", "emp", "FULL(emp)" } }),
        statement(QStringLiteral("Alpha"), QStringLiteral("SELECT 2\r\n  FROM dual"), QString(),
            { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 }, {}),
        statement(QStringLiteral("Mid"), QStringLiteral("DELETE FROM t"), QStringLiteral("P"),
            { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { { "CACHE", "t", "CACHE(t)" } }),
    };
    const QString file = dir.filePath(QStringLiteral("three.ptp"));
    WriteTuningProject(file, project);
    // A window that held a statement already: the opened ones get new QueryIDs.
    const QStringList sql = { QStringLiteral("SELECT 0 FROM dual") };
    auto window = open(&sql);
    window->SetModified(false);
    ASSERT_TRUE(window->OpenProject(file));

    QListWidget *list = window->StatementList();
    ASSERT_EQ(list->count(), 3);
    // One line of text a row, laid out without measuring each name: a project of thousands was
    // measured name by name at its opening and at every relayout of the list.
    EXPECT_TRUE(list->uniformItemSizes());
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(window->CurrentStatement(), 0);
    EXPECT_EQ(window->Editor()->Text(), QStringLiteral("SELECT 1 FROM dual"));
    EXPECT_TRUE(window->PlanMemo()->Text().startsWith(QStringLiteral("Cost: 12")));
    const QAbstractItemModel *grid = window->CompareGrid()->model();
    ASSERT_EQ(grid->rowCount(), 3);
    QList<int> ids;
    for (int position = 0; position < 3; ++position) {
        const TTuningStatement &expected = project.statements[size_t(position)];
        SCOPED_TRACE(expected.name.toStdString());
        EXPECT_EQ(list->item(position)->text(), expected.name);
        const int id = list->item(position)->data(Qt::UserRole).toInt();
        ids << id;
        ASSERT_TRUE(window->QueryList().Locate(QStringLiteral("QueryID"), id, 0));
        TMemoryData &row = window->QueryList();
        EXPECT_EQ(row.FieldByName(QStringLiteral("QueryName"))->AsString(), expected.name);
        EXPECT_EQ(row.FieldByName(QStringLiteral("QueryText"))->AsString(), expected.text);
        EXPECT_EQ(row.FieldByName(QStringLiteral("ExecutionPlan"))->AsString(), expected.plan);
        EXPECT_EQ(row.FieldByName(QStringLiteral("ExecutionPlanCost"))->AsInteger(),
            expected.numbers[tnCost]);
        EXPECT_EQ(row.FieldByName(QStringLiteral("TimeAllRowsCount"))->AsInteger(),
            expected.numbers[tnTimeAllRowsCount]);
        EXPECT_EQ(grid->index(position, 0).data().toString(), expected.name);
        const int cost = expected.numbers[tnCost];
        EXPECT_EQ(grid->index(position, 1).data().toString(),
            cost == -1 ? QString() : QString::number(cost));
        EXPECT_EQ(grid->index(position, 6).data().toString(),
            expected.numbers[tnTimeAllRows] == -1
                ? QString()
                : QString::number(expected.numbers[tnTimeAllRows]));
    }
    // Each its own, none the earlier statement's.
    EXPECT_EQ(QSet<int>(ids.begin(), ids.end()).size(), 3);
    EXPECT_FALSE(ids.contains(1));
    EXPECT_EQ(window->StatementText(2), QStringLiteral("DELETE /*+ CACHE(t) */  FROM t"));

    list->setCurrentRow(1);
    EXPECT_EQ(window->Editor()->Text(), QStringLiteral("SELECT 2\r\n  FROM dual"));
    names = { QStringLiteral("Beta") };
    window->RenameStatement();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Beta"));
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), ids[1]);
    EXPECT_EQ(grid->index(1, 0).data().toString(), QStringLiteral("Beta"));
    fileAnswer = file;
    ASSERT_TRUE(window->SaveProject());
    project.statements[1].name = QStringLiteral("Beta");
    EXPECT_EQ(ReadTuningProject(file).statements, project.statements);
}

// A project is read on a worker while the window paints, behind a progress dialog whose
// Cancel leaves the window without a project and without a file, as a file that does not read.
TEST_F(PowerTuneTest, AProjectIsReadOnAWorkerBehindAProgressDialogWithCancel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TTuningProject project = selectStatements(3000);
    const QString file = dir.filePath(QStringLiteral("many.ptp"));
    WriteTuningProject(file, project);
    auto window = open(nullptr);
    for (const bool cancel : { true, false }) {
        SCOPED_TRACE(cancel ? "cancelled" : "read");
        FileLoadAnswer answer(cancel);
        EXPECT_EQ(window->OpenProject(file), !cancel);
        EXPECT_NE(answer.ReaderThread(), nullptr);
        EXPECT_NE(answer.ReaderThread(), QThread::currentThread());
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(window->StatementList()->count(), cancel ? 0 : 3000);
        EXPECT_EQ(window->ProjectFile(), cancel ? QString() : file);
        EXPECT_FALSE(window->Modified());
        if (cancel) {
            EXPECT_EQ(answer.DialogText(), QStringLiteral("Reading project ") + file);
        }
    }
}

// While another project is read, the window goes on showing the one it holds: its statements,
// the current one's text, the comparison grid's rows and the file in the caption, as the user
// sees them while the reader has not finished. Emptied first, it showed an empty project for as
// long as the read lasted.
TEST_F(PowerTuneTest, TheHeldProjectStaysShownUntilTheNextOneIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const QString &name, int count) {
        TTuningProject project;
        for (int i = 0; i < count; ++i) {
            TTuningStatement statement;
            statement.name = name + QString::number(i);
            statement.text = QStringLiteral("SELECT %1 FROM dual").arg(i);
            project.statements.push_back(statement);
        }
        const QString file = dir.filePath(name + QStringLiteral(".ptp"));
        WriteTuningProject(file, project);
        return file;
    };
    const QString first = write(QStringLiteral("old"), 3);
    const QString second = write(QStringLiteral("new"), 5000);
    auto window = open(nullptr);
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(window->OpenProject(first));
    const QString oldCaption = window->windowTitle();
    ASSERT_TRUE(oldCaption.contains(QStringLiteral("old.ptp"))) << oldCaption.toStdString();

    // The reader waits, at its first report, until the window has been looked at; the bound
    // only keeps a broken window from hanging the test.
    std::promise<void> looked;
    std::shared_future<void> lookedAt = looked.get_future().share();
    std::atomic<bool> reported { false };
    TFileLoadProgress::ReportHook = [&](qint64, qint64) {
        if (!reported.exchange(true))
            lookedAt.wait_for(std::chrono::seconds(60));
    };
    QListWidget *list = window->StatementList();
    const QAbstractItemModel *grid = window->CompareGrid()->model();
    QStringList shown;
    QStringList gridShown;
    QString editorText;
    QString caption;
    bool done = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!reported || done)
            return;
        done = true;
        QApplication::processEvents(); // whatever the window would show while it waits
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        for (int row = 0; row < grid->rowCount(); ++row)
            gridShown << grid->index(row, 0).data().toString();
        editorText = window->Editor()->Text();
        caption = window->windowTitle();
        looked.set_value();
    });
    look.start(1);
    const bool opened = window->OpenProject(second);
    TFileLoadProgress::ReportHook = nullptr;
    if (!done)
        looked.set_value();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(reported);
    ASSERT_TRUE(done) << "the window was not looked at while the project was read";
    const QStringList old = { "old0", "old1", "old2" };
    EXPECT_EQ(shown, old);
    EXPECT_EQ(gridShown, old);
    EXPECT_EQ(editorText, QStringLiteral("SELECT 0 FROM dual"));
    EXPECT_EQ(caption, oldCaption);
    // Once read, the new project replaces it whole.
    ASSERT_EQ(list->count(), 5000);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("new0"));
    EXPECT_EQ(grid->rowCount(), 5000);
    EXPECT_EQ(window->Editor()->Text(), QStringLiteral("SELECT 0 FROM dual"));
    EXPECT_EQ(window->ProjectFile(), second);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("new.ptp")));
}

TEST_F(PowerTuneTest, AFileThatDoesNotReadLeavesAnEmptyProjectWithoutAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("bad.ptp"));
    const QByteArray bytes = "V1\r\nHR\r\nDEMO\r\nS\r\n/ SELECT 1 FROM dual\r\n//\r\n//\r\n"
                             "1 2 3\r\n//\r\n";
    WriteFileAtomically(file, bytes);
    auto window = open(nullptr, file);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Could not open project ") + file))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ten whole numbers")));
    EXPECT_EQ(window->StatementList()->count(), 0);
    EXPECT_EQ(window->QueryList().RecordCount(), 0);
    EXPECT_TRUE(window->ProjectFile().isEmpty());
    EXPECT_FALSE(window->Modified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("  Rizer Edor - [hr@demo]"));
    // Saving now asks for a new name; the bad file is left as it was.
    fileAnswer.clear();
    EXPECT_FALSE(window->SaveProject());
    EXPECT_EQ(ReadFileBytes(file), bytes);
}

// The tables keep a statement's name and a hint's fields in a fixed number of UTF-8 bytes. A file
// with a longer value is refused as any file that does not read, and left as it was: taken
// cut, the next save wrote the cut value over the whole one.
TEST_F(PowerTuneTest, AFileWithValuesLongerThanTheTablesHoldIsRefusedAndLeftAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString euro = QStringLiteral("\u20AC"); // three bytes in UTF-8
    const TTuningHint rule { "RULE", "", "RULE" };
    struct Case {
        const char *what;
        QString name;
        TTuningHint hint;
        QString reason;
    };
    const QString tail = QStringLiteral(": the project cannot be opened without cutting it.");
    const Case cases[] = {
        { "a name one byte over", QString(257, u'n'), rule,
            "The statement name of statement 2 is longer than 256 bytes" + tail },
        { "a name whose last character crosses the limit", QStringLiteral("nn") + euro.repeated(85),
            rule, "The statement name of statement 2 is longer than 256 bytes" + tail },
        { "a hint name one byte over", QStringLiteral("S"), { QString(33, u'H'), "", "H" },
            "The hint name of statement 2 (hint 1) is longer than 32 bytes" + tail },
        { "parameters one byte over", QStringLiteral("S"), { "FULL", QString(257, u'p'), "F" },
            "The hint parameter text of statement 2 (hint 1) is longer than 256 bytes" + tail },
        { "a hint text one byte over", QStringLiteral("S"), { "FULL", "t", QString(513, u't') },
            "The hint text of statement 2 (hint 1) is longer than 512 bytes" + tail },
    };
    auto window = open(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTuningProject project;
        TTuningStatement first;
        first.name = QStringLiteral("first");
        first.text = QStringLiteral("SELECT 1 FROM dual");
        TTuningStatement second = first;
        second.name = c.name;
        second.hints = { c.hint };
        project.statements = { first, second };
        const QString file = dir.filePath(QStringLiteral("long.ptp"));
        const QByteArray bytes = TuningProjectBytes(project);
        WriteFileAtomically(file, bytes);
        messages.clear();
        EXPECT_FALSE(window->OpenProject(file));
        EXPECT_EQ(messages,
            QStringList {
                QStringLiteral("Could not open project ") + file + QLatin1Char('\n') + c.reason });
        EXPECT_EQ(window->StatementList()->count(), 0);
        EXPECT_EQ(window->QueryList().RecordCount(), 0);
        EXPECT_EQ(window->HintList().RecordCount(), 0);
        EXPECT_TRUE(window->ProjectFile().isEmpty());
        EXPECT_FALSE(window->Modified());
        // With no file kept, a save asks for a name (none given here): the file stays whole.
        fileAnswer.clear();
        EXPECT_FALSE(window->SaveProject());
        EXPECT_EQ(ReadFileBytes(file), bytes);
    }
}

// A value that fits to the byte is kept whole through the tables, multi-byte characters at the
// very end included, and saved back as it was read.
TEST_F(PowerTuneTest, ValuesThatFitToTheByteSurviveOpeningAndSaving)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString euro = QStringLiteral("\u20AC");
    const QString smile = QString::fromUcs4(U"\U0001F600");
    TTuningProject project;
    project.userName = QStringLiteral("HR");
    project.database = QStringLiteral("DEMO");
    TTuningStatement statement;
    statement.name = QStringLiteral("n") + euro.repeated(85);
    statement.text = QStringLiteral("SELECT * FROM emp");
    statement.hints = { { QString(32, u'H'), QStringLiteral("p") + euro.repeated(85),
        QStringLiteral("nn") + euro.repeated(170) } };
    TTuningStatement second = statement;
    second.name = QStringLiteral("nnnn") + smile.repeated(63);
    second.hints.clear();
    project.statements = { statement, second };
    const QString file = dir.filePath(QStringLiteral("fits.ptp"));
    const QByteArray bytes = TuningProjectBytes(project);
    WriteFileAtomically(file, bytes);
    auto window = open(nullptr, file);
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(window->StatementList()->count(), 2);
    EXPECT_EQ(window->StatementList()->item(0)->text(), statement.name);
    EXPECT_EQ(window->StatementList()->item(1)->text(), second.name);
    window->QueryList().First();
    EXPECT_EQ(
        window->QueryList().FieldByName(QStringLiteral("QueryName"))->AsString(), statement.name);
    window->HintList().First();
    EXPECT_EQ(window->HintList().FieldByName(QStringLiteral("Parameters"))->AsString(),
        statement.hints[0].parameters);
    EXPECT_EQ(window->HintList().FieldByName(QStringLiteral("HintText"))->AsString(),
        statement.hints[0].hintText);
    window->SetModified(true);
    ASSERT_TRUE(window->SaveProject());
    EXPECT_EQ(ReadFileBytes(file), bytes);
}

// A name or hint parameters typed longer than the tables hold are refused with a message and
// change nothing; typed to the byte, they are kept whole.
TEST_F(PowerTuneTest, TypedValuesLongerThanTheTablesHoldAreRefused)
{
    const QString euro = QStringLiteral("\u20AC");
    const QString overName = QStringLiteral("nn") + euro.repeated(85); // 257 bytes
    const QString nameMessage = QStringLiteral(
        "The name is longer than 256 bytes, the most it may hold; nothing was changed.");
    auto window = open(nullptr);
    window->AddStatement(QStringLiteral("kept"), QStringLiteral("SELECT * FROM emp"));
    window->StatementList()->setCurrentRow(0);
    window->Editor()->SetModified(false);
    window->SetModified(false);

    names = { overName };
    window->RenameStatement();
    names = { overName };
    window->NewStatement();
    EXPECT_EQ(messages, QStringList({ nameMessage, nameMessage }));
    ASSERT_EQ(window->StatementList()->count(), 1);
    EXPECT_EQ(window->StatementList()->item(0)->text(), QStringLiteral("kept"));
    EXPECT_EQ(window->QueryList().RecordCount(), 1);
    window->QueryList().First();
    EXPECT_EQ(window->QueryList().FieldByName(QStringLiteral("QueryName"))->AsString(),
        QStringLiteral("kept"));
    EXPECT_FALSE(window->Modified());

    messages.clear();
    const QString atLimit = QStringLiteral("n") + euro.repeated(85);
    names = { atLimit };
    window->RenameStatement();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(window->StatementList()->item(0)->text(), atLimit);
    window->QueryList().First();
    EXPECT_EQ(window->QueryList().FieldByName(QStringLiteral("QueryName"))->AsString(), atLimit);

    window->SetModified(false);
    EXPECT_FALSE(
        addHint(*window, QStringLiteral("FULL"), QStringLiteral("pp") + euro.repeated(85)));
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("The parameter text is longer than 256 bytes, the most it "
                                     "may hold; nothing was changed.") });
    EXPECT_EQ(window->HintList().RecordCount(), 0);
    EXPECT_FALSE(window->Modified());
    EXPECT_EQ(window->StatementText(0), QStringLiteral("SELECT * FROM emp"));

    // The parentheses around typed parameters are not theirs: 256 bytes within them fit.
    messages.clear();
    const QString parameters = QStringLiteral("p") + euro.repeated(85);
    ASSERT_TRUE(
        addHint(*window, QStringLiteral("FULL"), QLatin1Char('(') + parameters + QLatin1Char(')')));
    EXPECT_TRUE(messages.isEmpty());
    window->HintList().First();
    EXPECT_EQ(window->HintList().FieldByName(QStringLiteral("Parameters"))->AsString(), parameters);
    EXPECT_EQ(window->StatementText(0),
        QStringLiteral("SELECT /*+ FULL(") + parameters + QStringLiteral(") */  * FROM emp"));
}

TEST_F(PowerTuneTest, ClosingAModifiedProjectAsksAndCancelKeepsTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    window->show();
    answers = { mrCancel };
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(questions, QStringList { "Save the current project?" });

    // Yes saves under the name given; then the window goes.
    fileAnswer = dir.filePath(QStringLiteral("kept.ptp"));
    answers = { mrYes };
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(QFile::exists(fileAnswer));

    // With a file the question names the changes; No drops them.
    auto reopened = open(nullptr, fileAnswer);
    reopened->show();
    reopened->AddStatement(QStringLiteral("more"), QString());
    reopened->SetModified(true);
    questions.clear();
    answers = { mrNo };
    EXPECT_TRUE(reopened->close());
    EXPECT_EQ(questions,
        QStringList { QStringLiteral("Save changes to the current project?\n")
            + QDir::toNativeSeparators(fileAnswer) });
    EXPECT_EQ(ReadTuningProject(fileAnswer).statements.size(), 1u);

    // Close Project asks the same and empties the window.
    auto third = open(nullptr, fileAnswer);
    third->SetModified(true);
    answers = { mrNo };
    EXPECT_TRUE(third->CloseProject());
    EXPECT_EQ(third->StatementList()->count(), 0);
    EXPECT_TRUE(third->ProjectFile().isEmpty());
}

TEST_F(PowerTuneTest, CtrlCCopiesInTheEditor)
{
    const QStringList sql = { QStringLiteral("SELECT 42 FROM dual") };
    auto window = open(&sql);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    window->Editor()->setFocus();
    window->Editor()->SelectAll();
    QApplication::clipboard()->clear();
    QTest::keyClick(window->Editor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("SELECT 42 FROM dual"));
    // The Edit items follow the focused control: Replace only in the statement editor, and
    // nothing to type into in the plan.
    EXPECT_TRUE(window->Action(QStringLiteral("Replace1"))->isEnabled());
    EXPECT_TRUE(window->Action(QStringLiteral("Paste1"))->isEnabled());
    window->Pages()->setCurrentIndex(0);
    qobject_cast<QTabWidget *>(window->PlanMemo()->parentWidget()->parentWidget())
        ->setCurrentWidget(window->PlanMemo());
    window->PlanMemo()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(window->Action(QStringLiteral("Replace1"))->isEnabled());
    EXPECT_FALSE(window->Action(QStringLiteral("Paste1"))->isEnabled());
    EXPECT_FALSE(window->Action(QStringLiteral("Undo1"))->isEnabled());
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(PowerTuneTest, TheToolBarRunsTheCommandsAndFollowsTheirRules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tool.ptp"));
    {
        const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
        auto first = open(&sql);
        fileAnswer = file;
        ASSERT_TRUE(first->SaveProject());
    }
    auto window = open(nullptr, file);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const char *name : { "btnExec", "btnCancel", "btnOpenProject", "btnSaveProject",
             "btnSaveSQL", "btnCut", "btnPaste", "btnUndo", "btnRedo" }) {
        QToolButton *button = window->Button(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->parentWidget(), window->ToolBar()) << name;
    }
    const auto enabled
        = [&](const char *name) { return window->Button(QLatin1String(name))->isEnabled(); };
    // An opened project, unchanged: nothing to save and no run to cancel.
    EXPECT_TRUE(enabled("btnExec"));
    EXPECT_FALSE(enabled("btnCancel"));
    EXPECT_TRUE(enabled("btnOpenProject"));
    EXPECT_FALSE(enabled("btnSaveProject"));
    EXPECT_FALSE(window->Action(QStringLiteral("SaveProject1"))->isEnabled());
    EXPECT_FALSE(enabled("btnSaveSQL"));

    // Editing the statement offers both saves: the statement's and the project's.
    window->activateWindow();
    window->Editor()->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(enabled("btnCut"));
    EXPECT_TRUE(enabled("btnPaste"));
    EXPECT_FALSE(enabled("btnUndo"));
    window->Editor()->SetCaretParagraph(0);
    window->Editor()->SetCaretColumn(7);
    QTest::keyClicks(window->Editor(), QStringLiteral("2+"));
    EXPECT_TRUE(window->Editor()->Modified());
    EXPECT_TRUE(enabled("btnUndo"));
    EXPECT_TRUE(enabled("btnSaveSQL"));
    EXPECT_TRUE(window->Action(QStringLiteral("SaveSQL1"))->isEnabled());
    EXPECT_TRUE(enabled("btnSaveProject"));
    EXPECT_TRUE(window->Action(QStringLiteral("SaveProject1"))->isEnabled());
    window->Button(QStringLiteral("btnSaveProject"))->click();
    EXPECT_FALSE(window->Editor()->Modified());
    EXPECT_FALSE(window->Modified());
    EXPECT_FALSE(enabled("btnSaveProject"));
    EXPECT_FALSE(enabled("btnSaveSQL"));
    EXPECT_EQ(
        ReadTuningProject(file).statements.at(0).text, QStringLiteral("SELECT 2+1 FROM dual"));

    // Save SQL saves the edited statement into the project, which then has something to save.
    window->Editor()->SetCaretParagraph(0);
    window->Editor()->SetCaretColumn(7);
    QTest::keyClicks(window->Editor(), QStringLiteral("3+"));
    window->Button(QStringLiteral("btnSaveSQL"))->click();
    EXPECT_FALSE(window->Editor()->Modified());
    EXPECT_TRUE(window->Modified());
    EXPECT_FALSE(enabled("btnSaveSQL"));
    EXPECT_TRUE(enabled("btnSaveProject"));

    // Undo and Redo act on the editor.
    const QString before = window->Editor()->Text();
    QTest::keyClicks(window->Editor(), QStringLiteral("x"));
    window->Button(QStringLiteral("btnUndo"))->click();
    EXPECT_EQ(window->Editor()->Text(), before);
    EXPECT_TRUE(enabled("btnRedo"));

    // Nothing to type into in the plan.
    window->Pages()->setCurrentIndex(0);
    qobject_cast<QTabWidget *>(window->PlanMemo()->parentWidget()->parentWidget())
        ->setCurrentWidget(window->PlanMemo());
    window->PlanMemo()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(enabled("btnCut"));
    EXPECT_FALSE(enabled("btnPaste"));
    EXPECT_FALSE(enabled("btnUndo"));
    EXPECT_FALSE(enabled("btnRedo"));

    // The run button starts a tune; once it has ended Cancel is off again.
    window->Button(QStringLiteral("btnExec"))->click();
    EXPECT_TRUE(window->Tuning());
    ASSERT_TRUE(waitFor([&] { return !window->Tuning(); }));
    EXPECT_TRUE(enabled("btnExec"));
    EXPECT_FALSE(enabled("btnCancel"));
    EXPECT_TRUE(enabled("btnOpenProject"));
    EXPECT_TRUE(
        window->LogMemo()->toPlainText().contains(QStringLiteral("Tune operation beginning")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(PowerTuneTest, TheRunDisablesTheToolBarsRunAndEditButtonsAndEnablesCancel)
{
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    ASSERT_TRUE(window->BeginTune());
    QStringList enabled;
    for (const char *name :
        { "btnExec", "btnCancel", "btnOpenProject", "btnCut", "btnPaste", "btnUndo", "btnRedo" })
        if (window->Button(QLatin1String(name))->isEnabled())
            enabled << QLatin1String(name);
    EXPECT_EQ(enabled, QStringList { "btnCancel" });
    // A focus change during the run leaves the run's buttons alone.
    window->Editor()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(window->Button(QStringLiteral("btnCut"))->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !window->Tuning(); }));
    EXPECT_FALSE(window->Button(QStringLiteral("btnCancel"))->isEnabled());
    EXPECT_TRUE(window->Button(QStringLiteral("btnExec"))->isEnabled());
    EXPECT_TRUE(window->Button(QStringLiteral("btnOpenProject"))->isEnabled());
}

TEST_F(PowerTuneTest, ThePlanIsShownInTheFixedFontOfTheExplainPlanWindow)
{
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    // The Explain Plan window's font for its plan, asked for as fixed-width (the offscreen
    // platform has no fonts of its own to tell by).
    const QFont font = window->PlanMemo()->font();
    EXPECT_EQ(font, PlanFont(QStringLiteral("SQLTextOutput")));
    EXPECT_TRUE(font.fixedPitch() || QFontInfo(font).fixedPitch()) << font.toString().toStdString();
}

TEST_F(PowerTuneTest, AStatementRowThatIsGoneIsReportedByEachViewThatReadsIt)
{
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    // The list still names the statement, the table no longer holds it.
    window->QueryList().First();
    window->QueryList().Delete();
    messages.clear();
    window->ShowStatement(0);
    EXPECT_EQ(messages,
        QStringList({ "Could not get query text.  The project may be corrupt.",
            "Could not get execution plan.  The project may be corrupt.",
            "Could not get timing information.  The project may be corrupt." }));
    EXPECT_TRUE(window->Editor()->Text().isEmpty());
}

// The main window as the tuning window sees it: its hint help, its commands and its recent list.
class FakeMainWindow : public MainWindowInterface {
public:
    FakeMainWindow()
    {
        for (const char *name :
            { "DBNavigator1", "EnterSecureMode1", "ShutOffSecuredFeatures1", "LockQuarloDesk1" }) {
            auto *action = new QAction(QLatin1String(name), &owner);
            QObject::connect(action, &QAction::triggered, [this, name] { triggered << name; });
            actions.insert(QLatin1String(name), action);
        }
        setMainWindow(this);
    }
    ~FakeMainWindow() override { setMainWindow(nullptr); }

    QWidget *MainWidget() override { return nullptr; }
    void AddMdiChild(QWidget *) override { }
    void CloseActiveChild() override { }
    TSettings &Settings() override { return settings; }
    TAccountList &AccountList() override { return accounts; }
    QString AccountFileName() const override { return QString(); }
    TMRUList &RecentFiles() override { return recentFiles; }
    TMRUList &RecentLogons() override { return recentLogons; }
    const QStringList &SQLKeywords() const override { return empty; }
    const QStringList &PLSQLKeywords() const override { return empty; }
    const QStringList &Hints() const override { return hints; }
    const QStringList &AliasList() const override { return empty; }
    bool SecurityActive() const override { return false; }
    bool ClosingAfterLock() const override { return closingAfterLock; }
    void AddSQLHistory(const QString &, const QString &, const QString &) override { }
    void OpenOrActivateFile(
        const QString &, const QString &, const QString &, const QString &) override
    {
    }
    void OpenRecentLogon(const TMRUItem &) override { }
    bool ExecuteLogon(TLogonValues &) override { return false; }
    QAction *MainAction(const QString &name) const override { return actions.value(name); }

    QObject owner;
    QHash<QString, QAction *> actions;
    QStringList triggered;
    TSettings settings;
    TAccountList accounts;
    TMRUList recentFiles;
    TMRUList recentLogons;
    QStringList empty;
    QStringList hints = { "FULL", "Chooses a full table scan.", "FULL(table)" };
    bool closingAfterLock = false;
};

QMenu *topMenu(TPowerTune &window, const QString &title)
{
    for (QAction *action : window.MenuBar()->actions())
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

TEST_F(PowerTuneTest, TheFileMenuListsTheRecentLogons)
{
    FakeMainWindow main;
    main.recentLogons.Add(TMRUKind::Logon, QStringLiteral("scott@demo"), QStringLiteral("SQL"),
        QString(), QString(), QStringLiteral("SCOTT"), QStringLiteral("DEMO"), QString(), true);
    auto window = open(nullptr);
    QMenu *file = topMenu(*window, QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QMenu *fileNew = file->actions().constFirst()->menu();
    ASSERT_NE(fileNew, nullptr);
    QStringList recent;
    for (QAction *action : fileNew->actions())
        if (auto *item = dynamic_cast<TMRUMenuItem *>(action))
            recent << item->Item().Text3 + u'@' + item->Item().LongText;
    EXPECT_EQ(recent, QStringList { "SCOTT@DEMO" });
}

TEST_F(PowerTuneTest, WorksWithTheMainWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeMainWindow main;
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);

    // Hint help comes from the main window's list.
    window->ChooseHint(QStringLiteral("FULL"));
    EXPECT_EQ(window->HintHelpMemo(1)->Text().remove(u'\r'),
        QStringLiteral("Description:\nChooses a full table scan.\n\nSyntax:\nFULL(table)"));

    // Window commands run the main window's; the security items mirror its state.
    window->Action(QStringLiteral("DBNavigator1"))->trigger();
    EXPECT_EQ(main.triggered, QStringList { "DBNavigator1" });
    main.actions.value(QStringLiteral("EnterSecureMode1"))->setEnabled(false);
    QMenu *file = topMenu(*window, QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    EXPECT_FALSE(window->Action(QStringLiteral("EnterSecureMode1"))->isEnabled());
    EXPECT_TRUE(window->Action(QStringLiteral("ShutOffSecuredFeatures1"))->isEnabled());
    // Locking follows the main window too: off while security is off, on once it is on.
    for (const bool on : { false, true }) {
        main.actions.value(QStringLiteral("LockQuarloDesk1"))->setEnabled(on);
        emit file->aboutToShow();
        EXPECT_EQ(window->Action(QStringLiteral("LockQuarloDesk1"))->isEnabled(), on);
    }

    // A saved project goes to the top of the recent list with its logon.
    fileAnswer = dir.filePath(QStringLiteral("recent.ptp"));
    ASSERT_TRUE(window->SaveProject());
    ASSERT_EQ(main.recentFiles.Count(), 1);
    EXPECT_EQ(main.recentFiles.Items(0).Path, fileAnswer);
    EXPECT_EQ(main.recentFiles.Items(0).Text3, QStringLiteral("HR"));
    EXPECT_EQ(main.recentFiles.Items(0).LongText, QStringLiteral("DEMO"));

    // Reopen lists it and opens it.
    window->CloseProject();
    EXPECT_EQ(window->StatementList()->count(), 0);
    QMenu *reopenMenu = nullptr;
    for (QAction *action : file->actions())
        if (action->objectName() == u"Reopen1")
            reopenMenu = action->menu();
    ASSERT_NE(reopenMenu, nullptr);
    emit reopenMenu->aboutToShow();
    auto *item = reopenMenu->actions().isEmpty()
        ? nullptr
        : dynamic_cast<TMRUMenuItem *>(reopenMenu->actions().constFirst());
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(window->ProjectFile(), fileAnswer);
    EXPECT_EQ(window->StatementList()->count(), 1);

    // After the screen lock was left by closing the program, a modified project goes unasked.
    window->show();
    window->SetModified(true);
    main.closingAfterLock = true;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'|').toStdString();
}

// A new window has nothing to undo, whether it starts empty or with a statement.
TEST_F(PowerTuneTest, UndoAndRedoStartDisabled)
{
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    for (const QStringList *start : { static_cast<const QStringList *>(nullptr), &sql }) {
        SCOPED_TRACE(start ? "with a statement" : "empty");
        auto window = open(start);
        EXPECT_FALSE(window->Action(QStringLiteral("Undo1"))->isEnabled());
        EXPECT_FALSE(window->Action(QStringLiteral("Redo1"))->isEnabled());
        EXPECT_FALSE(window->Button(QStringLiteral("btnUndo"))->isEnabled());
        EXPECT_FALSE(window->Button(QStringLiteral("btnRedo"))->isEnabled());
    }
}

// The run writes plans and timings into the project as it goes: the project is not saved
// halfway, by the menu, the button or the keys.
TEST_F(PowerTuneTest, SaveProjectIsOffWhileARunWritesTheProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("run.ptp"));
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    fileAnswer = file;
    ASSERT_TRUE(window->Modified());
    ASSERT_TRUE(window->Action(QStringLiteral("SaveProject1"))->isEnabled());
    ASSERT_TRUE(window->BeginTune());
    EXPECT_FALSE(window->Action(QStringLiteral("SaveProject1"))->isEnabled());
    EXPECT_FALSE(window->Action(QStringLiteral("SaveProjectAs1"))->isEnabled());
    EXPECT_FALSE(window->Button(QStringLiteral("btnSaveProject"))->isEnabled());
    EXPECT_FALSE(window->SaveProject());
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_TRUE(waitFor([&] { return !window->Tuning(); }));
    EXPECT_TRUE(window->Action(QStringLiteral("SaveProject1"))->isEnabled());
    EXPECT_TRUE(window->Button(QStringLiteral("btnSaveProject"))->isEnabled());
    EXPECT_TRUE(window->SaveProject());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// The run stores each statement's plan and timings as it goes: a statement cannot be deleted
// under it, by the button, the menu or the command, and the run's results all find their rows.
TEST_F(PowerTuneTest, NoStatementIsDeletedWhileARunStoresItsResults)
{
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    ASSERT_TRUE(window->SaveStatement());
    window->StatementList()->setCurrentRow(0);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("btnLBDelete"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    ASSERT_TRUE(window->BeginTune());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(window->Action(QStringLiteral("Delete1"))->isEnabled());
    window->DeleteStatement();
    EXPECT_EQ(window->StatementList()->count(), 1);
    ASSERT_TRUE(waitFor([&] { return !window->Tuning(); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(window->Action(QStringLiteral("Delete1"))->isEnabled());
    window->StatementList()->setCurrentRow(0);
    window->DeleteStatement();
    EXPECT_EQ(window->StatementList()->count(), 0);
}

// A project that cannot be written or read is told with the short input/output message of its
// error; opening then also says which project did not open.
TEST_F(PowerTuneTest, FileErrorsGiveTheStandardInputOutputMessages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);

    // The disk fills while the file is written: the old file stays.
    const QString file = dir.filePath(QStringLiteral("full.ptp"));
    WriteFileAtomically(file, QByteArray("old"));
    fileAnswer = file;
    AtomicFileSyncHook() = [](int) { return ENOSPC; };
    const bool saved = window->SaveProjectAs();
    AtomicFileSyncHook() = nullptr;
    EXPECT_FALSE(saved);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Disk is full.") });
    EXPECT_EQ(ReadFileBytes(file), QByteArray("old"));

    // A file that cannot be made at all says so in full, whatever the reason: a folder that
    // is not there, or a file where the folder should be.
    messages.clear();
    const QString missing = dir.filePath(QStringLiteral("missing/p.ptp"));
    fileAnswer = missing;
    EXPECT_FALSE(window->SaveProjectAs());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error: Cannot create file \"") + missing))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << messages[0].toStdString();
    messages.clear();
    // A file stands where the folder should be.
    fileAnswer = file + QStringLiteral("/p.ptp");
    EXPECT_FALSE(window->SaveProjectAs());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Error: Cannot create file \"")))
        << messages[0].toStdString();
    EXPECT_TRUE(window->ProjectFile().isEmpty());

    // A file that is not there.
    messages.clear();
    const QString gone = dir.filePath(QStringLiteral("gone.ptp"));
    auto fresh = open(nullptr);
    EXPECT_FALSE(fresh->OpenProject(gone));
    EXPECT_EQ(messages,
        (QStringList { QStringLiteral("Invalid filename."),
            QStringLiteral("Could not open project ") + gone }));
    EXPECT_TRUE(fresh->ProjectFile().isEmpty());
}

// A statement saved during a run would change the project under it: Save SQL is off from the
// run's start to its end, by the menu and the button.
TEST_F(PowerTuneTest, SaveSQLIsOffWhileARunGoes)
{
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    window->Editor()->setFocus();
    window->Editor()->SetSelText(QStringLiteral("SELECT 2 FROM dual -- "));
    ASSERT_TRUE(window->Editor()->Modified());
    ASSERT_TRUE(window->Action(QStringLiteral("SaveSQL1"))->isEnabled());
    ASSERT_TRUE(window->Button(QStringLiteral("btnSaveSQL"))->isEnabled());
    ASSERT_TRUE(window->BeginTune());
    EXPECT_FALSE(window->Action(QStringLiteral("SaveSQL1"))->isEnabled());
    EXPECT_FALSE(window->Button(QStringLiteral("btnSaveSQL"))->isEnabled());
    // Opening the SQL menu during the run leaves it off.
    QMenu *sqlMenu = topMenu(*window, QStringLiteral("&SQL"));
    ASSERT_NE(sqlMenu, nullptr);
    emit sqlMenu->aboutToShow();
    EXPECT_FALSE(window->Action(QStringLiteral("SaveSQL1"))->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !window->Tuning(); }));
    // After the run Save SQL follows the editor again.
    window->Editor()->SetSelText(QStringLiteral("SELECT 3 FROM dual -- "));
    EXPECT_TRUE(window->Action(QStringLiteral("SaveSQL1"))->isEnabled());
    EXPECT_TRUE(window->Button(QStringLiteral("btnSaveSQL"))->isEnabled());
}

// A project opened from inside the window has nothing to undo yet; typing gives Undo.
TEST_F(PowerTuneTest, UndoIsOffAfterAProjectIsOpenedFromTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("undo.ptp"));
    WriteTuningProject(file, selectStatements(3));
    auto window = open(nullptr);
    window->show();
    window->Editor()->setFocus();
    ASSERT_TRUE(window->OpenProject(file));
    EXPECT_EQ(window->StatementList()->count(), 3);
    EXPECT_FALSE(window->Editor()->CanUndo());
    EXPECT_FALSE(window->Action(QStringLiteral("Undo1"))->isEnabled());
    EXPECT_FALSE(window->Button(QStringLiteral("btnUndo"))->isEnabled());
    // Another statement shown: still nothing to undo.
    window->StatementList()->setCurrentRow(2);
    EXPECT_FALSE(window->Action(QStringLiteral("Undo1"))->isEnabled());
    EXPECT_FALSE(window->Button(QStringLiteral("btnUndo"))->isEnabled());
    window->Editor()->setFocus();
    window->Editor()->SetSelText(QStringLiteral("x"));
    EXPECT_TRUE(window->Action(QStringLiteral("Undo1"))->isEnabled());
    EXPECT_TRUE(window->Button(QStringLiteral("btnUndo"))->isEnabled());
}

// The statement editors show the SQL editor font of the options, and a new one at once.
TEST_F(PowerTuneTest, TheStatementEditorsUseTheEditorFontOfTheOptions)
{
    FakeMainWindow main;
    TSettingItem *item = main.settings.Settings().Add();
    item->SetName(QStringLiteral("SQLEditor"));
    item->SetDataType(stFont);
    SettingFont font;
    font.name = QStringLiteral("DejaVu Sans Mono");
    font.size = 13;
    item->SetFont(font);
    const QStringList sql = { QStringLiteral("SELECT 1 FROM dual") };
    auto window = open(&sql);
    for (QWidget *editor :
        { static_cast<QWidget *>(window->Editor()), static_cast<QWidget *>(window->TunedSQL()) }) {
        EXPECT_EQ(editor->font(), PlanFont(QStringLiteral("SQLEditor")));
        EXPECT_EQ(editor->font().pointSize(), 13);
        // Fixed-width, as the statements' columns need.
        EXPECT_TRUE(editor->font().fixedPitch() || QFontInfo(editor->font()).fixedPitch());
    }
    font.size = 16;
    item->SetFont(font);
    window->MainSettingsChanged(main.settings, { QStringLiteral("SQLEditor") });
    EXPECT_EQ(window->Editor()->font().pointSize(), 16);
    EXPECT_EQ(window->TunedSQL()->font().pointSize(), 16);
}

// What a run hands over in one go reaches each statement's row, however the table is sorted;
// a later result for a statement replaces an earlier one, and a result for a statement that is
// gone is reported.
TEST_F(PowerTuneTest, ResultsHandedOverTogetherReachTheirStatements)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("batch.ptp"));
    WriteTuningProject(file, selectStatements(5));
    auto window = open(nullptr, file);
    window->SortCompareGrid(0); // by name, descending: S4 first
    const auto idOf = [&](int position) {
        return window->StatementList()->item(position)->data(Qt::UserRole).toInt();
    };
    TTuneResults results;
    results.Log = QStringList { QStringLiteral("one"), QString(), QStringLiteral("two") };
    results.Plans.push_back({ idOf(1), { QStringLiteral("plan of S1, first") }, 5 });
    results.Plans.push_back({ idOf(3), { QStringLiteral("plan of S3") }, 7 });
    results.Plans.push_back({ idOf(1), { QStringLiteral("plan of S1") }, 6 });
    results.Plans.push_back({ 999, { QStringLiteral("nobody's") }, 1 });
    TTimings first;
    first.TimeFirstRow = 10;
    first.TimeAllRows = 20;
    first.TimeAllRowsCount = 1;
    TTimings second = first;
    second.TimeFirstRow = 11;
    results.Timings.push_back({ idOf(4), first });
    results.Timings.push_back({ idOf(4), second });
    window->ApplyRunResults(results);

    EXPECT_EQ(window->LogMemo()->toPlainText(), QStringLiteral("one\n\ntwo"));
    EXPECT_EQ(messages,
        QStringList { QStringLiteral(
            "Could not add execution plan to statement.  The project may be corrupt.") });
    TMemoryData &q = window->QueryList();
    const auto row = [&](int position) {
        EXPECT_TRUE(q.Locate(QStringLiteral("QueryID"), idOf(position), 0));
        return std::tuple { q.FieldByName(QStringLiteral("ExecutionPlan"))->AsString(),
            q.FieldByName(QStringLiteral("ExecutionPlanCost"))->AsInteger(),
            q.FieldByName(QStringLiteral("TimeFirstRow"))->AsInteger(),
            q.FieldByName(QStringLiteral("TimeAllRowsCount"))->AsInteger() };
    };
    EXPECT_EQ(row(0), std::tuple(QString(), -1, -1, -1));
    EXPECT_EQ(row(1), std::tuple(QStringLiteral("plan of S1"), 6, -1, -1));
    EXPECT_EQ(row(2), std::tuple(QString(), -1, -1, -1));
    EXPECT_EQ(row(3), std::tuple(QStringLiteral("plan of S3"), 7, -1, -1));
    EXPECT_EQ(row(4), std::tuple(QString(), -1, 11, 1));
    // The grid, still sorted by name descending, shows the new numbers.
    const QAbstractItemModel *grid = window->CompareGrid()->model();
    ASSERT_EQ(grid->rowCount(), 5);
    QStringList shown;
    for (int r = 0; r < grid->rowCount(); ++r)
        shown << grid->index(r, 0).data().toString() + u'=' + grid->index(r, 1).data().toString()
                + u'/' + grid->index(r, 2).data().toString();
    EXPECT_EQ(shown, (QStringList { "S4=/11", "S3=7/", "S2=/", "S1=6/", "S0=/" }));
}

// The texts a run takes, all at once, are each statement's text with its hints.
TEST_F(PowerTuneTest, StatementTextsAreEachStatementsTextWithItsHints)
{
    const QStringList sql = { QStringLiteral("SELECT * FROM emp") };
    auto window = open(&sql);
    window->AddStatement(QStringLiteral("two"), QStringLiteral("select\n  ename from emp"));
    window->AddStatement(QStringLiteral("three"), QStringLiteral("update emp set sal = 1"));
    for (int position : { 1, 0, 1 }) {
        window->StatementList()->setCurrentRow(position);
        ASSERT_TRUE(addHint(*window, QStringLiteral("FULL"), QStringLiteral("emp")));
    }
    window->StatementList()->setCurrentRow(0);
    ASSERT_TRUE(addHint(*window, QStringLiteral("RULE"), QString()));
    const QStringList texts = window->StatementTexts();
    ASSERT_EQ(texts.size(), 3);
    for (int position = 0; position < 3; ++position)
        EXPECT_EQ(texts[position], window->StatementText(position)) << position;
    EXPECT_EQ(texts[0], QStringLiteral("SELECT /*+ FULL(emp) RULE */  * FROM emp"));
    EXPECT_EQ(texts[1], QStringLiteral("select /*+ FULL(emp) FULL(emp) */ \n  ename from emp"));
    EXPECT_EQ(texts[2], QStringLiteral("update emp set sal = 1"));
}

} // namespace
} // namespace qd::test
