/*
 * Drives the logon dialog end to end through the main-window fixture. Each test starts the
 * program, opens the dialog by a menu command, by Execute, from a recent logon or with a file,
 * then fills in or reads its controls. It then checks what came out in three places: the
 * worksheets or recorded window requests, the recent-logon list, and the accounts saved under the
 * ORA key. Messages and questions the program raised are collected by the fixture, so a test can
 * demand silence or the exact text shown. The remaining tests pin the dialog's own rules on letter
 * case, connect modes, the history tree, captions and its saved window state.
 */
#include "MainWindowFixture.h"

#include "classlib/IniFile.h"
#include "common/StandinSession.h"
#include "oracle/QStringPrinter.h"
#include "shell/AccountList.h"
#include "shell/MRUList.h"

using namespace qd;
using namespace qd::test;

namespace {

using LogonForm = MainWindowTest;

// Key under which every account saved by these logons is filed; an account under another key, such
// as the FTP one in PreviousSessionsTree, stays out of the logon history tree.
const QString Ora = QStringLiteral("ORA");

// Copies the account at position index under the ORA key into a local record, so each check can
// read its fields by value.
TAccountRec account(TMDIMainForm &main, int index)
{
    TAccountRec rec;
    main.AccountList().GetAccount(Ora, index, rec);
    return rec;
}

// The whole road of a new session: the menu command, the dialog, a worksheet logged on to the
// demo database, the recent logon and the saved account.
TEST_F(LogonForm, NewSessionLogsOnToTheDemoDatabase)
{
    start();
    main().show();
    // The first lambda opens the dialog through the SQL1 menu command; the second runs while it is
    // up, so the key clicks land on its visible controls.
    whileLogonShown([&] { main().MainAction(QStringLiteral("SQL1"))->trigger(); },
        [&] {
            EXPECT_EQ(logon().windowTitle(), QStringLiteral("Logon to SQL Window"));
            // With no user name given, the focus starts in the user name box.
            EXPECT_EQ(logon().focusWidget(), control<QLineEdit>("edt_username"));
            EXPECT_FALSE(control<QPushButton>("btn_newLogon")->isEnabled());
            EXPECT_EQ(control<QComboBox>("cb_instance")->count(), 2);
            QTest::keyClicks(control<QLineEdit>("edt_username"), QStringLiteral("demo"));
            QTest::keyClicks(control<QLineEdit>("edt_password"), QStringLiteral("DEMO"));
            // With user name and password filled, the logon button is still off; only typing a
            // database turns it on.
            EXPECT_FALSE(control<QPushButton>("btn_newLogon")->isEnabled());
            QTest::keyClicks(control<QComboBox>("cb_instance"), QStringLiteral("demo"));
            EXPECT_TRUE(control<QPushButton>("btn_newLogon")->isEnabled());
            // Return in the database box logs on; afterwards the dialog is no longer visible.
            QTest::keyClick(control<QComboBox>("cb_instance"), Qt::Key_Return);
        });
    // The collected messages are joined one per line, so a failure prints every message raised,
    // not just the count.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_FALSE(logon().isVisible());
    ASSERT_EQ(worksheets.size(), 1);
    // A created worksheet is not enough; its session must really be connected.
    EXPECT_TRUE(worksheets[0]->session.Connected());
    // User names are upper case; the database reaches the window upper-cased.
    EXPECT_EQ(worksheets[0]->logon.Username, QStringLiteral("DEMO"));
    EXPECT_EQ(worksheets[0]->logon.Database, QStringLiteral("DEMO"));
    EXPECT_EQ(worksheets[0]->logon.Mode, QStringLiteral("NORMAL"));
    ASSERT_EQ(children().size(), 1);
    // The only MDI child holds that worksheet, so the logon made exactly one window and placed it
    // in the area.
    EXPECT_EQ(children()[0]->widget(), worksheets[0].data());

    // The recent logon shows the database as typed; the saved account holds it upper-cased.
    ASSERT_EQ(main().RecentLogons().Count(), 1);
    const TMRUItem &recent = main().RecentLogons().Items(0);
    EXPECT_EQ(recent.Kind, TMRUKind::Logon);
    // Typing "demo" completed to the alias as the box lists it.
    EXPECT_EQ(recent.Caption, QStringLiteral("SQL-DEMO@DEMO"));
    // Path keeps the target handed to the dialog, Text3 the user, and Code the full mode name;
    // Caption joins them as target-user@database.
    EXPECT_EQ(recent.Path, QStringLiteral("SQL"));
    EXPECT_EQ(recent.Text3, QStringLiteral("DEMO"));
    EXPECT_EQ(recent.Code, QStringLiteral("NORMAL"));
    ASSERT_EQ(main().AccountList().GetCount(Ora), 1);
    const TAccountRec rec = account(main(), 0);
    EXPECT_EQ(rec.Server, QStringLiteral("DEMO"));
    EXPECT_EQ(rec.Username, QStringLiteral("DEMO"));
    EXPECT_EQ(rec.Password, QStringLiteral("DEMO"));
    // The saved account stores the mode as one letter, N for NORMAL, while the recent logon keeps
    // the full name.
    EXPECT_EQ(rec.Mode, QStringLiteral("N"));
    // The tree lists it by database.
    QTreeWidget *tree = control<QTreeWidget>("tvwPrevLogon");
    // The default grouping is by database: one top-level node per database, and each user as its
    // child.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("DEMO"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("DEMO"));
}

// A failed logon shows the server's error, keeps the dialog open with its values and records
// nothing; passwords reach the window in their own letter case.
TEST_F(LogonForm, FailedLogonKeepsTheDialogOpen)
{
    start();
    whileLogonShown(
        [&] {
            // Execute takes target, user, password, database, mode and one more argument. With
            // everything given, the dialog opens ready to log on, and the password Wrong keeps its
            // mixed case.
            logon().Execute(QStringLiteral("SQL"), QStringLiteral("DEMO"), QStringLiteral("Wrong"),
                QStringLiteral("DEMO"), {}, {});
        },
        [&] {
            // With all values handed in, the focus goes straight to the logon button.
            EXPECT_EQ(logon().focusWidget(), control<QPushButton>("btn_newLogon"));
            // The first click fails: the dialog stays up, exactly one message carries the server's
            // error code, the password is still in its box, and nothing is recorded.
            control<QPushButton>("btn_newLogon")->click();
            EXPECT_TRUE(logon().isVisible());
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(QStringLiteral("ORA-01017")))
                << messages[0].toStdString();
            EXPECT_EQ(control<QLineEdit>("edt_password")->text(), QStringLiteral("Wrong"));
            EXPECT_EQ(main().RecentLogons().Count(), 0);
            EXPECT_EQ(main().AccountList().GetCount(Ora), 0);
            // The second attempt happens within the same showing of the dialog; the right password
            // succeeds and closes it.
            control<QLineEdit>("edt_password")->setText(QStringLiteral("DEMO"));
            control<QPushButton>("btn_newLogon")->click();
        });
    // Both attempts reached the window side as requests, and the first carried the password
    // exactly as it was given.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].logon.Password, QStringLiteral("Wrong"));
    ASSERT_EQ(worksheets.size(), 1); // the failed one threw out of its creation
    EXPECT_TRUE(worksheets[0]->session.Connected());
    EXPECT_FALSE(logon().isVisible());
    EXPECT_EQ(children().size(), 1);
    EXPECT_EQ(main().RecentLogons().Count(), 1);
}

