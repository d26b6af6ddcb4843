// The worksheet's browser pane and its trees: the file tree's folder lists and kinds, the
// workspace's entries, modified flag and closing, the navigator's logon on its reader thread.

#include "browsers/DBNavTreeView.h"
#include "browsers/FrameSQLBrowser.h"
#include "browsers/FrameSQLTreeBrowser.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "browsers/SQLTreeBrowser.h"
#include "common/ScriptedScreensTest.h"
#include "common/TestSupport.h"
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleError.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"
#include "oracle/ScreenServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

namespace qd::test {
namespace {

// The pane's questions answered from a script, with a DEMO logon for its sessions.
class BrowserFrameTest : public ScriptedScreensTest {
protected:
    // Sets only the three logon fields and does not connect. Each test then chooses how the
    // session gets connected: LogOn, AutoConnect or Connect. Passing "wrong" as the password makes
    // the logon fail.
    static void demoLogon(TOracleSession &session, const QString &password = QStringLiteral("DEMO"))
    {
        session.SetLogonUsername(QStringLiteral("DEMO"));
        session.SetLogonPassword(password);
        session.SetLogonDatabase(QStringLiteral("DEMO"));
    }
};

// ---- File kinds and the file tree ------------------------------------------------------------

TEST(SQLTreeBrowserTypeTest, NamesRoundTripIgnoringCase)
{
    // Each kind's name must parse back to the same kind, even in capitals. For example, "TBTSQL"
    // must give tbtSQL, so the parse ignores letter case.
    for (TSQLTreeBrowserType type : { tbtTemplate, tbtWizard, tbtSQL }) {
        const QString name = SQLTreeBrowserTypeToStr(type);
        EXPECT_EQ(StrToSQLTreeBrowserType(name), type);
        EXPECT_EQ(StrToSQLTreeBrowserType(name.toUpper()), type);
    }
    EXPECT_EQ(SQLTreeBrowserTypeToStr(tbtTemplate), QStringLiteral("tbtTemplate"));
    EXPECT_EQ(SQLTreeBrowserTypeToStr(tbtWizard), QStringLiteral("tbtWizard"));
    EXPECT_EQ(SQLTreeBrowserTypeToStr(tbtSQL), QStringLiteral("tbtSQL"));
    // An unknown name must throw Exception, and its message quotes the name as given. FAIL is
    // reached only if the call returns normally.
    try {
        StrToSQLTreeBrowserType(QStringLiteral("tbtScript"));
        FAIL() << "an unknown kind was accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SQLTree file type tbtScript not recognized."));
    }
}

// Each case sets all three folder lists from the same text. It checks both the split list and the
// joined text that the getters give back.
TEST(SQLTreeBrowserTest, FolderListsAreTrimmedAndSplitAtSemicolons)
{
    struct Case {
        const char *text;
        QStringList folders;
        const char *joined;
    };
    // Worked case: " /a/sql;/b/sql " is trimmed, then split at ";" into two folders, and joins
    // back as "/a/sql;/b/sql" without the outer blanks. Blank text gives an empty list and empty
    // joined text.
    const Case cases[] = {
        { "", {}, "" },
        { "   ", {}, "" },
        { " /a/sql;/b/sql ", { QStringLiteral("/a/sql"), QStringLiteral("/b/sql") },
            "/a/sql;/b/sql" },
        // A trailing ";" names one more, empty, folder.
        { "/a/sql;", { QStringLiteral("/a/sql"), QString() }, "/a/sql;" },
        { "/a/sql", { QStringLiteral("/a/sql") }, "/a/sql" },
    };
    // One tree serves every case, so each setter must replace the earlier list rather than add to
    // it.
    TSQLTreeBrowser tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        tree.SetSQLDir(QLatin1String(c.text));
        tree.SetTemplateDir(QLatin1String(c.text));
        tree.SetWizardDir(QLatin1String(c.text));
        EXPECT_EQ(tree.SQLDirs(), c.folders);
        EXPECT_EQ(tree.TemplateDirs(), c.folders);
        EXPECT_EQ(tree.WizardDirs(), c.folders);
        EXPECT_EQ(tree.SQLDir(), QLatin1String(c.joined));
        EXPECT_EQ(tree.TemplateDir(), QLatin1String(c.joined));
        EXPECT_EQ(tree.WizardDir(), QLatin1String(c.joined));
    }
}

