/*
 * Drives the main window's SQL history end to end: the dBASE-style table and memo pair on disk,
 * the start-up check and purge, recording runs, and the history window's browsing, find, clear,
 * delete and edit commands. Each test seeds or damages the files in the program directory before
 * `start()`, then inspects the main window's table through `history()` and the raw file bytes
 * through `fileBytes()`. Start-up opens the table at once and finishes checking and purging it
 * later on the event loop, so tests that look at the purged result call `finishHistoryCheck()`
 * first. Messages and questions the program raises are collected by the fixture rather than shown,
 * and `answer` decides each question's reply.
 */
#include "MainWindowFixture.h"

#include "common/FileSizeLimit.h"

#include "history/DbfHistoryFiles.h"
#include "history/DbfTable.h"
#include "shell/SQLHistoryForm.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>

using namespace qd;
using namespace qd::test;
using qd::test::FileSizeLimit;

namespace {

class SQLHistoryTest : public MainWindowTest {
protected:
    // The history pair lives in the program directory, so every file name is resolved against it.
    static QString historyPath(const char *name)
    {
        return QDir(programDirectory()).filePath(QLatin1String(name));
    }
    static QByteArray fileBytes(const char *name)
    {
        QFile file(historyPath(name));
        // A missing or unreadable file reads as an empty array, so a size check on it sees 0 and a
        // comparison with a captured copy fails.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A history written before the program starts.
    static void writeHistory(const QList<std::pair<QDate, QString>> &runs)
    {
        DbfHistoryFiles files;
        files.open(historyPath("SQLHistory.dbf"));
        // Records are appended in list order, so the last entry is the one the program is
        // positioned on after start-up; every record carries DEMO as both user and instance.
        for (const auto &[date, script] : runs) {
            dbf::Record record;
            record.runDate = date;
            record.userName = QStringLiteral("DEMO");
            record.instance = QStringLiteral("DEMO");
            files.append(record, script.toUtf8());
        }
    }
    // Dereferences the main window's table without a null check, so it needs `start()` to have
    // run.
    TDbfTable &history() { return *main().SQLDbf(); }
    // Lets the event loop run until the start-up check of the history and its purge are over.
    void finishHistoryCheck()
    {
        QElapsedTimer waited;
        waited.start();
        // Polls for at most 60 seconds; the assertion then stops the test rather than letting
        // later checks read a table that is still being checked or purged.
        while (main().SQLHistoryCheckRunning() && waited.elapsed() < 60000)
            QCoreApplication::processEvents();
        ASSERT_FALSE(main().SQLHistoryCheckRunning());
    }
    QString current(const char *field)
    {
        // Reads the field from whatever record the table is positioned on, so the result follows
        // navigation done by the window, by `First()` or by a find.
        return history().FieldByName(QLatin1String(field))->AsString();
    }

    // Opens the history window through the main window's command.
    TFrmSQLHistory *openWindow()
    {
        // Registered before the command is triggered, so that the command builds a real history
        // window over the main window's own table.
        toolWindows().Register(TToolWindowKind::SQLHistory,
            [this](QWidget *, const TLogonValues &, const QString &) -> QWidget * {
                return new TFrmSQLHistory(main().SQLDbf(), &main());
            });
        main().MainAction(QStringLiteral("ViewSQLHistory1"))->trigger();
        // The newest child is taken to be the window just opened; with no children, or a last
        // child of another type, the result is null, the EXPECT records the failure and callers
        // ASSERT on the pointer.
        auto *window = children().isEmpty()
            ? nullptr
            : qobject_cast<TFrmSQLHistory *>(children().last()->widget());
        EXPECT_NE(window, nullptr);
        return window;
    }
    // Ctrl+F in the window, as the user presses it.
    void pressFind(TFrmSQLHistory *window)
    {
        // Qt delivers a window shortcut only to the active window, so the main window is shown and
        // activated and the memo focused before the key is sent.
        main().show();
        QApplication::setActiveWindow(&main());
        window->SQLMemo()->setFocus();
        QTest::keyClick(window->SQLMemo(), Qt::Key_F, Qt::ControlModifier);
    }
    void find(TFrmSQLHistory *window, const QString &text, bool down, bool matchCase = false)
    {
        TSQLHistoryFindDialog *dialog = window->FindDialog1();
        dialog->SetFindText(text);
        dialog->SetDown(down);
        // Match case is set on every call, since the dialog keeps the box's previous state between
        // searches.
        dialog->findChild<QCheckBox *>(QStringLiteral("MatchCase"))->setChecked(matchCase);
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("FindNext")), Qt::LeftButton);
    }
};

