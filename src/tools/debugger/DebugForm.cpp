/*
 * Builds the PL/SQL debugger window and owns its two Oracle sessions. The target session runs the
 * code under debug with debugging switched on, and the debug session attaches to it by the id that
 * DebugInitialize gives. The constructor builds the menus, tool bar, editors and bottom pages
 * before handshake logs on. If handshake fails, shutDown undoes it before the exception leaves.
 * Commands are named actions in m_actions. A wait job and a target thread carry the blocking
 * calls, and shutDown stops both before logging off the sessions.
 */
#include "tools/debugger/DebugForm.h"

#include "editor/CodeGutter.h"
#include "editor/SQLEditor.h"
#include "editor/SQLHighlighting.h"
#include "oracle/DatabaseJob.h"
#include "oracle/LogonString.h"
#include "oracle/LogonValues.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "shell/WindowServices.h"
#include "tools/debugger/TargetThread.h"
#include "tools/debugger/WatchDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qd {

namespace {

constexpr TColor kKeywordColor = 0xFF0000; // blue, as 0x00BBGGRR
// Minimum widths of the three status panels: user@database, caret line:column, and a third panel
// that also stretches to fill the bar.
constexpr int kStatusWidths[3] = { 120, 80, 50 };

} // namespace

TDebugForm::TDebugForm(QWidget *owner, const QString &database, const QString &username,
    const QString &password, const QString &mode)
    : QWidget(nullptr)
    , FDatabase(database)
    , FUsername(username)
    , FPassword(password)
    , FMode(mode)
    , m_debugSession(std::make_unique<TOracleSession>())
    , m_targetSession(std::make_unique<TOracleSession>())
    , m_targetQuery(std::make_unique<TOracleQuery>())
{
    Q_UNUSED(owner); // MDI children are parented by the main window
    // The window deletes itself after a close, so closeEvent's shutDown runs first, and the
    // destructor's call then returns at once.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("DebugForm"));
    // The query runs on the target session, the one that handshake makes debuggable.
    m_targetQuery->SetSession(m_targetSession.get());
    // AskWatch shows the watch dialog over this form, passing name, owner and package through by
    // reference.
    AskWatch = [this](QString &name, QString &owner, QString &package) {
        return ShowWatchDialog(this, name, owner, package);
    };
    // Parented to the form, but shutDown deletes it explicitly and nulls the pointer, so later
    // code must check for null.
    m_waitJob = new DatabaseJob(this);
    connect(m_waitJob, &DatabaseJob::finished, this, &TDebugForm::waitEnded);

    // The editors exist only after buildWindow, so setupEditor must follow it.
    buildWindow();
    for (TSQLEditor *editor : { m_seMain, m_seAnonBlock })
        setupEditor(editor);
    // The fields are declared while PROGINFO has no records, as TDynamicRecord requires. Each
    // program entry gets its owner, name and namespace plus an ID from the shared counter.
    m_drecCodePage.AddTable(QStringLiteral("PROGINFO"));
    // Long enough for the identifiers of current servers, not only the 30 of older ones.
    m_drecCodePage.AddField(
        QStringLiteral("PROGINFO"), QStringLiteral("owner"), ftString, 128, false);
    m_drecCodePage.AddField(
        QStringLiteral("PROGINFO"), QStringLiteral("name"), ftString, 128, false);
    m_drecCodePage.AddField(
        QStringLiteral("PROGINFO"), QStringLiteral("namespace"), ftInteger, 0, false);

    // A throwing constructor runs no destructor, so shutDown is called here to stop and log off
    // whatever handshake started before the exception goes on.
    try {
        handshake();
    } catch (...) {
        shutDown();
        throw;
    }
    // The title and the first status panel show the user as UserNameForDisplay gives it and the
    // database in lower case, so a database given as ORCL reads orcl.
    setWindowTitle(QStringLiteral("PL/SQL Debugger - [") + UserNameForDisplay(FUsername) + u'@'
        + FDatabase.toLower() + u']');
    m_status[0]->setText(UserNameForDisplay(FUsername) + u'@' + FDatabase.toLower());
    // The Edit commands follow the control that has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // A focus change to a widget outside this form is ignored, so editors of other windows
        // never become m_lastEditor.
        if (!now || !isAncestorOf(now))
            return;
        // m_lastEditor keeps the last code editor that had the focus. Focus on any other control
        // inside the form leaves it unchanged, while the Edit menu is refreshed either way.
        if (auto *memo = qobject_cast<TCodeMemo *>(now))
            m_lastEditor = memo;
        UpdateEditMenu();
    });
    updateRunCommands();
    UpdateCaretPanel(m_seMain);
    m_seMain->setFocus();
    resize(820, 620);
}

