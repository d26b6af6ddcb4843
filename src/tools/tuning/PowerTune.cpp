/*
 * Runs a tuning window over a project of SQL statements held in in-memory tables. The user edits
 * statements, attaches hints from tabbed hint pages and sets run options, then starts or cancels a
 * tuning run on a thread, which writes plans and timings back into the project. Construction has a
 * fixed order: tables, text input, widgets and menus, logon, keywords, and then either an opened
 * project or a seeded statement. The flags m_modified, m_tuning and m_readOnly decide which save,
 * edit and toolbar commands are enabled. Closing ends a running run before asking whether to save.
 */
#include "tools/tuning/PowerTune.h"

#include "classlib/MemoryData.h"
#include "editor/CodeEditor.h"
#include "editor/SQLEditor.h"
#include "oracle/OraclePackage.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "shell/MRUList.h"
#include "shell/TextInput.h"
#include "shell/WindowServices.h"
#include "tools/plan/ShowPlan.h"
#include "tools/tuning/CompareGridModel.h"
#include "tools/tuning/PowerTuneHintPages.h"
#include "tools/tuning/TuneThread.h"
#include "tools/tuning/TuningProjectFile.h"
#include "worksheet/WorksheetText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qd {

namespace {

constexpr TColor kKeywordStyle = 0xFF0000;
const QString kProjectFilter = QStringLiteral("Rizer Edor Project (*.ptp);;All Files (*)");

// Makes a named code editor that shows text but does not let the user edit it; every control here
// gets an object name.
TCodeEditor *readOnlyMemo(QWidget *parent, const QString &name)
{
    auto *memo = new TCodeEditor(parent);
    memo->setObjectName(name);
    memo->SetReadOnly(true);
    return memo;
}

} // namespace

// Order matters here. The tables exist before the widgets, the text input exists before AskText
// can run, and the session logs on before the caption is built from the logon. A failed logon ends
// construction (see logOn).
TPowerTune::TPowerTune(QWidget *owner, const TLogonValues &logon, const QStringList *sql,
    const QString &projectFile, bool flag)
    : QWidget(nullptr)
    , m_session(std::make_unique<TOracleSession>())
{
    Q_UNUSED(owner); // MDI children are parented by the main window
    Q_UNUSED(flag);
    // The window deletes itself when closed, so the session, the tables and the thread go with it
    // through the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("PowerTune"));
    m_baseCaption = QStringLiteral("Rizer Edor");
    // AskText and AskFileName are the hooks that the project commands ask through. Here they open
    // dialogs: AskText returns false when the input is not accepted, and a cancelled file dialog
    // gives an empty name.
    AskText = [this](const QString &caption, const QString &prompt, QString &value) {
        if (m_textInput->Execute(caption, prompt) != QDialog::Accepted)
            return false;
        value = m_textInput->Value();
        return true;
    };
    AskFileName = [this](bool save, const QString &current) {
        if (save) {
            QString name = QFileDialog::getSaveFileName(
                this, QStringLiteral("Save Project As"), current, kProjectFilter);
            // A name typed without an extension gets .ptp, so "tune1" becomes "tune1.ptp". A name
            // that already has any suffix, such as "tune1.txt", is kept as it is.
            if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
                name += QStringLiteral(".ptp");
            return name;
        }
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("Open Project"), current, kProjectFilter);
    };

    buildTables();
    m_textInput = new TTextInput(this);
    m_logon = logon;
    buildWindow();
    logOn(logon);
    // The caption joins the base caption with the user and database, and m_baseCaption then holds
    // that joined caption.
    setWindowTitle(MakeConnectionCaption(m_baseCaption, logon.Username, logon.Database));
    m_baseCaption = windowTitle();

    // Without a main window there are no hint help lines, and the editor gets no extra keywords.
    if (MainWindowInterface *main = mainWindow()) {
        m_hintHelpLines = main->Hints();
        m_seEditor->AddKeywords(main->SQLKeywords(), kKeywordStyle);
        m_seEditor->AddKeywords(main->PLSQLKeywords(), kKeywordStyle);
    }

    // The project starts unmodified, so only a seeded statement leaves it marked changed.
    SetModified(false);
    projectFileActions(false);
    // A project file takes precedence over given SQL. Given SQL becomes one statement, its lines
    // joined with newlines, which is selected and shown, and the project is marked changed.
    if (!projectFile.isEmpty()) {
        OpenProject(projectFile);
    } else if (sql) {
        const int position = AddStatement(QStringLiteral("Statement 1"), sql->join(u'\n'));
        m_lbStatements->setCurrentRow(position);
        ShowStatement(position);
        SetModified(true);
    }
    // The Edit commands follow the control that has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus moving to a control outside this window leaves the actions alone.
        if (now && isAncestorOf(now))
            updateEditActions();
    });
    // The first tab of each tab widget is shown and the statement editor gets the focus, so the
    // Edit commands act on it from the start.
    m_pages->setCurrentIndex(0);
    m_sqlPages->setCurrentIndex(0);
    m_seEditor->setFocus();
    // Undo and Redo follow what the editor can undo: nothing yet.
    updateEditActions();
    resize(820, 600);
}

