// The password change window against the stand-in with several aliases: the log of a run, the
// case of what is typed, cancelling and closing during a run.
#include "MainWindowFixture.h"
#include "ModalDriver.h"

#include "oracle/OracleError.h"
#include "shell/MainSettings.h"
#include "shell/QDChangePassword.h"
#include "shell/Settings.h"

#include <QLibrary>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace qd;
using namespace qd::test;

namespace {

// The stand-in's logon hold.
struct LogonHold {
    // Loads the library at standinLibraryPath() and looks up its two hook functions;
    // QLibrary::resolve gives null for a missing symbol or an unloaded library, and SetUp turns
    // that into a failed assertion.
    LogonHold()
        : library(standinLibraryPath())
    {
        library.load();
        // As the tests use it, hold takes an alias name to make log-ons to that alias wait and
        // nullptr to let them go on, while held reports how many log-ons are waiting.
        hold = reinterpret_cast<void (*)(const char *)>(library.resolve("qdsi_hold_logons"));
        held = reinterpret_cast<int (*)()>(library.resolve("qdsi_held_logons"));
    }
    ~LogonHold()
    {
        // Releasing here means a test that stops before its own hold(nullptr) does not leave
        // log-ons held for whatever runs next.
        if (hold)
            hold(nullptr);
    }
    QLibrary library;
    void (*hold)(const char *) = nullptr;
    int (*held)() = nullptr;
};

// Each test gets a configuration file of its own, freshly loaded hooks, and the change password
// window opened through open().
class ChangePassword : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A configuration of its own for each test, so password changes start afresh. ALPHA
        // compares passwords exactly; on BETA SCOTT has another password.
        QFile config(QDir(configDir.path()).filePath(QStringLiteral("standin.ini")));
        // A fatal failure in SetUp keeps gtest from running the test body.
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // Four aliases share the user SCOTT: ALPHA and DELTA compare passwords exactly, GAMMA does
        // not, and BETA's different password makes a change made with the shared old password fail
        // there.
        config.write("[alias ALPHA]\ncase_sensitive_passwords = yes\n"
                     "[user SCOTT@ALPHA]\npassword = tiger\n"
                     "[alias BETA]\n[user SCOTT@BETA]\npassword = other\n"
                     "[alias GAMMA]\n[user SCOTT@GAMMA]\npassword = tiger\n"
                     "[alias DELTA]\ncase_sensitive_passwords = yes\n"
                     "[user SCOTT@DELTA]\npassword = tiger\n");
        config.close();
        // Set here, before open() starts the program or logsOn() logs on, so every log-on in the
        // test reads this file.
        qputenv("QD_STANDIN_CONFIG", config.fileName().toLocal8Bit());
        // The tests call both hooks without checking them, so both must have resolved.
        ASSERT_TRUE(hooks.hold && hooks.held);
    }

    void TearDown() override
    {
        // window is a QPointer, so it is null here when a test has already freed the window; it is
        // closed before the base fixture tears the program down.
        if (window)
            window->close();
        MainWindowTest::TearDown();
        qunsetenv("QD_STANDIN_CONFIG");
    }

    // Opens the window through the File menu's command and adds the test's aliases by hand.
    void open()
    {
        // The menu command must add exactly one child, and the cast gives null unless that child
        // holds a TQDChangePassword.
        start();
        main().show();
        main().MainAction(QStringLiteral("ChangePassword1"))->trigger();
        ASSERT_EQ(children().size(), 1);
        window = qobject_cast<TQDChangePassword *>(children().first()->widget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Change Password"));
        // Aliases are typed in lower case while pick() matches them exactly in upper case, so the
        // window must store them upper-cased.
        for (const char *alias : { "alpha", "beta", "gamma", "delta" }) {
            QTest::keyClicks(window->edtInstance(), QLatin1String(alias));
            QTest::mouseClick(window->btnAdd(), Qt::LeftButton);
            // Cleared after each Add because keyClicks appends to whatever the edit already holds.
            window->edtInstance()->clear();
        }
    }

    // keyClicks appends, so this relies on the four edits being empty, as they are in a freshly
    // opened window.
    void fill(const QString &user, const QString &oldPassword, const QString &newPassword,
        const QString &confirm)
    {
        QTest::keyClicks(window->edtUsername(), user);
        QTest::keyClicks(window->edtOldPassword(), oldPassword);
        QTest::keyClicks(window->edtNewPass(), newPassword);
        QTest::keyClicks(window->edtNewPassConfirm(), confirm);
    }

    // Each click toggles an item, which is how ChangeNeedsEveryValueAndAnInstance unpicks ALPHA by
    // picking it again; visualItemRect is in viewport coordinates, so the click goes to the
    // viewport, and each alias must match exactly one item.
    void pick(const QStringList &aliases)
    {
        for (const QString &alias : aliases) {
            const auto found = window->lbAliases()->findItems(alias, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << alias.toStdString();
            QListWidget *list = window->lbAliases();
            QTest::mouseClick(
                list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        }
    }

    void waitUntilIdle()
    {
        // qWaitFor keeps processing events while it polls, so the end of the run can be delivered;
        // 60000 ms bounds a run that never ends.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Busy(); }, 60000));
    }

    // Split on newlines, so the blank separator lines become empty strings that the tests check by
    // index.
    QStringList log() const { return window->memOutput()->toPlainText().split(u'\n'); }

    // Whether SCOTT logs on to alias with password.
    static bool logsOn(const QString &alias, const QString &password)
    {
        // Uses a session separate from the window's; only EOracleError counts as a failed log-on,
        // and any other exception leaves the test.
        TOracleSession session;
        session.SetLogonUsername(QStringLiteral("SCOTT"));
        session.SetLogonPassword(password);
        session.SetLogonDatabase(alias);
        try {
            session.LogOn();
        } catch (const EOracleError &) {
            return false;
        }
        session.LogOff();
        return true;
    }

    // Members go in reverse order: the window pointer first, then the hooks release any hold, then
    // the configuration directory is removed.
    QTemporaryDir configDir;
    LogonHold hooks;
    QPointer<TQDChangePassword> window;
};

// Change stays off until username, old password, both new passwords and at least one alias are
// given; new passwords that differ still enable it but are refused on the click.
TEST_F(ChangePassword, ChangeNeedsEveryValueAndAnInstance)
{
    open();
    EXPECT_FALSE(window->btnChange()->isEnabled());
    EXPECT_FALSE(window->btnCancel()->isEnabled());
    QTest::keyClicks(window->edtUsername(), QStringLiteral("scott"));
    QTest::keyClicks(window->edtOldPassword(), QStringLiteral("tiger"));
    QTest::keyClicks(window->edtNewPass(), QStringLiteral("a"));
    pick({ QStringLiteral("ALPHA") });
    EXPECT_FALSE(window->btnChange()->isEnabled());
    QTest::keyClicks(window->edtNewPassConfirm(), QStringLiteral("b"));
    EXPECT_TRUE(window->btnChange()->isEnabled());
    pick({ QStringLiteral("ALPHA") }); // unpicked again
    EXPECT_FALSE(window->btnChange()->isEnabled());
    pick({ QStringLiteral("ALPHA") });

    // The mismatch is reported through messages and no run starts: the window is not busy and
    // nothing is logged.
    QTest::mouseClick(window->btnChange(), Qt::LeftButton);
    EXPECT_EQ(messages,
        QStringList { QStringLiteral("New passwords are not the same, please re-enter.") });
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(window->memOutput()->toPlainText().isEmpty());
}

// A failure on one instance is logged and the run goes on with the next.
TEST_F(ChangePassword, WrongOldPasswordOnOneInstance)
{
    open();
    fill(QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("lion"),
        QStringLiteral("lion"));
    // The username edit upper-cases what is typed, while the new password is masked.
    EXPECT_EQ(window->edtUsername()->text(), QStringLiteral("SCOTT"));
    EXPECT_EQ(window->edtNewPass()->echoMode(), QLineEdit::Password);
    // Picked GAMMA then BETA, yet the run goes in list order.
    pick({ QStringLiteral("GAMMA"), QStringLiteral("BETA") });
    // Kept so the pane colour can be compared after the run has painted and restored it.
    const QColor colour = window->memOutput()->palette().color(QPalette::Base);
    QTest::mouseClick(window->btnChange(), Qt::LeftButton);
    // Busy straight after the click: the run goes on after mouseClick returns, hence
    // waitUntilIdle.
    EXPECT_TRUE(window->Busy());
    waitUntilIdle();

    const QStringList lines = log();
    // At least nine lines: the heading and a blank, four for BETA (instance, error heading, error,
    // blank) and three for GAMMA (instance, success, blank), 2 + 4 + 3 = 9.
    ASSERT_GE(lines.size(), 9) << window->memOutput()->toPlainText().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Changing password for SCOTT"));
    EXPECT_EQ(lines[1], QString());
    // In list order: BETA before GAMMA.
    EXPECT_EQ(lines[2], QStringLiteral("On instance BETA:"));
    EXPECT_EQ(lines[3], QStringLiteral("An error has occurred:"));
    // ORA-01017 is Oracle's invalid username or password error, caused here by BETA's different
    // password.
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("ORA-01017"))) << lines[4].toStdString();
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(lines[6], QStringLiteral("On instance GAMMA:"));
    EXPECT_EQ(lines[7], QStringLiteral("Change successful."));
    EXPECT_EQ(lines[8], QString());

    // GAMMA took the new password; BETA kept its own, so the failure there changed nothing.
    EXPECT_TRUE(logsOn(QStringLiteral("GAMMA"), QStringLiteral("lion")));
    EXPECT_TRUE(logsOn(QStringLiteral("BETA"), QStringLiteral("other")));
    // The window is back as it was, and its session is logged off.
    EXPECT_TRUE(window->btnExit()->isEnabled());
    EXPECT_FALSE(window->btnCancel()->isEnabled());
    EXPECT_TRUE(window->btnChange()->isEnabled());
    EXPECT_EQ(window->memOutput()->palette().color(QPalette::Base), colour);
    // The window's own session must be disconnected once the run is over.
    EXPECT_FALSE(window->OracleSession1().Connected());
}

