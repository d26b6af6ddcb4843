// The worksheet and its file tree: templates, wizard files and SQL files dropped on the editor,
// and the file tree's Edit, Edit In New Window and Add To Workspace commands.
#include "BrowserPaneTestSupport.h"
#include "WorksheetTestSupport.h"
#include "common/SendDrop.h"

#include "browsers/FrameSQLTreeBrowser.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "browsers/SQLTreeBrowser.h"
#include "worksheet/EditorPane.h"
#include "worksheet/SQLTreeBrowserDrag.h"
#include "worksheet/WizardForm.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace qd::test {
namespace {

class WorksheetFileTreeTest : public WithBrowserPane<WorksheetTest> {
protected:
    // Writes the bytes into the fixture's temporary directory and returns the full path; a failed
    // open only records a non-fatal failure, so the test still gets the path and goes on with an
    // empty or missing file.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The real drag: enter and drop events on the editor's drop target at its top left, where
    // the caret lands on the first line's start.
    static void dragOnEditor(TSQLForm *form, const TSQLBrowserFileInfo &info)
    {
        // The payload is built from the same file info the file tree drags, so the drop goes
        // through the editor's decoding of the mime data rather than through dropFileTreeItem; the
        // unique_ptr owns the data ToMimeData returns.
        std::unique_ptr<QMimeData> data(TSQLTreeBrowserDrag(info).ToMimeData());
        QWidget *target = form->Editor()->dropTarget();
        const QPoint at(2, 2);
        // Both flags must hold: entered false means the drop target refused the payload type on
        // enter, dropped false means it refused the drop itself.
        const DropAnswer answer = SendDrop(target, at, *data);
        EXPECT_TRUE(answer.entered);
        EXPECT_TRUE(answer.dropped);
    }

    // One directory per test, removed with the fixture; every file the tests write lands here, and
    // the popup test points both the SQL and the template directory at it.
    QTemporaryDir dir;
};

TEST_F(WorksheetFileTreeTest, ATemplateLeavesTheCaretAtItsMarker)
{
    TSQLForm *form = open(QString(), QString());
    // The '|' is the caret marker: it and the trailing newline are left out of the text, and the
    // caret goes to column 14, the length of "select * from ".
    const QString single = write(QStringLiteral("one.tem"), "select * from |dual\n");
    // Kind, the directory with its trailing slash, then the file's full path.
    TSQLBrowserFileInfo info { tbtTemplate, dir.path() + u'/', single };
    dragOnEditor(form, info);
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select * from dual"));
    EXPECT_EQ(form->Editor()->caretLine(), 0);
    EXPECT_EQ(form->Editor()->caretColumn(), 14);

    // Dropped at column 4 of the second line: the following lines take the same indent, and the
    // caret goes to the marker's line and column from there.
    form->Editor()->setText(QStringLiteral("begin\n    \nend;"));
    const QString block = write(QStringLiteral("block.tem"), "if x then\n  |null;\nend if;");
    form->Editor()->setCaret(1, 4);
    form->dropFileTreeItem(tbtTemplate, block);
    EXPECT_EQ(form->Editor()->text(),
        QStringLiteral("begin\n    if x then\n      null;\n    end if;\nend;"));
    EXPECT_EQ(form->Editor()->caretLine(), 2);
    EXPECT_EQ(form->Editor()->caretColumn(), 6);

    // Without a marker the caret stays where the insertion began.
    form->Editor()->setText(QString());
    form->dropFileTreeItem(tbtTemplate, write(QStringLiteral("plain.tem"), "commit;"));
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("commit;"));
    // The editor was emptied, so the insertion began at column 0.
    EXPECT_EQ(form->Editor()->caretColumn(), 0);
}

