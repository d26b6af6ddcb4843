/*
 * Builds and runs the DB Navigator window: read-only name fields, a splitter holding the navigator
 * tree and a tab widget (overview, two source editors, data grid), a status bar, a menu bar and a
 * tree popup. The constructor builds the widgets and then the menus, which take the data page's
 * actions. It then logs the data session on and hands the tree's session its logon values.
 * Choosing an object runs ShowDescriptionClick, which sorts the tree's description pages into the
 * panes. Closing asks the data page first; releaseSessions then frees the grid, the tree's
 * connection and the data session, in that order.
 */
#include "browsers/DBNav.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/DBNavTreeViewFrame.h"
#include "browsers/PanelStatusBar.h"
#include "browsers/TableDataPage.h"
#include "classlib/StringList.h"
#include "editor/SQLEditor.h"
#include "editor/SQLHighlighting.h"
#include "oracle/LogonString.h"
#include "oracle/OraclePackage.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"
#include "shell/HtmlHelp.h"
#include "shell/SettingFont.h"
#include "shell/Settings.h"
#include "shell/WindowServices.h"
#include "worksheet/WorksheetText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qd {

namespace {

// Colour given with every SQL and PL/SQL keyword to both source editors.
constexpr TColor kKeywordColor = 0xFF0000;

// Adds a caption label and then a read-only edit to layout, and returns the edit. stretch shares
// the row's width: type and owner get 1 each and Name gets 2, so Name takes half the row.
QLineEdit *objectField(
    QWidget *parent, QHBoxLayout *layout, const QString &name, const QString &caption, int stretch)
{
    auto *label = new QLabel(caption, parent);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit, stretch);
    return edit;
}

// Copies each line of one description page into text; a page whose line list is null adds nothing.
void appendLines(QStringList &text, const TStringList *lines)
{
    if (!lines)
        return;
    for (int i = 0; i < lines->Count(); ++i)
        text.append((*lines)[i]);
}

} // namespace

// Order matters: widgets and menus must exist before logOn, because logOn reaches the tree through
// the frame and buildMenus takes actions from the data page. A constructor that throws never runs
// the destructor, so a failed logon releases the sessions here before rethrowing.
TDBNav::TDBNav(QWidget *owner, const QString &database, const QString &username,
    const QString &password, const QString &mode)
    : QMainWindow(nullptr)
    , m_oracleSession1(std::make_unique<TOracleSession>())
    , m_dbNavOracleSession(std::make_unique<TOracleSession>())
    , m_database(database)
    , m_username(username)
    , m_password(password)
    , m_mode(mode)
{
    Q_UNUSED(owner); // MDI children are parented by the main window
    // Once a close is accepted the window deletes itself; the caller does not keep ownership.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("DBNav"));
    // Each session is used by its worker and by this thread (a cancel, the descriptions).
    m_oracleSession1->SetThreadSafe(true);
    m_dbNavOracleSession->SetThreadSafe(true);
    setWindowTitle(QStringLiteral("DB Navigator"));
    SetHelpKeyword(this, QStringLiteral("db_navigator_window_m"));
    buildWindow();
    buildMenus();
    try {
        logOn(TLogonValues { database, username, password, mode });
    } catch (...) {
        releaseSessions();
        throw;
    }
    // The database part is lowercased, e.g. ORCL shows as orcl after the @.
    m_stbDBNav->SetPanelText(0, UserNameForDisplay(username) + u'@' + database.toLower());
    setWindowTitle(MakeConnectionCaption(windowTitle(), username, database));

    // Keywords come from the main window's SQL and PL/SQL lists. When there is no main window, or
    // both lists are empty, the built-in list is used instead, so the editors still highlight.
    QStringList keywords;
    if (MainWindowInterface *main = mainWindow())
        keywords = main->SQLKeywords() + main->PLSQLKeywords();
    if (keywords.isEmpty())
        keywords = BuiltInSQLKeywords();
    for (TSQLEditor *editor : { m_seSource1, m_seSource2 })
        editor->AddKeywords(keywords, kKeywordColor);
    // Done after the editors exist; later font changes arrive through MainSettingsChanged.
    applyEditorFont();
    resize(760, 520);
}