TEST_F(SQLHistoryTest, StartUpCreatesTheHistoryAndRunsAreRecorded)
{
    start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_TRUE(history().Active());
    // An empty history is a 161-byte table header and a 512-byte memo file.
    EXPECT_EQ(fileBytes("SQLHistory.dbf").size(), 161);
    EXPECT_EQ(fileBytes("SQLHistory.dbt").size(), 512);
    main().AddSQLHistory(
        QStringLiteral("SCOTT"), QStringLiteral("DEMO"), QStringLiteral("select 1 from dual"));
    EXPECT_EQ(history().RecordCount(), 1);
    EXPECT_EQ(current("SQL"), QStringLiteral("select 1 from dual"));
    // Each recorded run adds one 305-byte record: 161 + 305 = 466 bytes after one run.
    EXPECT_EQ(fileBytes("SQLHistory.dbf").size(), 161 + 305);
}

TEST_F(SQLHistoryTest, HistoryOffOpensNothing)
{
    // With SaveSQLHistory=0 no table is opened, a run is dropped and neither file is created.
    writeFile(QStringLiteral("QuarloDesk.Ini"), "[SQL]\nSaveSQLHistory=0\n");
    start();
    EXPECT_FALSE(history().Active());
    main().AddSQLHistory(
        QStringLiteral("SCOTT"), QStringLiteral("DEMO"), QStringLiteral("select 1 from dual"));
    EXPECT_FALSE(QFile::exists(historyPath("SQLHistory.dbf")));
    EXPECT_FALSE(QFile::exists(historyPath("SQLHistory.dbt")));
}

TEST_F(SQLHistoryTest, StartUpPurgeKeepsTheLastDays)
{
    const QDate today = QDate::currentDate();
    writeHistory(
        { { today.addDays(-30), "old" }, { today.addDays(-1), "yesterday" }, { today, "today" } });
    // With SQLHistoryKeep=1 the run from one day ago is kept and the one from thirty days ago is
    // purged: three records become two, and the table shrinks to 161 + 2 * 305 = 771 bytes.
    writeFile(QStringLiteral("QuarloDesk.Ini"), "[SQL]\nSQLHistoryKeep=1\n");
    start();
    finishHistoryCheck();
    ASSERT_TRUE(history().Active());
    EXPECT_EQ(history().RecordCount(), 2);
    // Positioned on the last record.
    EXPECT_EQ(current("SQL"), QStringLiteral("today"));
    EXPECT_EQ(fileBytes("SQLHistory.dbf").size(), 161 + 2 * 305);
}