// Passwords keep the case they were typed in.
TEST_F(ChangePassword, MixedCasePasswordLogsOnOnlyAsTyped)
{
    open();
    fill(QStringLiteral("Scott"), QStringLiteral("tiger"), QStringLiteral("LiOn7"),
        QStringLiteral("LiOn7"));
    // Unlike the username, the new password keeps the case it was typed in.
    EXPECT_EQ(window->edtNewPass()->text(), QStringLiteral("LiOn7"));
    pick({ QStringLiteral("ALPHA") });
    QTest::mouseClick(window->btnChange(), Qt::LeftButton);
    waitUntilIdle();
    EXPECT_TRUE(log().contains(QStringLiteral("Change successful.")));
    EXPECT_TRUE(logsOn(QStringLiteral("ALPHA"), QStringLiteral("LiOn7")));
    // ALPHA compares exactly, so the upper-cased form fails, and the old password no longer logs
    // on either.
    EXPECT_FALSE(logsOn(QStringLiteral("ALPHA"), QStringLiteral("LION7")));
    EXPECT_FALSE(logsOn(QStringLiteral("ALPHA"), QStringLiteral("tiger")));
}

// Cancel during the log-on to the second of three instances ends the run when that log-on
// returns: nothing changes there, and the third is not touched.
TEST_F(ChangePassword, CancelDuringTheSecondLogOn)
{
    open();
    fill(QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("lion"),
        QStringLiteral("lion"));
    pick({ QStringLiteral("ALPHA"), QStringLiteral("DELTA"), QStringLiteral("GAMMA") });
    // Log-ons to DELTA now wait, so with ALPHA done the run stops inside its second log-on.
    hooks.hold("DELTA");
    QTest::mouseClick(window->btnChange(), Qt::LeftButton);
    // held() reaching 1 means the run's DELTA log-on is the one waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hooks.held() == 1; }, 60000));
    // While running: Exit and Change off, Cancel on, the panes painted.
    EXPECT_FALSE(window->btnExit()->isEnabled());
    EXPECT_FALSE(window->btnChange()->isEnabled());
    EXPECT_TRUE(window->btnCancel()->isEnabled());
    // A yellow base on the alias list marks the running state.
    EXPECT_EQ(window->lbAliases()->palette().color(QPalette::Base), QColor(Qt::yellow));
    QTest::mouseClick(window->btnCancel(), Qt::LeftButton);
    // Cancel was clicked while the log-on was held; releasing lets it return, after which the run
    // sees the cancel and stops before changing DELTA or reaching GAMMA.
    hooks.hold(nullptr);
    waitUntilIdle();

    EXPECT_TRUE(log().contains(QStringLiteral("On instance DELTA:")));
    EXPECT_FALSE(log().contains(QStringLiteral("On instance GAMMA:")));
    // Only ALPHA's change was made before the cancel.
    EXPECT_EQ(log().count(QStringLiteral("Change successful.")), 1);
    EXPECT_TRUE(logsOn(QStringLiteral("ALPHA"), QStringLiteral("lion")));
    EXPECT_TRUE(logsOn(QStringLiteral("DELTA"), QStringLiteral("tiger")));
    EXPECT_TRUE(logsOn(QStringLiteral("GAMMA"), QStringLiteral("tiger")));
    EXPECT_TRUE(window->btnExit()->isEnabled());
}