TDebugForm::~TDebugForm()
{
    shutDown();
}

void TDebugForm::handshake()
{
    // Both sessions in the window's connect mode: a server refuses SYS without SYSDBA.
    for (TOracleSession *session : { m_debugSession.get(), m_targetSession.get() })
        ApplyLogonValues(*session, TLogonValues { FDatabase, FUsername, FPassword, FMode });
    // Both sessions are connected before any debug call, since the steps below use both of them.
    m_debugSession->LogOn();
    m_targetSession->LogOn();
    DebugInitConstants(m_debugSession.get());
    // Turns on PL/SQL debug information for code compiled in the target session, before debugging
    // is initialised on it.
    m_targetQuery->SQL().SetText(QStringLiteral("alter session set plsql_debug = true"));
    m_targetQuery->Execute();
    m_targetQuery->Close();
    DebugProbeVersion(m_debugSession.get(), FProbeMajor, FProbeMinor);
    // The id returned for the target session is what DebugAttachSession hands to the debug
    // session, so it controls that target.
    FDebugSessionId = DebugInitialize(m_targetSession.get());
    DebugOn(m_targetSession.get());
    DebugAttachSession(m_debugSession.get(), FDebugSessionId);
}

void TDebugForm::setupEditor(TSQLEditor *editor)
{
    QStringList sql, plsql;
    if (MainWindowInterface *main = mainWindow()) {
        sql = main->SQLKeywords();
        plsql = main->PLSQLKeywords();
    }
    // The main window's keyword lists are used when it gives any. With no main window, or both
    // lists empty, the built-in SQL keywords are used instead.
    if (sql.isEmpty() && plsql.isEmpty())
        sql = BuiltInSQLKeywords();
    editor->AddKeywords(sql, kKeywordColor);
    editor->AddKeywords(plsql, kKeywordColor);
    // Each editor reports its own caret moves, so the panel shows the position in the editor that
    // moved.
    editor->OnSelMove = [this, editor](CodeMemoCore *) { UpdateCaretPanel(editor); };
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint &at) {
        // The pop-up's commands are for the editor it was opened on.
        editor->setFocus(Qt::PopupFocusReason);
        UpdateEditMenu();
        // exec blocks until the pop-up closes. Its items are the Edit menu's own actions,
        // refreshed by the UpdateEditMenu just above.
        m_editorPopup->exec(editor->mapToGlobal(at));
    });
}

QAction *TDebugForm::addAction(QMenu *menu, const QString &name, const QString &caption,
    const QKeySequence &key, std::function<void()> handler)
{
    // Every action goes through m_actions, so the tool bar and pop-up can later fetch it by name.
    return m_actions.Add(menu, name, caption, key, std::move(handler));
}