TPowerTune::~TPowerTune()
{
    // A run still going is cancelled and waited for while the session and tables exist.
    m_tuneThread.reset();
    // The tables are closed only after the thread is gone, in the reverse of the order they were
    // created.
    m_sqlHintList->Close();
    m_hintList->Close();
    m_queryList->Close();
}

void TPowerTune::MainSettingsChanged(const TSettings &, const QStringList &changed)
{
    // Only the settings named as changed are applied, matched regardless of case: the plan takes
    // the text output font, and the two statement editors take the editor font.
    if (changed.contains(QStringLiteral("SQLTextOutput"), Qt::CaseInsensitive))
        m_memPlan->setFont(PlanFont(QStringLiteral("SQLTextOutput")));
    if (changed.contains(QStringLiteral("SQLEditor"), Qt::CaseInsensitive))
        applyEditorFont();
}

void TPowerTune::applyEditorFont()
{
    // The statements in the SQL editor font, as in the Explain Plan window.
    const QFont font = PlanFont(QStringLiteral("SQLEditor"));
    // The editable statement and the read-only tuned statement share one font, so the two read
    // alike.
    m_seEditor->setFont(font);
    m_memTunedSQL->setFont(font);
}

void TPowerTune::logOn(const TLogonValues &logon)
{
    ApplyLogonValues(*m_session, logon);
    m_session->LogOn(); // a failure ends the construction
    // A non-empty logon warning is shown to the user but does not stop the window.
    if (!m_session->LogonWarning().isEmpty())
        ScreenMessage(mkInformation, m_session->LogonWarning());
    try {
        // A failure in either call is ignored. If the first call fails, the second is not tried.
        m_session->DBMS_Application_Info().Set_Client_Info(QApplication::applicationName());
        m_session->DBMS_Application_Info().Set_Module(QStringLiteral("Quarlo Desk SQL"), QString());
    } catch (const std::exception &) {
        // The application information is a courtesy to the database administrator.
    }
}

void TPowerTune::buildTables()
{
    // There are three in-memory tables. m_queryList has one record per statement, with its name,
    // text, plan, cost and timings. m_hintList holds hints keyed by HintID and tied to a statement
    // through QueryID. m_sqlHintList gets no fields here.
    m_queryList = std::make_unique<TMemoryData>();
    TFieldDefs &q = m_queryList->FieldDefs();
    q.Add(QStringLiteral("QueryID"), ftInteger);
    q.Add(QStringLiteral("QueryName"), ftString, MaxTuningNameBytes);
    q.Add(QStringLiteral("QueryText"), ftMemo);
    q.Add(QStringLiteral("ExecutionPlan"), ftMemo);
    // Cost, first-row time, each of the three row-break times with its row count, and the all-rows
    // time and count are all stored as integers.
    for (const char *name :
        { "ExecutionPlanCost", "TimeFirstRow", "TimeRows1", "TimeRows1Count", "TimeRows2",
            "TimeRows2Count", "TimeRows3", "TimeRows3Count", "TimeAllRows", "TimeAllRowsCount" })
        q.Add(QLatin1String(name), ftInteger);
    m_hintList = std::make_unique<TMemoryData>();
    TFieldDefs &h = m_hintList->FieldDefs();
    h.Add(QStringLiteral("HintID"), ftInteger);
    h.Add(QStringLiteral("QueryID"), ftInteger);
    h.Add(QStringLiteral("Hint"), ftString, MaxTuningHintBytes);
    h.Add(QStringLiteral("Parameters"), ftString, MaxTuningParametersBytes);
    h.Add(QStringLiteral("HintText"), ftString, MaxTuningHintTextBytes);
    m_sqlHintList = std::make_unique<TMemoryData>();
    // Passes only records whose QueryID equals m_filterQueryId. The member is read each time the
    // filter runs, not when the filter is set.
    m_sqlHintList->SetOnFilterRecord([this](TDataSet *dataSet, bool &accept) {
        accept = dataSet->FieldByName(QStringLiteral("QueryID"))->AsInteger() == m_filterQueryId;
    });
    // Only the two tables given fields above are opened here.
    m_queryList->Open();
    m_hintList->Open();
}

QAction *TPowerTune::addAction(QMenu *menu, const QString &name, const QString &caption,
    const QString &key, std::function<void()> handler)
{
    // Registers the action under its name in m_actions, where other code finds it with
    // m_actions.Value(name). An empty key string gives no shortcut.
    return m_actions.Add(menu, name, caption, QKeySequence(key), std::move(handler));
}

