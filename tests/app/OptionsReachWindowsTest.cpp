// Options > Defaults on the program's settings: OK hands every changed setting to the windows
// already open, which show and use it at once.
#include "app/ProgramWindows.h"

#include "browsers/DBNav.h"
#include "browsers/SQLTreeBrowser.h"
#include "common/TestSupport.h"
#include "editor/CodeMemo.h"
#include "editor/SQLEditor.h"
#include "oracle/OracleClientLibrary.h"
#include "shell/KXLogonForm.h"
#include "shell/LockOut.h"
#include "shell/MDIMainForm.h"
#include "shell/QtScreenServices.h"
#include "shell/QuarloDeskProgram.h"
#include "shell/Settings.h"
#include "shell/SettingsForm.h"
#include "shell/ToolWindowRegistry.h"
#include "tools/plan/ShowPlan.h"
#include "tools/wizard/WizardTextEditor.h"
#include "worksheet/SQLForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::test;

namespace {

// Fixture that gives each test a fresh program with its main form shown. The ini file is deleted
// both before and after the test, so settings saved by one test's OK are never loaded by another
// test's program. TearDown undoes SetUp in reverse order.
class OptionsReachWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder is the new SQLDir that the first test sets, so it has to exist
        // before any test runs.
        ASSERT_TRUE(folder.isValid());
        // The settings of an earlier test's OK are not this test's defaults.
        QFile::remove(QDir(programDirectory()).filePath(QStringLiteral("QuarloDesk.Ini")));
        // The client library path and the window registrations are set before the program is
        // built, and the program is built from them.
        SetOCIDLL(standinLibraryPath());
        RegisterProgramWindows();
        toolWindows().FileAssociate = nullptr;
        program = std::make_unique<QuarloDeskProgram>(QStringList());
        program->MainForm()->show();
    }
    void TearDown() override
    {
        // The program and its windows are destroyed first, while the registry they were made from
        // is still in place. Only then is the registry replaced with an empty one.
        program.reset();
        toolWindows() = TToolWindowRegistry();
        QtScreenServices::uninstall();
        QFile::remove(QDir(programDirectory()).filePath(QStringLiteral("QuarloDesk.Ini")));
    }

    // Opens a worksheet with no logon and a fixed statement, and puts it in the main window's MDI
    // area. It returns null if the factory made something other than a TSQLForm, so callers assert
    // on the result.
    TSQLForm *openWorksheet()
    {
        QWidget *window = toolWindows().CreateWorksheet(
            program->MainForm(), {}, QStringLiteral("select 1 from dual"), false);
        program->MainForm()->AddMdiChild(window);
        return dynamic_cast<TSQLForm *>(window);
    }

    // Options > Defaults with change made in the editor's copy, then OK.
    void changeDefaults(const std::function<void(TSettings &)> &change)
    {
        TfrmSettings *form = program->SettingsForm();
        // The edit and the OK click are queued before the trigger, so they run from the event loop
        // after Defaults1 has opened the settings form. The callers' checks rely on OK having been
        // handled by the time trigger returns.
        QTimer::singleShot(0, [form, change] {
            change(form->WorkingCopy());
            form->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        program->MainForm()->MainAction(QStringLiteral("Defaults1"))->trigger();
    }

    // Lists the names under the worksheet's SQL root, depth first, with folders before their
    // contents. It returns an empty list when the worksheet has no tree browser. The tests expect
    // report.sql to appear as "report".
    static QStringList sqlFiles(TSQLForm *worksheet)
    {
        auto *tree = worksheet->findChild<TSQLTreeBrowser *>();
        QStringList names;
        if (!tree)
            return names;
        // The folders under the root, and their files under them.
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) {
            // A null node ends the walk, which covers a missing SQL root.
            for (int i = 0; node && i < node->childCount(); ++i) {
                names.append(node->child(i)->text(0));
                walk(node->child(i));
            }
        };
        walk(tree->RootNode(tbtSQL));
        return names;
    }

    QTemporaryDir folder;
    std::unique_ptr<QuarloDeskProgram> program;
};

} // namespace