void TDebugForm::buildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    QMenu *file = m_menuBar->addMenu(QStringLiteral("&File"));
    QMenu *fileNew = file->addMenu(QStringLiteral("&New"));
    // Forwarded items run the main window's action of the same name, so these items work only
    // while the main window has that action.
    const auto forward = [this](QMenu *menu, const QString &name, const QString &caption) {
        return m_actions.Forward(menu, name, caption);
    };
    forward(fileNew, QStringLiteral("SQL1"), QStringLiteral("New SQL Window"));
    forward(fileNew, QStringLiteral("SQLEditor1"), QStringLiteral("SQL Editor"));
    forward(fileNew, QStringLiteral("DBNavigator1"), QStringLiteral("DB Navigator"));
    forward(fileNew, QStringLiteral("PowerTune1"), QStringLiteral("Rizer Edor"));
    forward(fileNew, QStringLiteral("PLSQLDebugger1"), QStringLiteral("PL/SQL Debugger"));
    addAction(file, QStringLiteral("Open1"), QStringLiteral("&Open Source..."),
        QKeySequence(QStringLiteral("Ctrl+O")), [this] { OpenSource(); });
    // Close Source acts on whichever source page is current when it is chosen.
    addAction(file, QStringLiteral("Close1"), QStringLiteral("&Close Source"), QKeySequence(),
        [this] { CloseSourcePage(m_pcEditors->currentIndex()); });
    file->addSeparator();
    // Placed between separators; these items copy the main window's enabled states each time File
    // opens.
    m_actions.ForwardSecurityItems(file);
    file->addSeparator();
    forward(file, QStringLiteral("Exit1"), QStringLiteral("E&xit Quarlo Desk"));

    m_editMenu = m_menuBar->addMenu(QStringLiteral("&Edit"));
    // Enabled states are refreshed just before the menu shows, as well as on every focus change
    // inside the form.
    connect(m_editMenu, &QMenu::aboutToShow, this, &TDebugForm::UpdateEditMenu);
    struct EditItem {
        const char *name;
        const char *caption;
        const char *key;
    };
    const EditItem editItems[] = { { "Undo1", "&Undo", "Ctrl+Z" },
        { "Redo1", "&Redo", "Shift+Ctrl+Z" }, { "Cut1", "Cu&t", "Ctrl+X" },
        { "Copy1", "&Copy", "Ctrl+C" }, { "Paste1", "&Paste", "Ctrl+V" },
        { "SelectAll1", "Select &All", "Ctrl+A" }, { "Find1", "&Find...", "Ctrl+F" },
        { "Replace1", "R&eplace...", "Ctrl+R" }, { "Goto1", "&Goto...", "Ctrl+G" },
        { "IndentSelection1", "&Indent Selection", "Ctrl+I" },
        { "UnindentSelection1", "U&nindent Selection", "Ctrl+U" },
        { "CommentSelection1", "Co&mment Selection", "Ctrl+Del" },
        { "UncommentSelection1", "Unc&omment Selection", "Ctrl+Ins" } };
    // Each item passes its own name to EditCommand. SelectAll1 and Goto1 each end a group, so a
    // separator follows them.
    for (const EditItem &item : editItems) {
        const QString name = QLatin1String(item.name);
        addAction(m_editMenu, name, QLatin1String(item.caption),
            QKeySequence(QLatin1String(item.key)), [this, name] { EditCommand(name); });
        if (name == u"SelectAll1" || name == u"Goto1")
            m_editMenu->addSeparator();
    }
    QMenu *text = m_editMenu->addMenu(QStringLiteral("Te&xt"));
    text->menuAction()->setObjectName(QStringLiteral("Text1"));
    // The submenu's action was not made by Add, so it is listed by hand to be found by name like
    // the others.
    m_actions.Insert(QStringLiteral("Text1"), text->menuAction());
    addAction(text, QStringLiteral("UppercaseSelection1"), QStringLiteral("&Uppercase Selection"),
        QKeySequence(), [this] { EditCommand(QStringLiteral("UppercaseSelection1")); });
    addAction(text, QStringLiteral("LowercaseSelection1"), QStringLiteral("&Lowercase Selection"),
        QKeySequence(), [this] { EditCommand(QStringLiteral("LowercaseSelection1")); });

    m_editorPopup = new QMenu(this);
    m_editorPopup->setObjectName(QStringLiteral("EditorPopup"));
    // Empty names stand for separators. The pop-up reuses the Edit menu's actions, so it must be
    // built after them, and it shares their keys and enabled states.
    for (const char *name :
        { "Undo1", "Redo1", "", "Cut1", "Copy1", "Paste1", "", "SelectAll1", "Goto1" }) {
        if (*name)
            m_editorPopup->addAction(m_actions.Value(QLatin1String(name)));
        else
            m_editorPopup->addSeparator();
    }

    QMenu *debug = m_menuBar->addMenu(QStringLiteral("&Debug"));
    addAction(debug, QStringLiteral("Run1"), QStringLiteral("&Run"),
        QKeySequence(QStringLiteral("Ctrl+E")), [this] { Run(); });
    addAction(debug, QStringLiteral("StepInto1"), QStringLiteral("Step &Into"),
        QKeySequence(Qt::Key_F7), [this] { StepInto(); });
    addAction(debug, QStringLiteral("StepOver1"), QStringLiteral("Step &Over"),
        QKeySequence(Qt::Key_F8), [this] { StepOver(); });
    addAction(debug, QStringLiteral("Abort1"), QStringLiteral("&Abort"), QKeySequence(),
        [this] { Abort(); });
    debug->addSeparator();
    addAction(debug, QStringLiteral("ToggleBreakpoint1"), QStringLiteral("&Toggle Breakpoint"),
        QKeySequence(Qt::Key_F5), [this] {
            if (TSQLEditor *editor = ActiveEditor())
                ToggleBreakpoint(editor, int32_t(editor->GetCaretParagraph()));
        });
    addAction(debug, QStringLiteral("AddWatch1"), QStringLiteral("Add &Watch..."),
        QKeySequence(QStringLiteral("Ctrl+F5")), [this] { AddWatch(); });
}