// Table-driven. Each mode string given to Execute must check one radio button and set ConnectMode,
// the request's mode, the recent logon's code and the account's letter. The match ignores case
// ("SysOper"), and an empty or unknown string falls back to NORMAL.
TEST_F(LogonForm, ConnectModeFromExecute)
{
    start();
    struct Case {
        const char *given;
        const char *mode;
        const char *radio;
        const char *letter;
    };
    const Case cases[] = {
        { "sysdba", "SYSDBA", "rbSysDBA", "D" },
        { "SysOper", "SYSOPER", "rbSysOper", "O" },
        { "", "NORMAL", "rbNormal", "N" },
        { "whatever", "NORMAL", "rbNormal", "N" },
    };
    // Registers a recorder for the navigator kind under the name DBNav, so logons to that target
    // are captured in requests.
    toolWindows().Register(TToolWindowKind::DBNavigator, recorder(QStringLiteral("DBNav")));
    for (const Case &c : cases) {
        // Cleared each round so that requests[0] is this case's logon.
        requests.clear();
        whileLogonShown(
            [&] {
                logon().Execute(QStringLiteral("DBNav"), QStringLiteral("SYS"),
                    QStringLiteral("Secret"), QStringLiteral("demo"), QLatin1String(c.given), {});
            },
            [&] {
                EXPECT_TRUE(control<QRadioButton>(c.radio)->isChecked()) << c.given;
                EXPECT_EQ(logon().ConnectMode(), QLatin1String(c.mode));
                control<QPushButton>("btn_newLogon")->click();
            });
        ASSERT_EQ(requests.size(), 1) << c.given;
        EXPECT_EQ(requests[0].kind, QStringLiteral("DBNav"));
        EXPECT_EQ(requests[0].logon.Mode, QLatin1String(c.mode));
        EXPECT_EQ(requests[0].logon.Password, QStringLiteral("Secret"));
        // A database typed in lower case reaches the window and the saved account
        // upper-cased, and the recent logon as typed.
        EXPECT_EQ(requests[0].logon.Database, QStringLiteral("DEMO"));
        // User and database are the same in every round, so the one saved account is overwritten
        // and only its mode letter changes.
        EXPECT_EQ(account(main(), 0).Server, QStringLiteral("DEMO"));
        // The caption uses the database as typed: target DBNav, user SYS and database demo give
        // "DBNav-SYS@demo", while the request and the account hold DEMO.
        EXPECT_EQ(main().RecentLogons().Items(0).Caption, QStringLiteral("DBNav-SYS@demo"));
        EXPECT_EQ(account(main(), 0).Mode, QLatin1String(c.letter)) << c.given;
        EXPECT_EQ(main().RecentLogons().Items(0).Code, QLatin1String(c.mode));
    }
    // One account, refilled each time.
    EXPECT_EQ(main().AccountList().GetCount(Ora), 1);
    // After the loop the title still belongs to the last target, DBNav.
    EXPECT_EQ(logon().windowTitle(), QStringLiteral("Logon to DB Navigator"));
}

