#pragma once

#include "classlib/DataSetTypes.h"
#include "classlib/DataSource.h"
#include "script/QueryThread.h"
#include "script/ScriptHost.h"
#include "shell/ControlStates.h"
#include "shell/FocusHold.h"
#include "shell/WindowServices.h"
#include "worksheet/GridExport.h"
#include "worksheet/GridThread.h"
#include "worksheet/SQLBrowserFrame.h"

#include <QAbstractItemView>
#include <QColor>
#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QAction;
class QDropEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QModelIndex;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;

namespace qd {

class DataSetModel;
class EditorPane;
class SQLBrowserFrameInterface;
class ErrorPane;
class TCodeMemo;
class TCodeMemoPrinter;
class TDataSet;
class TGridPrint;
class TOracleDataSet;
class TOracleSession;
class TKXVarPrompt;
class TQueryThread;
class TSettings;
class WorksheetStatusBar;
struct TFileDialogRequest;

// The SQL worksheet: an editor for scripts, its own Oracle session, the results of a run in a
// grid or as text, the errors of the run in a dockable pane, and a status bar. Runs go to a
// TQueryThread, which reaches the window through TScriptHost on the GUI thread.
//
// States: unconnected (no database; the editor works, database commands are off) and
// connected; inside the connected state the window is idle or running (one run at a time).
// Closing during a run breaks the running call and waits for the runner, processing events,
// before the session and the dataset go.
class TSQLForm : public QMainWindow,
                 public TScriptHost,
                 public WorksheetWindowInterface,
                 public SettingsUserInterface,
                 public CloseQueryInterface,
                 public FileWindowInterface {
    Q_OBJECT
public:
    // Offers to cancel a run and to save the file and workspace; false keeps the window open.
    bool CloseQuery() override;
    // The window's constructor: owner is the window that asked for it (may be null); an empty
    // logon.Database gives an unconnected worksheet; with asFile fileOrText names a file to
    // open, otherwise it is the editor's text. A failed logon throws and leaves no window, and
    // so does a file that cannot be opened (EFileNotOpened when it is refused before any window
    // is made).
    static TSQLForm *CreateWorksheet(
        QWidget *owner, const TLogonValues &logon, const QString &fileOrText, bool asFile);
    // The largest file the editor opens.
    static qint64 MaxEditorFileSize();
    ~TSQLForm() override;

    // ---- State ----------------------------------------------------------------------------------
    void SetConnectedState(bool resizeOutput);
    void SetUnconnectedState(bool resizeOutput);
    void InitOptions();
    void InitSQLTreeBrowser(bool refresh) override;
    // Takes the program's changed settings into this window's copy and shows them.
    void MainSettingsChanged(const TSettings &settings, const QStringList &changed) override;
    void OpenEditorFile(const QString &fileName, bool ask) override;
    void OpenEditorFileOrRaise(const QString &fileName, bool ask) override;
    // A file of the file tree dropped at the caret: a template's text (its first "|" marks where
    // the caret goes), a wizard's text after the wizard runner, an SQL file opened.
    void dropFileTreeItem(TSQLTreeBrowserType type, const QString &fileName);
    QString WorksheetFileName() const override { return FileName; }
    // The editor's file or the workspace's.
    bool HoldsFile(const QString &fileName) const override;

    // ---- Commands -------------------------------------------------------------------------------
    // 0 all statements, 1 the statement at the caret line, 2 from it to the end.
    void RunSQL(TKXParseMode mode, int caretLine);
    void CommitWork();
    void RollbackWork();
    void CancelRun();
    // The popup description of name beside the editor's caret (nothing while unconnected or
    // running); errors of the lookup go to the status bar.
    void ShowDescribePopup(const QString &name);
    void GotoError();
    void ConnectCommand();
    void DuplicateSession();
    void ToggleErrorMessages();
    // Grid commands (SQLFormGrid.cpp): one grid operation at a time, on the grid thread.
    void GetAllRows();
    void ExportGridContents();
    void ExportAsPLSQL();
    // The export with options given: a closed dataset is first filled by a run of the editor.
    void ExportGrid(const TGridExportOptions &options);
    // Show Plan (SQLFormPlan.cpp): the statement at the caret, explained in a plan window; the
    // window made, or null when there is none (refused, nothing to explain, an error shown).
    void ShowPlan();
    // Print Grid (SQLFormPrint.cpp): the grid's rows previewed and printed.
    void PrintGrid();
    QWidget *ShowPlanForStatement(const QStringList &statements);
    // Opens the tuning window on this logon with the statement at the caret; the window, or
    // null when none was opened.
    QWidget *PowerTune();

    // ---- Parts for callers and tests ------------------------------------------------------------
    const QString &Database() const { return m_database; }
    const QString &Username() const { return m_username; }
    const QString &Password() const { return m_password; }
    const QString &ConnectMode() const { return m_connectMode; }
    const QString &ServerVersionText() const { return m_serverVersion; }
    bool Running() const { return m_running; }
    bool ConnectedState() const { return m_connectedState; }
    bool GridBusy() const { return m_gridBusy; }
    bool HistoryPending() const { return m_historyPending; }
    int RunTime() const { return m_runTime; }
    TOracleSession *Session() const { return m_session.get(); }
    TOracleDataSet *DataSet() const { return m_dataSet.get(); }
    TSettings &Settings() const { return *m_settings; }
    TQueryThread *QueryThread() const { return m_thread; }
    TGridThread *GridThread() const { return m_gridThread; }
    EditorPane *Editor() const { return m_editor; }
    EditorPane *TextOutput() const { return m_textOutput; }
    QTableView *Grid() const { return m_grid; }
    DataSetModel *GridModel() const { return m_gridModel; }
    QTabWidget *OutputPages() const { return m_outputPages; }
    QWidget *OutputPanel() const { return m_outputPanel; }
    ErrorPane *ErrorMessagesPane() const { return m_errorPane; }
    // The browser pane on the left; null when none is registered (SQLBrowserFrame.h).
    SQLBrowserFrameInterface *FrameSQLBrowser1() const { return m_browserFrame; }
    WorksheetStatusBar *StatusPanels() const { return m_statusBar; }
    // A command or tool button by its component name ("Execute1", "btnExec"), else null.
    QAction *Action(const QString &name) const { return m_actions.value(name); }
    QToolButton *Button(const QString &name) const { return m_buttons.value(name); }
    // Prints the editor and the text output (made on first use).
    TCodeMemoPrinter *MemoPrinter();
    // Prints the grid, on the memo printer's printer (made on first use).
    TGridPrint *GridPrinter();
    const TScriptRunState &RunState() const { return m_runState; }

signals:
    // The window has finished a run (after the runner's last call).
    void runFinished();
    // A grid operation has ended and the grid is restored.
    void gridOperationFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TSQLForm(QWidget *owner);

    // ---- Creation (SQLForm.cpp) -----------------------------------------------------------------
    void FormCreate();
    void buildLayout();
    void addEditorKeywords();
    void applyFonts();
    void logOnAtCreation();
    void afterLogon();
    void updateCaption();
    void setOutputHeight(int height);

    // ---- Commands and menus (SQLFormActions.cpp) ------------------------------------------------
    void createActions();
    // The menus and the tool bar, in the order they appear.
    void createFileMenu(QMenuBar *bar);
    void createEditMenu(QMenuBar *bar);
    void createRunMenus(QMenuBar *bar);
    void createToolButtons();
    QAction *addAction(QMenu *menu, const QString &name, const QString &caption,
        const QKeySequence &shortcut, void (TSQLForm::*handler)());
    QToolButton *addButton(const QString &name, const QString &hint, const QString &action);
    void notAvailableYet(const QString &what);
    void forwardToMain(const QString &name);
    void updateEditCommands();
    QList<QObject *> components(const QStringList &names) const;

    // ---- Command handlers (SQLFormCommands.cpp) ------------------------------------------------
    void executeAll();
    void executeAtCursor();
    void executeAfterCursor();
    void runTransactionCommand(const QString &statement, const QString &refusal);
    bool startRun(const QStringList &lines, TKXParseMode mode, int caretLine, bool transaction,
        bool addToHistory);
    void openFileCommand();
    void saveFileCommand();
    void saveAsCommand();
    void closeFileCommand();
    // Saves the script through the file editor: to its file, or (asNew) under a name chosen.
    bool saveToFile(bool asNew);
    // The worksheet's file dialogs, which the file editor shows through its hook.
    QString chooseScriptFile(const TFileDialogRequest &request);
    bool closeEditorFile(bool askOnNoFile);
    // OpenEditorFile; a file that is refused is told, or with failure given only put there.
    // False when nothing was opened.
    bool openEditorFile(const QString &fileName, bool ask, QString *failure);
    // The rest of the script file being opened could not be read.
    void editorLoadFailed(const QString &why);
    // The "AskOnNoFile" setting: whether text never saved to a file is offered for saving.
    bool askOnNoFile() const;
    void clearTextOutput();
    // ---- Files on FTP servers (SQLFormFtp.cpp) -------------------------------------------------
    void openFromFtpCommand();
    void saveAsFtpCommand();
    // The editor's text came from an FTP server and saves back to it.
    bool isFtpDocument() const;
    bool saveToFtpOrigin();
    void clearFtpOrigin();
    void ftpFileTaken();
    void dropFiles(const QStringList &files);

    // ---- Browser pane (SQLFormBrowser.cpp) ------------------------------------------------------
    void createBrowserFrame();
    void bindWorkspaceEvents();
    void workspaceCommand(const std::function<void()> &command);
    void workspaceFileDone(bool success);
    void setNavigatorAutoConnect(bool value);
    void readNavigatorAtLogon();
    void connectNavigator();
    void disconnectNavigator();
    void dropOnWorkspace(const QStringList &files);

    // ---- File tree (SQLFormFileTree.cpp) --------------------------------------------------------
    void bindFileTreeCommands();
    // Edit (an SQL file here, a template in a new worksheet, a wizard in the wizard editor) or
    // Edit In New Window (an SQL file) of the selected file.
    void editFileTreeItem(bool newWindow);
    // A file-tree item dragged over or dropped on the editor; false for other events.
    bool takeFileTreeDrop(QEvent *event);
    // A drag of ours over the editor: refused while the editor is read-only; otherwise the caret
    // follows the mouse, the editor takes the focus and the drag is accepted as a copy.
    bool acceptEditorDrop(QDropEvent *event);

    // ---- Grid operations (SQLFormGrid.cpp) ------------------------------------------------------
    bool startGridOperation(quint8 mode, const TGridExportOptions &options);
    // The window's side of a grid operation: the grid turns yellow and read-only and lets go
    // of the dataset, the controls switch; at the end all of it comes back and an error shows.
    void beginGridOperation(quint8 mode);
    void endGridOperation(std::exception_ptr error, const QString &clipboardText);
    void waitForGridThread();

    // ---- Describe features (SQLFormDescribe.cpp) -----------------------------------------------
    void popupDescribe();
    void gridCellClicked(const QModelIndex &index);
    // A describe column or a navigator object dragged over or dropped on the editor; false
    // for other events.
    bool takeColumnDrop(QEvent *event);

    // ---- Printing (SQLFormPrinting.cpp) ---------------------------------------------------------
    void printMemo(TCodeMemo *memo);
    // The Print button: whatever of the editor, the text output and the grid has the focus.
    void printFocused();
    void printerSetupCommand();

    // ---- Docking (SQLFormDocking.cpp) -----------------------------------------------------------
    void InitDocking();
    void CleanupDocking();
    void ShowBottomDock(bool visible);
    QString dockFileName() const;

    // ---- Close (SQLFormClose.cpp) ---------------------------------------------------------------
    void waitForRunner();
    void releaseDatabase();

    // ---- TScriptHost (SQLFormHost.cpp) ----------------------------------------------------------
    TScriptRunState LoadRunState() override;
    void SaveRunState(const TScriptRunState &state) override;
    void BeginRunUI() override;
    void EndRunUI(const TScriptErrorList &errors) override;
    void FinishResult(TScriptResultPage page) override;
    void ShowResultPage(TScriptResultPage page) override;
    void ShowRunError(const QString &message) override;
    void ShowErrorPosition(int line, int column) override;
    void ShowRunStatus(const QString &text) override;
    void ShowElapsedTime(const QString &text) override;
    void ClearTextOutput() override;
    void AppendTextOutput(const QStringList &lines, int maxLines) override;
    TOracleDataSet *ResultDataSet() override;
    TOracleDataSet *StatementDataSet(
        const TKXStatement &statement, TScriptResultPage page) override;
    QString AttachGridDataSet() override;
    bool PromptForValue(const TScriptPrompt &prompt, QString &value) override;
    bool ConnectSession(const TScriptLogon &logon, bool askFirst) override;
    void SyncNavigatorLogon() override;
    void QueryThreadFinished() override;
    void startRunClock();
    void stopRunClock();
    void updateRowStatus();
    // The grid could not read more rows: those read before stay, the error is told.
    void gridReadFailed(const QString &message);
    void dataSetScrolled(TDataSet &dataSet);
    // Worker thread: the grid operation has reached this row (see dataSetScrolled).
    void noteGridPosition(int recNo, int recordCount);

    // ---- Fields ---------------------------------------------------------------------------------
    QString m_database;
    QString m_username;
    QString m_password;
    QString m_connectMode;
    QString m_serverVersion;
    TScriptRunState m_runState;
    int m_runTime = 0;
    bool m_historyPending = true;
    bool m_dragForeground = false;
    bool m_running = false;
    bool m_gridBusy = false;
    // While the grid reads its first rows for a run, the run reports a failure, not the grid.
    bool m_attachingGrid = false;
    QString m_attachError;
    QString FileName;
    bool m_destroying = false;
    bool m_connectedState = false;
    int m_pendingOutputHeight = -1;
    bool m_closeAccepted = false;
    QPointer<TQueryThread> m_thread;
    QPointer<TGridThread> m_gridThread;

    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<TOracleSession> m_session;
    std::unique_ptr<TOracleDataSet> m_dataSet;
    TDataSource m_dataSource;

    QSplitter *m_splitter = nullptr;
    QSplitter *m_leftSplitter = nullptr;
    SQLBrowserFrameInterface *m_browserFrame = nullptr;
    EditorPane *m_editor = nullptr;
    QWidget *m_outputPanel = nullptr;
    QTabWidget *m_outputPages = nullptr;
    QTableView *m_grid = nullptr;
    DataSetModel *m_gridModel = nullptr;
    EditorPane *m_textOutput = nullptr;
    ErrorPane *m_errorPane = nullptr;
    WorksheetStatusBar *m_statusBar = nullptr;
    QLabel *m_serverVersionLabel = nullptr;
    QTimer *m_timer = nullptr;
    QTimer *m_cancelTimer = nullptr;
    QPointer<TKXVarPrompt> m_varPrompt;
    QMenu *m_editMenu = nullptr;
    TCodeMemoPrinter *m_memoPrinter = nullptr;
    std::unique_ptr<TGridPrint> m_gridPrinter;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QToolButton *> m_buttons;

    // The control groups of the run in progress (saved at its start, restored at its end).
    TControlList m_runDisabled;
    TControlList m_runEnabled;
    TControlList m_gridControls;
    TControlList m_runDisabledRestore;
    bool m_savedReadOnly = false;
    // The run's controls are switched on this thread as the run starts (Escape must find Cancel
    // enabled at once); the worker's own request to switch them then finds nothing to do.
    bool m_runUIShown = false;
    QColor m_savedColor;

    // The grid and the controls as they were before the grid operation in progress.
    struct GridOperationState {
        TControlList disabled;
        TControlList enabled;
        TControlList disabledRestore;
        QPalette palette;
        QAbstractItemView::EditTriggers editTriggers;
        TBookmark bookmark;
        bool controlsDisabled = false;
    };
    GridOperationState m_gridOp;
    // The editor is disabled while a run error is shown and while all rows are fetched.
    TFocusHold m_editorFocus;
    TFocusHold m_editorFocusWhileFetching;
    // The positions a grid operation's worker has passed and the status bar has not shown yet.
    // They go over in batches: one call per position would repaint the status bar thousands of
    // times a second.
    struct GridPositions {
        std::mutex mutex;
        QStringList pending;
        bool callQueued = false;
        std::chrono::steady_clock::time_point lastCall;
    };
    GridPositions m_gridPositions;
    void showGridPositions();
};

} // namespace qd