// Starts from the system fixed-pitch font, which MainWindowSettingFont may adjust from the
// SQLEditor setting. Both editors then get the same font.
void TDBNav::applyEditorFont()
{
    QFont editorFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    MainWindowSettingFont(QStringLiteral("SQLEditor"), editorFont);
    for (TSQLEditor *editor : { m_seSource1, m_seSource2 })
        editor->setFont(editorFont);
}

void TDBNav::MainSettingsChanged(const TSettings &, const QStringList &changed)
{
    // Only a change list that names SQLEditor (any letter case) refreshes the font; other settings
    // are ignored.
    if (changed.contains(QStringLiteral("SQLEditor"), Qt::CaseInsensitive))
        applyEditorFont();
}

// May run after closeEvent has already released everything. Each step of releaseSessions checks
// its own state, so a second pass does nothing. The session members are destroyed before the
// QMainWindow base deletes the child widgets, which is why the grid is deleted and the tree's
// session pointer cleared first.
TDBNav::~TDBNav()
{
    releaseSessions();
}

// Valid only once buildWindow has created m_frame; the tree lives inside the frame.
TDBNavTreeView *TDBNav::Tree() const
{
    return m_frame->DBNavTreeView1();
}

void TDBNav::logOn(const TLogonValues &logon)
{
    ApplyLogonValues(*m_oracleSession1, logon);
    // The data session logs on synchronously, so a bad logon throws from here before the tree
    // starts any read.
    m_oracleSession1->LogOn();
    try {
        m_oracleSession1->DBMS_Application_Info().Set_Client_Info(QApplication::applicationName());
        m_oracleSession1->DBMS_Application_Info().Set_Module(
            QStringLiteral("Quarlo Desk DB Navigator"), QString());
    } catch (const std::exception &) {
        // The application information is a courtesy to the database administrator.
    }
    // The tree logs its own session on with its first read (AutoConnect), in the window's
    // connect mode: a user who may log on only as SYSDBA gets a tree too.
    ApplyLogonValues(*m_dbNavOracleSession, logon);
    Tree()->ReadDatabase();
}

void TDBNav::releaseSessions()
{
    // The widgets that use the sessions go first: the grid's query is waited for and its
    // dataset closed, the tree's readers are waited for and its session logged off.
    if (m_dataPage) {
        m_dataPage->CloseQuery(false);
        delete m_dataPage;
        // Nulled so a second call skips this block, and CloseQuery then answers true without
        // asking.
        m_dataPage = nullptr;
    }
    if (m_frame && Tree()->OracleSession()) {
        // Clearing the tree's session pointer makes this block run once. It also keeps the tree
        // from reaching a session that the destructor deletes next.
        Tree()->Disconnect();
        Tree()->SetOracleSession(nullptr);
    }
    // A session that never connected is skipped. A failing log-off is swallowed so the close still
    // completes.
    if (m_oracleSession1 && m_oracleSession1->Connected()) {
        try {
            m_oracleSession1->LogOff();
        } catch (const std::exception &) {
            // The window goes anyway; the server ends a session whose client is gone.
        }
    }
}