// Closing during a run asks first; Yes stops the run, waits for it and frees the window.
TEST_F(ChangePassword, ClosingDuringARun)
{
    open();
    fill(QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("lion"),
        QStringLiteral("lion"));
    pick({ QStringLiteral("ALPHA"), QStringLiteral("DELTA") });
    hooks.hold("DELTA");
    QTest::mouseClick(window->btnChange(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hooks.held() == 1; }, 60000));

    // Answering No to the question leaves both the run and the window as they were.
    answer = mrNo;
    // children().first() is the window's container, and closing it asks the question because the
    // run is busy.
    children().first()->close();
    EXPECT_EQ(questions, QStringList { QStringLiteral("Cancel the current operation?") });
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Busy());

    // The log-on returns while the window waits for the run to end.
    answer = mrYes;
    // The timer releases the hold 100 ms later, while the second close() waits for the run it has
    // just cancelled, so the DELTA log-on returns into a cancelled run and DELTA keeps its
    // password.
    QTimer::singleShot(100, [&] { hooks.hold(nullptr); });
    children().first()->close();
    EXPECT_EQ(questions.size(), 2);
    // The window is freed by a deferred delete; delivering those here is what lets the QPointer
    // become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(children().isEmpty());
    EXPECT_TRUE(logsOn(QStringLiteral("DELTA"), QStringLiteral("tiger")));
    EXPECT_TRUE(logsOn(QStringLiteral("ALPHA"), QStringLiteral("lion")));
}