// A history that cannot be written (a full disk; here the file size limit) costs the record,
// not the run: nothing is raised to the worksheet that runs the statement, the failure is told
// once however many runs follow, the pair stays as it was (each file reads back whole), and once
// the disk takes writes again runs are recorded as before.
TEST_F(SQLHistoryTest, AHistoryThatCannotBeWrittenIsToldOnceAndTheRunsGoOn)
{
    start();
    finishHistoryCheck();
    main().AddSQLHistory(
        QStringLiteral("SCOTT"), QStringLiteral("DEMO"), QStringLiteral("select 1 from dual"));
    // Captured after one good run, as the state the failed runs must leave untouched.
    const QByteArray table = fileBytes("SQLHistory.dbf");
    const QByteArray memo = fileBytes("SQLHistory.dbt");
    messages.clear();
    {
        // The limit allows only 100 bytes past the current memo, and each of the three scripts is
        // over 2000 characters, so every memo write fails; the test stops if the limit could not
        // be put in place.
        FileSizeLimit limit(memo.size() + 100);
        ASSERT_TRUE(limit.active());
        for (int run = 0; run < 3; ++run)
            EXPECT_NO_THROW(main().AddSQLHistory(QStringLiteral("SCOTT"), QStringLiteral("DEMO"),
                QStringLiteral("select %1 from dual -- ").arg(run) + QString(2000, u'x')));
    }
    // Three failed runs give exactly one message.
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("SQL history"))) << messages[0].toStdString();
    EXPECT_EQ(fileBytes("SQLHistory.dbf"), table);
    // Only the memo's old length is compared, so bytes past its old end are not checked here.
    EXPECT_EQ(fileBytes("SQLHistory.dbt").left(memo.size()), memo);
    EXPECT_EQ(history().RecordCount(), 1);

    // With the limit gone the run is recorded and no second message is raised.
    main().AddSQLHistory(
        QStringLiteral("SCOTT"), QStringLiteral("DEMO"), QStringLiteral("select 2 from dual"));
    EXPECT_EQ(messages.size(), 1);
    DbfHistoryFiles stored;
    stored.open(historyPath("SQLHistory.dbf"));
    // Reopening the pair from disk and checking every record proves both records read back whole.
    stored.checkAll();
    ASSERT_EQ(stored.recordCount(), 2u);
    EXPECT_EQ(stored.readMemo(0), "select 1 from dual");
    EXPECT_EQ(stored.readMemo(1), "select 2 from dual");
}

TEST_F(SQLHistoryTest, CorruptHistoryIsReportedAndLeftAlone)
{
    writeHistory({ { QDate::currentDate(), "select 1 from dual" } });
    QByteArray table = fileBytes("SQLHistory.dbf");
    // The record length is stored at bytes 10 and 11, low byte first: 305 is 0x0131, and replacing
    // the low byte with 0x20 gives 0x0120 = 288, the length the message reports.
    table[10] = 0x20; // record length
    writeFile(QStringLiteral("SQLHistory.dbf"), table);
    const QByteArray memo = fileBytes("SQLHistory.dbt");
    start();
    ASSERT_EQ(messages.size(), 1);
    // The message names both files, the reason, and the program directory in native separators.
    EXPECT_EQ(messages[0],
        QStringLiteral("Error opening the SQL History files: SQLHistory.dbf, SQLHistory.dbt\n\n"
                       "SQLHistory.dbf: record length 288, expected 305\n\n"
                       "The files in \"%1\" are kept as they are; this run records no SQL "
                       "history.")
            .arg(QDir::toNativeSeparators(programDirectory())));
    EXPECT_FALSE(history().Active());
    main().AddSQLHistory(QStringLiteral("SCOTT"), QStringLiteral("DEMO"), QStringLiteral("lost"));
    // The dropped run "lost" leaves both files byte for byte as they were.
    EXPECT_EQ(fileBytes("SQLHistory.dbf"), table);
    EXPECT_EQ(fileBytes("SQLHistory.dbt"), memo);
    // The program runs on without history.
    EXPECT_TRUE(main().Menu(QStringLiteral("File1"))->isEnabled());
}

// A history of thousands of records: the program starts on the last record at once, before the
// check has run, a run is recorded while the check goes on, and the purge afterwards drops only
// what is old.
TEST_F(SQLHistoryTest, LargeHistoryIsCheckedAndPurgedAfterStartUp)
{
    const QDate today = QDate::currentDate();
    QList<std::pair<QDate, QString>> runs;
    const int count = 4010;
    for (int i = 0; i < count; ++i)
        runs.append({ i % 2 ? today : today.addDays(-9), QStringLiteral("run %1").arg(i) });
    writeHistory(runs);
    writeFile(QStringLiteral("QuarloDesk.Ini"), "[SQL]\nSQLHistoryKeep=3\n");
    start();
    ASSERT_TRUE(history().Active());
    // Right after start the check is still running and not every record has been checked, yet the
    // table is already on the last record, "run 4009".
    EXPECT_TRUE(main().SQLHistoryCheckRunning());
    EXPECT_FALSE(history().Files().allChecked());
    EXPECT_EQ(current("SQL"), QStringLiteral("run %1").arg(count - 1));
    // A run recorded while the check is still going must survive the purge.
    main().AddSQLHistory(QStringLiteral("SCOTT"), QStringLiteral("DEMO"), QStringLiteral("new"));
    finishHistoryCheck();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_TRUE(history().Active());
    // 2005 kept records plus "new" make 2006, so the table holds 161 + 2006 * 305 = 611991 bytes.
    EXPECT_EQ(history().RecordCount(), count / 2 + 1);
    EXPECT_EQ(current("SQL"), QStringLiteral("new"));
    history().First();
    // Index 0 was old, so "run 1" is now the first record.
    EXPECT_EQ(current("SQL"), QStringLiteral("run 1"));
    EXPECT_EQ(fileBytes("SQLHistory.dbf").size(), 161 + (count / 2 + 1) * 305);
}

