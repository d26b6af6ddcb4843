#pragma once

// How the shell reaches the windows of the folders above it (worksheet, browsers, tools, ftp)
// and how those windows reach the main window, without either side including the other.
//
// The windows above the shell register a factory each at start-up in the tool-window registry
// (shell/ToolWindowRegistry.h). A main window command whose factory is not registered tells
// the user that the window is not available yet instead of opening it. The main window
// registers itself as the MainWindowInterface while it exists.

#include "oracle/LogonValues.h"

#include <QString>
#include <QStringList>

class QAction;
class QFont;
class QWidget;

class QMenu;

namespace qd {

class TAccountList;
class TDbfTable;
class TMRUList;
struct TMRUItem;
class TSettings;

// What the shell asks of an open SQL worksheet. The worksheet's window class implements it, so
// the main window can tell worksheets among its MDI children (dynamic_cast of the child widget).
class WorksheetWindowInterface {
public:
    virtual ~WorksheetWindowInterface() = default;
    // The editor's current file; empty when it holds none.
    virtual QString WorksheetFileName() const = 0;
    // Opens fileName in the editor; with ask, first offers to save a modified editor.
    virtual void OpenEditorFile(const QString &fileName, bool ask) = 0;
    // The same, but a file that is refused is not told here: EFileNotOpened (shell/
    // FilesToOpen.h) is raised with the reason, so that the caller tells the files of one
    // hand-over together.
    virtual void OpenEditorFileOrRaise(const QString &fileName, bool ask) = 0;
    // Re-reads the file tree's SQL, template and wizard directories.
    virtual void InitSQLTreeBrowser(bool refresh) = 0;
};

// A window that was made to open a file says whether it holds it: a window that reported the
// file as unreadable (not of its kind, too large, damaged) stays open without it, and such a
// file must not enter the recent files.
class FileWindowInterface {
public:
    virtual ~FileWindowInterface() = default;
    virtual bool HoldsFile(const QString &fileName) const = 0;
};

// A child window that asks questions before it closes (save its file, cancel a run). The main
// window asks every such child before it closes any, so that one refusal keeps every window
// open; the close that follows asks nothing again.
class CloseQueryInterface {
public:
    virtual ~CloseQueryInterface() = default;
    // Asks the window's questions; true when the window may close.
    virtual bool CloseQuery() = 0;
};

// A window that shows or uses the program's settings. After OK in the settings editor on the
// program's settings, the main window hands every such window the settings and the names of
// those that changed; the window takes over those values (a worksheet's own copy keeps the
// ones changed for it alone) and shows them at once.
class SettingsUserInterface {
public:
    virtual ~SettingsUserInterface() = default;
    virtual void MainSettingsChanged(const TSettings &settings, const QStringList &changed) = 0;
};

// Shows "The <what> window is not available yet." through the screen services.
void ShowWindowNotAvailable(const QString &what);
// Asks for one masked value through the registered value prompt (a plain masked input box
// while none is registered); the text in the box however the prompt was closed.
QString AskMaskedValue(QWidget *parent, const QString &caption, const QString &label);
// Throws that text as an Exception, for callers whose failures reach an error box.
[[noreturn]] void RaiseWindowNotAvailable(const QString &what);

// What the windows above the shell ask of the main window (TMDIMainForm implements it).
class MainWindowInterface {
public:
    virtual ~MainWindowInterface() = default;

    virtual QWidget *MainWidget() = 0;
    // Puts window into the MDI area as a child window and shows it.
    virtual void AddMdiChild(QWidget *window) = 0;
    // Closes the active MDI child (child windows' Close commands).
    virtual void CloseActiveChild() = 0;