void TDebugForm::buildToolBar(QVBoxLayout *layout)
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Pairs each action name with its button's object name. hints runs parallel to buttons by
    // index, so both arrays must keep the same order and length.
    const std::pair<const char *, const char *> buttons[]
        = { { "Open1", "btnOpen" }, { "Run1", "btnRun" }, { "StepInto1", "btnStepInto" },
              { "StepOver1", "btnStepOver" }, { "Abort1", "btnAbort" } };
    const char *hints[] = { "Open file", "Run", "Step Into", "Step Over", "Abort Execution" };
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        // Value returns null for an unknown name, so these actions must already exist; buildMenus
        // runs before this.
        QAction *action = m_actions.Value(QLatin1String(buttons[i].first));
        m_toolBar->addAction(action);
        QWidget *button = m_toolBar->widgetForAction(action);
        button->setObjectName(QLatin1String(buttons[i].second));
        button->setToolTip(QLatin1String(hints[i]));
        // A separator follows only the Open button, setting it apart from the run commands.
        if (i == 0)
            m_toolBar->addSeparator();
    }
    layout->addWidget(m_toolBar);

    m_programPanel = new QWidget(this);
    auto *panel = new QHBoxLayout(m_programPanel);
    // The edit takes the panel's width less 3 pixels on the right.
    panel->setContentsMargins(4, 0, 3, 2);
    auto *label = new QLabel(QStringLiteral("Current Program"), m_programPanel);
    panel->addWidget(label);
    m_edtCurrProgram = new QLineEdit(m_programPanel);
    m_edtCurrProgram->setObjectName(QStringLiteral("edtCurrProgram"));
    m_edtCurrProgram->setReadOnly(true);
    // Click focus only, so Tab passes over the read-only program name.
    m_edtCurrProgram->setFocusPolicy(Qt::ClickFocus);
    label->setBuddy(m_edtCurrProgram);
    panel->addWidget(m_edtCurrProgram, 1);
    layout->addWidget(m_programPanel);
}

// Returns the page and hands back its editor and gutter through the reference parameters. The
// gutter sits left of the editor, which takes the rest of the row.
QWidget *TDebugForm::buildSourcePage(
    TSQLEditor *&editor, TCodeGutter *&gutter, const QString &name, int pageIndex, bool readOnly)
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    editor = new TSQLEditor(page);
    editor->setObjectName(name);
    editor->SetReadOnly(readOnly);
    editor->SetScrollBars(ssBoth);
    editor->SetWordWrap(false);
    TMemoPen noMark = editor->EndOfTextMark();
    noMark.Color = -1;
    editor->SetEndOfTextMark(noMark);
    editor->setProperty("Tag", -1);
    gutter = new TCodeGutter(page);
    // With a negative index, the gutter is named from the editor's name with its first two
    // characters dropped: seMain gives pgMain, and seAnonBlock gives pgAnonBlock. Other pages get
    // CodeGutter plus the index.
    gutter->setObjectName(pageIndex < 0 ? QStringLiteral("pg") + name.mid(2)
                                        : QStringLiteral("CodeGutter%1").arg(pageIndex));
    gutter->SetCodeMemo(editor);
    row->addWidget(gutter);
    row->addWidget(editor, 1);
    return page;
}