TEST(SQLTreeBrowserTest, ReadingMakesTheThreeRootsOnce)
{
    TSQLTreeBrowser tree;
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // After the three reads, the last one with true, the tree must hold exactly three roots in the
    // fixed order SQL, Templates, Wizards.
    tree.ReadSQLDir(false);
    tree.ReadTemplateDir(false);
    tree.ReadWizardDir(true);
    ASSERT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("SQL"));
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("Templates"));
    EXPECT_EQ(tree.topLevelItem(2)->text(0), QStringLiteral("Wizards"));
    // RootNode finds a root by kind, and tbtTemplate must give the second top-level item.
    EXPECT_EQ(tree.RootNode(tbtTemplate), tree.topLevelItem(1));
    // A root is no file or folder.
    tree.setCurrentItem(tree.topLevelItem(0));
    // A root names neither a folder nor a file, so SelectedFileInfo gives no value when a root is
    // current.
    EXPECT_FALSE(tree.SelectedFileInfo().has_value());
}

// ---- Workspace ---------------------------------------------------------------------------------

TEST_F(BrowserFrameTest, WorkspaceFilesGoToTheirCategoryByExtension)
{
    // A new view has no rows, and CategoryNode gives an invalid index until InitRootNodes has run.
    TQDWorkspaceTreeView tree;
    EXPECT_EQ(tree.model()->rowCount(), 0);
    EXPECT_FALSE(tree.CategoryNode(TQDWorkspaceTreeView::catSQL).isValid());
    // InitRootNodes is called twice to show that a second call leaves five roots, not ten.
    tree.InitRootNodes();
    tree.InitRootNodes();
    ASSERT_EQ(tree.model()->rowCount(), 5);
    const QStringList captions { "SQL", "Templates", "Wizards", "Database", "Other Files" };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tree.model()->index(i, 0).data().toString(), captions[i]);
        // The category values 0 to 4 match the row order of the roots, which is why Category(i)
        // finds row i.
        EXPECT_EQ(tree.CategoryNode(TQDWorkspaceTreeView::Category(i)), tree.model()->index(i, 0));
    }

    int modifyEvents = 0;
    // Only the fifth handler is set here; it counts modifications. The fourth slot is used as the
    // close handler in the Close test.
    tree.SetEvents({ {}, {}, {}, {}, [&] { ++modifyEvents; } });
    struct Case {
        const char *file;
        TQDWorkspaceTreeView::Category category;
    };
    // The category comes from the extension with letter case ignored: ".Sql" and ".TEM" still go
    // to SQL and Templates, and ".qdz" to Wizards. Any other extension, or none at all, goes to
    // Other Files.
    const Case cases[] = {
        { "/w/a.sql", TQDWorkspaceTreeView::catSQL },
        { "/w/b.Sql", TQDWorkspaceTreeView::catSQL },
        { "/w/c.TEM", TQDWorkspaceTreeView::catTemplates },
        { "/w/d.qdz", TQDWorkspaceTreeView::catWizards },
        { "/w/e.txt", TQDWorkspaceTreeView::catOtherFiles },
        { "/w/noextension", TQDWorkspaceTreeView::catOtherFiles },
    };
    int added = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QModelIndex category = tree.CategoryNode(c.category);
        // The count is taken before adding, so the new entry is expected as the last row of its
        // category.
        const int before = tree.model()->rowCount(category);
        tree.AddFile(QLatin1String(c.file));
        ASSERT_EQ(tree.model()->rowCount(category), before + 1);
        const QModelIndex entry = tree.model()->index(before, 0, category);
        EXPECT_EQ(entry.data().toString(), QLatin1String(c.file));
        EXPECT_TRUE(tree.isExpanded(category));
        const std::optional<TQDWorkspaceObjectInfo> info = tree.ObjectInfo(entry);
        ASSERT_TRUE(info.has_value());
        // Each entry carries an XML node. Files of the three file-tree kinds become "SQLTree"
        // nodes whose DirName is the folder with its trailing slash: "/w/a.sql" gives "/w/". Other
        // files become "FileObject" nodes.
        EXPECT_EQ(info->XMLNode->Attribute("FileName"), QLatin1String(c.file));
        if (c.category != TQDWorkspaceTreeView::catOtherFiles) {
            EXPECT_EQ(info->XMLNode->Name, QStringLiteral("SQLTree"));
            EXPECT_EQ(info->XMLNode->Attribute("DirName"), QStringLiteral("/w/"));
        } else {
            EXPECT_EQ(info->XMLNode->Name, QStringLiteral("FileObject"));
        }
        EXPECT_TRUE(tree.Modified());
        // Each AddFile must fire the modify handler exactly once, so after the third file the
        // count is 3.
        EXPECT_EQ(modifyEvents, ++added);
    }
    // No file of any extension lands in the Database category.
    EXPECT_EQ(tree.EntryCount(TQDWorkspaceTreeView::catDatabase), 0);
}