// A user name handed to the dialog goes in as it stands (a quoted name is another user once
// upper-cased); only what the user types is upper-cased.
TEST_F(LogonForm, GivenUserNameIsKeptAsGiven)
{
    start();
    toolWindows().Register(TToolWindowKind::DBNavigator, recorder(QStringLiteral("DBNav")));
    // Three forms: a quoted mixed-case name, an unquoted lower-case name and a quoted name with a
    // space. Each comes in through Execute rather than the keyboard, so each must arrive
    // unchanged.
    for (const char *given : { "\"Scott\"", "scott", "\"Mixed Case\"" }) {
        SCOPED_TRACE(given);
        requests.clear();
        whileLogonShown(
            [&] {
                logon().Execute(QStringLiteral("DBNav"), QString::fromUtf8(given),
                    QStringLiteral("tiger"), QStringLiteral("DEMO"), {}, {});
            },
            [&] {
                EXPECT_EQ(control<QLineEdit>("edt_username")->text(), QString::fromUtf8(given));
                control<QPushButton>("btn_newLogon")->click();
            });
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].logon.Username, QString::fromUtf8(given));
        EXPECT_EQ(main().RecentLogons().Items(0).Text3, QString::fromUtf8(given));
    }
    // A recent logon without a saved password asks with its user name as it was recorded.
    main().AccountList().Clear();
    // Taken after the accounts were cleared, so OpenRecentLogon finds no saved password and has to
    // show the dialog. Items(0) holds the last name from the loop, "Mixed Case" in quotes.
    const TMRUItem recent = main().RecentLogons().Items(0);
    whileLogonShown([&] { main().OpenRecentLogon(recent); },
        [&] {
            EXPECT_EQ(control<QLineEdit>("edt_username")->text(), QStringLiteral("\"Mixed Case\""));
            // Typing still upper-cases.
            QLineEdit *user = control<QLineEdit>("edt_username");
            user->clear();
            QTest::keyClicks(user, QStringLiteral("adams"));
            // Lower-case typing outside quotes still becomes ADAMS.
            EXPECT_EQ(user->text(), QStringLiteral("ADAMS"));
            // Reject closes the dialog without logging on, so no request is made.
            logon().reject();
        });
}

