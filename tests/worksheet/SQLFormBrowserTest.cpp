// The worksheet and its browser pane: the navigator follows the window's connection, the file
// tree takes the settings' folder lists, and a modified workspace is offered for saving before
// the window closes.

#include "BrowserPaneTestSupport.h"
#include "WorksheetTestSupport.h"
#include "common/SendDrop.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/FrameSQLBrowser.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "browsers/SQLTreeBrowser.h"
#include "oracle/OracleQuery.h"
#include "shell/Settings.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLBrowserFrame.h"
#include "worksheet/WorksheetStatusBar.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

namespace qd::test {
namespace {

// Runs the TSQLForm worksheet with its TFrameSQLBrowser pane, reached through frameOf, and checks
// how calls on the form drive the pane. SetConnectedState and SetUnconnectedState set the
// navigator's auto-connect flag, InitOptions passes the SQLDir, TemplateDir and WizardDir settings
// to the file tree, and InitSQLTreeBrowser rereads those folders. Closing the form asks about an
// unsaved workspace, and the reply is taken from the queued answers list. The pane's session is
// separate from the window's and logs on through the navigator's read on another thread. Workspace
// saves and opens go through a file dialog that each test replaces with a lambda returning a fixed
// path.
class WorksheetBrowserTest : public WithBrowserPane<WorksheetTest> { };

TEST_F(WorksheetBrowserTest, NavigatorAutoConnectFollowsTheConnectionState)
{
    struct Case {
        const char *database;
        bool connected;
    };
    // An empty database name opens an unconnected worksheet and "DEMO" a connected one, so the two
    // cases start with opposite flag values.
    for (const Case &c : { Case { "", false }, Case { "DEMO", true } }) {
        SCOPED_TRACE(c.database);
        TSQLForm *form = open(QLatin1String(c.database));
        TFrameSQLBrowser *frame = frameOf(form);
        ASSERT_NE(frame, nullptr);
        DBNavTreeInterface &navigator = frame->DBNavTreeView1();
        EXPECT_EQ(navigator.AutoConnect(), c.connected);
        // Each state sets the flag whatever it was before.
        navigator.SetAutoConnect(!c.connected);
        if (c.connected)
            form->SetConnectedState(false);
        else
            form->SetUnconnectedState(false);
        EXPECT_EQ(navigator.AutoConnect(), c.connected);
        // Both transitions are then checked in turn, whatever the starting case: unconnected
        // clears the flag and connected sets it.
        form->SetUnconnectedState(false);
        EXPECT_FALSE(navigator.AutoConnect());
        form->SetConnectedState(false);
        EXPECT_TRUE(navigator.AutoConnect());
    }
}

TEST_F(WorksheetBrowserTest, WithoutARegisteredPaneTheWorksheetStillWorks)
{
    // An empty factory means no pane is built, so FrameSQLBrowser1 stays null and every call below
    // must work without one.
    SetSQLBrowserFrameFactory({});
    TSQLForm *form = open();
    EXPECT_EQ(form->FrameSQLBrowser1(), nullptr);
    form->SetUnconnectedState(false);
    form->InitOptions();
    // Opening a workspace without a pane leaves only a message in status panel 4.
    form->Action(QStringLiteral("OpenWorkspace1"))->trigger();
    EXPECT_EQ(
        form->StatusPanels()->PanelText(4), QStringLiteral("The workspace is not available yet."));
    // Each entry in answers replies to the next question; mrNo declines any save question, so the
    // close goes through.
    answers = { mrNo };
    EXPECT_TRUE(form->close());
}

TEST_F(WorksheetBrowserTest, SettingsFolderListsReachTheFileTree)
{
    TSQLForm *form = open(QString());
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    // Made at creation: the file tree's three roots and the workspace's five categories.
    EXPECT_EQ(frame->FileTree()->topLevelItemCount(), 3);
    EXPECT_EQ(frame->WorkspaceTree()->model()->rowCount(), 5);

    form->Settings()
        .FindSetting(QStringLiteral("SQLDir"))
        ->SetValue(QStringLiteral(" /srv/sql;/home/me/sql "));
    form->Settings()
        .FindSetting(QStringLiteral("TemplateDir"))
        ->SetValue(QStringLiteral("/srv/templates"));
    form->Settings()
        .FindSetting(QStringLiteral("WizardDir"))
        ->SetValue(QStringLiteral("/srv/wizards;"));
    form->InitOptions();
    SQLTreeBrowserInterface &files = frame->SQLTreeBrowser();
    // Worked through: " /srv/sql;/home/me/sql " is stored trimmed but still joined, and the tree
    // splits it into its two folders.
    EXPECT_EQ(files.SQLDir(), QStringLiteral("/srv/sql;/home/me/sql"));
    EXPECT_EQ(files.TemplateDir(), QStringLiteral("/srv/templates"));
    EXPECT_EQ(files.WizardDir(), QStringLiteral("/srv/wizards;"));
    EXPECT_EQ(frame->FileTree()->SQLDirs(),
        (QStringList { QStringLiteral("/srv/sql"), QStringLiteral("/home/me/sql") }));
    // "/srv/wizards;" gives two entries, so the empty text after the trailing semicolon is counted
    // as one as well.
    EXPECT_EQ(frame->FileTree()->WizardDirs().size(), 2);

    // Re-reading (as the directory watcher asks) keeps the roots, once each.
    form->InitSQLTreeBrowser(true);
    EXPECT_EQ(frame->FileTree()->topLevelItemCount(), 3);
}

TEST_F(WorksheetBrowserTest, FilesPageListsTheScriptsOfTheSettingsFolders)
{
    QTemporaryDir dir;
    const QString sql = dir.filePath(QStringLiteral("sql"));
    const QString templates = dir.filePath(QStringLiteral("templates"));
    // Creates sql/emp.sql, sql/reports/dept.sql and templates/header.tem as empty files, because
    // only their names matter to the tree.
    ASSERT_TRUE(QDir().mkpath(sql + QStringLiteral("/reports")));
    ASSERT_TRUE(QDir().mkpath(templates));
    for (const QString &path :
        { sql + QStringLiteral("/emp.sql"), sql + QStringLiteral("/reports/dept.sql"),
            templates + QStringLiteral("/header.tem") }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TSQLForm *form = open(QString());
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    form->Settings().FindSetting(QStringLiteral("SQLDir"))->SetValue(sql);
    form->Settings().FindSetting(QStringLiteral("TemplateDir"))->SetValue(templates);
    form->InitOptions();
    // InitOptions passes on the folder settings and InitSQLTreeBrowser(false) does the first read;
    // the call with true below rereads them.
    form->InitSQLTreeBrowser(false);
    TSQLTreeBrowser *tree = frame->FileTree();
    // The SQL root's child(0) is the one configured folder; it lists subfolders before scripts and
    // shows "emp.sql" as "emp".
    QTreeWidgetItem *sqlFolder = tree->RootNode(tbtSQL)->child(0);
    ASSERT_NE(sqlFolder, nullptr);
    ASSERT_EQ(sqlFolder->childCount(), 2);
    EXPECT_EQ(sqlFolder->child(0)->text(0), QStringLiteral("reports"));
    EXPECT_EQ(sqlFolder->child(1)->text(0), QStringLiteral("emp"));
    EXPECT_EQ(tree->RootNode(tbtTemplate)->child(0)->child(0)->text(0), QStringLiteral("header"));

    // A script saved later shows after the refresh the directory watcher asks for.
    tree->setCurrentItem(sqlFolder->child(1));
    QFile saved(sql + QStringLiteral("/audit.sql"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.close();
    form->InitSQLTreeBrowser(true);
    ASSERT_EQ(sqlFolder->childCount(), 3);
    EXPECT_EQ(sqlFolder->child(1)->text(0), QStringLiteral("audit"));
    ASSERT_TRUE(frame->SQLTreeBrowser().SelectedFileInfo());
    EXPECT_EQ(
        frame->SQLTreeBrowser().SelectedFileInfo()->FileName, sql + QStringLiteral("/emp.sql"));
    EXPECT_EQ(tree->Check(), QString());
}

TEST_F(WorksheetBrowserTest, PaneSessionLogsOnAndOffWithTheWorksheet)
{
    TSQLForm *form = open();
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    TOracleSession &session = frame->OracleSession();
    // The pane's session is thread-safe and is a different object from the window's Session().
    EXPECT_TRUE(session.ThreadSafe());
    EXPECT_NE(&session, form->Session());
    // The navigator's read logs the pane's session on, on its own thread, with the window's
    // logon.
    ASSERT_TRUE(waitFor([&] { return frame->NavigatorTree()->RunningReads() == 0; }));
    ASSERT_TRUE(session.Connected());
    EXPECT_EQ(session.LogonUsername(), QStringLiteral("DEMO"));
    EXPECT_EQ(session.LogonDatabase(), QStringLiteral("DEMO"));
    EXPECT_EQ(serverUser(session), QStringLiteral("DEMO"));
    EXPECT_TRUE(frame->NavigatorTree()->isEnabled());

    // Closing logs it off with the window's own session (the window itself goes later).
    answers = { mrNo };
    ASSERT_TRUE(form->close());
    EXPECT_FALSE(session.Connected());
}

TEST_F(WorksheetBrowserTest, UnconnectedWorksheetLeavesThePaneSessionOff)
{
    TSQLForm *form = open(QString());
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    // Nothing asks the navigator to read, and it would not log on by itself.
    frame->NavigatorTree()->ReadDatabase();
    ASSERT_TRUE(waitFor([&] { return frame->NavigatorTree()->RunningReads() == 0; }));
    EXPECT_FALSE(frame->OracleSession().Connected());
}

TEST_F(WorksheetBrowserTest, ModifiedWorkspaceIsOfferedForSavingBeforeClosing)
{
    struct Case {
        const char *name;
        int answer;
        bool closes;
        const char *status;
    };
    // Each case opens a new worksheet, adds one file so the workspace is modified, and closes it
    // with one queued answer.
    for (const Case &c : {
             Case { "cancel keeps the window", mrCancel, false, "" },
             // The save dialog answered Cancel: nothing is saved and the window stays.
             Case { "yes, save cancelled", mrYes, false, "" },
             Case { "yes saves to the chosen file", mrYes, true, "saved.qdk" },
             Case { "no discards the workspace", mrNo, true, "" },
         }) {
        SCOPED_TRACE(c.name);
        questions.clear();
        TSQLForm *form = open(QString());
        QPointer<TSQLForm> guard(form);
        TFrameSQLBrowser *frame = frameOf(form);
        ASSERT_NE(frame, nullptr);
        QTemporaryDir dir;
        // status is also the name of the file the save dialog returns; an empty name stands for a
        // cancelled dialog.
        const QString chosen = *c.status ? dir.filePath(QLatin1String(c.status)) : QString();
        frame->WorkspaceTree()->SetFileDialog([&](bool, const QString &) { return chosen; });
        frame->QDWorkspaceTreeView().AddFile(QStringLiteral("/srv/sql/report.sql"));
        ASSERT_TRUE(frame->QDWorkspaceTreeView().Modified());
        answers = { c.answer };
        EXPECT_EQ(form->close(), c.closes);
        EXPECT_EQ(questions, QStringList { QStringLiteral("Save the current workspace?") });
        // A window that stays open still holds the unsaved workspace with its one SQL entry, and
        // is then closed with No so the next case starts anew.
        if (!c.closes) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(frame->QDWorkspaceTreeView().Modified());
            EXPECT_EQ(frame->WorkspaceTree()->EntryCount(TQDWorkspaceTreeView::catSQL), 1);
            answers = { mrNo };
            EXPECT_TRUE(form->close());
        }
        // guard goes null only once the closed window has been deleted, which can happen after
        // close returns.
        ASSERT_TRUE(waitFor([&] { return guard.isNull(); }));
        // A file exists only in the case that chose one, so Cancel, a cancelled dialog and No
        // write nothing.
        EXPECT_EQ(QFile::exists(chosen), !chosen.isEmpty());
    }
}

TEST_F(WorksheetBrowserTest, UnmodifiedWorkspaceClosesWithoutAQuestion)
{
    TSQLForm *form = open(QString());
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(WorksheetBrowserTest, WorkspaceEventsReachTheWindowAndThePane)
{
    TSQLForm *form = open(QString());
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    QAction *save = form->Action(QStringLiteral("SaveWorkspace1"));
    QAction *saveAs = form->Action(QStringLiteral("SaveWorkspaceAs1"));
    QAction *close = form->Action(QStringLiteral("CloseWorkspace1"));
    // With an empty, unmodified workspace, the save, save-as and close commands and the pane's
    // save button all start disabled.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(saveAs->isEnabled());
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(frame->SaveFileButton()->isEnabled());

    // A change: the pane's save button and the window's save and close commands.
    frame->QDWorkspaceTreeView().AddFile(QStringLiteral("/srv/notes/readme.TXT"));
    EXPECT_TRUE(frame->SaveFileButton()->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_EQ(frame->WorkspaceTree()->EntryCount(TQDWorkspaceTreeView::catOtherFiles), 1);

    // Saved to the chosen file: the label names it and the save commands go off.
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("notes.qdk"));
    // The lambda also asserts that it is called as a save dialog, not an open one.
    frame->WorkspaceTree()->SetFileDialog([&](bool save, const QString &) {
        EXPECT_TRUE(save);
        return chosen;
    });
    save->trigger();
    EXPECT_TRUE(QFile::exists(chosen));
    EXPECT_FALSE(frame->QDWorkspaceTreeView().Modified());
    EXPECT_EQ(frame->WorkspaceFileLabel()->text(), chosen);
    EXPECT_FALSE(save->isEnabled());
    // A second change after the save means Close Workspace has something to ask about.
    frame->QDWorkspaceTreeView().AddFile(QStringLiteral("/srv/notes/todo.TXT"));

    // Close Workspace, declining to save: emptied, and the commands go off again.
    answers = { mrNo };
    close->trigger();
    EXPECT_EQ(
        questions, QStringList { QStringLiteral("Save changes to workspace ") + chosen + u'?' });
    EXPECT_FALSE(frame->QDWorkspaceTreeView().Modified());
    EXPECT_EQ(frame->WorkspaceTree()->EntryCount(TQDWorkspaceTreeView::catOtherFiles), 0);
    EXPECT_EQ(frame->WorkspaceFileLabel()->text(), QStringLiteral("No Workspace File Open"));
    EXPECT_FALSE(frame->SaveFileButton()->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(close->isEnabled());
    // The five category rows remain after closing; only their entries are removed.
    EXPECT_EQ(frame->WorkspaceTree()->model()->rowCount(), 5);
}

TEST_F(WorksheetBrowserTest, FilesDroppedOnTheWorkspaceJoinIt)
{
    // The editor's starting text lets the test confirm that the drop went to the workspace and not
    // into the editor.
    TSQLForm *form = open(QString(), QStringLiteral("select 1 from dual"));
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    QWidget *target = frame->WorkspaceDropTarget();
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QStringLiteral("/srv/sql/a.sql")),
        QUrl::fromLocalFile(QStringLiteral("/srv/notes/b.txt")) });
    const QPoint at = target->rect().center();
    // SendDrop reports in entered and dropped whether the target accepted each stage of the drag.
    const DropAnswer answer = SendDrop(target, at, data);
    EXPECT_TRUE(answer.entered);
    EXPECT_TRUE(answer.dropped);
    TQDWorkspaceTreeView *tree = frame->WorkspaceTree();
    // a.sql goes under the SQL category as its full path, and b.txt under Other Files.
    ASSERT_EQ(tree->EntryCount(TQDWorkspaceTreeView::catSQL), 1);
    EXPECT_EQ(tree->model()
                  ->index(0, 0, tree->CategoryNode(TQDWorkspaceTreeView::catSQL))
                  .data()
                  .toString(),
        QStringLiteral("/srv/sql/a.sql"));
    ASSERT_EQ(tree->EntryCount(TQDWorkspaceTreeView::catOtherFiles), 1);
    EXPECT_TRUE(tree->Modified());
    // The editor keeps its text.
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select 1 from dual"));
}

TEST_F(WorksheetBrowserTest, WorkspaceFileGoesToTheWorkspaceNotTheEditor)
{
    QTemporaryDir dir;
    // The mixed-case ".QdK" extension checks that a workspace file is recognised whatever the case
    // of its extension.
    const QString file = dir.filePath(QStringLiteral("Main.QdK"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<Main>\r\n"
                  "  <FileObject FileName='/srv/notes/readme.txt'/>\r\n</Main>");
    }
    TSQLForm *form = open(QString(), QStringLiteral("select 1 from dual"));
    // Opening through the editor's file path hands a workspace file to the pane, so the editor's
    // text and worksheet file name stay unchanged.
    form->OpenEditorFile(file, true);
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select 1 from dual"));
    EXPECT_TRUE(form->WorksheetFileName().isEmpty());
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->QDWorkspaceTreeView().FileName(), file);
    EXPECT_EQ(frame->WorkspaceFileLabel()->text(), file);
    EXPECT_EQ(frame->WorkspaceTree()->EntryCount(TQDWorkspaceTreeView::catOtherFiles), 1);
    EXPECT_TRUE(form->Action(QStringLiteral("SaveWorkspaceAs1"))->isEnabled());
    EXPECT_TRUE(form->Action(QStringLiteral("CloseWorkspace1"))->isEnabled());
}

TEST_F(WorksheetBrowserTest, OpenWorkspaceOffersSaveAsAndClose)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("team.qdk"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<Main>\r\n"
                  "  <FileObject FileName='/srv/notes/readme.txt'/>\r\n</Main>");
    }
    TSQLForm *form = open(QString());
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    // The dialog lambda returns the prepared file, so Open Workspace loads it without asking.
    frame->WorkspaceTree()->SetFileDialog([&](bool, const QString &) { return file; });
    form->Action(QStringLiteral("OpenWorkspace1"))->trigger();
    EXPECT_EQ(frame->QDWorkspaceTreeView().FileName(), file);
    EXPECT_TRUE(form->Action(QStringLiteral("SaveWorkspaceAs1"))->isEnabled());
    EXPECT_TRUE(form->Action(QStringLiteral("CloseWorkspace1"))->isEnabled());
    // A change and a save keep Save As on.
    frame->QDWorkspaceTreeView().AddFile(QStringLiteral("/srv/notes/todo.txt"));
    form->Action(QStringLiteral("SaveWorkspace1"))->trigger();
    EXPECT_TRUE(form->Action(QStringLiteral("SaveWorkspaceAs1"))->isEnabled());
}

} // namespace
} // namespace qd::test