TEST_F(BrowserFrameTest, WorkspaceRefusesAnUnknownFileKind)
{
    TQDWorkspaceTreeView tree;
    tree.InitRootNodes();
    // An unknown kind name must throw. The loop below checks that nothing was added and the
    // workspace did not become modified.
    EXPECT_THROW(tree.AddSQLTreeItem(QStringLiteral("tbtPicture"), QStringLiteral("/w/"),
                     QStringLiteral("/w/a.png")),
        Exception);
    EXPECT_FALSE(tree.Modified());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tree.model()->rowCount(tree.model()->index(i, 0)), 0);
    // Kind names are matched ignoring case, so "TBTWIZARD" lands under Wizards.
    tree.AddSQLTreeItem(
        QStringLiteral("TBTWIZARD"), QStringLiteral("/w/"), QStringLiteral("/w/a.qdz"));
    EXPECT_EQ(tree.EntryCount(TQDWorkspaceTreeView::catWizards), 1);
}

TEST_F(BrowserFrameTest, WorkspaceCloseAsksOnlyAboutAModifiedWorkspace)
{
    struct Case {
        const char *name;
        bool modify;
        bool ask;
        int answer;
        bool asked;
        bool closed;
    };
    // In each case, modify adds one file first and ask is passed to Close. Answer is the scripted
    // reply; asked and closed are the expected results.
    const Case cases[] = {
        { "unmodified", false, true, mrCancel, false, true },
        { "modified, cancel", true, true, mrCancel, true, false },
        { "modified, no", true, true, mrNo, true, true },
        // With no file and no asking, the entries go without a question.
        { "modified, not asked", true, false, mrCancel, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's question list is shared by all cases, so it is cleared before each one.
        questions.clear();
        TQDWorkspaceTreeView tree;
        tree.InitRootNodes();
        int closeEvents = 0;
        // The close handler adds 1 on success and 100 on failure. A total of exactly 1 therefore
        // means one successful close event and no failed one.
        tree.SetEvents({ {}, {}, {}, [&](bool success) { closeEvents += success ? 1 : 100; }, {} });
        if (c.modify)
            tree.AddFile(QStringLiteral("/w/a.sql"));
        // With mrCancel the close is refused: Close returns false, the entry stays, the workspace
        // stays modified and no close event fires.
        answers = { c.answer };
        EXPECT_EQ(tree.Close(c.ask), c.closed);
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(questions.value(0), QStringLiteral("Save the current workspace?"));
        }
        EXPECT_EQ(closeEvents, c.closed ? 1 : 0);
        // Modified must be clear exactly when closing succeeded. An unmodified workspace starts
        // clear and closes, so both sides are false.
        EXPECT_EQ(tree.Modified(), !c.closed);
        EXPECT_EQ(tree.EntryCount(TQDWorkspaceTreeView::catSQL), c.closed || !c.modify ? 0 : 1);
        // Closing empties the categories but keeps the five roots.
        EXPECT_EQ(tree.model()->rowCount(), 5);
    }
}