void TPowerTune::buildMenus()
{
    // Items added through m_actions.Forward get a name and caption but no handler here; every
    // other item runs a lambda on this window.
    m_menuBar = new QMenuBar(this);
    // The menu bar is drawn inside the window, where the layout places it, instead of being moved
    // to a platform-wide bar.
    m_menuBar->setNativeMenuBar(false);
    QMenu *file = m_menuBar->addMenu(QStringLiteral("&File"));
    QMenu *fileNew = file->addMenu(QStringLiteral("&New"));
    const auto forward = [this](QMenu *menu, const QString &name, const QString &caption) {
        QAction *action = m_actions.Forward(menu, name, caption);
        // The debugger item is created but hidden.
        if (name == u"PLSQLDebugger1")
            action->setVisible(false);
        return action;
    };
    forward(fileNew, QStringLiteral("SQL1"), QStringLiteral("New SQL Window"));
    forward(fileNew, QStringLiteral("SQLEditor1"), QStringLiteral("SQL Editor"));
    forward(fileNew, QStringLiteral("DBNavigator1"), QStringLiteral("DB Navigator"));
    forward(fileNew, QStringLiteral("PowerTune1"), QStringLiteral("Rizer Edor"));
    forward(fileNew, QStringLiteral("PLSQLDebugger1"), QStringLiteral("PL/SQL Debugger"));
    AppendRecentLogons(fileNew);
    addAction(file, QStringLiteral("OpenProject1"), QStringLiteral("&Open Project"),
        QStringLiteral("Ctrl+O"), [this] { OpenProject(QString()); });
    QMenu *reopen = file->addMenu(QStringLiteral("&Reopen"));
    // The submenu's own action gets an object name, like the other items.
    reopen->menuAction()->setObjectName(QStringLiteral("Reopen1"));
    // The Reopen list is rebuilt each time it opens, so it follows the main window's recent files.
    connect(reopen, &QMenu::aboutToShow, this, [this, reopen] { fillReopenMenu(reopen); });
    addAction(file, QStringLiteral("SaveProject1"), QStringLiteral("&Save Project"),
        QStringLiteral("Ctrl+S"), [this] { SaveProject(); });
    addAction(file, QStringLiteral("SaveProjectAs1"), QStringLiteral("Save Project &As..."),
        QString(), [this] { SaveProjectAs(); });
    addAction(file, QStringLiteral("CloseProject1"), QStringLiteral("&Close Project"), QString(),
        [this] { CloseProject(); });
    file->addSeparator();
    m_actions.ForwardSecurityItems(file);
    file->addSeparator();
    addAction(file, QStringLiteral("Close1"), QStringLiteral("Close Rizer Edor"), QString(),
        [this] { close(); });
    forward(file, QStringLiteral("Exit1"), QStringLiteral("E&xit Quarlo Desk"));

    QMenu *edit = m_menuBar->addMenu(QStringLiteral("&Edit"));
    // Edit items are re-enabled just before the menu opens, for whichever editor has the focus at
    // that moment.
    connect(edit, &QMenu::aboutToShow, this, &TPowerTune::updateEditActions);
    // These are parallel arrays: editItems[i] pairs with editKeys[i], so index 1 gives Redo1 on
    // Ctrl+Shift+Z. Both arrays must keep the same length and order.
    const std::pair<const char *, const char *> editItems[] = { { "Undo1", "&Undo" },
        { "Redo1", "&Redo" }, { "Cut1", "&Cut" }, { "Copy1", "C&opy" }, { "Paste1", "&Paste" },
        { "SelectAll1", "Select &All" }, { "Find1", "&Find" }, { "Replace1", "R&eplace" } };
    const char *editKeys[]
        = { "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+A", "Ctrl+F", "Ctrl+R" };
    for (std::size_t i = 0; i < std::size(editItems); ++i) {
        const QString name = QLatin1String(editItems[i].first);
        // Each item captures its own name and goes through editCommand, which picks the target
        // editor when the item runs.
        addAction(edit, name, QLatin1String(editItems[i].second), QLatin1String(editKeys[i]),
            [this, name] { editCommand(name); });
    }

    QMenu *sql = m_menuBar->addMenu(QStringLiteral("&SQL"));
    // Save SQL and Save Project are checked again each time the SQL menu opens.
    connect(sql, &QMenu::aboutToShow, this, &TPowerTune::updateSaveCommands);
    // Opening File re-emits aboutToShow on the New submenu, so whatever is connected to that
    // submenu runs before File is shown.
    connect(file, &QMenu::aboutToShow, this, [fileNew] { emit fileNew->aboutToShow(); });
    addAction(sql, QStringLiteral("Add1"), QStringLiteral("&New"), QStringLiteral("Ctrl+N"),
        [this] { NewStatement(); });
    addAction(sql, QStringLiteral("SaveSQL1"), QStringLiteral("&Save SQL"), QString(),
        [this] { SaveStatement(); });
    addAction(sql, QStringLiteral("SaveSQLAs1"), QStringLiteral("Save SQL &As..."), QString(),
        [this] { SaveStatementAs(); });
    addAction(sql, QStringLiteral("Rename1"), QStringLiteral("&Rename..."), QString(),
        [this] { RenameStatement(); });
    addAction(sql, QStringLiteral("Delete1"), QStringLiteral("&Delete"), QString(),
        [this] { DeleteStatement(); });
    sql->addSeparator();
    addAction(sql, QStringLiteral("BeginTune1"), QStringLiteral("&Begin Tune"),
        QStringLiteral("Ctrl+T"), [this] { BeginTune(); });
    // Its own key: Ctrl+C stays Copy. Ctrl+Break arrives as Ctrl with the Pause key (Qt has
    // no Break key, so "Ctrl+Break" would parse to an empty shortcut).
    addAction(sql, QStringLiteral("CancelTune1"), QStringLiteral("&Cancel Tune"),
        QStringLiteral("Ctrl+Pause"), [this] { CancelTune(); })
        ->setEnabled(false);
}