// Builds the window top to bottom: name fields, then the splitter with tree and info pages, then
// the status bar. The info pages start hidden, so the tree fills the splitter until the first
// description is shown.
void TDBNav::buildWindow()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *pnlObjName = new QWidget(central);
    pnlObjName->setObjectName(QStringLiteral("pnlObjName"));
    auto *names = new QHBoxLayout(pnlObjName);
    names->setContentsMargins(4, 4, 4, 2);
    m_edtObjType = objectField(
        pnlObjName, names, QStringLiteral("edtObjType"), QStringLiteral("Object Type"), 1);
    m_edtObjOwner
        = objectField(pnlObjName, names, QStringLiteral("edtObjOwner"), QStringLiteral("Owner"), 1);
    m_edtObjName
        = objectField(pnlObjName, names, QStringLiteral("edtObjName"), QStringLiteral("Name"), 2);
    layout->addWidget(pnlObjName);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setObjectName(QStringLiteral("splTree"));
    m_splitter->setChildrenCollapsible(false);
    auto *pnlTreeView = new QWidget(m_splitter);
    pnlTreeView->setObjectName(QStringLiteral("pnlTreeView"));
    pnlTreeView->setMinimumWidth(60);
    auto *treeLayout = new QVBoxLayout(pnlTreeView);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_frame = new TDBNavTreeViewFrame(pnlTreeView);
    m_frame->setObjectName(QStringLiteral("DBNavTreeViewFrame"));
    treeLayout->addWidget(m_frame);
    TDBNavTreeView *tree = Tree();
    // Enables every object kind: one bit for each kind from 0 to OracleObjectKindCount - 1.
    TQDOracleObjectSet all = 0;
    for (int kind = 0; kind < OracleObjectKindCount; ++kind)
        all |= OracleObjectBit(TQDOracleObjects(kind));
    tree->SetObjects(all);
    // Set before logOn triggers the first read. Auto-connect lets the read log the session on,
    // threaded reads run off the GUI thread, and the session is the tree's own, not the grid's.
    tree->SetAutoConnect(true);
    tree->SetThreaded(true);
    tree->SetRightClickSelect(true);
    tree->SetOracleSession(m_dbNavOracleSession.get());
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { ShowDescriptionClick(); });

    // Tabs are added in the order of the Page enum (Overview, Source, Source 2, Data).
    // showPagesFor and ShowDescriptionClick address them by those indexes, so adding a tab here
    // means renumbering the enum.
    m_pcInfo = new QTabWidget(m_splitter);
    m_pcInfo->setObjectName(QStringLiteral("pcInfo"));
    // Created without a parent; addTab reparents it, as it does both editors and the data page.
    auto *tbsOverview = new QWidget;
    tbsOverview->setObjectName(QStringLiteral("tbsOverview"));
    auto *overview = new QVBoxLayout(tbsOverview);
    overview->setContentsMargins(2, 2, 2, 2);
    overview->addWidget(new QLabel(QStringLiteral("Description"), tbsOverview));
    m_memOverview = new QPlainTextEdit(tbsOverview);
    m_memOverview->setObjectName(QStringLiteral("memOverview"));
    m_memOverview->setReadOnly(true);
    m_memOverview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memOverview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    overview->addWidget(m_memOverview, 1);
    m_pcInfo->addTab(tbsOverview, QStringLiteral("Overview"));
    m_seSource1 = new TSQLEditor;
    m_seSource1->setObjectName(QStringLiteral("seSource1"));
    m_pcInfo->addTab(m_seSource1, QStringLiteral("Source"));
    m_seSource2 = new TSQLEditor;
    m_seSource2->setObjectName(QStringLiteral("seSource2"));
    m_pcInfo->addTab(m_seSource2, QStringLiteral("Source 2"));
    // The grid runs on the data session, separate from the tree's, so a table query and a tree
    // read can run at the same time.
    m_dataPage = new TTableDataPage(m_oracleSession1.get());
    m_dataPage->SetBusyPartner(tree);
    m_pcInfo->addTab(m_dataPage, QStringLiteral("Data"));
    m_pcInfo->setVisible(false);
    m_splitter->addWidget(pnlTreeView);
    m_splitter->addWidget(m_pcInfo);
    // Only the info pages grow on resize. 200 + 560 = 760, the starting width set by the
    // constructor.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({ 200, 560 });
    layout->addWidget(m_splitter, 1);
    setCentralWidget(central);

    // A status bar with three panels sized from this list; panel 0 gets user@database.
    m_stbDBNav = new PanelStatusBar({ 120, 100, 50 }, this);
    m_stbDBNav->setObjectName(QStringLiteral("stbDBNav"));
    setStatusBar(m_stbDBNav);
}