// ---- Navigator ----------------------------------------------------------------------------------

TEST_F(BrowserFrameTest, NavigatorReadLogsOnOnlyWithAutoConnect)
{
    // Runs the same read with AutoConnect off, then on.
    for (bool autoConnect : { false, true }) {
        SCOPED_TRACE(autoConnect);
        TOracleSession session;
        // The read runs on the navigator's reader thread, so the session is made thread-safe
        // first.
        session.SetThreadSafe(true);
        demoLogon(session);
        TDBNavTreeView tree;
        tree.SetOracleSession(&session);
        tree.SetAutoConnect(autoConnect);
        tree.ReadDatabase();
        // ReadDatabase returns at once with one read running and the tree disabled. waitFor polls
        // until the count drops to zero, and the tree is enabled again after that.
        EXPECT_EQ(tree.RunningReads(), 1);
        EXPECT_FALSE(tree.isEnabled());
        ASSERT_TRUE(waitFor([&] { return tree.RunningReads() == 0; }));
        EXPECT_TRUE(tree.isEnabled());
        // The session ends up connected only when AutoConnect was set.
        EXPECT_EQ(session.Connected(), autoConnect);
        // The tree shows no object kinds yet.
        EXPECT_EQ(tree.topLevelItemCount(), 0);
        // Disconnect must leave the session off in both cases, and neither path may have raised a
        // message.
        tree.Disconnect();
        EXPECT_FALSE(session.Connected());
        EXPECT_TRUE(messages.isEmpty());
    }
}

TEST_F(BrowserFrameTest, NavigatorReadReportsAFailedLogon)
{
    TOracleSession session;
    session.SetThreadSafe(true);
    demoLogon(session, QStringLiteral("wrong"));
    TDBNavTreeView tree;
    tree.SetOracleSession(&session);
    tree.SetAutoConnect(true);
    tree.ReadDatabase();
    // A failed logon on the reader thread comes back as a message rather than an exception to the
    // test. The wait covers both the read ending and the message arriving.
    ASSERT_TRUE(waitFor([&] { return tree.RunningReads() == 0 && !messages.isEmpty(); }));
    EXPECT_FALSE(session.Connected());
    EXPECT_EQ(messages.size(), 1);
    // After a failed read the tree is enabled again.
    EXPECT_TRUE(tree.isEnabled());
}

TEST_F(BrowserFrameTest, NavigatorConnectLogsOnWithTheGivenLogon)
{
    TOracleSession session;
    session.SetThreadSafe(true);
    TDBNavTreeView tree;
    tree.SetOracleSession(&session);
    // Connect logs on with the values given, here with mode text "NORMAL" mapped to caNormal.
    tree.Connect(QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"),
        QStringLiteral("NORMAL"));
    EXPECT_TRUE(session.Connected());
    EXPECT_EQ(session.LogonUsername(), QStringLiteral("DEMO"));
    EXPECT_EQ(session.ConnectAs(), caNormal);
    // The worksheet hands its mode on as the logon dialog or a CONNECT wrote it.
    tree.Connect(QStringLiteral("SYSTEM"), QStringLiteral("MANAGER"), QStringLiteral("DEMO"),
        QStringLiteral("sysdba"));
    EXPECT_TRUE(session.Connected());
    EXPECT_EQ(session.ConnectAs(), caSYSDBA);
    // A failed logon reaches the caller and leaves the session off.
    EXPECT_THROW(tree.Connect(QStringLiteral("DEMO"), QStringLiteral("wrong"),
                     QStringLiteral("DEMO"), QString()),
        EOracleError);
    EXPECT_FALSE(session.Connected());
}