// As SYSTEM: the user "Scott", whose quoted name keeps its letter case, made afresh with the
// password tiger.
void makeQuotedUser()
{
    CreateFreshUser(QStringLiteral("\"Scott\""), QStringLiteral("tiger"));
}

// A quoted user name typed into the dialog keeps its letter case (only what stands outside
// quotes is upper-cased), and the user it names logs on: from the dialog, again from the
// recent logon, and with a file reopened from the recent files.
TEST_F(LogonForm, AQuotedUserNameTypedLogsOnAsWritten)
{
    // The user has to exist on the server before the program starts, so the logon typed into the
    // dialog can succeed.
    makeQuotedUser();
    start();
    main().show();
    whileLogonShown([&] { main().MainAction(QStringLiteral("SQL1"))->trigger(); },
        [&] {
            QLineEdit *user = control<QLineEdit>("edt_username");
            QTest::keyClicks(user, QStringLiteral("\"Scott\""));
            EXPECT_EQ(user->text(), QStringLiteral("\"Scott\""));
            // Outside the quotes typing still upper-cases, the quoted part stays as typed.
            QTest::keyClicks(user, QStringLiteral("x\"a b\""));
            // The x typed after the closing quote becomes X, while the "a b" inside the second
            // pair of quotes stays lower case. Upper-casing therefore follows whether the typed
            // character falls inside a quote pair.
            EXPECT_EQ(user->text(), QStringLiteral("\"Scott\"X\"a b\""));
            // Cleared so that only the quoted name is left for the real logon.
            user->clear();
            QTest::keyClicks(user, QStringLiteral("\"Scott\""));
            QTest::keyClicks(control<QLineEdit>("edt_password"), QStringLiteral("tiger"));
            QTest::keyClicks(control<QComboBox>("cb_instance"), QStringLiteral("DEMO"));
            QTest::keyClick(control<QComboBox>("cb_instance"), Qt::Key_Return);
        });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_EQ(worksheets.size(), 1);
    ASSERT_TRUE(worksheets[0]->session.Connected());
    // The server reports the session user as Scott in mixed case, so the name reached it quoted
    // and was not upper-cased.
    EXPECT_EQ(ScalarText(worksheets[0]->session, QStringLiteral("select user from dual")),
        QStringLiteral("Scott"));
    ASSERT_EQ(main().RecentLogons().Count(), 1);
    const TMRUItem recent = main().RecentLogons().Items(0);
    EXPECT_EQ(recent.Text3, QStringLiteral("\"Scott\""));
    ASSERT_EQ(main().AccountList().GetCount(Ora), 1);
    EXPECT_EQ(account(main(), 0).Username, QStringLiteral("\"Scott\""));

    // The recent logon logs on again with the saved password.
    main().OpenRecentLogon(recent);
    // With the password saved, the recent logon makes a second worksheet directly; no
    // whileLogonShown is needed.
    ASSERT_EQ(worksheets.size(), 2);
    ASSERT_TRUE(worksheets[1]->session.Connected());
    EXPECT_EQ(ScalarText(worksheets[1]->session, QStringLiteral("select user from dual")),
        QStringLiteral("Scott"));

    // A file reopened with that logon.
    const QString file = scratchFile(QStringLiteral("scott.sql"));
    // The file is opened with the quoted user and the database given separately. The third
    // worksheet logs on as Scott, and the recent-file entry records the user in its quoted form.
    main().OpenOrActivateFile(file, QStringLiteral("\"Scott\""), QStringLiteral("DEMO"), {});
    ASSERT_EQ(worksheets.size(), 3);
    ASSERT_TRUE(worksheets[2]->session.Connected());
    EXPECT_EQ(ScalarText(worksheets[2]->session, QStringLiteral("select user from dual")),
        QStringLiteral("Scott"));
    EXPECT_EQ(main().RecentFiles().Items(0).Text3, QStringLiteral("\"Scott\""));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // All three sessions opened against the server are logged off before the test ends.
    for (const auto &sheet : worksheets)
        sheet->session.LogOff();
}