// Taking the program down during a run asks nothing, stops the run and waits for it.
TEST_F(ChangePassword, ProgramEndWaitsForTheRun)
{
    open();
    fill(QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("lion"),
        QStringLiteral("lion"));
    pick({ QStringLiteral("DELTA") });
    hooks.hold("DELTA");
    QTest::mouseClick(window->btnChange(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hooks.held() == 1; }, 60000));
    QTimer::singleShot(100, [&] { hooks.hold(nullptr); });
    // Destroying the program stops the run and waits for it while the timer releases the log-on,
    // without asking any question.
    program.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(logsOn(QStringLiteral("DELTA"), QStringLiteral("tiger")));
}

// Leaving the program from the screen lock during a run asks nothing and waits for the run.
TEST_F(ChangePassword, CloseFromTheLockWaitsForTheRun)
{
    {
        // Written and saved in its own scope so the main settings file holds them before open()
        // starts the program.
        TSettings settings;
        declareMainSettings(settings);
        settings.SetIniFileName(mainSettingsFileName());
        // Turns the screen lock on with a password, given both as the item's password and as its
        // value.
        settings.FindSetting(QStringLiteral("SecurityEnabled"))->SetValue(Variant(true));
        TSettingItem *secure = settings.FindSetting(QStringLiteral("SecurePassword"));
        secure->SetPassword(QStringLiteral("Secret"));
        secure->SetValue(Variant(QStringLiteral("Secret")));
        settings.SaveSettings();
    }
    toolWindows().MaskedPrompt = &AskMaskedPromptValue;
    ModalDriver driver;
    driver.prompt(QStringLiteral("Secret"));
    open();
    ASSERT_TRUE(main().SecurityActive());
    fill(QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("lion"),
        QStringLiteral("lion"));
    pick({ QStringLiteral("DELTA") });
    hooks.hold("DELTA");
    QTest::mouseClick(window->btnChange(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hooks.held() == 1; }, 60000));

    // The queued action expects the next modal dialog to be the lock form and leaves the program
    // through its Close button while the DELTA log-on is still held.
    driver.add([&](QDialog *dialog) {
        auto *lock = qobject_cast<TfrmLockOut *>(dialog);
        ASSERT_NE(lock, nullptr);
        // The log-on returns while the closing window waits for the run.
        QTimer::singleShot(100, [&] { hooks.hold(nullptr); });
        QTest::mouseClick(lock->btnClose(), Qt::LeftButton);
    });
    // Locking waits for exec() below to run the event loop, so the lock form comes up inside that
    // loop.
    QTimer::singleShot(0, [&] { main().LockApplication(); });
    QTimer guard;
    // The guard ends the loop with 99 after 20 seconds, so a close that never finishes fails the
    // check on exec() instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    // 0 means the program ended through the lock form's Close rather than through the guard.
    EXPECT_EQ(QApplication::exec(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'|').toStdString();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(logsOn(QStringLiteral("DELTA"), QStringLiteral("tiger")));
}

} // namespace
