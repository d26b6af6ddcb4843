// The security password at start-up, shutting secured features off, resetting the password,
// the screen lock and its idle timer, driven through the real prompt and lock windows.
#include "MainWindowFixture.h"
#include "ModalDriver.h"

#include "shell/AccountList.h"
#include "shell/Encrypt.h"
#include "shell/LockOut.h"
#include "shell/LockTimer.h"
#include "shell/MainSettings.h"
#include "shell/Settings.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLForm.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QWheelEvent>

using namespace qd;
using namespace qd::test;

namespace {

// The security password every test sets up, checked case-sensitively by the prompts.
const QString Password = QStringLiteral("Secret");
const QString Ora = QStringLiteral("ORA");

class Security : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The password prompt goes through the real masked-prompt dialog, which `ModalDriver`
        // answers.
        toolWindows().MaskedPrompt = &AskMaskedPromptValue;
    }

    // Writes the settings file as the settings editor would have left it.
    static void writeSettings(bool enabled, const QString &password, int lockoutMinutes = 0)
    {
        TSettings settings;
        declareMainSettings(settings);
        settings.SetIniFileName(mainSettingsFileName());
        // The password is given both as the setting's password and as its value before the
        // settings file is saved.
        settings.FindSetting(QStringLiteral("SecurityEnabled"))->SetValue(Variant(enabled));
        TSettingItem *secure = settings.FindSetting(QStringLiteral("SecurePassword"));
        secure->SetPassword(password);
        secure->SetValue(Variant(password));
        settings.FindSetting(QStringLiteral("LockoutTime"))
            ->SetValue(Variant(qint64(lockoutMinutes)));
        settings.SaveSettings();
    }

    // One saved logon, enciphered under key.
    static void writeAccounts(const QString &key)
    {
        TAccountList accounts;
        accounts.SetKey(key);
        accounts.AddAccount(Ora, QStringLiteral("SCOTT"), QStringLiteral("tiger"),
            QStringLiteral("DEMO"), QStringLiteral("N"));
        // Written afresh: a save keeps what the file already holds.
        QFile::remove(TAccountList::defaultFileName());
        accounts.SaveAccounts(TAccountList::defaultFileName());
    }

    bool actionEnabled(const char *name)
    {
        return main().MainAction(QLatin1String(name))->isEnabled();
    }

    // Starts with security enabled and the right password given.
    void startSecured(ModalDriver &driver, int lockoutMinutes = 0)
    {
        // The accounts are enciphered under the same password the prompt is given, so the saved
        // logon loads once the prompt succeeds.
        writeSettings(true, Password, lockoutMinutes);
        writeAccounts(Password);
        // Queued before `start()`, since the prompt is shown during start-up.
        driver.prompt(Password);
        start();
        ASSERT_TRUE(main().SecurityActive());
    }
};

// The password prompt at start-up: how the attempts end decides the security state, the
// secured commands and the messages.
TEST_F(Security, PasswordPromptAtStartUp)
{
    struct Case {
        const char *name;
        QStringList attempts;
        int retryAnswer;
        bool active;
        int retryQuestions;
        QString message;
    };
    const QString retry
        = QStringLiteral("Password incorrect.  Retry?\r\nPasswords are case sensitive.");
    // Each case lists the attempts typed in order and the reply to the retry question: three wrong
    // attempts ask to retry twice and then give up with a message; one right attempt asks nothing;
    // No to the first retry gives up at once with a shorter message. "secret" and "SECRET" fail
    // because case counts.
    const Case cases[] = {
        { "wrong three times", { "secret", "SECRET", "x" }, mrYes, false, 2,
            QStringLiteral("Password incorrect.  Secured features will not be available.") },
        { "right at the second try", { "Secre", Password }, mrYes, true, 1, QString() },
        { "retry answered No", { "wrong" }, mrNo, false, 1,
            QStringLiteral("Secured features will not be available.") },
        { "right at once", { Password }, mrYes, true, 0, QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(true, Password);
        writeAccounts(Password);
        messages.clear();
        questions.clear();
        // One reply serves every retry question in the case.
        answer = c.retryAnswer;
        {
            // Scoped so that the driver's queued prompts end before the results are checked.
            ModalDriver driver;
            for (const QString &attempt : c.attempts)
                driver.prompt(attempt);
            start();
        }
        EXPECT_EQ(main().SecurityActive(), c.active);
        EXPECT_EQ(questions, QStringList(c.retryQuestions, retry));
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList { c.message });
        EXPECT_EQ(actionEnabled("LockQuarloDesk1"), c.active);
        EXPECT_EQ(actionEnabled("ShutOffSecuredFeatures1"), c.active);
        // The saved logons come only with the right password.
        ASSERT_EQ(main().AccountList().GetCount(Ora), c.active ? 1 : 0);
        if (c.active) {
            TAccountRec rec;
            main().AccountList().GetAccount(Ora, 0, rec);
            EXPECT_EQ(rec.Username, QStringLiteral("SCOTT"));
            EXPECT_EQ(rec.Password, QStringLiteral("tiger"));
            EXPECT_EQ(main().SecurityPassword(), Password);
        }
        // Reset so that the next case starts a fresh program from the files it writes.
        program.reset();
    }
}

