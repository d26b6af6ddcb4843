#include "WorksheetTestSupport.h"
#include "common/SendDrop.h"

#include "classlib/DataSetModel.h"
#include "classlib/IniFile.h"
#include "oracle/OracleSession.h"
#include "oracle_data/OracleDataSet.h"
#include "platform/ProgramDirectory.h"
#include "worksheet/EditorPane.h"
#include "worksheet/ErrorPane.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <iostream>

using namespace qd;
using qd::test::SendDrop;
using qd::test::WorksheetTest;

namespace {

QString gridText(TSQLForm *form, int row, int column)
{
    return form->GridModel()->index(row, column).data().toString();
}

} // namespace

// ---- Creation and states --------------------------------------------------------------------

TEST_F(WorksheetTest, UnconnectedWorksheetHasNoOutputPaneAndNoRunCommands)
{
    TSQLForm *form = open(QString(), QStringLiteral("select * from emp"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("SQL Editor"));
    EXPECT_EQ(form->StatusPanels()->PanelText(0), QStringLiteral("Not Connected"));
    EXPECT_EQ(form->OutputPanel()->height(), 0);
    EXPECT_FALSE(form->ConnectedState());
    EXPECT_FALSE(form->Session()->Connected());
    for (const char *name : { "Execute1", "ExecuteAtCursor1", "ExecuteAllAfterCursor1", "Commit1",
             "Rollback1", "Grid1", "DuplicateSession1" })
        EXPECT_FALSE(form->Action(QLatin1String(name))->isEnabled()) << name;
    for (const char *name : { "btnExec", "btnExecOne", "btnExecRest", "btnCommit", "btnRollback" })
        EXPECT_FALSE(form->Button(QLatin1String(name))->isEnabled()) << name;
    EXPECT_EQ(form->Button(QStringLiteral("btnConnect"))->toolTip(),
        QStringLiteral("Connect to database"));
    EXPECT_EQ(
        form->Action(QStringLiteral("Connect1"))->text(), QStringLiteral("Connect to Database"));
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select * from emp"));
    // Running without a session is refused with the Part's words.
    form->RunSQL(kpmAll, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("You are not connected to a database."));
}

TEST_F(WorksheetTest, ConnectedWorksheetShowsItsLogon)
{
    TSQLForm *form = open();
    ASSERT_TRUE(form->Session()->Connected());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("  SQL - [demo@demo]"));
    EXPECT_EQ(form->StatusPanels()->PanelText(0), QStringLiteral("demo@demo"));
    EXPECT_TRUE(form->Session()->ThreadSafe());
    EXPECT_TRUE(form->Session()->RollbackOnDisconnect());
    EXPECT_TRUE(form->DataSet()->ReadOnly());
    EXPECT_FALSE(form->DataSet()->QueryAllRecords());
    EXPECT_FALSE(form->ServerVersionText().isEmpty());
    EXPECT_GT(form->OutputPanel()->height(), 100);
    EXPECT_TRUE(form->Action(QStringLiteral("Execute1"))->isEnabled());
    EXPECT_FALSE(form->Action(QStringLiteral("Grid1"))->isEnabled());
    EXPECT_EQ(
        form->Action(QStringLiteral("Connect1"))->text(), QStringLiteral("Change Connection"));
}

TEST_F(WorksheetTest, FailedLogonLeavesNoWindow)
{
    EXPECT_ANY_THROW(TSQLForm::CreateWorksheet(nullptr,
        TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("wrong"), QString() },
        QString(), false));
}

