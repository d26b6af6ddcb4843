// The program's one registration call: every window it has is registered, every hook the lower
// layers leave to the windows is installed, and the windows still to come are listed here by
// name, so adding one shows up as a change to this list.

#include "app/ProgramWindows.h"

#include "browsers/DBNav.h"
#include "browsers/DBNavDrag.h"
#include "browsers/DBNavTreeView.h"
#include "browsers/DBOpenDialog.h"
#include "browsers/JobForm.h"
#include "browsers/NavigatorImages.h"
#include "common/TestSupport.h"
#include "editor/EditorDialogs.h"
#include "editor/FtpFileDialogs.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleSession.h"
#include "oracle/QStringPrinter.h"
#include "oracle/ScreenServices.h"
#include "oracle_data/QBEControls.h"
#include "script/ObjectDescriber.h"
#include "shell/KXLogonForm.h"
#include "shell/QtScreenServices.h"
#include "shell/SQLHistoryForm.h"
#include "shell/ToolWindowRegistry.h"
#include "tools/debugger/DebugForm.h"
#include "tools/plan/ShowPlan.h"
#include "tools/tuning/PowerTune.h"
#include "tools/tuning/TuningProjectFile.h"
#include "tools/wizard/WizardWizard.h"
#include "worksheet/EditorPane.h"
#include "worksheet/NavigatorDrop.h"
#include "worksheet/SQLBrowserFrame.h"
#include "worksheet/SQLForm.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace qd;

namespace {

using K = TToolWindowKind;

class ProgramWindows : public ::testing::Test {
protected:
    void SetUp() override { RegisterProgramWindows(); }
    void TearDown() override
    {
        toolWindows() = TToolWindowRegistry();
        ResetEditorDialogs();
        SetFtpFileDialogs(nullptr);
        QtScreenServices::uninstall();
    }
};

TEST_F(ProgramWindows, EveryKindIsRegisteredOrListedAsNotAvailableYet)
{
    // The windows not built yet. Each one built is registered in the program's registration and
    // leaves this list.
    const QList<K> notBuiltYet = {};
    EXPECT_EQ(toolWindows().NotAvailableKinds(), notBuiltYet);
    for (const TToolWindowInfo &info : TToolWindowRegistry::Infos()) {
        SCOPED_TRACE(info.Caption.toStdString());
        EXPECT_NE(toolWindows().IsAvailable(info.Kind), notBuiltYet.contains(info.Kind));
    }
    // The FTP window also answers the editors' FTP commands.
    EXPECT_NE(FtpFileDialogs(), nullptr);
}

TEST_F(ProgramWindows, RegisteredFactoriesMakeTheirWindows)
{
    QWidget owner;
    TToolWindowRegistry &windows = toolWindows();
    std::unique_ptr<QWidget> worksheet(
        windows.Create(K::Worksheet, &owner, TLogonValues(), QStringLiteral("select 1 from dual")));
    EXPECT_NE(dynamic_cast<TSQLForm *>(worksheet.get()), nullptr);
    std::unique_ptr<QWidget> wizard(windows.Create(K::WizardEditor, &owner, TLogonValues()));
    EXPECT_NE(dynamic_cast<TfrmWizardWizard *>(wizard.get()), nullptr);
    std::unique_ptr<QWidget> history(windows.Create(K::SQLHistory, &owner, TLogonValues()));
    EXPECT_NE(dynamic_cast<TFrmSQLHistory *>(history.get()), nullptr);
    std::unique_ptr<QWidget> plan(
        windows.CreateShowPlan(&owner, { QStringLiteral("select * from emp") },
            { QStringLiteral("TABLE ACCESS FULL EMP") }, QStringLiteral("2")));
    EXPECT_NE(dynamic_cast<TShowPlan *>(plan.get()), nullptr);
}

// The tuning window opens from the registry with statements or a project file, and from a
// worksheet's tuning command with the statement at the caret, on the worksheet's logon.
TEST_F(ProgramWindows, TheTuningWindowOpensFromTheRegistryAndTheWorksheet)
{
    SetOCIDLL(qd::test::standinLibraryPath());
    const TLogonValues logon { QStringLiteral("DEMO"), QStringLiteral("HR"), QStringLiteral("HR"),
        QString() };
    QWidget owner;
    const QStringList statements = { QStringLiteral("select 1 from dual") };
    std::unique_ptr<QWidget> made(
        toolWindows().CreateTuning(&owner, logon, &statements, QString(), false));
    auto *tuning = dynamic_cast<TPowerTune *>(made.get());
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(tuning->StatementList()->count(), 1);
    std::unique_ptr<QWidget> plain(toolWindows().Create(K::Tuning, &owner, logon));
    ASSERT_NE(dynamic_cast<TPowerTune *>(plain.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TPowerTune *>(plain.get())->StatementList()->count(), 0);

    std::unique_ptr<TSQLForm> worksheet(TSQLForm::CreateWorksheet(
        &owner, logon, QStringLiteral("select 1 from dual;\nselect ename\n  from emp;\n"), false));
    worksheet->Editor()->setCaret(2, 0);
    std::unique_ptr<QWidget> fromWorksheet(worksheet->PowerTune());
    auto *opened = dynamic_cast<TPowerTune *>(fromWorksheet.get());
    ASSERT_NE(opened, nullptr);
    fromWorksheet->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(opened->StatementText(0).simplified(), QStringLiteral("select ename from emp"));
    EXPECT_TRUE(opened->Modified());
}

// The logon dialog's "PTune" target opens the tuning window on the project it carries.
TEST_F(ProgramWindows, TheLogonDialogOpensATuningProject)
{
    SetOCIDLL(qd::test::standinLibraryPath());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTuningProject project;
    project.statements.resize(2);
    project.statements[0].name = QStringLiteral("first");
    project.statements[1].name = QStringLiteral("second");
    const QString file = dir.filePath(QStringLiteral("p.ptp"));
    WriteTuningProject(file, project);

    QWidget owner;
    TKXLogonForm logon(nullptr);
    QPointer<TPowerTune> made;
    // Without a main window the new window has no parent: find it among the top-level widgets.
    logon.DoLogon(QStringLiteral("PTune"), &owner, QStringLiteral("demo"), QStringLiteral("HR"),
        QStringLiteral("HR"), QString(), file);
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *tuning = qobject_cast<TPowerTune *>(widget))
            made = tuning;
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->ProjectFile(), file);
    EXPECT_EQ(made->StatementList()->count(), 2);
    delete made.data();
}