// A cancelled prompt still counts its text as the attempt.
TEST_F(Security, CancelledPromptCountsItsText)
{
    // No account file is written here, and a missing one does not stop security.
    writeSettings(true, Password);
    ModalDriver driver;
    driver.prompt(Password, false);
    start();
    EXPECT_TRUE(main().SecurityActive());
}

TEST_F(Security, EnabledWithoutStoredPasswordAsksNothing)
{
    writeSettings(true, QString());
    ModalDriver driver;
    start();
    // `driver.shown` being empty proves that no prompt was opened.
    EXPECT_TRUE(driver.shown.isEmpty());
    EXPECT_FALSE(main().SecurityActive());
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("Security option is enabled, but secure password is not "
                                     "set.  Security features will not be available.") });
    EXPECT_FALSE(actionEnabled("LockQuarloDesk1"));
}

TEST_F(Security, DisabledAsksNothing)
{
    // A lockout time is set, yet with security off the idle timer stays disabled.
    writeSettings(false, Password, 5);
    ModalDriver driver;
    start();
    EXPECT_TRUE(driver.shown.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(main().SecurityActive());
    EXPECT_FALSE(main().LockTimer().Enabled());
}

// The old logon list of earlier versions becomes the account list at the first secured start.
TEST_F(Security, OldLogonListIsConvertedOnce)
{
    struct Case {
        const char *what;
        QString fileKey; // the pass phrase the old file was enciphered with
        bool saveLogonList;
        bool converted;
        QString message;
    };
    const QString oldFile = QDir(programDirectory()).filePath(QStringLiteral("QuarloDesk.dat"));
    const Case cases[] = {
        { "converted", Password, true, true, QString() },
        { "another password", QStringLiteral("Other"), true, false,
            QStringLiteral("Could not convert old logon list (%1).  Password may be incorrect.")
                .arg(oldFile) },
        { "list not kept", Password, false, false, QString() },
    };
    // The old list's plain text: numbered username, password and instance lines, CRLF-separated.
    const QByteArray plain = "username0=scott\r\npassword0=Tiger\r\ninstance0=demo\r\n"
                             "username1=hr\r\npassword1=hr pass\r\ninstance1=sales.world\r\n"
                             "username2=sys\r\npassword2=change_on_install\r\ninstance2=Demo\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh program with neither the account file nor the renamed old
        // file present.
        program.reset();
        messages.clear();
        QFile::remove(TAccountList::defaultFileName());
        QFile::remove(oldFile + QStringLiteral("~old"));
        writeSettings(true, Password);
        {
            TSettings settings;
            declareMainSettings(settings);
            settings.SetIniFileName(mainSettingsFileName());
            settings.LoadSettings();
            // Loaded and saved again so that SaveLogonList is changed on top of what
            // `writeSettings` wrote.
            settings.FindSetting(QStringLiteral("SaveLogonList"))->SetValue(c.saveLogonList);
            settings.SaveSettings();
        }
        // The old file is enciphered under the case's key, which differs from the security
        // password in the second case.
        writeFile(QStringLiteral("QuarloDesk.dat"), EncryptWithKeyCheck(plain, c.fileKey, true));

        ModalDriver driver;
        driver.prompt(Password);
        start();
        ASSERT_TRUE(main().SecurityActive());
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList { c.message });
        // Converting renames the old file with a "~old" suffix and creates the account file; a
        // failed or skipped conversion leaves the old file in place and creates nothing.
        EXPECT_EQ(QFileInfo::exists(oldFile), !c.converted);
        EXPECT_EQ(QFileInfo::exists(oldFile + QStringLiteral("~old")), c.converted);
        EXPECT_EQ(QFileInfo::exists(TAccountList::defaultFileName()), c.converted);
        if (!c.converted) {
            EXPECT_EQ(main().AccountList().GetCount(Ora), 0);
            continue;
        }
        // What the next start reads back from the account file.
        TAccountList saved;
        saved.SetKey(Password);
        saved.LoadAccounts(TAccountList::defaultFileName());
        ASSERT_EQ(saved.GetCount(Ora), 3);
        // Servers come back upper-cased ("demo", "sales.world" and "Demo" become "DEMO",
        // "SALES.WORLD" and "DEMO"), usernames and passwords keep their case, and no mode is set.
        const QStringList expected[] = {
            { "scott", "Tiger", "DEMO" },
            { "hr", "hr pass", "SALES.WORLD" },
            { "sys", "change_on_install", "DEMO" },
        };
        for (int i = 0; i < 3; ++i) {
            TAccountRec rec;
            saved.GetAccount(Ora, i, rec);
            EXPECT_EQ((QStringList { rec.Username, rec.Password, rec.Server }), expected[i]);
            EXPECT_TRUE(rec.Mode.isEmpty());
        }
        EXPECT_EQ(main().AccountList().GetCount(Ora), 3);
    }
}