void TPowerTune::fillReopenMenu(QMenu *menu)
{
    // Clearing first keeps old entries from piling up. Picking an entry opens that project's path.
    // With no main window or no recent files, a single disabled "(none)" item is shown.
    menu->clear();
    if (MainWindowInterface *main = mainWindow())
        main->RecentFiles().BuildMenu(
            menu, nullptr, [this](TMRUMenuItem *item) { OpenProject(item->Item().Path); });
    if (menu->isEmpty())
        menu->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

void TPowerTune::buildWindow()
{
    buildMenus();
    // The menu bar and toolbar sit above a horizontal split. The left side holds the statement
    // list and its New, Rename and Delete buttons; the right side holds the SQL, Compare
    // Performance, Configuration and Tune Log tabs.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(m_menuBar);
    buildToolBar(layout);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splStatements"));
    layout->addWidget(split);

    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    m_lbStatements = new QListWidget(left);
    m_lbStatements->setObjectName(QStringLiteral("lbStatements"));
    m_lbStatements->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every row is one line of text: laid out without measuring each name, a project of ten
    // thousand statements is listed at once. Like a list box, a name wider than the pane ends
    // with an ellipsis at its edge (the pane can be widened).
    m_lbStatements->setUniformItemSizes(true);
    // With no horizontal scrolling, a long name is cut at the pane's edge rather than widening the
    // list.
    m_lbStatements->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_lbStatements, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row change goes through ChooseStatement. When it refuses, the list is put back to
        // m_current with its signals blocked, so the revert does not re-enter this handler.
        if (row != m_current && !ChooseStatement(row)) {
            const QSignalBlocker block(m_lbStatements);
            m_lbStatements->setCurrentRow(m_current);
        }
    });
    connect(m_lbStatements, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        // Rename needs a selected row, and Delete also needs no run in progress. New is the shared
        // Add1 action and keeps that action's enabled state.
        const bool selected = m_lbStatements->currentRow() >= 0;
        menu.addAction(m_actions.Value(QStringLiteral("Add1")));
        QAction *rename
            = menu.addAction(QStringLiteral("Rename"), this, [this] { RenameStatement(); });
        QAction *remove
            = menu.addAction(QStringLiteral("Delete"), this, [this] { DeleteStatement(); });
        rename->setEnabled(selected);
        remove->setEnabled(selected && !m_tuning);
        menu.exec(m_lbStatements->mapToGlobal(at));
    });
    leftLayout->addWidget(m_lbStatements);
    auto *buttons = new QHBoxLayout;
    // The helper captures left and buttons by reference, so it is only called while this method
    // runs; each button moves its command into its own connection.
    const auto button = [&](const QString &name, const QString &text, std::function<void()> f) {
        auto *b = new QPushButton(text, left);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [f = std::move(f)] { f(); });
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("btnLBAdd"), QStringLiteral("New"), [this] { NewStatement(); });
    button(QStringLiteral("btnLbRename"), QStringLiteral("Rename"), [this] { RenameStatement(); });
    button(QStringLiteral("btnLBDelete"), QStringLiteral("Delete"), [this] { DeleteStatement(); });
    leftLayout->addLayout(buttons);

    m_pages = new QTabWidget(split);
    m_pages->setObjectName(QStringLiteral("pcMain"));
    m_pages->addTab(buildStatementPane(), QStringLiteral("SQL"));

    m_grdCompare = new QTableView(m_pages);
    m_grdCompare->setObjectName(QStringLiteral("grdCompare"));
    // There are seven titles: the name column plus TCompareGridModel::NumberColumns (6) number
    // columns. The view is the model's parent, so the model goes with it.
    m_compareModel = new TCompareGridModel({ "Query Name", "Cost", "First Row", "First Row Break",
                                               "Second Row Break", "Third Row Break", "All Rows" },
        m_grdCompare);
    m_grdCompare->setModel(m_compareModel);
    m_grdCompare->setColumnWidth(0, 200);
    m_grdCompare->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click on a column header sorts the grid through SortCompareGrid, passing that column's
    // index.
    connect(m_grdCompare->horizontalHeader(), &QHeaderView::sectionClicked, this,
        &TPowerTune::SortCompareGrid);
    m_pages->addTab(m_grdCompare, QStringLiteral("Compare Performance"));
    m_pages->addTab(buildConfigurationPage(), QStringLiteral("Configuration"));
    m_memLog = new QPlainTextEdit(m_pages);
    m_memLog->setObjectName(QStringLiteral("memLog"));
    m_memLog->setReadOnly(true);
    m_pages->addTab(m_memLog, QStringLiteral("Tune Log"));
    // Only the right side grows when the window widens; the list starts 180 pixels wide.
    split->setStretchFactor(1, 1);
    split->setSizes({ 180, 640 });
}