// A damaged record found by the check after start-up is reported as an opening fault would be;
// the history closes and its files stay as they were.
TEST_F(SQLHistoryTest, DamagedRecordIsReportedAfterStartUpAndLeftAlone)
{
    const QDate today = QDate::currentDate();
    writeHistory({ { today, "first" }, { today, "second" }, { today, "third" } });
    QByteArray table = fileBytes("SQLHistory.dbf");
    // Offset 161 + 305 + 295 = 761 covers the last 10 bytes of the second record, which are
    // overwritten with a right-aligned "999"; the message counts that record as record 2.
    table.replace(161 + 305 + 295, 10, "       999");
    writeFile(QStringLiteral("SQLHistory.dbf"), table);
    const QByteArray memo = fileBytes("SQLHistory.dbt");
    start();
    // The fault surfaces only when the background check reaches it, so the check must be finished
    // before messages are read.
    finishHistoryCheck();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
        QStringLiteral("Error opening the SQL History files: SQLHistory.dbf, SQLHistory.dbt\n\n"
                       "SQLHistory.dbt: block 999 of record 2 is outside the memo file\n\n"
                       "The files in \"%1\" are kept as they are; this run records no SQL "
                       "history.")
            .arg(QDir::toNativeSeparators(programDirectory())));
    EXPECT_FALSE(history().Active());
    main().AddSQLHistory(QStringLiteral("SCOTT"), QStringLiteral("DEMO"), QStringLiteral("lost"));
    EXPECT_EQ(fileBytes("SQLHistory.dbf"), table);
    EXPECT_EQ(fileBytes("SQLHistory.dbt"), memo);
    EXPECT_TRUE(main().Menu(QStringLiteral("File1"))->isEnabled());
}