// Uses m_dataPage and m_frame, so it must run after buildWindow.
void TDBNav::buildMenus()
{
    auto *bar = new QMenuBar(this);
    // Keeps the menus inside this window rather than in a platform-wide menu bar.
    bar->setNativeMenuBar(false);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    m_mnuTable = bar->addMenu(QStringLiteral("T&able"));
    m_mnuTable->setObjectName(QStringLiteral("mnuTable"));
    m_mnuTable->addAction(m_dataPage->ExecuteAction());
    m_mnuTable->addAction(m_dataPage->CancelAction());
    // Hidden until showPagesFor shows the Table menu for a table.
    m_mnuTable->menuAction()->setVisible(false);
    m_mnuView = bar->addMenu(QStringLiteral("&View"));
    m_mnuView->setObjectName(QStringLiteral("mnuView"));
    // Hidden until showPagesFor shows it for a view.
    m_mnuView->menuAction()->setVisible(false);
    setMenuBar(bar);
    // The table commands' keys work wherever the focus is in the window.
    addAction(m_dataPage->ExecuteAction());
    addAction(m_dataPage->CancelAction());

    m_mnuDBNavPopup = new QMenu(this);
    m_mnuDBNavPopup->setObjectName(QStringLiteral("mnuDBNavPopup"));
    m_showDescription = m_mnuDBNavPopup->addAction(
        QStringLiteral("Show Description"), this, &TDBNav::ShowDescriptionClick);
    m_showDescription->setObjectName(QStringLiteral("ShowDescription"));
    m_mnuDBNavPopup->addSeparator();
    m_mnuDBNavPopup->addAction(
        QStringLiteral("Expand"), m_frame, &TDBNavTreeViewFrame::Expand1Click);
    m_mnuDBNavPopup->addAction(
        QStringLiteral("Expand All"), m_frame, &TDBNavTreeViewFrame::ExpandAll1Click);
    m_mnuDBNavPopup->addAction(
        QStringLiteral("Collapse"), m_frame, &TDBNavTreeViewFrame::Collapse1Click);
    m_mnuDBNavPopup->addAction(
        QStringLiteral("Collapse All"), m_frame, &TDBNavTreeViewFrame::CollapseAll1Click);
    // Connected so the Show Description item is re-evaluated each time the popup opens.
    connect(m_mnuDBNavPopup, &QMenu::aboutToShow, this, &TDBNav::mnuDBNavPopupPopup);
    Tree()->SetPopupMenu(m_mnuDBNavPopup);
}

void TDBNav::mnuDBNavPopupPopup()
{
    const TDBNavRec *rec = Tree()->CurrentRec();
    // Also hidden when no node is current.
    m_showDescription->setVisible(rec && rec->SubType == osoNone);
}

void TDBNav::showPagesFor(int kind)
{
    // Pages shown, Source page captions, and whether the grid is read-only, per kind.
    bool source = false;
    bool source2 = false;
    bool data = false;
    QString caption1 = QStringLiteral("Source");
    QString caption2 = QStringLiteral("Source 2");
    // Examples: a package shows Overview plus both source tabs, captioned Package Specification
    // and Package Body, with no Data tab. A type only renames the source tabs and shows neither,
    // so only Overview remains.
    switch (TQDOracleObjects(kind)) {
    case ooTable:
        data = true;
        break;
    case ooView:
        source = data = true;
        caption1 = QStringLiteral("View Source");
        break;
    case ooMView:
        source = data = true;
        caption1 = QStringLiteral("Materialized View Source");
        break;
    case ooPackage:
        source = source2 = true;
        caption1 = QStringLiteral("Package Specification");
        caption2 = QStringLiteral("Package Body");
        break;
    case ooProcedure:
    case ooFunction:
    case ooTrigger:
        source = true;
        break;
    case ooType:
        caption1 = QStringLiteral("Type Specification");
        caption2 = QStringLiteral("Type Body");
        break;
    case ooBuiltin:
    case ooSequence:
        break;
    }
    m_pcInfo->setTabText(PageSource, caption1);
    m_pcInfo->setTabText(PageSource2, caption2);
    m_pcInfo->setTabVisible(PageOverview, true);
    m_pcInfo->setTabVisible(PageSource, source);
    m_pcInfo->setTabVisible(PageSource2, source2);
    m_pcInfo->setTabVisible(PageData, data);
    // The Table menu shows only for a table and the View menu only for a view, not for a
    // materialized view.
    m_mnuTable->menuAction()->setVisible(kind == ooTable);
    m_mnuView->menuAction()->setVisible(kind == ooView);
}

