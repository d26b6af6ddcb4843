#include "app/ProgramWindows.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/FrameSQLBrowser.h"
#include "browsers/NavigatorImages.h"
#include "browsers/OracleDescriber.h"
#include "dbcontrols/WidgetQBEControls.h"
#include "editor/EditorDialogs.h"
#include "oracle/ScreenServices.h"
#include "shell/FileAssociate.h"
#include "shell/QtScreenServices.h"
#include "shell/SQLHistoryForm.h"
#include "shell/ToolWindowRegistry.h"
#include "shell/WindowServices.h"
#include "tools/PowerTune.h"
#include "tools/ShowPlan.h"
#include "tools/WizardWizard.h"
#include "worksheet/SQLForm.h"
#include "worksheet/VarPrompt.h"

namespace qd {

namespace {

// The file editors' questions and messages outside a window that routes them itself go to
// the program's own boxes, the ones every other question of the program uses. The editors'
// answers share the numbers of the screen services' modal results.
TEditorDialogs screenEditorDialogs()
{
    TEditorDialogs dialogs;
    dialogs.Confirm = [](QWidget *, const QString &message, const QString &buttons) {
        switch (ScreenConfirm(message, buttons)) {
        case mrOk:
            return int(eaOk);
        case mrYes:
            return int(eaYes);
        case mrNo:
            return int(eaNo);
        default:
            return int(eaCancel);
        }
    };
    dialogs.Message = [](QWidget *, const QString &message, bool error) {
        ScreenMessage(error ? mkError : mkInformation, message);
    };
    return dialogs;
}

void registerWindows(TToolWindowRegistry &windows)
{
    windows.RegisterWorksheet([](QWidget *owner, const TLogonValues &logon,
                                  const QString &fileOrText, bool asFile) -> QWidget * {
        return TSQLForm::CreateWorksheet(owner, logon, fileOrText, asFile);
    });
    windows.Register(TToolWindowKind::WizardEditor,
        [](QWidget *owner, const TLogonValues &, const QString &fileName) -> QWidget * {
            return TfrmWizardWizard::CreateForFile(owner, fileName);
        });
    windows.RegisterShowPlan(
        [](QWidget *owner, const QStringList &sql, const QStringList &plan,
            const QString &cost) -> QWidget * { return new TShowPlan(owner, sql, plan, cost); });
    windows.Register(TToolWindowKind::SQLHistory,
        [](QWidget *, const TLogonValues &, const QString &) -> QWidget * {
            MainWindowInterface *main = mainWindow();
            return new TFrmSQLHistory(main ? main->SQLDbf() : nullptr, main);
        });
    windows.RegisterTuning(
        [](QWidget *owner, const TLogonValues &logon, const QStringList *statements,
            const QString &projectFile, bool flag) -> QWidget * {
            return new TPowerTune(owner, logon, statements, projectFile, flag);
        });
    // Not built yet: the DB Navigator, the job queue, the PL/SQL debugger
    // and the FTP client (which would also register the editors' FTP dialogs).

    windows.MaskedPrompt = &AskMaskedPromptValue;
    windows.FileAssociate = [](QWidget *parent, TMILAssociate &associate, TSettings &settings,
                                const QStringList &extensions, const QStringList &descriptions) {
        TFileAssociate dialog(associate, settings, parent);
        return dialog.Show(extensions, descriptions);
    };
}

} // namespace

void RegisterProgramWindows()
{
    QtScreenServices::install();
    InstallEditorDialogs(screenEditorDialogs());
    InstallWidgetQBEControls();
    LoadNavigatorImages();
    InstallOracleDescriber();
    InstallSQLBrowserFrame();
    InstallNavigatorHooks();
    registerWindows(toolWindows());
}

} // namespace qd