void TPowerTune::buildToolBar(QVBoxLayout *layout)
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each button has its own enabled state (a tuning run switches buttons and menu items
    // apart) and runs its command.
    struct ButtonInfo {
        const char *name;
        const char *text;
        const char *hint;
        std::function<void()> command;
    };
    const auto edit
        = [this](const char *name) { return [this, name] { editCommand(QLatin1String(name)); }; };
    // Entries with a null name become separators. Each button is stored in m_buttons under its
    // object name, which is how updateSaveCommands, updateEditActions and the Cancel setup below
    // find it.
    const ButtonInfo buttons[] = {
        { "btnOpenProject", "Open", "Open Project", [this] { OpenProject(QString()); } },
        { "btnSaveProject", "Save", "Save Project", [this] { SaveProject(); } },
        { nullptr, nullptr, nullptr, nullptr },
        { "btnSaveSQL", "Save SQL", "Save SQL", [this] { SaveStatement(); } },
        { nullptr, nullptr, nullptr, nullptr },
        { "btnCut", "Cut", "Cut", edit("Cut1") },
        { "btnPaste", "Paste", "Paste", edit("Paste1") },
        { "btnUndo", "Undo", "Undo", edit("Undo1") },
        { "btnRedo", "Redo", "Redo", edit("Redo1") },
        { nullptr, nullptr, nullptr, nullptr },
        { "btnExec", "Begin Tune", "Begin Tune (Ctrl+T)", [this] { BeginTune(); } },
        { "btnCancel", "Cancel Tune", "Cancel Tune", [this] { CancelTune(); } },
    };
    for (const ButtonInfo &info : buttons) {
        if (!info.name) {
            m_toolBar->addSeparator();
            continue;
        }
        auto *button = new QToolButton(m_toolBar);
        button->setObjectName(QLatin1String(info.name));
        button->setText(QLatin1String(info.text));
        button->setToolTip(QLatin1String(info.hint));
        button->setAutoRaise(true);
        // Without focus, a click leaves the focus on the editor, so Cut, Paste, Undo and Redo
        // still reach the focused editor through editCommand.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, info.command);
        m_toolBar->addWidget(button);
        m_buttons.insert(button->objectName(), button);
    }
    // Cancel starts disabled, since there is no run to cancel yet.
    m_buttons.value(QStringLiteral("btnCancel"))->setEnabled(false);
    layout->addWidget(m_toolBar);
}

void TPowerTune::updateSaveCommands()
{
    // The null check covers calls made before the statement pane exists.
    const bool editorModified = m_seEditor && m_seEditor->Modified();
    // A run writes its plans and timings into the project as it goes, for the statements as
    // they stood when it started: neither the project nor a statement is saved before it ends.
    const bool project = (m_modified || editorModified) && !m_readOnly && !m_tuning;
    // While a run is going, an edited statement gets both saves turned off. After the run, Save
    // SQL turns on, and so does Save Project unless the project is read-only.
    const bool statement = editorModified && !m_tuning;
    m_actions.Value(QStringLiteral("SaveSQL1"))->setEnabled(statement);
    m_actions.Value(QStringLiteral("SaveProject1"))->setEnabled(project);
    // A toolbar button that is not found is simply skipped.
    if (QToolButton *save = m_buttons.value(QStringLiteral("btnSaveSQL")))
        save->setEnabled(statement);
    if (QToolButton *save = m_buttons.value(QStringLiteral("btnSaveProject")))
        save->setEnabled(project);
}