void TDBNav::ShowDescriptionClick()
{
    const TDBNavRec *current = Tree()->CurrentRec();
    if (!current)
        return;
    // A copy: the fields used below stay fixed whatever the tree does to its record during
    // GetDescription.
    const TDBNavRec rec = *current;
    // Hourglass cursor until the function returns and the saver is destroyed.
    ScreenCursorSaver cursor(crHourGlass);
    m_dataPage->GridStatus()->SetPanelText(0, QString());
    m_edtObjType->setText(OracleObjectKinds(rec.ObjectType).SingularCaption);
    m_edtObjOwner->setText(rec.ObjectOwner);
    m_edtObjName->setText(rec.ObjectName);

    // Everything left from the previous object is cleared first, so a failed description leaves
    // empty panes rather than stale ones.
    m_dataPage->ClearData();
    m_pcInfo->setCurrentIndex(PageOverview);
    m_memOverview->clear();
    m_seSource1->Clear();
    m_seSource2->Clear();
    if (m_pcInfo->isHidden()) {
        // The tree had the whole width: it goes back to its column.
        m_pcInfo->setVisible(true);
        const int total = m_splitter->width();
        // For a 760-pixel splitter the split is 200 and 560. For a 300-pixel one it is min(200,
        // 150) = 150 and max(100, 150) = 150, so a narrow window is split in half.
        m_splitter->setSizes({ std::min(200, total / 2), std::max(total - 200, total / 2) });
    }
    showPagesFor(rec.ObjectType);
    // Tables, views and materialized views get a grid, and the third argument is true for all but
    // a table. Any other kind gets empty owner and name, so the grid has nothing to query.
    const bool hasData
        = rec.ObjectType == ooTable || rec.ObjectType == ooView || rec.ObjectType == ooMView;
    if (hasData)
        m_dataPage->SetTable(rec.ObjectOwner, rec.ObjectName, rec.ObjectType != ooTable);
    else
        m_dataPage->SetTable(QString(), QString(), true);

    TStringList pages;
    // A failed description is reported but not rethrown; the panes still show any pages that were
    // added.
    try {
        Tree()->GetDescription(pages);
    } catch (const std::exception &) {
        ShowCurrentException();
    }
    QStringList overview;
    QStringList source1;
    QStringList source2;
    // Each page is a caption plus a line list in Objects(i). Source and Package pages go to the
    // first editor, Package Body to the second, and anything else to the overview under its
    // caption. Each page ends with a blank line.
    for (int i = 0; i < pages.Count(); ++i) {
        const QString caption = pages[i];
        auto *lines = static_cast<TStringList *>(pages.Objects(i));
        if (caption == u"Source" || caption == u"Package") {
            appendLines(source1, lines);
            source1.append(QString());
        } else if (caption == u"Package Body") {
            appendLines(source2, lines);
            source2.append(QString());
        } else {
            overview.append(caption);
            overview.append(QString());
            appendLines(overview, lines);
            overview.append(QString());
        }
        // This loop frees every page's line list once, after copying its lines; pages is not read
        // again.
        delete lines;
    }
    m_memOverview->setPlainText(overview.join(u'\n'));
    // The editors get CR LF line ends, while the overview uses plain LF.
    m_seSource1->SetTextBuf(source1.join(QStringLiteral("\r\n")));
    m_seSource2->SetTextBuf(source2.join(QStringLiteral("\r\n")));
    for (TSQLEditor *editor : { m_seSource1, m_seSource2 }) {
        // Filling is not an edit: undo history and the modified flag are reset, so the new text is
        // the unmodified starting point.
        editor->ClearUndo();
        editor->SetModified(false);
    }
}

bool TDBNav::CloseQuery()
{
    MainWindowInterface *main = mainWindow();
    // Answers true without asking when the grid is already released, or when the main window
    // reports its children's questions as answered.
    if (!m_dataPage || (main && main->ChildQuestionsAnswered()))
        return true;
    if (m_dataPage->Busy()) {
        // The question is about this window: it comes to the front first.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()); frame && frame->mdiArea())
            frame->mdiArea()->setActiveSubWindow(frame);
    }
    // The data page decides, e.g. whether unsaved or running work may be dropped.
    return m_dataPage->CloseQuery();
}

void TDBNav::closeEvent(QCloseEvent *event)
{
    // A refused close leaves the window and both sessions untouched.
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    // Asked or not, a query still running is cancelled and waited for before the sessions go.
    releaseSessions();
    // With WA_DeleteOnClose the window is then deleted. The destructor's releaseSessions finds
    // nothing left to do.
    event->accept();
}

} // namespace qd