// Checking "do not log session" keeps the account out of the saved list and out of the tree, yet
// the recent logon is still recorded.
TEST_F(LogonForm, DoNotAddStillRecordsARecentLogon)
{
    start();
    whileLogonShown(
        [&] {
            logon().Execute(QStringLiteral("SQL"), QStringLiteral("DEMO"), QStringLiteral("DEMO"),
                QStringLiteral("DEMO"), {}, {});
        },
        [&] {
            control<QCheckBox>("chkDoNotLogSession")->setChecked(true);
            control<QPushButton>("btn_newLogon")->click();
        });
    ASSERT_EQ(worksheets.size(), 1);
    EXPECT_TRUE(worksheets[0]->session.Connected());
    EXPECT_EQ(main().RecentLogons().Count(), 1);
    EXPECT_EQ(main().AccountList().GetCount(Ora), 0);
    EXPECT_EQ(control<QTreeWidget>("tvwPrevLogon")->topLevelItemCount(), 0);
    // The box is unchecked again the next time the dialog shows.
    whileLogonShown([&] { logon().Execute({}, {}, {}, {}, {}, {}); },
        [&] {
            // The box is not remembered: it is clear again when the dialog is shown afresh.
            EXPECT_FALSE(control<QCheckBox>("chkDoNotLogSession")->isChecked());
            logon().reject();
        });
}

TEST_F(LogonForm, WindowNotAvailableFailsLikeALogon)
{
    start();
    // Registering a null worksheet leaves the SQL target with nothing to create its window.
    toolWindows().RegisterWorksheet(nullptr);
    // The menu command does not ask for a logon it cannot use.
    main().MainAction(QStringLiteral("SQL1"))->trigger();
    EXPECT_FALSE(logon().isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("The SQL worksheet window is not available yet."));
    // SQLEditor1 leads to the same missing window and adds a second message without showing the
    // dialog.
    main().MainAction(QStringLiteral("SQLEditor1"))->trigger();
    EXPECT_EQ(messages.size(), 2);
    // A logon to it through the dialog fails with the same text and records nothing.
    EXPECT_THROW(logon().DoLogon(QStringLiteral("SQL"), &main(), QStringLiteral("DEMO"),
                     QStringLiteral("DEMO"), QStringLiteral("DEMO"), {}, {}),
        Exception);
    // The throw happens before anything is recorded, so the recent list stays empty.
    EXPECT_EQ(main().RecentLogons().Count(), 0);
    // An empty target creates nothing but remembers the values.
    logon().DoLogon(
        {}, &main(), QStringLiteral("db"), QStringLiteral("U"), QStringLiteral("p"), {}, {});
    EXPECT_EQ(logon().Database(), QStringLiteral("db"));
    EXPECT_EQ(logon().Password(), QStringLiteral("p"));
    EXPECT_EQ(main().RecentLogons().Count(), 0);
}

