/*
 * Connects the program's windows to the shell. RegisterProgramWindows installs the Qt screen
 * services, then the editors' dialogs built on them, the other lower-layer hooks and the navigator
 * images, and finally fills the tool window registry. Each registry entry is a lambda that builds
 * a window from an owner widget and logon values, plus a file, text or tool-specific arguments, so
 * a window is made only when the registry is asked for one. The editors' dialogs translate the
 * screen services' modal results into editor answers. The debugger's factory gives its window an
 * object picker that opens on the same logon.
 */
#include "app/ProgramWindows.h"

#include "browsers/DBNav.h"
#include "browsers/DBNavTreeView.h"
#include "browsers/DBOpenDialog.h"
#include "browsers/FrameSQLBrowser.h"
#include "browsers/JobForm.h"
#include "browsers/NavigatorImages.h"
#include "browsers/OracleDescriber.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "dbcontrols/WidgetQBEControls.h"
#include "editor/EditorDialogs.h"
#include "oracle/ScreenServices.h"
#include "shell/FileAssociate.h"
#include "shell/QtScreenServices.h"
#include "shell/SQLHistoryForm.h"
#include "shell/ToolWindowRegistry.h"
#include "shell/WindowServices.h"
#include "tools/debugger/DebugForm.h"
#include "tools/ftp/FtpClient.h"
#include "tools/plan/ShowPlan.h"
#include "tools/tuning/PowerTune.h"
#include "tools/wizard/WizardWizard.h"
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
        // Only mrOk, mrYes and mrNo have editor counterparts; any other modal result the box
        // returns is read as eaCancel.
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
        // The editors' error flag only chooses the message kind: true shows an error box, false an
        // information box.
        ScreenMessage(error ? mkError : mkInformation, message);
    };
    return dialogs;
}

// The debugger's Open Source: the object picker on the debugger's logon, showing the kinds of
// stored code a debugger can open.
bool PickDebugUnit(
    QWidget *parent, const TLogonValues &logon, QString &owner, QString &name, QString &kind)
{
    TDBOpenDialog picker;
    picker.SetInstance(logon.Database);
    picker.SetUsername(logon.Username);
    picker.SetPassword(logon.Password);
    picker.SetConnectMode(logon.Mode);
    // The picker offers only these four kinds, and the switch below maps each one to the kind name
    // the debugger uses.
    picker.SetObjects(OracleObjectBit(ooPackage) | OracleObjectBit(ooProcedure)
        | OracleObjectBit(ooFunction) | OracleObjectBit(ooTrigger));
    // A cancelled picker returns false without writing owner, name or kind, so the caller's
    // strings keep their values.
    if (!picker.Execute(parent))
        return false;
    const TDBNavRec &chosen = picker.Selected();
    switch (chosen.ObjectType) {
    case ooPackage:
        kind = QStringLiteral("PACKAGE");
        break;
    case ooProcedure:
        kind = QStringLiteral("PROCEDURE");
        break;
    case ooFunction:
        kind = QStringLiteral("FUNCTION");
        break;
    case ooTrigger:
        kind = QStringLiteral("TRIGGER");
        break;
    default:
        // Any other object type is refused. Because the outputs are assigned only after a kind is
        // matched, a refused pick also leaves owner and name untouched.
        return false;
    }
    owner = chosen.ObjectOwner;
    name = chosen.ObjectName;
    return true;
}

void registerWindows(TToolWindowRegistry &windows)
{
    // The registry has its own entry points for the worksheet, plan, tuning and FTP windows
    // because their factories take arguments the common Register signature lacks.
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
            // With no main window, the history form is built with a null database and a null
            // parent.
            return new TFrmSQLHistory(main ? main->SQLDbf() : nullptr, main);
        });
    windows.RegisterTuning(
        [](QWidget *owner, const TLogonValues &logon, const QStringList *statements,
            const QString &projectFile, bool flag) -> QWidget * {
            return new TPowerTune(owner, logon, statements, projectFile, flag);
        });
    windows.Register(TToolWindowKind::DBNavigator,
        [](QWidget *owner, const TLogonValues &logon, const QString &) -> QWidget * {
            return new TDBNav(owner, logon.Database, logon.Username, logon.Password, logon.Mode);
        });
    windows.Register(TToolWindowKind::JobQueue,
        [](QWidget *owner, const TLogonValues &logon, const QString &) -> QWidget * {
            return new TJobForm(owner, logon.Database, logon.Username, logon.Password);
        });
    windows.RegisterFTPClient(
        [](QWidget *owner, const QString &localDir, TAccountList *accounts,
            const QString &accountFileName,
            std::function<void(const QString &newDir)> onLocalDirChange) -> QWidget * {
            TfrmFTPClient *window
                = TfrmFTPClient::CreateWindow(owner, localDir, accounts, accountFileName);
            // The hook is set only when a callback was given. The wrapper drops the sender and
            // passes on just the new directory.
            if (onLocalDirChange)
                window->OnLocalDirChanged
                    = [onLocalDirChange](QObject *, const QString &dir) { onLocalDirChange(dir); };
            return window;
        });
    windows.Register(TToolWindowKind::Debugger,
        [](QWidget *owner, const TLogonValues &logon, const QString &) -> QWidget * {
            auto *window
                = new TDebugForm(owner, logon.Database, logon.Username, logon.Password, logon.Mode);
            // The picker lambda captures the logon by value, so Open Source always browses with
            // the logon the debugger was opened on, and uses the debugger window as the dialog's
            // parent.
            window->SetObjectPicker(
                [window, logon](QString &unitOwner, QString &name, QString &kind) {
                    return PickDebugUnit(window, logon, unitOwner, name, kind);
                });
            return window;
        });

    // The value prompt is a plain function. The file-association offer builds its dialog on the
    // stack for each call and returns whatever Show reports.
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
    // The screen services come first; the editor dialogs installed next route every question and
    // message through them.
    QtScreenServices::install();
    InstallEditorDialogs(screenEditorDialogs());
    InstallWidgetQBEControls();
    LoadNavigatorImages();
    InstallOracleDescriber();
    InstallSQLBrowserFrame();
    InstallFtpFileDialogs();
    InstallNavigatorHooks();
    InstallWorkspaceHints();
    registerWindows(toolWindows());
}

} // namespace qd