QWidget *TPowerTune::buildStatementPane()
{
    // The upper tabs hold the statement, its tuned text, the plan, the row statistics and the
    // attached hints. Below them is one tab per hint page, with an Add Hint button.
    auto *pane = new QSplitter(Qt::Vertical);
    pane->setObjectName(QStringLiteral("splPlan"));
    m_sqlPages = new QTabWidget(pane);
    m_sqlPages->setObjectName(QStringLiteral("pcSQL"));
    m_seEditor = new TSQLEditor(m_sqlPages);
    m_seEditor->setObjectName(QStringLiteral("seEditor"));
    connect(m_seEditor, &TCodeMemo::changed, this, [this] {
        // A change made while the editor is read-only leaves the Edit and Save commands as they
        // are.
        if (m_seEditor->ReadOnly())
            return;
        // Undo follows what the editor can undo: a statement put into it (shown, or read with
        // a project) is no change to take back.
        updateEditActions();
        updateSaveCommands();
    });
    m_sqlPages->addTab(m_seEditor, QStringLiteral("SQL"));
    m_memTunedSQL = new TSQLEditor(m_sqlPages);
    m_memTunedSQL->setObjectName(QStringLiteral("memTunedSQL"));
    m_memTunedSQL->SetReadOnly(true);
    m_sqlPages->addTab(m_memTunedSQL, QStringLiteral("Tuned SQL"));
    // This must come after both statement editors exist, since it sets the font of each.
    applyEditorFont();
    m_memPlan = readOnlyMemo(m_sqlPages, QStringLiteral("memPlan"));
    // The plan's columns line up only in a fixed-width font: the Explain Plan window's.
    m_memPlan->SetWordWrap(false);
    m_memPlan->setFont(PlanFont(QStringLiteral("SQLTextOutput")));
    m_sqlPages->addTab(m_memPlan, QStringLiteral("Execution Plan"));
    m_memSQLRowStats = readOnlyMemo(m_sqlPages, QStringLiteral("memSQLRowStats"));
    m_sqlPages->addTab(m_memSQLRowStats, QStringLiteral("Row Retrieval Statistics"));

    auto *hintsTab = new QWidget;
    auto *hintsLayout = new QVBoxLayout(hintsTab);
    // The hint grid has two columns, Hint and Parameters, with whole rows selected and no editing
    // in place.
    m_grdHints = new QTableWidget(0, 2, hintsTab);
    m_grdHints->setObjectName(QStringLiteral("grdHints"));
    m_grdHints->setHorizontalHeaderLabels({ "Hint", "Parameters" });
    m_grdHints->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grdHints->setSelectionBehavior(QAbstractItemView::SelectRows);
    hintsLayout->addWidget(m_grdHints);
    auto *remove = new QPushButton(QStringLiteral("Delete Hint"), hintsTab);
    remove->setObjectName(QStringLiteral("btnSQLHintDelete"));
    connect(remove, &QPushButton::clicked, this, &TPowerTune::DeleteHint);
    hintsLayout->addWidget(remove);
    m_sqlPages->addTab(hintsTab, QStringLiteral("Hints"));

    auto *hintArea = new QWidget(pane);
    auto *hintLayout = new QVBoxLayout(hintArea);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    m_pcHints = new QTabWidget(hintArea);
    m_pcHints->setObjectName(QStringLiteral("pcHints"));
    const auto &pages = TuneHintPages();
    // Holds one selected hint name per page, empty until a choice is made there; hintChosen fills
    // it in.
    m_selectedHints.assign(pages.size(), QString());
    for (int page = 0; page < int(pages.size()); ++page)
        m_pcHints->addTab(buildHintPage(page), pages[std::size_t(page)].caption);
    hintLayout->addWidget(m_pcHints);
    auto *add = new QPushButton(QStringLiteral("Add Hint"), hintArea);
    add->setObjectName(QStringLiteral("btnHintAdd"));
    connect(add, &QPushButton::clicked, this, &TPowerTune::AddHint);
    hintLayout->addWidget(add);
    return pane;
}

QWidget *TPowerTune::buildHintPage(int page)
{
    // For page p, one entry each is pushed onto m_hintGroups, m_paramPanels, m_paramEdits and
    // m_hintHelp. The four lists line up with page numbers only when pages are built in order 0,
    // 1, 2 and so on, as buildStatementPane does.
    const TTuneHintPage &info = TuneHintPages()[std::size_t(page)];
    auto *widget = new QWidget;
    auto *layout = new QHBoxLayout(widget);
    auto *choices = new QWidget(widget);
    auto *grid = new QGridLayout(choices);
    auto *group = new QButtonGroup(widget);
    for (int i = 0; i < int(info.hints.size()); ++i) {
        auto *radio = new QRadioButton(info.hints[std::size_t(i)].name, choices);
        radio->setObjectName(QStringLiteral("rb") + info.hints[std::size_t(i)].name);
        // The button id is the hint's index in its page's list; hintChosen and ChooseHint use it
        // to look the hint up.
        group->addButton(radio, i);
        // Hints are laid out five to a column: hint i sits at row i % 5, column i / 5, so hint 7
        // lands at row 2, column 1.
        grid->addWidget(radio, i % 5, i / 5);
    }
    connect(group, &QButtonGroup::idClicked, this, [this, page](int id) { hintChosen(page, id); });
    m_hintGroups.push_back(group);
    auto *right = new QVBoxLayout;
    auto *panel = new QWidget(widget);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(new QLabel(QStringLiteral("Parameters:"), panel));
    auto *edit = new QLineEdit(panel);
    edit->setObjectName(QStringLiteral("edtParameters%1").arg(page));
    panelLayout->addWidget(edit);
    m_paramPanels.push_back(panel);
    m_paramEdits.push_back(edit);
    right->addWidget(panel);
    auto *help = readOnlyMemo(widget, QStringLiteral("memHelp%1").arg(page));
    m_hintHelp.push_back(help);
    right->addWidget(help);
    layout->addWidget(choices);
    layout->addLayout(right, 1);
    // The parameter box stays hidden until a hint that takes parameters is chosen.
    setParameterShown(page, false);
    return widget;
}