TEST_F(LogonForm, PreviousSessionsTree)
{
    start();
    TAccountList &accounts = main().AccountList();
    // Three ORA accounts over two databases plus one FTP account; only the ORA ones reach the
    // tree.
    accounts.AddAccount(Ora, QStringLiteral("SCOTT"), QStringLiteral("tiger"),
        QStringLiteral("PROD"), QStringLiteral("N"));
    accounts.AddAccount(Ora, QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"),
        QStringLiteral("D"));
    accounts.AddAccount(Ora, QStringLiteral("ADAMS"), QStringLiteral("pw"), QStringLiteral("PROD"),
        QStringLiteral("O"));
    accounts.AddAccount(QStringLiteral("FTP"), QStringLiteral("ftpuser"), QStringLiteral("x"),
        QStringLiteral("host"), {});
    logon().RefreshLogonHistory();
    QTreeWidget *tree = control<QTreeWidget>("tvwPrevLogon");
    // DEMO comes before PROD, and under PROD ADAMS comes before SCOTT although SCOTT was added
    // first, so both levels are sorted by name.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("DEMO"));
    QTreeWidgetItem *prod = tree->topLevelItem(1);
    EXPECT_EQ(prod->text(0), QStringLiteral("PROD"));
    ASSERT_EQ(prod->childCount(), 2);
    EXPECT_EQ(prod->child(0)->text(0), QStringLiteral("ADAMS"));
    EXPECT_EQ(prod->child(1)->text(0), QStringLiteral("SCOTT"));
    prod->setExpanded(true);

    logon().RefreshLogonHistory();
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded()); // expansion survives a rebuild
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());

    // Switching the grouping rebuilds the tree at once: three users, SCOTT last, with its database
    // PROD as the child.
    control<QRadioButton>("rbByUsername")->setChecked(true);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("SCOTT"));
    EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(0), QStringLiteral("PROD"));
    // Grouping by database again, so the indices below hold: top-level 1 is PROD, with ADAMS at 0
    // and SCOTT at 1.
    control<QRadioButton>("rbByInstance")->setChecked(true);

    toolWindows().Register(TToolWindowKind::DBNavigator, recorder(QStringLiteral("DBNav")));
    whileLogonShown([&] { logon().Execute(QStringLiteral("DBNav"), {}, {}, {}, {}, {}); },
        [&] {
            // With saved logons and nothing given, the tree has the focus.
            EXPECT_EQ(logon().focusWidget(), tree);
            // The previous-logon button is enabled as soon as the dialog opens with saved logons.
            EXPECT_TRUE(control<QPushButton>("btn_prevLogon")->isEnabled());
            // Selecting a child fills the new-session side, mode included.
            tree->setCurrentItem(tree->topLevelItem(1)->child(0));
            EXPECT_EQ(control<QLineEdit>("edt_username")->text(), QStringLiteral("ADAMS"));
            EXPECT_EQ(control<QLineEdit>("edt_password")->text(), QStringLiteral("pw"));
            EXPECT_EQ(control<QComboBox>("cb_instance")->currentText(), QStringLiteral("PROD"));
            // ADAMS was saved with mode letter O, so selecting it checks SysOper.
            EXPECT_TRUE(control<QRadioButton>("rbSysOper")->isChecked());
            // Enter on a database node does nothing.
            tree->setCurrentItem(tree->topLevelItem(0));
            QTest::keyClick(tree, Qt::Key_Return);
            EXPECT_TRUE(logon().isVisible());
            EXPECT_TRUE(requests.isEmpty());
            // Enter on a user node logs on with the dialog's current mode.
            tree->setCurrentItem(tree->topLevelItem(1)->child(1));
            // The radio is set after SCOTT is selected, because selecting a user node fills in its
            // saved mode (N). Enter then uses the radio's SYSDBA.
            control<QRadioButton>("rbSysDBA")->setChecked(true);
            QTest::keyClick(tree, Qt::Key_Return);
        });
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].logon.Username, QStringLiteral("SCOTT"));
    EXPECT_EQ(requests[0].logon.Password, QStringLiteral("tiger"));
    EXPECT_EQ(requests[0].logon.Database, QStringLiteral("PROD"));
    EXPECT_EQ(requests[0].logon.Mode, QStringLiteral("SYSDBA"));

    // A double click takes the account's own mode.
    requests.clear();
    whileLogonShown([&] { logon().Execute(QStringLiteral("DBNav"), {}, {}, {}, {}, {}); },
        [&] {
            QTreeWidgetItem *demo = tree->topLevelItem(0)->child(0);
            control<QRadioButton>("rbNormal")->setChecked(true);
            // DEMO was saved with D. The double click logs on as SYSDBA even though rbNormal was
            // just checked, unlike Enter above.
            emit tree->itemDoubleClicked(demo, 0);
        });
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].logon.Mode, QStringLiteral("SYSDBA"));
}