// The logon dialog's "JOB" target opens the job queue window, which says it is not connected.
TEST_F(ProgramWindows, TheLogonDialogOpensTheJobQueue)
{
    SetOCIDLL(qd::test::standinLibraryPath());
    QStringList told;
    ScreenServices answering;
    answering.message = [&](TMessageKind, const QString &message) { told.append(message); };
    InstallScreenServices(answering);
    QWidget owner;
    TKXLogonForm logon(nullptr);
    logon.DoLogon(QStringLiteral("JOB"), &owner, QStringLiteral("DEMO"), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), QString(), QString());
    QPointer<TJobForm> made;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *job = qobject_cast<TJobForm *>(widget))
            made = job;
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->windowTitle(), QStringLiteral("  Job Queue Teluvo - [demo@demo]"));
    EXPECT_EQ(told, QStringList { QStringLiteral("You are not connected to a database.") });
    delete made.data();
}

// The logon dialog's "DBNav" target opens the navigator window logged on as the user.
TEST_F(ProgramWindows, TheLogonDialogOpensTheNavigator)
{
    SetOCIDLL(qd::test::standinLibraryPath());
    QWidget owner;
    TKXLogonForm logon(nullptr);
    logon.DoLogon(QStringLiteral("DBNav"), &owner, QStringLiteral("demo"), QStringLiteral("DEMO"),
        QStringLiteral("DEMO"), QString(), QString());
    QPointer<TDBNav> made;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *navigator = qobject_cast<TDBNav *>(widget))
            made = navigator;
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->windowTitle(), QStringLiteral("  DB Navigator - [demo@demo]"));
    EXPECT_TRUE(made->DataSession()->Connected());
    delete made.data();
}