TEST_F(OptionsReachWindows, DefaultsOkReachesTheOpenWorksheets)
{
    // The script is written before SQLDir points at the folder. The new folder therefore already
    // has content for the open trees to pick up.
    QFile script(folder.filePath(QStringLiteral("report.sql")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("select 1 from dual;\n");
    script.close();

    TSQLForm *first = openWorksheet();
    TSQLForm *second = openWorksheet();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(sqlFiles(first).contains(QStringLiteral("report")));
    // A setting changed for one window alone stays so when the defaults change others.
    first->Settings().FindSetting(QStringLiteral("AutoIndent"))->SetValue(false);

    // Three of these settings are checked on each worksheet. LogonMRUListKeep is checked on the
    // main form's recent-logon list instead.
    changeDefaults([this](TSettings &settings) {
        settings.FindSetting(QStringLiteral("SQLDir"))->SetValue(folder.path());
        settings.FindSetting(QStringLiteral("ContinueOnError"))->SetValue(true);
        settings.FindSetting(QStringLiteral("ScreenBufferSize"))->SetValue(77);
        settings.FindSetting(QStringLiteral("LogonMRUListKeep"))->SetValue(4);
    });

    for (TSQLForm *worksheet : { first, second }) {
        TSettings &own = worksheet->Settings();
        EXPECT_EQ(own.FindSetting(QStringLiteral("SQLDir"))->Value().toString(), folder.path());
        EXPECT_TRUE(own.FindSetting(QStringLiteral("ContinueOnError"))->Value().toBool());
        EXPECT_EQ(own.FindSetting(QStringLiteral("ScreenBufferSize"))->Value().toInt(), 77);
        // The open Files tree lists the new folder's scripts.
        EXPECT_TRUE(sqlFiles(worksheet).contains(QStringLiteral("report")))
            << sqlFiles(worksheet).join(u',').toStdString();
    }
    // The first worksheet keeps its own false, and the second still shows the default (true).
    // Together they show that OK replaces only the settings that changed.
    EXPECT_FALSE(first->Settings().FindSetting(QStringLiteral("AutoIndent"))->Value().toBool());
    EXPECT_TRUE(second->Settings().FindSetting(QStringLiteral("AutoIndent"))->Value().toBool());
    EXPECT_EQ(program->MainForm()->RecentLogons().MaxCount(), 4);
}

TEST_F(OptionsReachWindows, CancelLeavesTheOpenWorksheetsAlone)
{
    TSQLForm *worksheet = openWorksheet();
    ASSERT_NE(worksheet, nullptr);
    TfrmSettings *form = program->SettingsForm();
    // The working copy is changed and then discarded, so the worksheet must still have
    // ContinueOnError off afterwards.
    QTimer::singleShot(0, [form] {
        form->WorkingCopy().FindSetting(QStringLiteral("ContinueOnError"))->SetValue(true);
        form->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    program->MainForm()->MainAction(QStringLiteral("Defaults1"))->trigger();
    EXPECT_FALSE(
        worksheet->Settings().FindSetting(QStringLiteral("ContinueOnError"))->Value().toBool());
}

TEST_F(OptionsReachWindows, DefaultsOkGivesTheOpenPlanTuningAndWizardWindowsTheNewFonts)
{
    TMDIMainForm *main = program->MainForm();
    // The plan window is built directly and is never added to the MDI area. It still takes the new
    // fonts because its parent is the main form.
    auto *plan = new TShowPlan(main, { QStringLiteral("select * from emp") },
        { QStringLiteral(" 0 SELECT STATEMENT") }, QStringLiteral("1"));
    QWidget *wizard = toolWindows().Create(TToolWindowKind::WizardEditor, main, {});
    main->AddMdiChild(wizard);
    const QStringList statements = { QStringLiteral("select 1 from dual") };
    QWidget *tuning = toolWindows().CreateTuning(main,
        { QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        &statements, QString(), false);
    main->AddMdiChild(tuning);
    // The memos are found by object name. If any name is missing, the test stops here instead of
    // failing later.
    auto *wizardText = wizard->findChild<WizardTextEditor *>(QStringLiteral("seText"));
    auto *tuningPlan = tuning->findChild<TCodeMemo *>(QStringLiteral("memPlan"));
    auto *tuningEditor = tuning->findChild<TSQLEditor *>(QStringLiteral("seEditor"));
    auto *tuningTuned = tuning->findChild<TSQLEditor *>(QStringLiteral("memTunedSQL"));
    ASSERT_TRUE(wizardText && tuningPlan && tuningEditor && tuningTuned);

    // Sizes no window starts with: each shows the new one (a face without fixed pitch gives the
    // plans the fixed font at that size).
    SettingFont editor;
    editor.name = QStringLiteral("DejaVu Sans Mono");
    editor.size = 17;
    SettingFont output = editor;
    output.size = 15;
    const QList<QWidget *> editors
        = { plan->SQLMemo(), wizardText->memo(), tuningEditor, tuningTuned };
    const QList<QWidget *> outputs = { plan->PlanMemo(), tuningPlan };
    for (QWidget *shown : editors)
        ASSERT_NE(shown->font().pointSize(), editor.size);
    for (QWidget *shown : outputs)
        ASSERT_NE(shown->font().pointSize(), output.size);

    // SQLEditor drives the four editor panes, and SQLTextOutput drives the two plan displays.
    changeDefaults([&](TSettings &settings) {
        settings.FindSetting(QStringLiteral("SQLEditor"))->SetFont(editor);
        settings.FindSetting(QStringLiteral("SQLTextOutput"))->SetFont(output);
    });

    for (QWidget *shown : editors)
        EXPECT_EQ(shown->font().pointSize(), editor.size) << shown->objectName().toStdString();
    for (QWidget *shown : outputs)
        EXPECT_EQ(shown->font().pointSize(), output.size) << shown->objectName().toStdString();
}