QWidget *TDebugForm::buildBottomPages()
{
    auto *pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("pcBottom"));
    auto *watches = new QWidget;
    watches->setObjectName(QStringLiteral("tbsWatches"));
    auto *row = new QHBoxLayout(watches);
    row->setContentsMargins(2, 2, 2, 2);
    // A single row of two empty cells, read-only and selected as a whole row, with no headers.
    m_sgWatch = new QTableWidget(1, 2, watches);
    m_sgWatch->setObjectName(QStringLiteral("sgWatch"));
    m_sgWatch->horizontalHeader()->hide();
    m_sgWatch->verticalHeader()->hide();
    m_sgWatch->setColumnWidth(0, 150);
    m_sgWatch->setColumnWidth(1, 400);
    m_sgWatch->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sgWatch->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sgWatch->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row height follows the font: its line height plus six pixels.
    m_sgWatch->verticalHeader()->setDefaultSectionSize(m_sgWatch->fontMetrics().height() + 6);
    for (int column = 0; column < 2; ++column)
        m_sgWatch->setItem(0, column, new QTableWidgetItem);
    row->addWidget(m_sgWatch, 1);
    auto *buttons = new QVBoxLayout;
    auto *add = new QPushButton(QStringLiteral("+"), watches);
    add->setObjectName(QStringLiteral("btnAddWatch"));
    // A click leaves the focus in the editor whose word the watch starts with.
    add->setFocusPolicy(Qt::TabFocus);
    m_btnAddWatch = add;
    add->setToolTip(QStringLiteral("Add Watch"));
    connect(add, &QPushButton::clicked, this, &TDebugForm::AddWatch);
    auto *remove = new QPushButton(QStringLiteral("-"), watches);
    remove->setObjectName(QStringLiteral("btnDelWatch"));
    remove->setToolTip(QStringLiteral("Delete Watch"));
    connect(remove, &QPushButton::clicked, this, &TDebugForm::DeleteWatch);
    for (QPushButton *button : { add, remove }) {
        button->setFixedWidth(28);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    pages->addTab(watches, QStringLiteral("Watches"));

    auto *options = new QWidget;
    options->setObjectName(QStringLiteral("tbsOptions"));
    auto *column = new QVBoxLayout(options);
    m_chkBreakException = new QCheckBox(QStringLiteral("Break on exceptions"), options);
    m_chkBreakException->setObjectName(QStringLiteral("chkBreakException"));
    m_chkBreakHandler = new QCheckBox(QStringLiteral("Break on exception handlers"), options);
    m_chkBreakHandler->setObjectName(QStringLiteral("chkBreakHandler"));
    connect(m_chkBreakException, &QCheckBox::toggled, this, [this](bool on) {
        // FBreakOptions changes as a running sum: checking adds the flag's value and unchecking
        // subtracts it. With both boxes checked it holds break_exception plus break_handler above
        // its starting value, and unchecking the first leaves only break_handler added.
        FBreakOptions += on ? DebugConstants().break_exception : -DebugConstants().break_exception;
    });
    connect(m_chkBreakHandler, &QCheckBox::toggled, this, [this](bool on) {
        FBreakOptions += on ? DebugConstants().break_handler : -DebugConstants().break_handler;
    });
    column->addWidget(m_chkBreakException);
    column->addWidget(m_chkBreakHandler);
    column->addStretch(1);
    pages->addTab(options, QStringLiteral("Debugger Options"));
    return pages;
}