TEST_F(BrowserFrameTest, NavigatorReadAskedWhileOneRunsReadsOnceMore)
{
    TOracleSession session;
    session.SetThreadSafe(true);
    demoLogon(session);
    TDBNavTreeView tree;
    tree.SetOracleSession(&session);
    tree.SetAutoConnect(true);
    int reads = 0;
    // Counts readFinished signals to see how many reads actually ran.
    QObject::connect(&tree, &TDBNavTreeView::readFinished, [&] { ++reads; });
    // Three requests while the first read runs must give exactly two reads: the running one, then
    // one more.
    tree.ReadDatabase();
    tree.ReadDatabase();
    tree.ReadDatabase();
    // The first read ends, then one more read starts (once, however often it was asked).
    ASSERT_TRUE(waitFor([&] { return reads == 2 && tree.RunningReads() == 0; }));
    // After both reads end, events are processed, then a pause of 2.2 seconds and events again, so
    // a late third read would show in the count.
    QApplication::processEvents();
    QThread::msleep(2200);
    QApplication::processEvents();
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(session.Connected());
    tree.Disconnect();
}

// ---- The pane
// ------------------------------------------------------------------------------------

TEST_F(BrowserFrameTest, PaneShowsItsTreesAndFollowsTheWorkspace)
{
    TFrameSQLBrowser frame;
    // The pane's own session is thread-safe, and both the navigator and the workspace tree use
    // that same session.
    EXPECT_TRUE(frame.OracleSession().ThreadSafe());
    EXPECT_EQ(frame.NavigatorTree()->OracleSession(), &frame.OracleSession());
    EXPECT_EQ(frame.WorkspaceTree()->OracleSession(), &frame.OracleSession());
    // Two pages, with Files first and shown at start.
    EXPECT_EQ(frame.Pages()->count(), 2);
    EXPECT_EQ(frame.Pages()->tabText(0), QStringLiteral("Files"));
    EXPECT_EQ(frame.Pages()->tabText(1), QStringLiteral("Database"));
    EXPECT_EQ(frame.Pages()->currentIndex(), 0);
    EXPECT_EQ(frame.WorkspaceFileLabel()->text(), QStringLiteral("No Workspace File Open"));
    // The save button stays disabled while the workspace is unmodified, and enables once a file is
    // added.
    EXPECT_FALSE(frame.SaveFileButton()->isEnabled());

    frame.QDWorkspaceTreeView().InitRootNodes();
    frame.QDWorkspaceTreeView().AddFile(QStringLiteral("/w/a.sql"));
    EXPECT_TRUE(frame.SaveFileButton()->isEnabled());
    // The open button's dialog answered Cancel: the workspace stays.
    int dialogs = 0;
    // The hook stands in for the file dialog: an empty result means Cancel. The open button must
    // call it with save false.
    frame.WorkspaceTree()->SetFileDialog([&](bool save, const QString &) {
        EXPECT_FALSE(save);
        ++dialogs;
        return QString();
    });
    frame.OpenFileButton()->click();
    EXPECT_EQ(dialogs, 1);
    // A cancelled open keeps the modified workspace and the label as they were.
    EXPECT_TRUE(frame.QDWorkspaceTreeView().Modified());
    EXPECT_EQ(frame.WorkspaceFileLabel()->text(), QStringLiteral("No Workspace File Open"));
    // mrNo answers the save question, so Close goes ahead without saving. The save button disables
    // again, and the label is unchanged because no file was ever named.
    answers = { mrNo };
    EXPECT_TRUE(frame.QDWorkspaceTreeView().Close(true));
    EXPECT_FALSE(frame.SaveFileButton()->isEnabled());
    EXPECT_EQ(frame.WorkspaceFileLabel()->text(), QStringLiteral("No Workspace File Open"));
}

} // namespace
} // namespace qd::test