QWidget *TPowerTune::buildConfigurationPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    // Check boxes go in column 0 and are kept in m_checks under their names. Spin boxes go in
    // column 1, with a unit label in column 2.
    const auto check = [&](const QString &name, const QString &caption, bool on, int row) {
        auto *box = new QCheckBox(caption, page);
        box->setObjectName(name);
        box->setChecked(on);
        grid->addWidget(box, row, 0);
        m_checks.insert(name, box);
        return box;
    };
    const auto spin = [&](const QString &name, int minimum, int maximum, int value, int row,
                          const QString &unit) {
        auto *edit = new QSpinBox(page);
        edit->setObjectName(name);
        edit->setRange(minimum, maximum);
        edit->setValue(value);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(unit, page), row, 2);
        return edit;
    };
    check(QStringLiteral("chkExplainQueries"), QStringLiteral("Get execution plan for statements"),
        true, 0);
    connect(
        check(QStringLiteral("chkRunQueries"), QStringLiteral("Execute the statements"), false, 1),
        &QCheckBox::clicked, this, &TPowerTune::RunQueriesClicked);
    check(QStringLiteral("chkTimeFirstRow"), QStringLiteral("Time first row"), true, 2);
    // Each row gives the minimum, maximum and starting value of one row-break box; the second box,
    // for example, takes 500 to 4999 and starts at 500. The ranges do not overlap, and
    // RowCountEdited keeps that true as the values change.
    const int counts[3][3] = { { 1, 499, 50 }, { 500, 4999, 500 }, { 5000, 999999999, 5000 } };
    for (int i = 0; i < 3; ++i) {
        check(
            QStringLiteral("chkTimeRows%1").arg(i + 1), QStringLiteral("Time first"), true, 3 + i);
        QSpinBox *edit = spin(QStringLiteral("edtTimeRows%1").arg(i + 1), counts[i][0],
            counts[i][1], counts[i][2], 3 + i, QStringLiteral("rows"));
        // The box's index i is passed so RowCountEdited knows which neighbours to adjust.
        connect(edit, &QSpinBox::editingFinished, this, [this, i] { RowCountEdited(i); });
        m_rowEdits.push_back(edit);
    }
    check(QStringLiteral("chkTimeAllRows"), QStringLiteral("Time All Rows"), true, 6);
    check(
        QStringLiteral("chkFirstTwice"), QStringLiteral("Execute first statement twice"), true, 7);
    QCheckBox *cancel = check(QStringLiteral("chkCancelTime"),
        QStringLiteral("Cancel query if run time longer than"), true, 8);
    QSpinBox *minutes
        = spin(QStringLiteral("edtCancelTime"), 1, 9999, 15, 8, QStringLiteral("minutes"));
    // The cancel-time option is built but hidden, together with its minutes box and its unit
    // label, which is the widget at itemAtPosition(8, 2).
    cancel->setVisible(false);
    minutes->setVisible(false);
    grid->itemAtPosition(8, 2)->widget()->setVisible(false);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(3, 1);
    // Applies the unchecked start of chkRunQueries, so the timing options begin disabled.
    RunQueriesClicked();
    return page;
}

void TPowerTune::RunQueriesClicked()
{
    // The timing options only apply when statements run, so they follow chkRunQueries. The
    // cancel-time spin box is not in m_checks, so it is found by name.
    const bool on = m_checks.value(QStringLiteral("chkRunQueries"))->isChecked();
    for (const char *name : { "chkFirstTwice", "chkTimeFirstRow", "chkTimeRows1", "chkTimeRows2",
             "chkTimeRows3", "chkTimeAllRows", "chkCancelTime" })
        m_checks.value(QLatin1String(name))->setEnabled(on);
    for (QSpinBox *edit : m_rowEdits)
        edit->setEnabled(on);
    if (auto *minutes = findChild<QSpinBox *>(QStringLiteral("edtCancelTime")))
        minutes->setEnabled(on);
}

void TPowerTune::RowCountEdited(int which)
{
    // Keeps the three break counts strictly increasing by moving the neighbouring limits. Setting
    // the second box to 800, for example, makes the third box's minimum 801 and the first box's
    // maximum 799.
    const int value = m_rowEdits[std::size_t(which)]->value();
    if (which == 0)
        m_rowEdits[1]->setMinimum(value + 1);
    if (which == 1) {
        m_rowEdits[2]->setMinimum(value + 1);
        m_rowEdits[0]->setMaximum(value - 1);
    }
    if (which == 2)
        m_rowEdits[1]->setMaximum(value - 1);
}

void TPowerTune::setParameterShown(int page, bool shown)
{
    QWidget *panel = m_paramPanels[std::size_t(page)];
    QLineEdit *edit = m_paramEdits[std::size_t(page)];
    // Hiding collapses the panel to zero height, disables and clears the edit, and sets a fixed
    // background colour. Showing restores a 25-pixel height and the application's base colour.
    panel->setFixedHeight(shown ? 25 : 0);
    edit->setEnabled(shown);
    if (!shown)
        edit->clear();
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base,
        shown ? QApplication::palette().color(QPalette::Base) : QColor(0xC0, 0xC0, 0xC0));
    edit->setPalette(palette);
}

