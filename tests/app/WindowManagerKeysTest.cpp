// The keyboard under a real window manager: a display of its own (Xvfb) with openbox on it, the
// program's windows on that display, and real key presses and clicks sent through the X server
// (xdotool's XTest events), as a user's arrive. What openbox does when a window closes or a modal
// box comes and goes is what these check: the keys typed next reach the window in front.
//
// The test starts the display, the window manager and then this test program again on that
// display, where the cases below run (they are disabled in an ordinary run: they need the
// display). Without Xvfb, openbox or xdotool installed it says so and is skipped.
#include "app/ProgramWindows.h"

#include "common/TestSupport.h"
#include "common/WaitFor.h"
#include "oracle/OracleClientLibrary.h"
#include "shell/KXLogonForm.h"
#include "shell/MDIMainForm.h"
#include "shell/MainSettings.h"
#include "shell/QtScreenServices.h"
#include "shell/QuarloDeskProgram.h"
#include "shell/Settings.h"
#include "shell/ToolWindowRegistry.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLForm.h"
#include "worksheet/VarPrompt.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <memory>

using namespace qd;
using namespace qd::test;

namespace {

const char *const ChildCases = "KeysUnderAWindowManagerOnItsDisplay.*";

// Generous: the machine may be busy; only a hang runs into these.
constexpr int StartMs = 30000;
constexpr int StepMs = 20000;

// ---- In the test program started on the display -----------------------------------------------

// Runs xdotool with arguments to its end.
bool xdo(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(StepMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// A click of the left button at the middle of widget (global coordinates on the display).
bool clickAt(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = widget->rect().center();
    const QPoint global = widget->mapToGlobal(at);
    // One run of xdotool: the server takes the move and the click in turn. (Its --sync waits
    // for a move, which never comes when the pointer is there already.)
    return xdo({ QStringLiteral("mousemove"), QString::number(global.x()),
        QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1") });
}

bool pressKeys(const QString &keys)
{
    return xdo({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
}

bool typeText(const QString &text)
{
    return xdo({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
}

// Ends this test program with a failure: what it waits for will not come, and a modal box
// that asks again would keep it waiting.
[[noreturn]] void giveUp(const char *why)
{
    ADD_FAILURE() << why;
    std::fflush(stdout);
    std::_Exit(1);
}

class KeysUnderAWindowManagerOnItsDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        SetOCIDLL(standinLibraryPath());
        RegisterProgramWindows();
        // No offer to associate file types at start.
        toolWindows().FileAssociate = nullptr;
    }
    void TearDown() override
    {
        // What was typed is not to be saved: leaving asks nothing.
        if (program)
            for (TSQLForm *form : worksheets())
                form->Editor()->setModified(false);
        program.reset();
        // The next case starts without the security password.
        QFile::remove(mainSettingsFileName());
        toolWindows() = TToolWindowRegistry();
        QtScreenServices::uninstall();
    }

    void start()
    {

        program = std::make_unique<QuarloDeskProgram>(QStringList());
        program->MainForm()->showMaximized();
        ASSERT_TRUE(waitFor([this] { return program->MainForm()->isActiveWindow(); }, StartMs))
            << "the window manager gave the main window no focus";
    }

    QString script(const QString &name, const QByteArray &text)
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    TMDIMainForm &main() const { return *program->MainForm(); }
    QList<TSQLForm *> worksheets() const
    {
        QList<TSQLForm *> list;
        for (QMdiSubWindow *child : main().MdiArea()->subWindowList())
            if (auto *form = qobject_cast<TSQLForm *>(child->widget()))
                list.append(form);
        return list;
    }
    static QMdiSubWindow *frameOf(QWidget *window)
    {
        return qobject_cast<QMdiSubWindow *>(window->parentWidget());
    }
    static bool hasKeys(TSQLForm *form)
    {
        QWidget *focus = QApplication::focusWidget();
        return form->isActiveWindow() && focus && form->Editor()->isAncestorOf(focus);
    }
    // The item of menu whose text, less its accelerator marks, holds text.
    static QAction *itemOf(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions())
            if (QString(action->text()).remove(u'&').contains(text))
                return action;
        return nullptr;
    }
    // Types text and waits for it to arrive in form's editor.
    static bool typedInto(TSQLForm *form, const QString &text)
    {
        return typeText(text)
            && waitFor([&] { return form->Editor()->text().contains(text); }, StepMs);
    }

    // The program's settings ask for the security password at start.
    static void securityOn()
    {
        TSettings settings;
        declareMainSettings(settings);
        settings.SetIniFileName(mainSettingsFileName());
        settings.FindSetting(QStringLiteral("SecurityEnabled"))->SetValue(Variant(true));
        TSettingItem *secure = settings.FindSetting(QStringLiteral("SecurePassword"));
        secure->SetPassword(Password);
        secure->SetValue(Variant(Password));
        settings.SaveSettings();
    }

    // Types the security password into the prompt once it has the keyboard, as a user would,
    // and presses Enter. The program asks again until the right password comes, so a prompt
    // that never gets the keyboard, or never takes what was typed, ends this test program with
    // a failure instead of leaving it waiting.
    void answerPasswordPrompt(std::shared_ptr<bool> typed = std::make_shared<bool>(false))
    {
        auto *poll = new QTimer(qApp);
        poll->setInterval(50);
        auto since = std::make_shared<QDeadlineTimer>();
        auto shown = std::make_shared<QDeadlineTimer>(QDeadlineTimer::Forever);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, typed, since, shown] {
            auto *prompt = qobject_cast<TKXVarPrompt *>(QApplication::activeModalWidget());
            if (!prompt || !prompt->isVisible()) {
                if (*typed)
                    poll->deleteLater();
                return;
            }
            if (shown->isForever())
                *shown = QDeadlineTimer(StepMs);
            if (!*typed) {
                if (prompt->isActiveWindow()) {
                    *typed = true;
                    *since = QDeadlineTimer(StepMs);
                    typeText(Password);
                    pressKeys(QStringLiteral("Return"));
                } else if (shown->hasExpired()) {
                    giveUp("the password box never got the keyboard");
                }
            } else if (since->hasExpired()) {
                giveUp("the password typed did not reach the box");
            }
        });
        poll->start();
    }

    static inline const QString Password = QStringLiteral("Secret1");
    QTemporaryDir files;
    std::unique_ptr<QuarloDeskProgram> program;
};

} // namespace

// The prompt at start has the keyboard: the password typed reaches it.
TEST_F(KeysUnderAWindowManagerOnItsDisplay, DISABLED_TheSecurityPasswordAtStartTakesTheKeys)
{
    securityOn();
    answerPasswordPrompt();
    start();
    EXPECT_TRUE(main().MainAction(QStringLiteral("LockQuarloDesk1"))->isEnabled())
        << "the password typed at start did not reach the prompt";
}

TEST_F(KeysUnderAWindowManagerOnItsDisplay, DISABLED_TheChildInFrontAfterCtrlF4TakesTheKeys)
{
    start();
    main().OpenFilesFromOutside({ script(QStringLiteral("one.sql"), "select 1 from dual;\n"),
        script(QStringLiteral("two.sql"), "select 2 from dual;\n"),
        script(QStringLiteral("three.sql"), "select 3 from dual;\n") });
    ASSERT_TRUE(waitFor([this] { return worksheets().size() == 3; }, StepMs));
    main().MdiArea()->tileSubWindows();
    QList<TSQLForm *> sheets = worksheets();
    TSQLForm *second = sheets[1];
    TSQLForm *third = sheets[2];

    ASSERT_TRUE(clickAt(second->Editor()->control()));
    ASSERT_TRUE(waitFor([&] { return hasKeys(second); }, StepMs));
    // Window > the third: the menu's item for it.
    ASSERT_TRUE(pressKeys(QStringLiteral("alt+w")));
    QMenu *windows = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (windows = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
        StepMs));
    QAction *item = itemOf(windows, QStringLiteral("three.sql"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(clickAt(windows, windows->actionGeometry(item).center()));
    ASSERT_TRUE(
        waitFor([&] { return main().MdiArea()->activeSubWindow() == frameOf(third); }, StepMs));
    ASSERT_TRUE(clickAt(third->Editor()->control()));
    ASSERT_TRUE(waitFor([&] { return hasKeys(third); }, StepMs));

    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+F4")));
    ASSERT_TRUE(waitFor([this] { return worksheets().size() == 2; }, StepMs));
    EXPECT_EQ(main().MdiArea()->activeSubWindow(), frameOf(second));
    EXPECT_TRUE(typedInto(second, QStringLiteral("xyz"))) << second->Editor()->text().toStdString();
}

// Ctrl+F4 on the Explain Plan window: the worksheet it came from is in front and takes the keys.
TEST_F(KeysUnderAWindowManagerOnItsDisplay, DISABLED_TheWorksheetAfterCtrlF4OnThePlanTakesTheKeys)
{
    start();
    main().OpenFilesFromOutside({ script(QStringLiteral("one.sql"), "select 1 from dual;\n") });
    ASSERT_TRUE(waitFor([this] { return worksheets().size() == 1; }, StepMs));
    TSQLForm *sheet = worksheets().first();
    ASSERT_TRUE(clickAt(sheet->Editor()->control()));
    ASSERT_TRUE(waitFor([&] { return hasKeys(sheet); }, StepMs));

    // The window Show Plan opens for the worksheet.
    QWidget *plan = toolWindows().CreateShowPlan(sheet, { QStringLiteral("select 1 from dual") },
        { QStringLiteral("SELECT STATEMENT") }, QStringLiteral("1"));
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return main().MdiArea()->activeSubWindow() == frameOf(plan); }, StepMs));
    ASSERT_TRUE(clickAt(plan));
    ASSERT_TRUE(waitFor(
        [&] {
            QWidget *focus = QApplication::focusWidget();
            return main().isActiveWindow() && focus && plan->isAncestorOf(focus);
        },
        StepMs));

    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+F4")));
    ASSERT_TRUE(waitFor([&] { return main().MdiArea()->subWindowList().size() == 1; }, StepMs));
    EXPECT_EQ(main().MdiArea()->activeSubWindow(), frameOf(sheet));
    EXPECT_TRUE(typedInto(sheet, QStringLiteral("xyz"))) << sheet->Editor()->text().toStdString();
}

// File > Enter Security Password: once the box has taken the password and gone, the worksheet
// the user was in takes the keys again, and the first Alt+F opens the File menu.
TEST_F(KeysUnderAWindowManagerOnItsDisplay, DISABLED_KeysAndTheMenuBarAfterTheSecurityPasswordBox)
{
    securityOn();
    answerPasswordPrompt();
    start();
    ASSERT_TRUE(main().MainAction(QStringLiteral("LockQuarloDesk1"))->isEnabled());
    main().OpenFilesFromOutside({ script(QStringLiteral("one.sql"), "select 1 from dual;\n") });
    ASSERT_TRUE(waitFor([this] { return worksheets().size() == 1; }, StepMs));
    TSQLForm *sheet = worksheets().first();
    ASSERT_TRUE(clickAt(sheet->Editor()->control()));
    ASSERT_TRUE(waitFor([&] { return hasKeys(sheet); }, StepMs));

    // Twice: the box may be asked for again right after it closed.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(pressKeys(QStringLiteral("alt+f")));
        QMenu *file = nullptr;
        ASSERT_TRUE(waitFor(
            [&] { return (file = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
            StepMs));
        QAction *item = itemOf(file, QStringLiteral("Enter Security Password"));
        ASSERT_NE(item, nullptr) << "no File menu";
        auto prompted = std::make_shared<bool>(false);
        answerPasswordPrompt(prompted);
        ASSERT_TRUE(clickAt(file, file->actionGeometry(item).center()));
        ASSERT_TRUE(
            waitFor([&] { return *prompted && !QApplication::activeModalWidget(); }, StepMs))
            << "the password box did not come and go";
        EXPECT_TRUE(main().MainAction(QStringLiteral("LockQuarloDesk1"))->isEnabled())
            << "the password typed did not reach the box";
        // The window manager hands the keyboard back to the main window in its own time: the
        // worksheet must get it (the fault was that it never did), and keys go out after that.
        ASSERT_TRUE(waitFor([&] { return hasKeys(sheet); }, StepMs))
            << "the worksheet did not get the keys back after the box";

        const QString typed = QStringLiteral("k%1").arg(round);
        EXPECT_TRUE(typedInto(sheet, typed)) << sheet->Editor()->text().toStdString();
        ASSERT_TRUE(pressKeys(QStringLiteral("alt+f")));
        EXPECT_TRUE(waitFor(
            [&] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && itemOf(menu, QStringLiteral("Enter Security Password"));
            },
            StepMs))
            << "the first Alt+F after the box opened no File menu";
        ASSERT_TRUE(pressKeys(QStringLiteral("Escape")));
        ASSERT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); }, StepMs));
        // Out of the menu bar: the keys go to the editor again.
        ASSERT_TRUE(pressKeys(QStringLiteral("Escape")));
        ASSERT_TRUE(waitFor([&] { return hasKeys(sheet); }, StepMs));
    }
}