// An account file that cannot be read keeps the secured features off, so that no later saved
// logon replaces it.
TEST_F(Security, DamagedAccountFileKeepsSecurityOff)
{
    writeSettings(true, Password);
    // An account file of 100 arbitrary bytes that cannot be read under the password.
    writeFile(QStringLiteral("QuarloDeskAccounts.dat"), QByteArray(100, 'x'));
    ModalDriver driver;
    driver.prompt(Password);
    start();
    EXPECT_FALSE(main().SecurityActive());
    // The damaged file keeps its 100 bytes, so nothing is written over it.
    EXPECT_EQ(QFileInfo(TAccountList::defaultFileName()).size(), 100);
    // Checked with `contains`, since other messages may also be raised.
    EXPECT_TRUE(messages.contains(QStringLiteral("Secured features will not be available.")));
}

TEST_F(Security, EnterPasswordCommandAndShutOff)
{
    writeSettings(true, Password);
    writeAccounts(Password);
    const qint64 fileSize = QFileInfo(TAccountList::defaultFileName()).size();
    ModalDriver driver;
    driver.prompt(QStringLiteral("bad"));
    // No to the retry question leaves security off after the wrong password.
    answer = mrNo;
    start();
    ASSERT_FALSE(main().SecurityActive());

    driver.prompt(Password);
    // The Enter Secure Mode command prompts again, and the right password loads the one saved
    // account.
    main().MainAction(QStringLiteral("EnterSecureMode1"))->trigger();
    ASSERT_TRUE(main().SecurityActive());
    EXPECT_EQ(main().AccountList().GetCount(Ora), 1);

    // Shutting off empties the account list in memory, asks the logon dialog to reload its history
    // and disables both secured commands.
    main().MainAction(QStringLiteral("ShutOffSecuredFeatures1"))->trigger();
    EXPECT_FALSE(main().SecurityActive());
    EXPECT_EQ(main().AccountList().GetCount(Ora), 0);
    EXPECT_TRUE(logon().ReloadHistory());
    EXPECT_FALSE(actionEnabled("LockQuarloDesk1"));
    EXPECT_FALSE(actionEnabled("ShutOffSecuredFeatures1"));
    // The file is not touched.
    EXPECT_EQ(QFileInfo(TAccountList::defaultFileName()).size(), fileSize);
}

TEST_F(Security, ResetPassword)
{
    ModalDriver driver;
    startSecured(driver);
    // No to the reset question keeps security active and leaves the account file at one record.
    answer = mrNo;
    main().MainAction(QStringLiteral("ResetPassword1"))->trigger();
    EXPECT_TRUE(main().SecurityActive());
    EXPECT_EQ(QFileInfo(TAccountList::defaultFileName()).size(), TAccountList::RecordSize);

    answer = mrYes;
    questions.clear();
    main().MainAction(QStringLiteral("ResetPassword1"))->trigger();
    EXPECT_EQ(questions,
        QStringList { QStringLiteral("Are you sure you want to reset security password?\nAll "
                                     "saved account information will be lost.  For more "
                                     "information, see help.") });
    EXPECT_EQ(messages.last(), QStringLiteral("The security password has been reset"));
    EXPECT_FALSE(main().SecurityActive());
    EXPECT_EQ(main().AccountList().GetCount(Ora), 0);
    // After Yes the account file has size 0 and the in-memory list is empty.
    EXPECT_EQ(QFileInfo(TAccountList::defaultFileName()).size(), 0);
    // The file says so too: the next start asks nothing.
    TSettings saved;
    declareMainSettings(saved);
    saved.SetIniFileName(mainSettingsFileName());
    saved.LoadSettings();
    // The reset is saved too: security disabled and an empty secure password.
    EXPECT_FALSE(saved.FindSetting(QStringLiteral("SecurityEnabled"))->Value().AsBoolean());
    EXPECT_TRUE(saved.FindSetting(QStringLiteral("SecurePassword"))->Value().AsBytes().isEmpty());
}