void TPowerTune::hintChosen(int page, int index)
{
    // Records the page's chosen hint, shows the parameter box only if that hint takes parameters,
    // and loads the hint's help from m_hintHelpLines with the caret on the first line.
    const TTuneHintChoice &choice = TuneHintPages()[std::size_t(page)].hints[std::size_t(index)];
    m_selectedHints[std::size_t(page)] = choice.name;
    setParameterShown(page, choice.takesParameters);
    TCodeMemo *help = m_hintHelp[std::size_t(page)];
    help->SetTextBuf(TuneHintHelpText(m_hintHelpLines, choice.name));
    help->SetCaretLine(0);
}

void TPowerTune::ChooseHint(const QString &hint)
{
    // Takes the first exact name match across the pages, in page order. An unknown name changes
    // nothing. setChecked does not emit idClicked, so hintChosen is called directly.
    const auto &pages = TuneHintPages();
    for (int page = 0; page < int(pages.size()); ++page)
        for (int i = 0; i < int(pages[std::size_t(page)].hints.size()); ++i)
            if (pages[std::size_t(page)].hints[std::size_t(i)].name == hint) {
                m_pcHints->setCurrentIndex(page);
                m_hintGroups[std::size_t(page)]->button(i)->setChecked(true);
                hintChosen(page, i);
                return;
            }
}

// The Edit commands act on the focused editor control.
void TPowerTune::editCommand(const QString &command)
{
    auto *memo = qobject_cast<TCodeEditor *>(QApplication::focusWidget());
    // Falls back to the statement editor when the focus is not on a code editor inside this
    // window.
    if (!memo || !isAncestorOf(memo))
        memo = m_seEditor;
    if (command == u"Undo1")
        memo->Undo();
    else if (command == u"Redo1")
        memo->Redo();
    else if (command == u"Cut1")
        memo->CutToClipboard();
    else if (command == u"Copy1")
        memo->CopyToClipboard();
    else if (command == u"Paste1")
        memo->PasteFromClipboard();
    else if (command == u"SelectAll1")
        memo->SelectAll();
    else if (command == u"Find1")
        memo->ShowFind();
    else if (command == u"Replace1" && memo == m_seEditor)
        memo->ShowReplace();
    // Undo and Redo are checked again, since the command may have changed what can be undone.
    updateEditActions();
}

void TPowerTune::updateEditActions()
{
    // Uses the same focus rule as editCommand, so the enabled state matches the editor a command
    // would reach. Copy, Select All and Find are not touched here.
    auto *memo = qobject_cast<TCodeEditor *>(QApplication::focusWidget());
    if (!memo || !isAncestorOf(memo))
        memo = m_seEditor;
    const bool editable = !memo->ReadOnly();
    m_actions.Value(QStringLiteral("Undo1"))->setEnabled(editable && memo->CanUndo());
    m_actions.Value(QStringLiteral("Redo1"))->setEnabled(editable && memo->CanRedo());
    m_actions.Value(QStringLiteral("Cut1"))->setEnabled(editable);
    m_actions.Value(QStringLiteral("Paste1"))->setEnabled(editable);
    m_actions.Value(QStringLiteral("Replace1"))->setEnabled(memo == m_seEditor);
    // During a tuning run the run's control lists own these buttons.
    if (m_tuning)
        return;
    m_buttons.value(QStringLiteral("btnUndo"))->setEnabled(editable && memo->CanUndo());
    m_buttons.value(QStringLiteral("btnRedo"))->setEnabled(editable && memo->CanRedo());
    m_buttons.value(QStringLiteral("btnCut"))->setEnabled(editable);
    m_buttons.value(QStringLiteral("btnPaste"))->setEnabled(editable);
}

bool TPowerTune::CloseQuery()
{
    // Leaving the program from the screen lock, or after every window agreed, asks nothing.
    if (MainWindowInterface *main = mainWindow(); main && main->ChildQuestionsAnswered())
        return true;
    // A run ends first: its end marks the project changed, which the question is about.
    endRun();
    // If the run is still marked as going after the wait, closing is refused.
    if (m_tuning)
        return false;
    if (!m_modified)
        return true;
    // The question is about this window's project: the window comes to the front first.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()); frame && frame->mdiArea())
        frame->mdiArea()->setActiveSubWindow(frame);
    return askSaveProject();
}

void TPowerTune::endRun()
{
    // Cancelled, and waited for while events still turn so that its last queued calls arrive
    // here and nowhere else.
    if (m_tuning && m_tuneThread) {
        m_tuneThread->Cancel();
        m_tuneThread->WaitForEnd();
    }
}

void TPowerTune::closeEvent(QCloseEvent *event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    // Asked or not, a run ends before the window goes.
    endRun();
    // CloseQuery returns early, without ending a run, when the main window reports its questions
    // answered, so the run is ended here as well; a run still marked as going keeps the window
    // open.
    if (m_tuning) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace qd