TEST_F(LogonForm, DeleteAndClearAsk)
{
    start();
    TAccountList &accounts = main().AccountList();
    accounts.AddAccount(
        Ora, QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("DB1"), QStringLiteral("N"));
    accounts.AddAccount(
        Ora, QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("DB1"), QStringLiteral("N"));
    logon().RefreshLogonHistory();
    QTreeWidget *tree = control<QTreeWidget>("tvwPrevLogon");
    // Selects B, the second user under DB1.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));

    // answer is the reply the fixture gives to each question. With mrNo the question is asked but
    // the entry stays.
    answer = mrNo;
    control<QPushButton>("btnPrevDelete")->click();
    EXPECT_EQ(questions, QStringList { QStringLiteral("Delete the current Logon History entry?") });
    EXPECT_EQ(accounts.GetCount(Ora), 2);
    answer = mrYes;
    control<QPushButton>("btnPrevDelete")->click();
    ASSERT_EQ(accounts.GetCount(Ora), 1);
    // B is gone and A remains, in both the account list and the tree.
    EXPECT_EQ(account(main(), 0).Username, QStringLiteral("A"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);

    // answer is still mrYes, so the clear goes ahead after its own question.
    control<QPushButton>("btnPrevClear")->click();
    EXPECT_EQ(questions.last(), QStringLiteral("Clear the Logon History?"));
    EXPECT_EQ(accounts.GetCount(Ora), 0);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(LogonForm, WindowStateFile)
{
    {
        // Written before start so the form finds these values when it is created.
        TIniFile ini(QDir(programDirectory()).filePath(QStringLiteral("LogonForm.ini")));
        ini.WriteString(
            QStringLiteral("FormState"), QStringLiteral("Sort"), QStringLiteral("USERNAME"));
        // A height of 0 is not applied; the form keeps its designed height, which must be over
        // 100. The width of 700 is applied, and the upper-case USERNAME still selects grouping by
        // user.
        ini.WriteInteger(QStringLiteral("FormState"), QStringLiteral("Height"), 0);
        ini.WriteInteger(QStringLiteral("FormState"), QStringLiteral("Width"), 700);
    }
    start();
    EXPECT_TRUE(control<QRadioButton>("rbByUsername")->isChecked());
    EXPECT_EQ(logon().width(), 700);
    const int designedHeight = logon().height();
    EXPECT_GT(designedHeight, 100);

    control<QRadioButton>("rbByInstance")->setChecked(true);
    whileLogonShown([&] { logon().Execute({}, {}, {}, {}, {}, {}); },
        [&] {
            logon().resize(720, 400);
            control<QPushButton>("btn_newCancel")->click();
        });
    // Closing by Cancel saved the state: the grouping as "instance" in lower case, and the size
    // the dialog was resized to, 720 by 400.
    TIniFile ini(TKXLogonForm::stateFileName());
    EXPECT_EQ(ini.ReadString(QStringLiteral("FormState"), QStringLiteral("Sort"), {}),
        QStringLiteral("instance"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("FormState"), QStringLiteral("Width"), 0), 720);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("FormState"), QStringLiteral("Height"), 0), 400);
}