TEST_F(Security, LockRefusedWhileSecurityOff)
{
    start();
    main().show();
    ModalDriver driver;
    // Called directly rather than through the command, which is disabled while security is off.
    main().LockApplication();
    EXPECT_EQ(messages, QStringList { QStringLiteral("Security is not enabled, cannot lock.") });
    EXPECT_TRUE(main().isVisible());
    EXPECT_TRUE(driver.shown.isEmpty());
}

// The lock hides every window of the program until the exact password is given; closing it
// through the window manager or a wrong password only shows it again.
TEST_F(Security, LockUntilTheRightPassword)
{
    ModalDriver driver;
    startSecured(driver, 10);
    main().show();
    // A second top-level window that the lock must hide along with the main window.
    QWidget pane;
    pane.setWindowTitle(QStringLiteral("floating pane"));
    pane.show();
    ASSERT_TRUE(main().LockTimer().Enabled());

    auto hiddenWhileLocked = [&] {
        EXPECT_FALSE(main().isVisible());
        EXPECT_FALSE(pane.isVisible());
        EXPECT_FALSE(main().LockTimer().Enabled());
        EXPECT_TRUE(main().Locked());
        // While locked, closing the last window must not quit the program, since every window is
        // hidden.
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    };
    // Handlers are taken in queue order: a window-manager close first, then "wrong", then "secret"
    // (wrong case), then the right password.
    driver.add([&](QDialog *dialog) {
        auto *lock = qobject_cast<TfrmLockOut *>(dialog);
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(lock->windowTitle(), QStringLiteral("Quarlo Desk Lock Out"));
        hiddenWhileLocked();
        lock->close();
    });
    driver.unlock(QStringLiteral("wrong"), hiddenWhileLocked);
    driver.unlock(QStringLiteral("secret"), hiddenWhileLocked);
    driver.unlock(Password, hiddenWhileLocked);
    main().MainAction(QStringLiteral("LockQuarloDesk1"))->trigger();

    // Each of the four attempts shows the lock window again; only the two wrong passwords give
    // "Password incorrect", and the close gives nothing.
    EXPECT_EQ(driver.shown.count(QStringLiteral("frmLockOut")), 4);
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("Password incorrect")));
    EXPECT_TRUE(main().isVisible());
    EXPECT_TRUE(pane.isVisible());
    EXPECT_FALSE(main().Locked());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    // Unlocking shows the windows again, restores quit-on-last-window and re-arms the idle timer.
    EXPECT_TRUE(main().LockTimer().Enabled());
    EXPECT_FALSE(main().ClosingAfterLock());
}

// Close on the lock ends the program; a worksheet with unsaved text closes without asking.
TEST_F(Security, CloseFromLockEndsTheProgram)
{
    // Registering the real worksheet factory makes the SQL Editor command open a genuine
    // `TSQLForm`.
    toolWindows().RegisterWorksheet([](QWidget *owner, const TLogonValues &logon,
                                        const QString &text, bool asFile) -> QWidget * {
        return TSQLForm::CreateWorksheet(owner, logon, text, asFile);
    });
    ModalDriver driver;
    startSecured(driver);
    main().show();
    main().MainAction(QStringLiteral("SQLEditor1"))->trigger();
    ASSERT_EQ(children().size(), 1);
    auto *worksheet = dynamic_cast<TSQLForm *>(children().first()->widget());
    ASSERT_NE(worksheet, nullptr);
    worksheet->Editor()->setText(QStringLiteral("select * from dual"));
    worksheet->Editor()->setModified(true);
    ASSERT_TRUE(worksheet->Editor()->isModified());
    // Guarded pointer, so the test can tell whether the worksheet was deleted.
    QPointer<QWidget> child = children().first();
    // Were the worksheet to ask after all, Cancel keeps the program open and the test fails.
    answer = mrCancel;

    driver.add([](QDialog *dialog) {
        auto *lock = qobject_cast<TfrmLockOut *>(dialog);
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(lock->btnClose()->toolTip(), QStringLiteral("Close Quarlo Desk"));
        QTest::mouseClick(lock->btnClose(), Qt::LeftButton);
    });
    // Queued so that the lock starts inside the event loop run by `exec()` below.
    QTimer::singleShot(0, [&] { main().LockApplication(); });
    QTimer guard;
    // If the program never ends, the guard exits the loop with 99 after 20 seconds and the check
    // for 0 fails.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    // The program's own event loop: the lock's Close must end it.
    EXPECT_EQ(QApplication::exec(), 0);
    // Runs pending deferred deletes so the closed worksheet is really destroyed before the guarded
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'|').toStdString();
    EXPECT_TRUE(main().ClosingAfterLock());
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