TEST_F(WorksheetFileTreeTest, AWizardFileShowsItsPagesAndInsertsItsText)
{
    // The second argument is the editor's starting text: the caret set below lands between its two
    // x's.
    TSQLForm *form = open(QString(), QStringLiteral("xx"));
    // Lines end in CRLF; wiz0 and wiz1 are the two text lines, and the single page has one value,
    // DEPT, which the text refers to as &dept.
    const QString wizard = write(QStringLiteral("emp.qdz"),
        "[wizard]\r\nversion=1\r\nwizlines=2\r\nwiz0=select *\r\nwiz1=  from emp where deptno "
        "= &dept\r\npages=1\r\n[Page0]\r\nvalues=1\r\nvalname0=DEPT\r\n");
    // Starts at -1 so the check below fails if the timer never reached the wizard.
    int pages = -1;
    // dropFileTreeItem blocks in the wizard's modal loop, so this zero-delay timer fires inside
    // that loop, types 20 into the first value and presses OK; the ASSERT only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto *runner = qobject_cast<TfrmWizard *>(QApplication::activeModalWidget());
        ASSERT_NE(runner, nullptr);
        pages = runner->pcPages()->count();
        QTest::keyClicks(runner->ValueControl(0), QStringLiteral("20"));
        QTest::mouseClick(runner->btnOK(), Qt::LeftButton);
    });
    form->Editor()->setCaret(0, 1);
    form->dropFileTreeItem(tbtWizard, wizard);
    EXPECT_EQ(pages, 1);
    // Traced: the text goes in at column 1, so the second wizard line gets one space more (two
    // become three), as a template's following lines take the insertion column as indent; &dept
    // becomes 20.
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("xselect *\n   from emp where deptno = 20x"));
    EXPECT_EQ(form->Editor()->caretLine(), 0);
    // No marker in a wizard's text, so the caret stays where the insertion began.
    EXPECT_EQ(form->Editor()->caretColumn(), 1);

    // Cancelled: nothing is inserted.
    QTimer::singleShot(0, [] {
        // Clicks Cancel only if a wizard is really the active modal widget, so a missing dialog
        // leaves the timer doing nothing.
        if (auto *runner = qobject_cast<TfrmWizard *>(QApplication::activeModalWidget()))
            QTest::mouseClick(runner->btnCancel(), Qt::LeftButton);
    });
    form->dropFileTreeItem(tbtWizard, wizard);
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("xselect *\n   from emp where deptno = 20x"));
}

TEST_F(WorksheetFileTreeTest, AnSQLFileDroppedOpensInTheEditor)
{
    TSQLForm *form = open(QString(), QString());
    const QString script = write(QStringLiteral("report.sql"), "select sysdate from dual;");
    dragOnEditor(form, { tbtSQL, dir.path() + u'/', script });
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select sysdate from dual;"));
    // A dropped SQL file replaces the editor text and becomes the worksheet's file, unlike a
    // template, which is inserted.
    EXPECT_EQ(form->WorksheetFileName(), script);
}

TEST_F(WorksheetFileTreeTest, PopupCommandsFollowTheSelectedNode)
{
    // The tree shows these as nodes captioned "a" and "t", without their extensions, which is how
    // nodeNamed finds them below.
    write(QStringLiteral("a.sql"), "select 1 from dual");
    write(QStringLiteral("t.tem"), "x");
    TSQLForm *form = open(QString(), QString());
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    SQLTreeBrowserInterface &files = frame->SQLTreeBrowser();
    files.SetSQLDir(dir.path());
    files.SetTemplateDir(dir.path());
    files.ReadSQLDir(false);
    files.ReadTemplateDir(false);
    TSQLTreeBrowser *tree = frame->FileTree();
    QMenu *popup = frame->FileTreePopup();
    // A missing action records a failure naming it and then counts as hidden.
    auto visible = [popup](const char *name) {
        QAction *action = popup->findChild<QAction *>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action && action->isVisible();
    };
    // First exact match anywhere in the tree, or nullptr when there is none.
    auto nodeNamed = [tree](const QString &caption) -> QTreeWidgetItem * {
        const auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0, nullptr);
    };
    struct Case {
        const char *node;
        bool edit, newWindow;
    };
    // An SQL file shows all three commands, a template shows Edit and Add To Workspace but not
    // Edit In New Window, and the node captioned SQL shows none of them.
    for (const Case &c :
        { Case { "a", true, true }, Case { "t", true, false }, Case { "SQL", false, false } }) {
        SCOPED_TRACE(c.node);
        QTreeWidgetItem *node = nodeNamed(QLatin1String(c.node));
        ASSERT_NE(node, nullptr);
        tree->setCurrentItem(node);
        // Emitting aboutToShow runs the popup's visibility update without showing the menu.
        emit popup->aboutToShow();
        EXPECT_EQ(visible("Edit1"), c.edit);
        EXPECT_EQ(visible("AddToWorkspace1"), c.edit);
        EXPECT_EQ(visible("EditInNewWindow1"), c.newWindow);
    }
    // Add To Workspace takes the node's kind; Edit opens the SQL file here.
    tree->setCurrentItem(nodeNamed(QStringLiteral("t")));
    popup->findChild<QAction *>(QStringLiteral("AddToWorkspace1"))->trigger();
    // The template node went into the workspace's templates category, one entry.
    EXPECT_EQ(frame->WorkspaceTree()->EntryCount(TQDWorkspaceTreeView::catTemplates), 1);
    tree->setCurrentItem(nodeNamed(QStringLiteral("a")));
    popup->findChild<QAction *>(QStringLiteral("Edit1"))->trigger();
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("select 1 from dual"));
}

} // namespace
} // namespace qd::test