TEST_F(LogonForm, CaptionsByTarget)
{
    start();
    // "other" follows "Debugger", and an unknown target keeps the caption already shown.
    const std::pair<const char *, const char *> captions[] = {
        { "SQL", "Logon to SQL Window" }, { "DBNav", "Logon to DB Navigator" },
        { "JOB", "Logon to Job Window" }, { "PTune", "Logon to Rizer Edor" },
        { "Debugger", "Logon to PL/SQL Debugger" },
        { "other", "Logon to PL/SQL Debugger" }, // another target keeps the caption
    };
    for (const auto &[target, caption] : captions) {
        whileLogonShown([&] { logon().Execute(QLatin1String(target), {}, {}, {}, {}, {}); },
            [&] {
                EXPECT_EQ(logon().windowTitle(), QLatin1String(caption));
                logon().reject();
            });
    }
}

// A recent-logons file that is not a regular file, found at start-up or appearing later: the
// logon succeeds once, and the list never writes over the thing in its place.
TEST_F(LogonForm, RecentLogonsThatCannotBeSavedNeverFailALogon)
{
    // Round one puts a directory at the recent-logons path before start-up; round two creates it
    // only after start-up.
    for (const bool atStart : { true, false }) {
        SCOPED_TRACE(atStart ? "refused at start-up" : "unwritable after start-up");
        const QString path = QDir(programDirectory()).filePath("LogonMRU.dat");
        // When atStart, mkpath makes the path itself a directory; otherwise it makes only the
        // program directory.
        ASSERT_TRUE(QDir().mkpath(atStart ? path : programDirectory()));
        messages.clear();
        // Reset so each round counts only its own messages and windows.
        worksheets.clear();
        start();
        main().show();
        if (atStart) {
            ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
            // Start-up reports the refused file once, naming both the path and the reason.
            EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains("not a regular file")) << messages[0].toStdString();
            messages.clear();
        } else {
            ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
            // The directory appears only now, after the list was loaded without trouble.
            ASSERT_TRUE(QDir().mkpath(path));
        }
        whileLogonShown([&] { main().MainAction(QStringLiteral("SQL1"))->trigger(); },
            [&] {
                QTest::keyClicks(control<QLineEdit>("edt_username"), QStringLiteral("demo"));
                QTest::keyClicks(control<QLineEdit>("edt_password"), QStringLiteral("DEMO"));
                QTest::keyClicks(control<QComboBox>("cb_instance"), QStringLiteral("demo"));
                QTest::keyClick(control<QComboBox>("cb_instance"), Qt::Key_Return);
            });
        EXPECT_FALSE(logon().isVisible());
        ASSERT_EQ(worksheets.size(), 1);
        EXPECT_TRUE(worksheets[0]->session.Connected());
        EXPECT_EQ(children().size(), 1);
        // Recorded in the list for this run all the same.
        EXPECT_EQ(main().RecentLogons().Count(), 1);
        if (atStart) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        }
        // Any message raised by the logon must name the path, and at most one may appear; in the
        // start-up round it was already reported, so none is allowed.
        for (const QString &message : messages)
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_LE(messages.size(), 1) << messages.join(u'\n').toStdString();
        // Destroying the program ends its run; the path must still be a directory and empty
        // afterwards, so nothing was written into or over it.
        program.reset();
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_TRUE(QDir(path).isEmpty());
        // Removed so the second round starts with no directory in place, as its start-up expects
        // no message.
        ASSERT_TRUE(QDir(path).removeRecursively());
    }
}

} // namespace