TEST_F(SQLHistoryTest, WindowBrowsesAndFinds)
{
    const QDate today = QDate::currentDate();
    writeHistory({ { today, "select * from EMP" }, { today, "select * from dept" },
        { today, "update emp set sal = sal" } });
    start();
    TFrmSQLHistory *window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("SQL History"));
    // On the last record after start-up.
    EXPECT_EQ(window->SQLMemo()->toPlainText(), QStringLiteral("update emp set sal = sal"));
    // On the last record after start-up, so Next is disabled.
    EXPECT_FALSE(window->NavigatorAction(QStringLiteral("nbNext"))->isEnabled());
    EXPECT_EQ(window->NavigatorAction(QStringLiteral("nbFirst"))->toolTip(),
        QStringLiteral("First Record"));
    // First moves to the first record; its user name shows in a read-only edit and Prior is
    // disabled.
    window->NavigatorAction(QStringLiteral("nbFirst"))->trigger();
    EXPECT_EQ(window->SQLMemo()->toPlainText(), QStringLiteral("select * from EMP"));
    EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("EditUSERNAME"))->text(),
        QStringLiteral("DEMO"));
    EXPECT_TRUE(window->findChild<QLineEdit *>(QStringLiteral("EditUSERNAME"))->isReadOnly());
    EXPECT_FALSE(window->NavigatorAction(QStringLiteral("nbPrior"))->isEnabled());

    pressFind(window);
    ASSERT_NE(window->FindDialog1(), nullptr);
    EXPECT_TRUE(window->FindDialog1()->isVisible());
    // The first search starts at the current record, later ones move on first.
    find(window, QStringLiteral("emp"), true);
    EXPECT_EQ(current("SQL"), QStringLiteral("select * from EMP"));
    EXPECT_EQ(window->SQLMemo()->textCursor().selectedText(), QStringLiteral("EMP"));
    find(window, QStringLiteral("emp"), true);
    // The second record has no "emp"; the third does, at position 7, just after "update ".
    EXPECT_EQ(current("SQL"), QStringLiteral("update emp set sal = sal"));
    EXPECT_EQ(window->SQLMemo()->textCursor().selectionStart(), 7);
    EXPECT_TRUE(messages.isEmpty());
    // Nothing follows the third record: "Not found" is told and the position stays.
    find(window, QStringLiteral("emp"), true);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Not found") });
    EXPECT_EQ(current("SQL"), QStringLiteral("update emp set sal = sal"));
    messages.clear();
    // Upwards with match case: "EMP" only in the first record.
    find(window, QStringLiteral("EMP"), false, true);
    EXPECT_EQ(current("SQL"), QStringLiteral("select * from EMP"));
    // Nothing lies above the first record, so "Not found" is told again and the position stays.
    find(window, QStringLiteral("DEPT"), false, true);
    EXPECT_EQ(messages, QStringList { QStringLiteral("Not found") });
    EXPECT_EQ(current("SQL"), QStringLiteral("select * from EMP"));
    // Down again, without match case.
    find(window, QStringLiteral("DEPT"), true);
    EXPECT_EQ(window->SQLMemo()->toPlainText(), QStringLiteral("select * from dept"));
    // Showing the dialog again starts over at the current record.
    pressFind(window);
    find(window, QStringLiteral("dept"), true);
    EXPECT_EQ(current("SQL"), QStringLiteral("select * from dept"));
}

TEST_F(SQLHistoryTest, ClearAsksFirst)
{
    writeHistory({ { QDate::currentDate(), "one" }, { QDate::currentDate(), "two" } });
    start();
    TFrmSQLHistory *window = openWindow();
    ASSERT_NE(window, nullptr);
    const QByteArray before = fileBytes("SQLHistory.dbf");
    QAction *clear = window->findChild<QAction *>(QStringLiteral("ClearHistory1"));
    ASSERT_NE(clear, nullptr);
    // The fixture gives this reply to the confirmation question; No leaves both the records and
    // the table bytes unchanged.
    answer = mrNo;
    clear->trigger();
    EXPECT_EQ(questions, QStringList { QStringLiteral("Clear the SQL History?") });
    EXPECT_EQ(history().RecordCount(), 2);
    EXPECT_EQ(fileBytes("SQLHistory.dbf"), before);
    answer = mrYes;
    // Yes empties the table down to its 161-byte header, clears the memo view and disables Delete.
    clear->trigger();
    EXPECT_TRUE(history().IsEmpty());
    EXPECT_TRUE(window->SQLMemo()->toPlainText().isEmpty());
    EXPECT_FALSE(window->NavigatorAction(QStringLiteral("nbDelete"))->isEnabled());
    EXPECT_EQ(fileBytes("SQLHistory.dbf").size(), 161);
}

TEST_F(SQLHistoryTest, DeleteButtonRemovesTheRecord)
{
    writeHistory({ { QDate::currentDate(), "one" }, { QDate::currentDate(), "two" } });
    start();
    TFrmSQLHistory *window = openWindow();
    ASSERT_NE(window, nullptr);
    answer = mrNo;
    // Each trigger asks "Delete record?" once; No keeps both records.
    window->NavigatorAction(QStringLiteral("nbDelete"))->trigger();
    EXPECT_EQ(history().RecordCount(), 2);
    answer = mrYes;
    // Yes deletes the current record, the last one, "two", and the window moves on to "one".
    window->NavigatorAction(QStringLiteral("nbDelete"))->trigger();
    EXPECT_EQ(questions,
        (QStringList { QStringLiteral("Delete record?"), QStringLiteral("Delete record?") }));
    EXPECT_EQ(history().RecordCount(), 1);
    EXPECT_EQ(window->SQLMemo()->toPlainText(), QStringLiteral("one"));
}

