#pragma once

#include "editor/SQLEditor.h"
#include "shell/WindowActions.h"
#include "tools/common/DynamicRecord.h"
#include "tools/debugger/KXdbms_debug.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QVBoxLayout;

namespace qd {

class DatabaseJob;
class TCodeGutter;
class TCodeMemo;
class TOracleQuery;
class TOracleSession;
class TTargetThread;

// A breakpoint as the window keeps it: a line of a program unit, set on the server (number not
// 0) only while the debug session is synchronised with a run.
struct TBreakpointInfo {
    QString Owner;
    QString Name;
    int32_t Namespace = 0;
    int32_t Line = 0; // 0-based editor line
    QPointer<TSQLEditor> Editor; // null while the unit's page is closed
    bool Enabled = true;
    int32_t BreakpointNumber = 0;
};

// The PL/SQL debugger: an MDI child with two sessions under one logon. The target session runs
// the test script (on a TTargetThread) and stops inside the server; the debug session attaches
// to it and drives it. Waits for the target (synchronize and continue) run as a database job on
// the debug session, so the window keeps painting while the target runs; every other debug call
// is made on the GUI thread while no wait runs.
class TDebugForm : public QWidget {
    Q_OBJECT
public:
    // Logs both sessions on and makes the start-up handshake; a failure throws and leaves
    // nothing behind. The window is returned unshown and without parent.
    // Both sessions log on in the connect mode given ("SYSDBA", "SYSOPER", else plain).
    TDebugForm(QWidget *owner, const QString &database, const QString &username,
        const QString &password, const QString &mode = QString());
    ~TDebugForm() override;

    // ---- Run loop
    // The single entry of Run (0), Step Into, Step Over and Abort: starts the target when
    // needed and continues it until its next stop. Returns once the wait has started; the stop
    // is shown when it ends (Waiting() turns false).
    void DebugAction(int32_t breakFlags);
    // Starts the run and the first synchronisation when needed; false when the run could not
    // start.
    bool StartDebugging();
    // The Abort command: ends a running wait and the target's call, or aborts a stopped target.
    void Abort();
    void Run();
    void StepInto();
    void StepOver();
    // A wait for the target runs.
    bool Waiting() const;
    bool Running() const { return FRunning; }
    bool Synchronized() const { return FSynchronized; }
    // Where the target stood when the last wait ended.
    const TDebugRuntimeInfo &LastStop() const { return m_waitInfo; }

    // ---- Breakpoints and the stop line
    void ToggleBreakpoint(TSQLEditor *editor, int32_t line);
    void SyncBreakpoints();
    bool IsBreakpointLine(TSQLEditor *editor, int32_t line);
    void SetLineColors(TSQLEditor *editor, int32_t line, bool hasBreakpoint, bool isCurrent);
    void HighlightCurrentLine(int32_t line);
    void PaintBreakpoints(TSQLEditor *editor);
    const std::vector<std::unique_ptr<TBreakpointInfo>> &Breakpoints() const
    {
        return FBreakpoints;
    }
    TSQLEditor *CurrentEditor() const { return FCurrentEditor; }
    int32_t CurrentLine() const { return FCurrentLine; }

    // ---- Source pages
    void ShowProgramSource(const QString &owner, const QString &name, int32_t nameSpace);
    void CloseSourcePage(int index);
    // The namespace a unit of the object picker's kind is shown in ("PROCEDURE", "FUNCTION",
    // "PACKAGE", "TRIGGER"); -1 for another kind.
    static int32_t KindToNamespace(const QString &kind);
    void OpenSource();
    TSQLEditor *EditorOfPage(int index) const;
    TCodeGutter *GutterOfPage(int index) const;
    TSQLEditor *ActiveEditor() const;

    // ---- Watches
    void AddWatch();
    void DeleteWatch();
    void RefreshWatches();
    void UpdateCaretPanel(TCodeMemo *editor);

    // ---- Parts the tests and the screenshots look at
    TOracleSession *DebugSession() const { return m_debugSession.get(); }
    TOracleSession *TargetSession() const { return m_targetSession.get(); }
    TSQLEditor *MainEditor() const { return m_seMain; }
    TSQLEditor *AnonBlockEditor() const { return m_seAnonBlock; }
    QTabWidget *EditorPages() const { return m_pcEditors; }
    QTableWidget *WatchGrid() const { return m_sgWatch; }
    QLineEdit *CurrentProgramEdit() const { return m_edtCurrProgram; }
    QCheckBox *BreakExceptionCheck() const { return m_chkBreakException; }
    QCheckBox *BreakHandlerCheck() const { return m_chkBreakHandler; }
    QAction *Action(const QString &name) const { return m_actions.Value(name); }
    QMenu *EditMenu() const { return m_editMenu; }
    QMenu *EditorPopupMenu() const { return m_editorPopup; }
    QString StatusText(int panel) const;
    int32_t BreakOptions() const { return FBreakOptions; }
    // Enables the Edit menu's items for the focused control, as opening the menu does.
    void UpdateEditMenu();
    // Runs an Edit command ("Undo1", "Find1", "CommentSelection1", ...) on the focused editor.
    void EditCommand(const QString &name);