    // Owned by the main window for the whole run.
    virtual TSettings &Settings() = 0;
    virtual TAccountList &AccountList() = 0;
    virtual QString AccountFileName() const = 0;
    virtual TMRUList &RecentFiles() = 0;
    virtual TMRUList &RecentLogons() = 0;
    virtual const QStringList &SQLKeywords() const = 0;
    virtual const QStringList &PLSQLKeywords() const = 0;
    virtual const QStringList &Hints() const = 0;
    // The network aliases of the logon dialog's database box.
    virtual const QStringList &AliasList() const = 0;
    // Why the list may lack aliases (a file that could not be read, or only in part), one line
    // each; the logon dialog tells them.
    virtual QStringList AliasWarnings() const { return {}; }

    // Security state (the security features come with their own windows).
    virtual bool SecurityActive() const = 0;
    // Set when the user left the screen lock by closing the program: child windows then close
    // without asking their questions.
    virtual bool ClosingAfterLock() const = 0;
    // True while child windows close without asking: after the screen lock, and while the
    // program ends after every child agreed to close.
    virtual bool ChildQuestionsAnswered() const { return ClosingAfterLock(); }
    // The security password given in this run (the account list's key); empty while security
    // is inactive.
    virtual QString SecurityPassword() const { return QString(); }
    // The settings editor gives the new password here after the user changed it.
    virtual void SetSecurityPassword(const QString &) { }

    // Records a run in the SQL history; does nothing while the history is closed.
    virtual void AddSQLHistory(
        const QString &userName, const QString &instance, const QString &sqlText)
        = 0;
    // The SQL history table (SQLDbf), closed when the history is not kept; null without one.
    virtual TDbfTable *SQLDbf() { return nullptr; }
    // Reopens a recorded script in a worksheet: with the saved logon of userName at instance,
    // else through the logon dialog filled in with them.
    virtual void EditHistoryRecord(
        const QString &userName, const QString &instance, const QString &sqlText)
    {
        (void)userName;
        (void)instance;
        (void)sqlText;
    }
    // Every file the user opens ends here: activates a worksheet that holds it, or opens it by
    // its type.
    virtual void OpenOrActivateFile(const QString &fileName, const QString &userName,
        const QString &database, const QString &mode)
        = 0;
    // A recent-logon entry chosen in a File > New menu: logs on again with the saved password,
    // or shows the logon dialog prefilled.
    virtual void OpenRecentLogon(const TMRUItem &item) = 0;
    // The logon dialog without a target (a worksheet's Connect): true on OK, with the values
    // entered in logon. The caller logs on itself, so the dialog saves the logon among its
    // previous sessions only once the caller reports it with LogonSucceeded.
    virtual bool ExecuteLogon(TLogonValues &logon) = 0;
    // The logon that the last ExecuteLogon gave has succeeded.
    virtual void LogonSucceeded() { }
    // The main window's command of that component name ("SQL1", "SQLEditor1", "DBNavigator1",
    // "PowerTune1", "PLSQLDebugger1", "ChangePassword1", "ViewSQLHistory1",
    // "EnterSecureMode1", "ShutOffSecuredFeatures1", "LockQuarloDesk1", "Exit1", "Undo1",
    // "Redo1", "Cut1", "Copy1", "Paste1", "SelectAll1"), which child windows' menu items
    // trigger and whose enabled state they copy; null for another name.
    virtual QAction *MainAction(const QString &name) const = 0;
    // Shows the settings editor on store's settings of section ("*": all); OK writes them back
    // into store, and with save also to its file. Returns the modal result (1 for OK), 0 when
    // the program has no settings editor.
    virtual int EditSettings(TSettings &store, const QString &section, bool save)
    {
        Q_UNUSED(store);
        Q_UNUSED(section);
        Q_UNUSED(save);
        return 0;
    }
};

// The main window while it exists, else null.
MainWindowInterface *mainWindow();

// Appends the recent logons below a separator ("NewSeparator1") of a window's own File > New
// menu, refreshed each time it opens, as the main window's File > New lists them; choosing one
// logs on again or shows the logon dialog prefilled.
void AppendRecentLogons(QMenu *fileNew);
void setMainWindow(MainWindowInterface *window);

// A font setting of the main window, when there is one and it reads; false leaves font as it
// was.
bool MainWindowSettingFont(const QString &name, QFont &font);

} // namespace qd