TEST_F(Security, LockTimerIsArmedFromTheSetting)
{
    struct Case {
        int minutes;
        bool secured;
        bool enabled;
        qint64 interval;
    };
    // 60000 minutes is capped at 50000, giving 50000 * 60000 = 3000000000 ms, beyond the
    // 2147483647 an int interval can hold; 3 minutes give 180000 ms; 0 leaves the timer off with
    // interval 0; with security off the timer is off and -1 skips the interval check.
    const Case cases[] = {
        { 60000, true, true, 50000LL * 60000 },
        { 3, true, true, 3 * 60000 },
        { 0, true, false, 0 },
        { 3, false, false, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minutes);
        writeSettings(c.secured, Password, c.minutes);
        {
            ModalDriver driver;
            if (c.secured)
                driver.prompt(Password);
            start();
        }
        EXPECT_EQ(main().LockTimer().Enabled(), c.enabled);
        if (c.interval >= 0) {
            EXPECT_EQ(main().LockTimer().Interval(), c.interval);
        }
        if (c.enabled) {
            // Far beyond what one QTimer can count, and still counting.
            const qint64 left = main().LockTimer().Deadline().remainingTime();
            // The remaining time may be up to one minute below the interval, allowing for the time
            // start-up takes.
            EXPECT_GT(left, c.interval - 60000);
            EXPECT_LE(left, c.interval);
        }
        program.reset();
    }
}

// Key and mouse-button input restart the countdown; movement, the wheel and double clicks do
// not, and nothing is taken from the window it was meant for.
TEST_F(Security, InputRestartsTheCountdown)
{
    ModalDriver driver;
    startSecured(driver, 5);
    main().show();
    QLineEdit edit;
    // A context menu would open on the right click and take over the input.
    edit.setContextMenuPolicy(Qt::NoContextMenu); // a right click must not open a menu
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    TLockTimer &timer = main().LockTimer();
    ASSERT_TRUE(timer.Enabled());

    // Nanosecond deadlines; waiting 5 ms makes a restart show up as a strictly later deadline.
    auto deadline = [&] { return timer.Deadline().deadlineNSecs(); };
    auto waitALittle = [] { QTest::qWait(5); };

    qint64 before = deadline();
    waitALittle();
    QTest::mouseMove(&edit, QPoint(5, 5));
    // One wheel notch of 120 with no buttons pressed.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&edit, &wheel);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &doubleClick);
    // Movement, the wheel and a double click leave the deadline where it was.
    EXPECT_EQ(deadline(), before);

    struct Input {
        const char *name;
        std::function<void()> send;
    };
    const Input inputs[] = {
        { "key", [&] { QTest::keyClick(&edit, Qt::Key_A); } },
        { "mouse press", [&] { QTest::mousePress(&edit, Qt::LeftButton); } },
        { "mouse release", [&] { QTest::mouseRelease(&edit, Qt::LeftButton); } },
        { "right button", [&] { QTest::mouseClick(&edit, Qt::RightButton); } },
    };
    for (const Input &input : inputs) {
        SCOPED_TRACE(input.name);
        before = deadline();
        waitALittle();
        input.send();
        // Each key press, press, release or right click moves the deadline later.
        EXPECT_GT(deadline(), before);
    }
    // The key still reached the edit box.
    EXPECT_EQ(edit.text(), QStringLiteral("a"));
}

// When the countdown runs out the program locks; the right password re-arms the timer from the
// setting.
TEST_F(Security, CountdownLocks)
{
    ModalDriver driver;
    startSecured(driver, 2);
    main().show();
    // Shortens the running countdown so that it runs out within the wait below.
    main().LockTimer().SetInterval(30);
    bool locked = false;
    driver.unlock(Password, [&] {
        locked = true;
        EXPECT_FALSE(main().isVisible());
    });
    // Waits up to 60 seconds for the lock to have shown and then been unlocked by the queued
    // password.
    EXPECT_TRUE(QTest::qWaitFor([&] { return locked && !main().Locked(); }, 60000));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(main().isVisible());
    EXPECT_TRUE(main().LockTimer().Enabled());
    // Unlocking re-arms the timer from the 2-minute setting, 2 * 60000 = 120000 ms, not from the
    // shortened interval.
    EXPECT_EQ(main().LockTimer().Interval(), 2 * 60000);
}

} // namespace