TEST_F(SQLHistoryTest, EditCurrentRecordWithoutSavedLogonShowsTheLogonDialog)
{
    writeHistory({ { QDate::currentDate(), "select sysdate from dual" } });
    start();
    TFrmSQLHistory *window = openWindow();
    ASSERT_NE(window, nullptr);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("EditCurrentRecord"));
    ASSERT_NE(button, nullptr);
    // With no saved account the logon dialog comes up filled from the record's user and instance,
    // with an empty password; the second lambda runs while the dialog is shown.
    whileLogonShown([&] { QTest::mouseClick(button, Qt::LeftButton); },
        [&] {
            EXPECT_EQ(control<QLineEdit>("edt_username")->text(), QStringLiteral("DEMO"));
            EXPECT_EQ(control<QComboBox>("cb_instance")->currentText(), QStringLiteral("DEMO"));
            EXPECT_TRUE(control<QLineEdit>("edt_password")->text().isEmpty());
            control<QLineEdit>("edt_password")->setText(QStringLiteral("DEMO"));
            // Logging on sends a request of kind "SQL" carrying the script and opens a worksheet
            // holding it.
            QTest::mouseClick(control<QPushButton>("btn_newLogon"), Qt::LeftButton);
        });
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().kind, QStringLiteral("SQL"));
    EXPECT_EQ(requests.last().file, QStringLiteral("select sysdate from dual"));
    ASSERT_FALSE(worksheets.isEmpty());
    EXPECT_EQ(worksheets.last()->editor->toPlainText(), QStringLiteral("select sysdate from dual"));
}

} // namespace

namespace {

// With a saved logon the script opens in a worksheet at once, logged on as a plain (NORMAL)
// session to the database in upper case; a logon that fails falls back to the dialog.
TEST_F(SQLHistoryTest, EditCurrentRecordWithSavedLogon)
{
    {
        // Written inside its own scope so the files are closed before the program opens them; the
        // instance is stored in lower case.
        DbfHistoryFiles files;
        files.open(historyPath("SQLHistory.dbf"));
        dbf::Record record;
        record.runDate = QDate::currentDate();
        record.userName = QStringLiteral("DEMO");
        record.instance = QStringLiteral("demo");
        files.append(record, "select user from dual");
    }
    start();
    // The account is saved after start, for user DEMO with password DEMO on server "demo".
    main().AccountList().AddAccount(QStringLiteral("ORA"), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral("D"));
    TFrmSQLHistory *window = openWindow();
    ASSERT_NE(window, nullptr);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("EditCurrentRecord"));
    QTest::mouseClick(button, Qt::LeftButton);
    // A matching saved account skips the dialog and makes exactly one request.
    EXPECT_FALSE(logon().isVisible());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].logon.Database, QStringLiteral("DEMO"));
    EXPECT_EQ(requests[0].logon.Username, QStringLiteral("DEMO"));
    EXPECT_EQ(requests[0].logon.Password, QStringLiteral("DEMO"));
    EXPECT_EQ(requests[0].logon.Mode, QStringLiteral("NORMAL"));
    ASSERT_EQ(worksheets.size(), 1);
    EXPECT_EQ(worksheets[0]->editor->toPlainText(), QStringLiteral("select user from dual"));

    // A saved password the server refuses: the dialog comes up filled in instead.
    main().AccountList().AddAccount(QStringLiteral("ORA"), QStringLiteral("DEMO"),
        QStringLiteral("wrong"), QStringLiteral("demo"), QStringLiteral("N"));
    bool shown = false;
    // `shown` proves the dialog came up; rejecting it opens no second worksheet.
    whileLogonShown([&] { QTest::mouseClick(button, Qt::LeftButton); },
        [&] {
            shown = true;
            EXPECT_EQ(control<QLineEdit>("edt_username")->text(), QStringLiteral("DEMO"));
            EXPECT_EQ(control<QComboBox>("cb_instance")->currentText(), QStringLiteral("demo"));
            logon().reject();
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(worksheets.size(), 1);
}

} // namespace