TEST_F(WorksheetTest, LongDatabaseAndPasswordReachTheServerWhole)
{
    // An alias of 40 characters and a password of 70: neither may be cut on the way.
    const QString alias = QStringLiteral("A_VERY_LONG_NETWORK_ALIAS_OF_FORTY_CHAR");
    const QString password = QString(70, u'p');
    ASSERT_GT(alias.size(), 30);
    const QString config
        = QDir(qd::test::programDirectory()).filePath(QStringLiteral("standin.ini"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("[alias %1]\ndemo = yes\ndefault = yes\n[user DEMO@%1]\npassword = %2\n")
            .arg(alias, password)
            .toUtf8());
    file.close();
    qputenv("QD_STANDIN_CONFIG", config.toLocal8Bit());
    TSQLForm *form = open(alias, QString(), QStringLiteral("DEMO"), password);
    qunsetenv("QD_STANDIN_CONFIG");
    ASSERT_TRUE(form->Session()->Connected());
    EXPECT_EQ(form->Database(), alias);
    EXPECT_EQ(form->Password(), password);
    EXPECT_EQ(form->Session()->LogonDatabase(), alias);
}

// ---- Runs -----------------------------------------------------------------------------------

TEST_F(WorksheetTest, F5RunsOnlyTheStatementAtTheCaret)
{
    TSQLForm *form = open(QStringLiteral("DEMO"),
        QStringLiteral(
            "select 1 as n from dual;\nselect 2 as n from dual;\nselect 3 as n from dual;"));
    form->activateWindow();
    form->Editor()->setFocus();
    form->Editor()->setCaret(1, 3);
    QTest::keyClick(form->Editor()->control(), Qt::Key_F5);
    ASSERT_TRUE(form->Running() || form->GridModel()->rowCount() > 0);
    ASSERT_TRUE(waitForRun(form));
    // One query: the grid, with the second statement's row only.
    EXPECT_EQ(form->OutputPages()->currentIndex(), 0);
    ASSERT_EQ(form->GridModel()->rowCount(), 1);
    EXPECT_EQ(gridText(form, 0, 0), QStringLiteral("2"));
    EXPECT_TRUE(form->Action(QStringLiteral("Grid1"))->isEnabled());
    EXPECT_EQ(form->StatusPanels()->PanelText(2), QStringLiteral("1/1"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(WorksheetTest, F5SendsAOneLineBlockWhole)
{
    // The block is the whole line (a block ends only at a "/" line or the script's end), with
    // the statement before it left out.
    const QString block = QStringLiteral("declare n number; begin n := 1; end;");
    for (const auto &[text, line] : { std::pair { block, 0 },
             std::pair { QStringLiteral("select 1 from dual;\n") + block, 1 } }) {
        TSQLForm *form = open(QStringLiteral("DEMO"), text);
        form->activateWindow();
        form->Editor()->setFocus();
        form->Editor()->setCaret(line, 20);
        QTest::keyClick(form->Editor()->control(), Qt::Key_F5);
        ASSERT_TRUE(waitForRun(form));
        const QString output = form->TextOutput()->text();
        EXPECT_TRUE(output.contains(QStringLiteral("PL/SQL block completed successfully.")))
            << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("ORA-"))) << output.toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    }
}

TEST_F(WorksheetTest, ResultsAppearInTheGridAndAsText)
{
    TSQLForm *form
        = open(QStringLiteral("DEMO"), QStringLiteral("select ename from emp order by ename"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    EXPECT_EQ(form->OutputPages()->currentIndex(), 0);
    EXPECT_EQ(form->GridModel()->rowCount(), 8);
    EXPECT_EQ(form->GridModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("ENAME"));
    // The editor is itself again after the run.
    EXPECT_FALSE(form->Editor()->isReadOnly());
    EXPECT_NE(form->Editor()->color(), QColor(255, 255, 0));
    EXPECT_FALSE(form->windowTitle().startsWith(u'*'));

    // Two queries go to the text page.
    form->Editor()->setText(
        QStringLiteral("select dname from dept order by deptno;\nselect count(*) from emp;"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    EXPECT_EQ(form->OutputPages()->currentIndex(), 1);
    const QString text = form->TextOutput()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("FINANCE"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DNAME"))) << text.toStdString();
    EXPECT_FALSE(form->Action(QStringLiteral("Grid1"))->isEnabled());
}

TEST_F(WorksheetTest, RunStateAndControlsDuringARun)
{
    TSQLForm *form
        = open(QStringLiteral("DEMO"), QStringLiteral("begin dbms_lock.sleep(30); end;"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(form->Running());
    ASSERT_TRUE(waitFor([form] { return form->Editor()->isReadOnly(); }));
    EXPECT_EQ(form->Editor()->color(), QColor(255, 255, 0));
    EXPECT_TRUE(form->windowTitle().startsWith(u'*'));
    EXPECT_FALSE(form->Action(QStringLiteral("Execute1"))->isEnabled());
    EXPECT_FALSE(form->Button(QStringLiteral("btnCommit"))->isEnabled());
    EXPECT_TRUE(form->Action(QStringLiteral("Cancel1"))->isEnabled());
    EXPECT_TRUE(form->Button(QStringLiteral("btnCancel"))->isEnabled());

    // A second run, a commit and a rollback are refused with their messages and do not queue.
    form->RunSQL(kpmAll, 0);
    form->CommitWork();
    form->RollbackWork();
    EXPECT_EQ(messages,
        QStringList({ QStringLiteral("A query is already running."),
            QStringLiteral("Cannot commit while a statement is running."),
            QStringLiteral("Cannot rollback while a statement is running.") }));

    // Cancel ends the call; the window is usable again.
    form->CancelRun();
    ASSERT_TRUE(waitForRun(form));
    EXPECT_FALSE(form->Editor()->isReadOnly());
    EXPECT_TRUE(form->Action(QStringLiteral("Execute1"))->isEnabled());
    EXPECT_FALSE(form->Action(QStringLiteral("Cancel1"))->isEnabled());
    EXPECT_FALSE(form->windowTitle().startsWith(u'*'));
    form->Editor()->setText(QStringLiteral("select 'again' from dual"));
    messages.clear();
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ASSERT_EQ(form->GridModel()->rowCount(), 1);
    EXPECT_EQ(gridText(form, 0, 0), QStringLiteral("again"));
}

TEST_F(WorksheetTest, CommitIsAOneStatementRunWithItsMessage)
{
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("update dept set loc = loc"));
    form->CommitWork();
    ASSERT_TRUE(waitForRun(form));
    EXPECT_TRUE(messages.contains(QStringLiteral("Commit was successful.")))
        << messages.join(u'|').toStdString();
    form->RollbackWork();
    ASSERT_TRUE(waitForRun(form));
    EXPECT_TRUE(messages.contains(QStringLiteral("Rollback was successful.")));
}

TEST_F(WorksheetTest, ErrorIsListedAndGotoErrorSelectsItsLine)
{
    // The error sits on the third editor line, in the statement's second line.
    TSQLForm *form = open(QStringLiteral("DEMO"),
        QStringLiteral(
            "select 1 from dual;\nselect *\n  from no_such_table;\nselect 2 from dual;"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ErrorPane *pane = form->ErrorMessagesPane();
    ASSERT_EQ(pane->Count(), 1);
    EXPECT_TRUE(pane->ItemText(0).startsWith(QStringLiteral("3:8 - ")))
        << pane->ItemText(0).toStdString();
    EXPECT_TRUE(pane->ItemText(0).contains(QStringLiteral("ORA-00942")));
    EXPECT_EQ(pane->ItemPosition(0), 3 * 65536 + 8);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_TRUE(form->Action(QStringLiteral("ErrorMessages1"))->isChecked());
    EXPECT_EQ(form->StatusPanels()->PanelText(4), QStringLiteral("Errors occurred"));

    form->Editor()->setCaret(0, 0);
    pane->SetCurrentIndex(0);
    form->GotoError();
    EXPECT_EQ(form->Editor()->caretLine(), 2);
    EXPECT_EQ(form->Editor()->caretColumn(), 7);
}

TEST_F(WorksheetTest, GotoErrorDecodesPackedPositions)
{
    QStringList text;
    for (int i = 0; i < 20; ++i)
        text.append(QStringLiteral("line %1 with some text").arg(i + 1));
    TSQLForm *form = open(QString(), text.join(u'\n'));
    ErrorPane *pane = form->ErrorMessagesPane();
    pane->SetErrors(
        { { QStringLiteral("12:5 - boom"), 12, 5 }, { QStringLiteral("no position"), 0, 3 } });
    EXPECT_EQ(pane->ItemPosition(0), 12 * 65536 + 5);
    pane->SetCurrentIndex(0);
    form->GotoError();
    EXPECT_EQ(form->Editor()->caretLine(), 11);
    EXPECT_EQ(form->Editor()->caretColumn(), 4);
    // An item without a position leaves the caret alone.
    pane->SetCurrentIndex(1);
    form->GotoError();
    EXPECT_EQ(form->Editor()->caretLine(), 11);
    EXPECT_EQ(form->Editor()->caretColumn(), 4);
}

TEST_F(WorksheetTest, VariablesLiveFromRunToRun)
{
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("define who = HALVORSEN"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    EXPECT_TRUE(form->RunState().SubstitutionVariables.Exists(QStringLiteral("WHO")));
    form->Editor()->setText(QStringLiteral("select job from emp where ename = '&who'"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ASSERT_EQ(form->GridModel()->rowCount(), 1);
    EXPECT_EQ(gridText(form, 0, 0), QStringLiteral("DIRECTOR"));
}

// ---- Closing --------------------------------------------------------------------------------

TEST_F(WorksheetTest, ClosingDuringALongRunWaitsForTheRunner)
{
    TSQLForm *form
        = open(QStringLiteral("DEMO"), QStringLiteral("begin dbms_lock.sleep(60); end;"));
    QPointer<TSQLForm> guard(form);
    form->Editor()->setCaret(0, 0);
    form->Editor()->insertText(QStringLiteral("-- edited\n"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitFor([form] { return form->Editor()->isReadOnly(); }));
    QPointer<TQueryThread> thread(form->QueryThread());
    ASSERT_TRUE(thread);
    // Refusing to cancel keeps the window and the run.
    answers = { mrNo };
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->Running());
    // Agreeing cancels, declines saving the text and closes.
    answers = { mrYes, mrNo };
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions.value(0), QStringLiteral("Cancel the current query?"));
    EXPECT_EQ(questions.value(1), QStringLiteral("Cancel the current query?"));
    EXPECT_TRUE(questions.value(2).startsWith(QStringLiteral("File Untitled has been modified.")));
    EXPECT_TRUE(!thread || !thread->Running());
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }));
}

TEST_F(WorksheetTest, DeletingDuringARunIsSafe)
{
    TSQLForm *form
        = open(QStringLiteral("DEMO"), QStringLiteral("begin dbms_lock.sleep(60); end;"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitFor([form] { return form->Editor()->isReadOnly(); }));
    QPointer<TQueryThread> thread(form->QueryThread());
    delete form;
    EXPECT_TRUE(!thread || !thread->Running());
    QApplication::processEvents();
}

// ---- Dock layout ----------------------------------------------------------------------------

TEST_F(WorksheetTest, DockLayoutSurvivesAReopen)
{
    const QRect floating(150, 120, 420, 160);
    {
        TSQLForm *form = open(QString());
        ErrorPane *pane = form->ErrorMessagesPane();
        EXPECT_FALSE(pane->isHidden()); // the default: docked at the bottom, visible
        EXPECT_EQ(form->dockWidgetArea(pane), Qt::BottomDockWidgetArea);
        pane->setFloating(true);
        pane->setGeometry(floating);
        QApplication::processEvents();
        answers = { mrNo };
        form->close();
        QApplication::processEvents();
    }
    const TIniFile ini(ProgramDirectory::filePath(QStringLiteral("SQLForm.ini")));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("ErrorMessages"), QStringLiteral("Docked"), true));
    EXPECT_FALSE(
        ini.ReadString(QStringLiteral("DockSites"), QStringLiteral("BottomData"), QString())
            .isEmpty());
    {
        TSQLForm *form = open(QString());
        ErrorPane *pane = form->ErrorMessagesPane();
        EXPECT_TRUE(pane->isFloating());
        EXPECT_EQ(pane->geometry(), floating);
        // Hidden through the View menu, docked again: both survive the next reopen.
        pane->setFloating(false);
        form->Action(QStringLiteral("ErrorMessages1"))->trigger();
        EXPECT_TRUE(pane->isHidden());
        form->close();
        QApplication::processEvents();
    }
    TSQLForm *form = open(QString());
    EXPECT_TRUE(form->ErrorMessagesPane()->isHidden());
    EXPECT_FALSE(form->ErrorMessagesPane()->isFloating());
    EXPECT_FALSE(form->Action(QStringLiteral("ErrorMessages1"))->isChecked());
    // A run with errors shows the hidden pane again.
    form->ErrorMessagesPane()->hide();
}

// ---- Files ----------------------------------------------------------------------------------

TEST_F(WorksheetTest, DroppingOneFileOpensItInTheEditor)
{
    const QString path = QDir(qd::test::programDirectory()).filePath(QStringLiteral("drop.sql"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select * from dept;\r\n");
    file.close();
    TSQLForm *form = open(QString());
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(path) });
    QWidget *target = form->Editor()->dropTarget();
    EXPECT_TRUE(SendDrop(target, QPoint(5, 5), mime).entered);
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select * from dept;\n"));
    EXPECT_EQ(form->windowTitle(),
        QStringLiteral("SQL Editor - [") + QFileInfo(path).absoluteFilePath() + u']');
    EXPECT_TRUE(form->Action(QStringLiteral("CloseFile1"))->isEnabled());
    EXPECT_FALSE(form->Action(QStringLiteral("SaveFile1"))->isEnabled());
}

// ---- A large result ------------------------------------------------------------------------

// A result far longer than a screen is fetched as the grid scrolls: ten thousand rows are fifty
// of the worksheet's batches, as many as a million would need to show the same rule.
TEST_F(WorksheetTest, GridScrollsThroughALongResultWhileItIsFetched)
{
    constexpr int total = 10000;
    {
        auto session = qd::test::LogOnDemo();
        qd::test::CreateFreshTable(*session, QStringLiteral("ten"), QStringLiteral("n number"));
        for (int i = 0; i < 10; ++i)
            qd::test::RunSql(*session, QStringLiteral("insert into ten values (%1)").arg(i));
        qd::test::CreateFreshTable(
            *session, QStringLiteral("long_result"), QStringLiteral("id number"));
        qd::test::RunSql(*session,
            QStringLiteral(
                "insert into long_result select rownum from ten a, ten b, ten c, ten d"));
        qd::test::RunSql(*session, QStringLiteral("commit"));
        qd::test::LogOffQuietly(session);
    }
    TSQLForm *form = open(QStringLiteral("DEMO"), QStringLiteral("select id from long_result"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    DataSetModel *model = form->GridModel();
    QTableView *grid = form->Grid();
    // Only the first rows are there: the rest are fetched as the grid scrolls.
    ASSERT_GT(model->rowCount(), 0);
    EXPECT_LE(model->rowCount(), total / 10);
    EXPECT_TRUE(model->canFetchMore({}));
    EXPECT_EQ(gridText(form, 0, 0), QStringLiteral("1"));
    bool sawMiddle = false;
    int steps = 0;
    int rows = model->rowCount();
    while (model->canFetchMore({}) && steps < total) {
        grid->scrollToBottom();
        QApplication::processEvents();
        ++steps;
        // A scroll to the end brings a batch more, never the whole rest at once.
        EXPECT_TRUE(model->rowCount() == total || model->rowCount() - rows <= total / 10)
            << rows << " then " << model->rowCount();
        rows = model->rowCount();
        if (!sawMiddle && rows > total / 2) {
            // Half way: the grid shows the newest rows while the rest are still to come.
            sawMiddle = true;
            EXPECT_TRUE(model->canFetchMore({}));
            const int last = grid->rowAt(grid->viewport()->height() - 1);
            EXPECT_GT(last, total / 2 - 100);
            EXPECT_EQ(gridText(form, last, 0), QString::number(last + 1));
        }
    }
    EXPECT_TRUE(sawMiddle);
    ASSERT_EQ(model->rowCount(), total);
    EXPECT_EQ(gridText(form, total - 1, 0), QString::number(total));
    grid->setCurrentIndex(model->index(total - 1, 0));
    EXPECT_EQ(form->StatusPanels()->PanelText(2), QStringLiteral("%1/%1").arg(total));
}

// A query whose third row fails: the grid shows the two rows fetched before it, and the error is
// listed as any error of the statement is. A failure further on, met while the grid fetches
// more rows, leaves those rows too and is told in the status bar and a box.
TEST_F(WorksheetTest, RowsFetchedBeforeAFailingRowStayInTheGridWithTheError)
{
    {
        auto session = qd::test::LogOnDemo();
        qd::test::CreateFreshTable(
            *session, QStringLiteral("divisors"), QStringLiteral("n number"));
        qd::test::RunSql(*session,
            QStringLiteral("begin for i in 1 .. 500 loop insert into divisors values (i); "
                           "end loop; end;"));
        qd::test::RunSql(*session, QStringLiteral("commit"));
        qd::test::LogOffQuietly(session);
    }
    TSQLForm *form = open(
        QStringLiteral("DEMO"), QStringLiteral("select 1/(3-n) v, n l from divisors where n <= 5"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    EXPECT_EQ(form->OutputPages()->currentIndex(), 0);
    ASSERT_EQ(form->GridModel()->rowCount(), 2);
    EXPECT_EQ(gridText(form, 0, 1), QStringLiteral("1"));
    EXPECT_EQ(gridText(form, 1, 1), QStringLiteral("2"));
    EXPECT_FALSE(form->GridModel()->canFetchMore({}));
    ErrorPane *pane = form->ErrorMessagesPane();
    ASSERT_EQ(pane->Count(), 1);
    EXPECT_TRUE(pane->ItemText(0).contains(QStringLiteral("ORA-01476")))
        << pane->ItemText(0).toStdString();
    EXPECT_EQ(form->StatusPanels()->PanelText(4), QStringLiteral("Errors occurred"));

    // The first rows fill the grid; the row that fails comes with a later batch.
    form->Editor()->setText(QStringLiteral("select n l, 1/(450-n) v from divisors"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    EXPECT_EQ(form->ErrorMessagesPane()->Count(), 0);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    DataSetModel *model = form->GridModel();
    ASSERT_LT(model->rowCount(), 449);
    for (int steps = 0; model->canFetchMore({}) && steps < 100; ++steps)
        model->fetchMore({});
    EXPECT_EQ(model->rowCount(), 449);
    EXPECT_EQ(gridText(form, 448, 0), QStringLiteral("449"));
    EXPECT_TRUE(form->StatusPanels()->PanelText(4).startsWith(QStringLiteral("Error: ORA-01476")))
        << form->StatusPanels()->PanelText(4).toStdString();
    ASSERT_TRUE(waitFor([this] { return !messages.isEmpty(); }));
    EXPECT_TRUE(messages.first().contains(QStringLiteral("ORA-01476")))
        << messages.first().toStdString();

    // As text, the rows come before the error.
    form->Editor()->setText(
        QStringLiteral("select 'row' || n r, 1/(3-n) v from divisors;\nselect 'next' from dual;"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    EXPECT_EQ(form->OutputPages()->currentIndex(), 1);
    const QString text = form->TextOutput()->text();
    const qsizetype second = text.indexOf(QStringLiteral("row2"));
    EXPECT_TRUE(text.contains(QStringLiteral("row1"))) << text.toStdString();
    EXPECT_GE(second, 0) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("row3"))) << text.toStdString();
    EXPECT_GT(text.indexOf(QStringLiteral("ORA-01476")), second) << text.toStdString();
}

// Numbers longer than a double holds are shown with every digit the server holds; short ones
// and integer columns keep their number form.
TEST_F(WorksheetTest, LongNumbersAreShownWithAllTheirDigits)
{
    TSQLForm *form = open(QStringLiteral("DEMO"),
        QStringLiteral("select 12345678901234567890123456789 big, -0.1234567890123456789 small, "
                       "empno from emp where empno = 101"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    ASSERT_EQ(form->ErrorMessagesPane()->Count(), 0);
    ASSERT_EQ(form->GridModel()->rowCount(), 1);
    EXPECT_EQ(gridText(form, 0, 0), QStringLiteral("12345678901234567890123456789"));
    EXPECT_TRUE(gridText(form, 0, 1).endsWith(QStringLiteral(".1234567890123456789")))
        << gridText(form, 0, 1).toStdString();
    EXPECT_EQ(gridText(form, 0, 2), QStringLiteral("101"));
    EXPECT_EQ(form->DataSet()->FieldByName(QStringLiteral("EMPNO"))->DataType(), ftInteger);
    // Read as text, they are still numbers to the eye: aligned right, as the short one is; a
    // text column stays on the left.
    for (int column = 0; column < 3; ++column) {
        const auto alignment = form->GridModel()
                                   ->index(0, column)
                                   .data(Qt::TextAlignmentRole)
                                   .value<Qt::Alignment>();
        EXPECT_TRUE(alignment & Qt::AlignRight) << column;
    }
    TSQLForm *text = open(QStringLiteral("DEMO"), QStringLiteral("select ename from emp"));
    text->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(text));
    ASSERT_GT(text->GridModel()->rowCount(), 0);
    EXPECT_FALSE(text->GridModel()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
        & Qt::AlignRight);
}

// A script opened from a file finds the scripts it names beside it ("@@" and "@"), whatever the
// program's working directory; an editor without a file keeps looking where it always did.
TEST_F(WorksheetTest, NestedScriptsAreFoundBesideTheOpenedFile)
{
    QTemporaryDir dir;
    auto write = [&](const char *name, const QByteArray &text) {
        QFile file(QDir(dir.path()).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("sub.sql", "prompt sub ran\n@@subsub\n");
    write("subsub.sql", "prompt subsub ran\n");
    write("other.sql", "prompt other ran\n");
    write("main.sql", "@@sub.sql\n@other\nprompt main done\n");
    ASSERT_NE(QDir::currentPath(), QDir(dir.path()).absolutePath());

    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(QDir(dir.path()).filePath(QStringLiteral("main.sql")), false);
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    const QString output = form->TextOutput()->text();
    for (const char *line : { "sub ran", "subsub ran", "other ran", "main done" })
        EXPECT_TRUE(output.contains(QLatin1String(line))) << line << "\n" << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Could not find"))) << output.toStdString();

    // The same text in an editor without a file: the names are looked for as before.
    TSQLForm *untitled = open(QStringLiteral("DEMO"), QStringLiteral("@@sub.sql\n"));
    untitled->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(untitled));
    EXPECT_FALSE(untitled->TextOutput()->text().contains(QStringLiteral("sub ran")));
    EXPECT_TRUE(messages.join(u'\n').contains(QStringLiteral("Could not find file"))
        || untitled->TextOutput()->text().contains(QStringLiteral("Could not find file")))
        << messages.join(u'\n').toStdString();
}

// A bind variable in a select list describes as the server describes it, so its column in the
// text output is as wide as its type allows: a NUMBER variable like any number column, a CHAR
// one as its bind.
TEST_F(WorksheetTest, BindVariablesInTheSelectListHaveTheirTypesWidth)
{
    TSQLForm *form = open(QStringLiteral("DEMO"),
        QStringLiteral("variable v number\nvariable c char\nexec :v := 42\nexec :c := 'abc'\n"
                       "select :v from dual;\nselect :c from dual;\nprompt end\n"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    const QStringList lines = form->TextOutput()->text().split(u'\n');
    QList<qsizetype> underlines;
    for (const QString &line : lines) {
        if (!line.isEmpty() && line.count(u'-') == line.size())
            underlines.append(line.size());
    }
    ASSERT_EQ(underlines.size(), 2) << form->TextOutput()->text().toStdString();
    EXPECT_EQ(underlines[0], 80) << "a NUMBER column";
    // A character bind describes as VARCHAR2 of its buffer, which the server caps at 4000.
    EXPECT_LE(underlines[1], 4000) << "a CHAR variable";
    EXPECT_GE(underlines[1], 3);
    EXPECT_TRUE(lines.contains(QStringLiteral("42").leftJustified(80)));
}

// The window splits the text before the run starts; a script that cannot be split (here one
// that calls itself until the nesting limit) still ends as a failed run: the message in the
// error box, the editor editable again, the status "Error", and no statement run.
TEST_F(WorksheetTest, AScriptThatCannotBeSplitEndsTheRunWithItsError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("self.sql"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("@@self.sql\n");
    file.close();

    TSQLForm *form = open(QStringLiteral("DEMO"));
    form->OpenEditorFile(path, false);
    form->Editor()->setText(QStringLiteral("@@self.sql\nprompt never reached"));
    form->RunSQL(kpmAll, 0);
    ASSERT_TRUE(waitForRun(form));
    EXPECT_TRUE(messages.join(u'\n').contains(
        QStringLiteral("Maximum level of nested scripts (5) has been exceeded")))
        << messages.join(u'\n').toStdString();
    EXPECT_EQ(form->StatusPanels()->PanelText(4), QStringLiteral("Error"));
    EXPECT_FALSE(form->Editor()->isReadOnly());
    EXPECT_FALSE(form->TextOutput()->text().contains(QStringLiteral("never reached")));
}

TEST_F(WorksheetTest, EscapeEndsALongStatementWithABreakAndTheSessionGoesOn)
{
    // A statement that would run for ever, and one that would count for a very long time;
    // Escape comes at once (before the worker has reached the server: the key must not meet
    // a disabled Cancel), early in the call and well into it.
    const char *statements[] = {
        "declare\n  n number := 0;\nbegin\n  loop\n    n := n + 1;\n  end loop;\nend;",
        "select count(*) from dual connect by level <= 2000000000",
    };
    TSQLForm *form = open();
    // A key goes through the shortcuts of the active window only.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    for (const char *statement : statements) {
        for (int delayMs : { 0, 50, 400 }) {
            SCOPED_TRACE(std::string(statement) + " after " + std::to_string(delayMs) + " ms");
            form->Editor()->setText(QString::fromLatin1(statement));
            form->RunSQL(kpmAll, 0);
            ASSERT_TRUE(form->Running());
            // From the moment the run starts, not from when its worker gets going.
            EXPECT_TRUE(form->Action(QStringLiteral("Cancel1"))->isEnabled());
            EXPECT_TRUE(form->Editor()->isReadOnly());
            if (delayMs > 0)
                QTest::qWait(delayMs);
            ASSERT_TRUE(form->Running());
            QTest::keyClick(form->Editor()->control(), Qt::Key_Escape);
            // Far below the time the statement takes on its own.
            ASSERT_TRUE(waitForRun(form));
            // The break ends whichever call it meets: the statement's, whose error is listed
            // against it, or, when the worker has not got that far, the run's first call to the
            // server, whose error is the run's own and is shown as a message.
            ErrorPane *pane = form->ErrorMessagesPane();
            const QString reported = pane->Count() > 0 ? pane->ItemText(pane->Count() - 1)
                : messages.isEmpty()                   ? QString()
                                                       : messages.last();
            EXPECT_TRUE(reported.contains(QStringLiteral("ORA-01013")))
                << "listed: " << pane->Count() << ", reported: " << reported.toStdString()
                << ", messages: " << messages.join(QStringLiteral(" | ")).toStdString();
            messages.clear();

            form->Editor()->setText(QStringLiteral("select 'alive' from dual"));
            form->RunSQL(kpmAll, 0);
            ASSERT_TRUE(waitForRun(form));
            ASSERT_EQ(form->GridModel()->rowCount(), 1);
            EXPECT_EQ(gridText(form, 0, 0), QStringLiteral("alive"));
        }
    }
}