    // Where the window asks; tests replace them. False for Cancel.
    std::function<bool(QString &name, QString &owner, QString &package)> AskWatch;
    // The object to open: owner, name and kind ("PROCEDURE", "FUNCTION", "PACKAGE", "TRIGGER").
    // Open Source is offered while one is set.
    using TObjectPicker = std::function<bool(QString &owner, QString &name, QString &kind)>;
    void SetObjectPicker(TObjectPicker picker);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class WaitKind { Synchronize, Continue };

    void buildWindow();
    void buildMenus();
    void buildToolBar(QVBoxLayout *layout);
    QWidget *buildSourcePage(TSQLEditor *&editor, TCodeGutter *&gutter, const QString &name,
        int pageIndex, bool readOnly);
    QWidget *buildBottomPages();
    QAction *addAction(QMenu *menu, const QString &name, const QString &caption,
        const QKeySequence &key, std::function<void()> handler);
    void handshake();
    void setupEditor(TSQLEditor *editor);

    // The waits for the target, on the debug session off the GUI thread.
    void startWait(WaitKind kind, int32_t breakFlags);
    void waitEnded(std::exception_ptr error);
    void synchronized(int32_t code);
    void stopped(int32_t code, const TDebugRuntimeInfo &info, int32_t breakFlags);
    void runEnded();
    // The run's end as the user learns of it: once the window's state says the run is over,
    // the target's error (if any) and then "Program finished.", one box after the other.
    void runFinished();
    void announceEnd();
    void targetEnded();
    void abortEnded();
    void drainEvents();
    void updateRunCommands();
    int32_t infoRequested() const;

    // PROGINFO record of a source editor; false for the test script and anonymous block.
    bool unitOf(TSQLEditor *editor, QString &owner, QString &name, int32_t &nameSpace);
    int unitPageIndex(const QString &owner, const QString &name) const;
    TBreakpointInfo *findBreakpoint(
        const QString &owner, const QString &name, int32_t nameSpace, int32_t line);
    QString unitText(const TBreakpointInfo &b) const;
    // The editor of the focused control, when it is one of this window's source editors.
    TCodeMemo *focusedEditor() const;
    // The editor whose word at the caret a new watch starts with: the focused one, or, while
    // the focus is on the watches' own "+" button, the editor that had it before.
    TCodeMemo *watchNameEditor() const;
    void shutDown();

    QString FDatabase;
    QString FUsername;
    QString FPassword;
    QString FMode;
    QString FDebugSessionId;
    bool FRunning = false;
    bool FSynchronized = false;
    int32_t FBreakOptions = 0;
    QString FProbeMajor;
    QString FProbeMinor;
    QPointer<TSQLEditor> FCurrentEditor;
    int32_t FCurrentLine = -1;
    std::vector<std::unique_ptr<TBreakpointInfo>> FBreakpoints;

    std::unique_ptr<TOracleSession> m_debugSession;
    std::unique_ptr<TOracleSession> m_targetSession;
    std::unique_ptr<TOracleQuery> m_targetQuery;
    TDynamicRecord m_drecCodePage;
    TTargetThread *m_targetThread = nullptr;
    DatabaseJob *m_waitJob = nullptr;
    WaitKind m_waitKind = WaitKind::Continue;
    int32_t m_waitFlags = 0;
    int32_t m_waitCode = 0;
    TDebugRuntimeInfo m_waitInfo;
    bool m_aborting = false;
    // The target's call has ended but its run has not let go of the session yet.
    bool m_settling = false;
    bool m_drainPending = false;
    // What the run's end still has to tell once the window is idle.
    QString m_targetError;
    bool m_finishPending = false;
    QPointer<TCodeMemo> m_lastEditor;
    QPushButton *m_btnAddWatch = nullptr;
    bool m_shutDown = false;
    TObjectPicker m_objectPicker;

    QMenuBar *m_menuBar = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_editorPopup = nullptr;
    TWindowActions m_actions { this };
    QToolBar *m_toolBar = nullptr;
    QWidget *m_programPanel = nullptr;
    QLineEdit *m_edtCurrProgram = nullptr;
    QTabWidget *m_pcEditors = nullptr;
    TSQLEditor *m_seMain = nullptr;
    TSQLEditor *m_seAnonBlock = nullptr;
    TCodeGutter *m_pgMain = nullptr;
    TCodeGutter *m_pgAnonBlock = nullptr;
    QTableWidget *m_sgWatch = nullptr;
    QCheckBox *m_chkBreakException = nullptr;
    QCheckBox *m_chkBreakHandler = nullptr;
    QLabel *m_status[3] = { nullptr, nullptr, nullptr };
};

} // namespace qd