namespace qd::test {
namespace {

TEST_F(BrowserFrameTest, RightClickSelectsAndAKeyboardPopupKeepsTheSelection)
{
    TFrameSQLBrowser frame;
    frame.resize(300, 500);
    frame.show();
    TQDWorkspaceTreeView *workspace = frame.WorkspaceTree();
    workspace->InitRootNodes();
    workspace->AddFile(QStringLiteral("/w/a.sql"));
    workspace->AddFile(QStringLiteral("/w/b.txt"));
    QApplication::processEvents();
    const QModelIndex first
        = workspace->model()->index(0, 0, workspace->CategoryNode(TQDWorkspaceTreeView::catSQL));
    const QModelIndex other = workspace->model()->index(
        0, 0, workspace->CategoryNode(TQDWorkspaceTreeView::catOtherFiles));
    workspace->setCurrentIndex(first);
    // QPoint(-1, -1) is used as a popup asked for from the keyboard, which must keep the current
    // index. A point inside a row instead moves the current index there and makes it the only
    // selection.
    frame.QDWorkspaceTreeViewContextPopup(QPoint(-1, -1));
    EXPECT_EQ(workspace->currentIndex(), first);
    frame.QDWorkspaceTreeViewContextPopup(workspace->visualRect(other).center());
    EXPECT_EQ(workspace->currentIndex(), other);
    EXPECT_EQ(workspace->selectionModel()->selectedIndexes(), QModelIndexList { other });

    TFrameSQLTreeBrowser *files = frame.FileTreeFrame();
    QTreeWidget *tree = files->SQLTreeBrowser();
    // Reading two kinds gives the file tree at least two roots to click between.
    frame.SQLTreeBrowser().ReadSQLDir(false);
    frame.SQLTreeBrowser().ReadTemplateDir(false);
    frame.Pages()->setCurrentIndex(0);
    QApplication::processEvents();
    ASSERT_GE(tree->topLevelItemCount(), 2);
    tree->setCurrentItem(tree->topLevelItem(0));
    // The same rule holds on the file tree. The popup is hidden after each call.
    files->SQLTreeBrowserContextPopup(QPoint(-1, -1));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    files->BrowserPopup()->hide();
    files->SQLTreeBrowserContextPopup(tree->visualItemRect(tree->topLevelItem(1)).center());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    files->BrowserPopup()->hide();
    QStringList captions;
    for (QAction *action : files->BrowserPopup()->actions())
        captions << action->text();
    // The popup holds an action without caption first, then the four expand and collapse items in
    // this order.
    EXPECT_EQ(captions, (QStringList { "", "Expand", "Expand All", "Collapse", "Collapse All" }));
}

TEST_F(BrowserFrameTest, LabelFollowsSaveAsAndCloseAndTheButtonsAddAndRemove)
{
    QTemporaryDir dir;
    TFrameSQLBrowser frame;
    TQDWorkspaceTreeView *workspace = frame.WorkspaceTree();
    workspace->InitRootNodes();
    // The hook returns three paths, and the add button files each by extension: .sql, .tem, and
    // .png under Other Files.
    frame.SetFilesDialog([] { return QStringList { "/w/a.sql", "/w/b.tem", "/w/c.png" }; });
    frame.ProjectAddButton()->click();
    EXPECT_EQ(workspace->EntryCount(TQDWorkspaceTreeView::catSQL), 1);
    EXPECT_EQ(workspace->EntryCount(TQDWorkspaceTreeView::catTemplates), 1);
    EXPECT_EQ(workspace->EntryCount(TQDWorkspaceTreeView::catOtherFiles), 1);
    const QString file = dir.filePath(QStringLiteral("project.qdk"));
    // SaveAs writes into the temporary folder. Afterwards the label shows that path and the save
    // button disables, since nothing is unsaved.
    workspace->SetFileDialog([&](bool, const QString &) { return file; });
    ASSERT_TRUE(workspace->SaveAs());
    EXPECT_EQ(frame.WorkspaceFileLabel()->text(), file);
    EXPECT_FALSE(frame.SaveFileButton()->isEnabled());

    workspace->setCurrentIndex(
        workspace->model()->index(0, 0, workspace->CategoryNode(TQDWorkspaceTreeView::catSQL)));
    // mrYes answers a question that names the file. Removing the entry marks the workspace
    // modified and enables saving.
    answers = { mrYes };
    frame.ProjectRemoveButton()->click();
    EXPECT_EQ(questions, QStringList { QStringLiteral("Remove /w/a.sql from the workspace?") });
    EXPECT_EQ(workspace->EntryCount(TQDWorkspaceTreeView::catSQL), 0);
    EXPECT_TRUE(frame.SaveFileButton()->isEnabled());

    // mrNo answers the save question, and closing sets the label back to the no-file text.
    answers = { mrNo };
    EXPECT_TRUE(workspace->Close(true));
    EXPECT_EQ(frame.WorkspaceFileLabel()->text(), QStringLiteral("No Workspace File Open"));
}

} // namespace
} // namespace qd::test

