#pragma once

#include "oracle/LogonValues.h"
#include "shell/WindowActions.h"
#include "shell/WindowServices.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenuBar;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace qd {

class TCodeMemo;
class TCompareGridModel;
class TMemoryData;
class TOracleSession;
class TSQLEditor;
class TTextInput;
struct TTimings;
struct TTuneResults;
struct TTuningProject;
class TTuneThread;

// The statement tuning window ("Rizer Edor"): a project of SQL statements, each with the
// optimizer hints chosen for it, its plan and cost and the timings of its last tuning run,
// kept in three in-memory tables and saved as a ".ptp" file. It has its own session.
class TPowerTune : public QWidget,
                   public SettingsUserInterface,
                   public CloseQueryInterface,
                   public FileWindowInterface {
    Q_OBJECT
public:
    // Logs on (a failure throws and leaves nothing behind). With projectFile the project is
    // read from it; else with sql one modified statement "Statement 1" holds it. The window
    // is returned unshown and without parent.
    TPowerTune(QWidget *owner, const TLogonValues &logon, const QStringList *sql,
        const QString &projectFile, bool flag = false);
    ~TPowerTune() override;

    QString HelpKeyword() const { return QStringLiteral("power_tune_window"); }
    // A new editor font reaches the statement editors, a new text output font the plan, at
    // once.
    void MainSettingsChanged(const TSettings &settings, const QStringList &changed) override;
    TOracleSession *Session() const { return m_session.get(); }
    // Before the window closes, alone or with the program: a run is cancelled and waited for,
    // then a changed project is offered for saving. False keeps the window.
    bool CloseQuery() override;

    // ---- Project
    // An empty name asks with the open dialog. False when nothing was opened.
    bool OpenProject(const QString &fileName);
    bool SaveProject();
    bool SaveProjectAs();
    // False when the user kept the project (Cancel, or a save that failed).
    bool CloseProject();
    void SetModified(bool value);
    bool Modified() const { return m_modified; }
    const QString &ProjectFile() const { return m_projectFile; }
    bool HoldsFile(const QString &fileName) const override { return m_projectFile == fileName; }
    bool ProjectReadOnly() const { return m_readOnly; }

    // ---- Statements (positions in the statement list)
    int AddStatement(const QString &name, const QString &text);
    void ShowStatement(int position);
    // Choosing a list item: asks to save a modified editor first; false when the old choice
    // was kept.
    bool ChooseStatement(int position);
    int CurrentStatement() const { return m_current; }
    bool SaveStatement();
    bool SaveStatementAs();
    void NewStatement();
    void RenameStatement();
    void DeleteStatement();
    QString HintsComment(int position);
    QString StatementText(int position);
    // StatementText of every statement of the list, in its order.
    QStringList StatementTexts();
    // The "Add Hint" and hint delete buttons.
    bool AddHint();
    void DeleteHint();
    // Chooses a hint on its page (the radio button), as a click does.
    void ChooseHint(const QString &hint);
    // A click on a title of the compare grid.
    void SortCompareGrid(int column);

    // ---- Tuning run
    // The Begin Tune command: starts a run over every statement (a message and false when
    // there is none, or while one runs).
    bool BeginTune();
    // The Cancel Tune command: breaks the running call and stops the run.
    void CancelTune();
    bool Tuning() const { return m_tuning; }
    TTuneThread *TuneThread() const { return m_tuneThread.get(); }
    // What the run hands to the window, on the GUI thread. The statement is found by its
    // QueryID; a missing one is reported as a corrupt project.
    void StorePlan(int queryId, const QStringList &planLines, int cost);
    void StoreTimings(int queryId, const TTimings &timings);
    // All the run has handed over since its last hand-over: the log lines, then the plans and
    // timings, stored with one walk over the statements.
    void ApplyRunResults(const TTuneResults &results);
    // Adds lines to the "Tune Log" page and scrolls to its end.
    void AppendLog(const QStringList &lines);
    // The run has ended and its controls are back: the project counts as modified and the
    // statement selected in the list is shown again.
    void TuneEnded();
    QPlainTextEdit *LogMemo() const { return m_memLog; }

    // ---- Parts the tests and the tuning run look at
    TMemoryData &QueryList() const { return *m_queryList; }
    TMemoryData &HintList() const { return *m_hintList; }
    TMemoryData &SQLHintList() const { return *m_sqlHintList; }
    QListWidget *StatementList() const { return m_lbStatements; }
    TSQLEditor *Editor() const { return m_seEditor; }
    TCodeMemo *PlanMemo() const { return m_memPlan; }
    TCodeMemo *RowStatsMemo() const { return m_memSQLRowStats; }
    TSQLEditor *TunedSQL() const { return m_memTunedSQL; }
    TCodeMemo *HintHelpMemo(int page) const { return m_hintHelp.at(std::size_t(page)); }
    QLineEdit *ParameterEdit(int page) const { return m_paramEdits.at(std::size_t(page)); }
    QWidget *ParameterPanel(int page) const { return m_paramPanels.at(std::size_t(page)); }
    QTabWidget *HintPages() const { return m_pcHints; }
    QTabWidget *Pages() const { return m_pages; }
    QTableView *CompareGrid() const { return m_grdCompare; }
    QTableWidget *HintsGrid() const { return m_grdHints; }
    QAction *Action(const QString &name) const { return m_actions.Value(name); }
    QMenuBar *MenuBar() const { return m_menuBar; }
    QToolBar *ToolBar() const { return m_toolBar; }
    QToolButton *Button(const QString &name) const { return m_buttons.value(name); }
    QCheckBox *Check(const QString &name) const { return m_checks.value(name); }
    QSpinBox *RowCountEdit(int which) const { return m_rowEdits.at(std::size_t(which)); }
    // Keeps the three row counts ordered, as leaving one of their edits does.
    void RowCountEdited(int which);
    void RunQueriesClicked();

    // Where the window asks for a name and for files; tests replace them. False for Cancel.
    std::function<bool(const QString &caption, const QString &prompt, QString &value)> AskText;
    std::function<QString(bool save, const QString &current)> AskFileName;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // AddStatement without refilling the comparison grid.
    int appendStatement(const QString &name, const QString &text);
    // The statement list's item of a statement: its name, carrying its QueryID.
    static QListWidgetItem *newStatementItem(const QString &name, int queryId);
    void buildTables();
    void buildWindow();
    void buildMenus();
    void buildToolBar(QVBoxLayout *layout);
    // Save SQL follows the editor's modified flag; Save Project the project's or the editor's
    // (saving the project saves the edited statement first), never for a read-only file.
    void updateSaveCommands();
    QWidget *buildStatementPane();
    QWidget *buildHintPage(int page);
    QWidget *buildConfigurationPage();
    void logOn(const TLogonValues &logon);
    // Cancels a run and waits for its end.
    void endRun();
    void applyEditorFont();
    QAction *addAction(class QMenu *menu, const QString &name, const QString &caption,
        const QString &key, std::function<void()> handler);
    void editCommand(const QString &command);
    void updateEditActions();
    void fillReopenMenu(class QMenu *menu);

    // Tables
    bool locateQuery(int queryId, const QString &missingMessage);
    int queryIdAt(int position) const;
    void refillSQLHints();
    void refillHintsGrid();
    void refillCompareGrid();
    // The comparison grid of a project just put into the empty tables, from its statements.
    void fillCompareGrid(const TTuningProject &project);
    void clearProjectTables();
    void setQueryField(int queryId, const QString &field, const QString &value);
    // Whether a typed value fits the room its table keeps for it; if not, says so.
    bool fitsOrTell(const QString &value, int limit, const QString &what);
    bool keptStatement(QString &text);
    static QString withHintsComment(const QString &text, const QString &comment);
    bool askSaveSQL();
    bool askSaveProject();
    // Writes the project to the file; false (told) when that fails.
    bool writeProject(const QString &fileName);
    void hintChosen(int page, int index);
    void setParameterShown(int page, bool shown);
    void projectToTables(const TTuningProject &project);
    TTuningProject tablesToProject();
    void setCaptionFile(const QString &fileName);
    void projectFileActions(bool enabled);
    void clearViews();

    std::unique_ptr<TOracleSession> m_session;
    std::unique_ptr<TMemoryData> m_queryList;
    std::unique_ptr<TMemoryData> m_hintList;
    std::unique_ptr<TMemoryData> m_sqlHintList;
    TTextInput *m_textInput = nullptr;
    QStringList m_hintHelpLines;
    TLogonValues m_logon;
    int m_queryCounter = 1;
    int m_hintCounter = 1;
    int m_current = -1;
    int m_filterQueryId = -1;
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_tuning = false;
    QString m_projectFile;
    QString m_baseCaption;
    std::vector<QString> m_selectedHints; // per hint page
    Qt::SortOrder m_compareOrder = Qt::AscendingOrder;
    int m_compareColumn = -1;

    QMenuBar *m_menuBar = nullptr;
    QToolBar *m_toolBar = nullptr;
    QHash<QString, QToolButton *> m_buttons;
    TWindowActions m_actions { this };
    QHash<QString, QCheckBox *> m_checks;
    std::vector<QSpinBox *> m_rowEdits;
    QListWidget *m_lbStatements = nullptr;
    QTabWidget *m_pages = nullptr;
    QTabWidget *m_sqlPages = nullptr;
    TSQLEditor *m_seEditor = nullptr;
    TCodeMemo *m_memPlan = nullptr;
    TCodeMemo *m_memSQLRowStats = nullptr;
    TSQLEditor *m_memTunedSQL = nullptr;
    QTableWidget *m_grdHints = nullptr;
    QTableView *m_grdCompare = nullptr;
    TCompareGridModel *m_compareModel = nullptr;
    QTabWidget *m_pcHints = nullptr;
    std::vector<QButtonGroup *> m_hintGroups;
    std::vector<QLineEdit *> m_paramEdits;
    std::vector<QWidget *> m_paramPanels;
    std::vector<TCodeMemo *> m_hintHelp;
    QPlainTextEdit *m_memLog = nullptr;
    // Last: it goes first when the window does, while the session it works on still exists.
    std::unique_ptr<TTuneThread> m_tuneThread;
};

} // namespace qd