void TDebugForm::buildWindow()
{
    // Menus come first, since the tool bar and the editor pop-up fetch their actions by name.
    buildMenus();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->setMenuBar(m_menuBar);
    buildToolBar(layout);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splEditors"));
    m_pcEditors = new QTabWidget(split);
    m_pcEditors->setObjectName(QStringLiteral("pcEditors"));
    QWidget *main = buildSourcePage(m_seMain, m_pgMain, QStringLiteral("seMain"), -1, false);
    main->setObjectName(QStringLiteral("tbsMain"));
    m_pcEditors->addTab(main, QStringLiteral("Test Script"));
    QWidget *anon
        = buildSourcePage(m_seAnonBlock, m_pgAnonBlock, QStringLiteral("seAnonBlock"), -1, true);
    anon->setObjectName(QStringLiteral("tbsAnonBlock"));
    m_pcEditors->addTab(anon, QStringLiteral("Anonymous Block Watch"));
    // Switching page moves the caret panel to that page's editor, when the page has one.
    connect(m_pcEditors, &QTabWidget::currentChanged, this, [this](int index) {
        if (TSQLEditor *editor = EditorOfPage(index))
            UpdateCaretPanel(editor);
    });
    m_pcEditors->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pcEditors->tabBar(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) {
            // A right-click off any tab shows nothing. On a tab, that tab is made current first,
            // then the menu offers to close it.
            const int index = m_pcEditors->tabBar()->tabAt(at);
            if (index < 0)
                return;
            m_pcEditors->setCurrentIndex(index);
            QMenu menu;
            // The menu lives only while exec runs. The index is captured by value, so the tab that
            // was clicked is the one closed.
            menu.addAction(
                    QStringLiteral("Close Source"), this, [this, index] { CloseSourcePage(index); })
                ->setObjectName(QStringLiteral("CloseSourcePopup1"));
            menu.exec(m_pcEditors->tabBar()->mapToGlobal(at));
        });
    split->addWidget(m_pcEditors);
    split->addWidget(buildBottomPages());
    // The editors get three shares of extra height for every one the bottom pages get. setSizes
    // sets the starting split.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({ 430, 150 });
    layout->addWidget(split, 1);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        m_status[i] = new QLabel(status);
        m_status[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_status[i]->setMinimumWidth(kStatusWidths[i]);
        // Only the last panel stretches, taking the bar's remaining width.
        status->addWidget(m_status[i], i == 2 ? 1 : 0);
    }
    layout->addWidget(status);
}

QString TDebugForm::StatusText(int panel) const
{
    // A panel number outside 0 to 2 reads as empty text instead of indexing past m_status.
    return panel >= 0 && panel < 3 ? m_status[panel]->text() : QString();
}

void TDebugForm::UpdateCaretPanel(TCodeMemo *editor)
{
    if (!editor)
        return;
    // Shown one-based: caret paragraph 0, column 4 reads "1:5".
    m_status[1]->setText(QStringLiteral("%1:%2")
                             .arg(editor->GetCaretParagraph() + 1)
                             .arg(editor->GetCaretColumn() + 1));
}

void TDebugForm::closeEvent(QCloseEvent *event)
{
    // Teardown happens when the window closes, before its deferred delete, so a closed window
    // holds no sessions.
    shutDown();
    event->accept();
}

// Closing at any moment: a running wait is broken, a stopped target is told to abort and a
// running one has its call broken. Both workers are detached first, so neither waits for this
// thread any more and joining them needs no event processing (a close may come from inside a
// queued call); then both sessions are logged off.
void TDebugForm::shutDown()
{
    // closeEvent, the destructor and the constructor's failure path all call this; the flag makes
    // every call after the first return at once.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The target counts as stopped only while synchronized and with no wait still running. A
    // running wait means no stop has been reported, so the target is treated as running.
    bool targetStopped = FSynchronized;
    if (m_waitJob->Running())
        targetStopped = false;
    delete m_waitJob; // detaches, breaks the debug session's wait and joins
    m_waitJob = nullptr;
    // An abort is sent only when a target thread is still running, stopped at a debug event, and
    // the debug session is connected.
    if (m_targetThread && m_targetThread->Running() && targetStopped
        && m_debugSession->Connected()) {
        try {
            TDebugRuntimeInfo info;
            // The timeout is set first, so the abort call does not wait on the target without
            // limit.
            DebugSetTimeout(m_debugSession.get(), 5);
            DebugContinue(
                m_debugSession.get(), info, DebugConstants().abort_execution, infoRequested());
        } catch (...) {
            // The break below ends the run as well.
        }
    }
    delete m_targetThread; // detaches, breaks the target's call and joins
    m_targetThread = nullptr;
    // Cleared only after both workers are joined, so neither worker is still running when the
    // flags change.
    FRunning = false;
    FSynchronized = false;
    // The target is logged off before the debug session. Each failure is caught inside the loop,
    // so the other session still gets its turn.
    for (TOracleSession *session : { m_targetSession.get(), m_debugSession.get() }) {
        try {
            if (session->Connected())
                session->LogOff();
        } catch (...) {
            // Closing goes on: the server ends a session whose client went away.
        }
    }
}

} // namespace qd