namespace qd::test {
namespace {

TEST_F(BrowserFrameTest, NavigatorPopupItemsFollowTheRecord)
{
    TFrameSQLBrowser frame;
    QMenu *popup = frame.NavigatorPopup();
    ASSERT_NE(popup, nullptr);
    // Lists which of the four named actions are visible, always in this fixed order.
    auto shown = [popup] {
        QStringList names;
        for (const char *name :
            { "DBAddToWorkspace1", "PopupDescribe1", "Encapsulate1", "ViewSource1" })
            if (popup->findChild<QAction *>(QLatin1String(name))->isVisible())
                names << QLatin1String(name);
        return names;
    };
    TDBNavRec rec;
    rec.ObjectOwner = QStringLiteral("DEMO");
    rec.ObjectName = QStringLiteral("EMP");
    struct Case {
        TQDOracleObjects kind;
        TQDOracleSubObjects sub;
        QStringList expected;
    };
    // A table offers add, describe and the generator. One of its columns offers only the
    // generator. A view adds source. A package subprogram offers only source. A sequence offers
    // add and describe.
    const Case cases[] = {
        { ooTable, osoNone, { "DBAddToWorkspace1", "PopupDescribe1", "Encapsulate1" } },
        // a column of a table: only the generator
        { ooTable, osoColumn, { "Encapsulate1" } },
        { ooView, osoNone,
            { "DBAddToWorkspace1", "PopupDescribe1", "Encapsulate1", "ViewSource1" } },
        { ooPackage, osoSubProcedure, { "ViewSource1" } },
        { ooSequence, osoNone, { "DBAddToWorkspace1", "PopupDescribe1" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        rec.ObjectType = c.kind;
        rec.SubType = c.sub;
        frame.ShowNavigatorItemsFor(&rec);
        EXPECT_EQ(shown(), c.expected);
    }
    // With no record, all four actions are hidden.
    frame.ShowNavigatorItemsFor(nullptr);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(BrowserFrameTest, ViewSourceOfAPackageWithoutBodyGivesTheSpecAndTheSeparators)
{
    TOracleSession session;
    demoLogon(session);
    // This test logs on directly on its own thread, so the session is not made thread-safe.
    session.LogOn();
    TOracleQuery q;
    q.SetSession(&session);
    // Creates a package specification with no body.
    q.SQL().SetText(QStringLiteral("create or replace package vs_lonely as\n  procedure p;\nend;"));
    q.Execute();
    TDBNavRec rec;
    rec.ObjectOwner = QStringLiteral("DEMO");
    rec.ObjectName = QStringLiteral("VS_LONELY");
    rec.ObjectType = ooPackage;
    // The first line must name the package, and the list must end with the five-line body header
    // block. With no body, nothing follows that block.
    const QStringList lines = TFrameSQLBrowser::SourceLines(session, rec);
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("vs_lonely"), Qt::CaseInsensitive));
    const QString separator = QStringLiteral(
        "/*----------------------------------------------------------------------------*/");
    EXPECT_EQ(lines.mid(lines.size() - 5),
        (QStringList { "/", separator,
            "/* BEGIN PACKAGE BODY --------------------------------------------------------*/",
            separator, "/" }));
    // A kind without source gives nothing.
    rec.ObjectType = ooSequence;
    // A sequence has no source, so the list is empty.
    EXPECT_TRUE(TFrameSQLBrowser::SourceLines(session, rec).isEmpty());
    session.LogOff();
}

} // namespace
} // namespace qd::test