// ---- The test in an ordinary run: the display, the window manager, the program on them -------

namespace {

class DisplayProcess {
public:
    ~DisplayProcess() { stop(); }
    QProcess process;
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

} // namespace

TEST(KeysUnderAWindowManager, ReachTheWindowInFrontAfterACloseAndAModalBox)
{
    for (const char *tool : { "Xvfb", "openbox", "xdotool" })
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh installs it): "
                         << "the keys under a window manager were not checked";

    // A display of its own: Xvfb picks a free number and writes it to its standard output.
    DisplayProcess server;
    server.process.setProcessChannelMode(QProcess::SeparateChannels);
    server.process.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp") });
    ASSERT_TRUE(server.process.waitForStarted(StartMs));
    QByteArray number;
    ASSERT_TRUE(waitFor(
        [&] {
            number += server.process.readAllStandardOutput();
            return number.contains('\n') || server.process.state() == QProcess::NotRunning;
        },
        StartMs));
    const QString display = u':' + QString::fromLatin1(number.trimmed());
    ASSERT_GT(display.size(), 1) << "Xvfb gave no display";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    DisplayProcess manager;
    manager.process.setProcessEnvironment(environment);
    manager.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager.process.setStandardOutputFile(QProcess::nullDevice());
    manager.process.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    ASSERT_TRUE(manager.process.waitForStarted(StartMs));
    // openbox manages the display once it has named the desktops.
    ASSERT_TRUE(waitFor(
        [&] {
            QProcess probe;
            probe.setProcessEnvironment(environment);
            probe.start(QStringLiteral("xdotool"), { QStringLiteral("get_num_desktops") });
            return probe.waitForFinished(StepMs) && probe.exitCode() == 0
                && probe.readAllStandardOutput().trimmed().toInt() > 0;
        },
        StartMs));

    QProcess cases;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    cases.setProcessEnvironment(environment);
    cases.setProcessChannelMode(QProcess::ForwardedChannels);
    cases.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=") + QLatin1String(ChildCases) });
    ASSERT_TRUE(cases.waitForStarted(StartMs));
    // Longer than the cases' own bounded steps, so that a failing case reports its own failure.
    ASSERT_TRUE(waitFor([&] { return cases.state() == QProcess::NotRunning; }, 240000))
        << "the cases on the display did not end";
    EXPECT_EQ(cases.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cases.exitCode(), 0) << "a case on the display failed (see its output above)";
    manager.stop();
    server.stop();
}