// The logon dialog's "Debugger" target opens the debugger on both of its sessions.
TEST_F(ProgramWindows, TheLogonDialogOpensTheDebugger)
{
    SetOCIDLL(qd::test::standinLibraryPath());
    QWidget owner;
    TKXLogonForm logon(nullptr);
    QPointer<TDebugForm> made;
    logon.DoLogon(QStringLiteral("Debugger"), &owner, QStringLiteral("demo"),
        QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString(), QString());
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *debugger = qobject_cast<TDebugForm *>(widget))
            made = debugger;
    ASSERT_FALSE(made.isNull());
    EXPECT_TRUE(made->DebugSession()->Connected());
    EXPECT_TRUE(made->TargetSession()->Connected());

    // Open Source asks the object picker on the debugger's logon; OK on a package opens its page.
    QAction *open = made->Action(QStringLiteral("Open1"));
    ASSERT_TRUE(open->isEnabled());
    bool picked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<TDBOpenDialogForm *>(widget);
            if (picked || !form || !form->isVisible() || form->dnOpen()->RunningReads() > 0)
                continue;
            QTreeWidgetItem *package = nullptr;
            for (QTreeWidgetItemIterator it(form->dnOpen()); *it && !package; ++it)
                if ((*it)->text(0) == QLatin1String("EMP_API"))
                    package = *it;
            if (!package) {
                // Owners and categories are read as they are expanded.
                for (QTreeWidgetItemIterator it(form->dnOpen()); *it; ++it)
                    if ((*it)->text(0) == QLatin1String("DEMO")
                        || (*it)->text(0) == QLatin1String("Packages"))
                        (*it)->setExpanded(true);
                continue;
            }
            picked = true;
            form->dnOpen()->setCurrentItem(package);
            form->btnOK()->click();
        }
    });
    poll.start();
    const int pagesBefore = made->EditorPages()->count();
    open->trigger();
    poll.stop();
    EXPECT_TRUE(picked);
    EXPECT_EQ(made->EditorPages()->count(), pagesBefore + 1);
    EXPECT_EQ(made->EditorPages()->tabText(made->EditorPages()->currentIndex()),
        QStringLiteral("DEMO.EMP_API"));
    delete made.data();
}

TEST_F(ProgramWindows, EveryHookIsInstalled)
{
    // The shell's own hooks.
    EXPECT_TRUE(toolWindows().MaskedPrompt);
    EXPECT_TRUE(toolWindows().FileAssociate);

    // The screen services are Qt's: the access layer's wait cursor becomes an override cursor.
    SetScreenCursor(crHourGlass);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    SetScreenCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Query-by-example sees the widgets, the worksheet has its describer and browser pane, and
    // the navigator its images.
    EXPECT_NE(QBEControlAccess(), nullptr);
    EXPECT_NE(ObjectDescriber(), nullptr);
    QWidget parent;
    EXPECT_NE(CreateSQLBrowserFrame(&parent), nullptr);
    EXPECT_GT(NavigatorImages().Count(), 0);
    // The worksheet's editor takes navigator nodes dragged onto it.
    TDBNavRec column;
    column.ObjectName = QStringLiteral("EMP");
    column.SubObjectName = QStringLiteral("ENAME");
    column.SubType = osoColumn;
    column.DragData = QStringLiteral("ENAME");
    const std::unique_ptr<QMimeData> dragged(TDBNavDrag(&column).ToMimeData());
    const std::optional<TNavigatorDropItem> dropped = ReadNavigatorDrop(dragged.get());
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->DragData, QStringLiteral("ENAME"));
    EXPECT_TRUE(dropped->Column);

    // An editor outside a window asks through the screen services, so its questions look like
    // the program's others (and a test can answer them).
    QStringList asked;
    ScreenServices answering;
    answering.confirm = [&](const QString &message, const QString &buttons) {
        asked.append(message + u'|' + buttons);
        return int(mrNo);
    };
    answering.message = [&](TMessageKind kind, const QString &message) {
        asked.append(QString::number(int(kind)) + u'|' + message);
    };
    InstallScreenServices(answering);
    EXPECT_EQ(EditorConfirm(
                  TEditorDialogs(), nullptr, QStringLiteral("Save a.sql?"), QStringLiteral("YNC")),
        int(eaNo));
    EditorMessage(TEditorDialogs(), nullptr, QStringLiteral("Disk full"), true);
    EditorMessage(TEditorDialogs(), nullptr, QStringLiteral("Saved"), false);
    const QStringList expected = { QStringLiteral("Save a.sql?|YNC"),
        QString::number(int(mkError)) + QStringLiteral("|Disk full"),
        QString::number(int(mkInformation)) + QStringLiteral("|Saved") };
    EXPECT_EQ(asked, expected);
}

} // namespace
