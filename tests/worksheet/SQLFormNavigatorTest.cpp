// The worksheet's Database page: the navigator reads the window's logon, and its objects
// dragged onto the editor are placed by the padding rule, its columns by the comma rule; dragged
// onto the workspace they are kept in its file and show their hints through the main window's.

#include "BrowserPaneTestSupport.h"
#include "WorksheetTestSupport.h"
#include "common/SendDrop.h"

#include "browsers/DBNavTreeView.h"
#include "browsers/FrameSQLBrowser.h"
#include "browsers/QDWorkspaceTreeView.h"
#include "shell/NodeHints.h"
#include "shell/Settings.h"
#include "worksheet/EditorPane.h"

#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolTip>

#include <memory>

namespace qd::test {
namespace {

// Fixture that adds the browser pane to the worksheet fixture. Each test opens a form, waits for
// the navigator's threaded reads to finish, and then finds nodes by their displayed text.
class WorksheetNavigatorTest : public WithBrowserPane<WorksheetTest> {
protected:
    void SetUp() override
    {
        WithBrowserPane<WorksheetTest>::SetUp();
        // Both hooks are installed only after the base SetUp has run. The workspace hints are what
        // the tooltip check in the last test relies on.
        InstallNavigatorHooks();
        InstallWorkspaceHints();
    }

    // Returns the first child of node whose column-0 text equals text, or null. A null node also
    // yields null, so calls can be chained as child(child(...)), and one missing level makes the
    // whole chain null.
    static QTreeWidgetItem *child(QTreeWidgetItem *node, const QString &text)
    {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    }

    // Searches top-level items only, where the owners such as DEMO and HR sit, and returns the
    // first match or null.
    static QTreeWidgetItem *owner(TDBNavTreeView *tree, const QString &text)
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == text)
                return tree->topLevelItem(i);
        return nullptr;
    }

    // What the tree hands to a drag of node.
    static std::unique_ptr<QMimeData> dragOf(TDBNavTreeView *tree, QTreeWidgetItem *node)
    {
        // The model builds the payload from the node's index and the unique_ptr takes ownership of
        // it. Null means the node starts no drag, as the owner and category nodes do.
        return std::unique_ptr<QMimeData>(tree->model()->mimeData({ tree->indexFromItem(node) }));
    }

    static void setSetting(TSQLForm *form, const char *name, const Variant &value)
    {
        // The result of FindSetting is used unchecked, so name must be a setting the form has.
        form->Settings().FindSetting(QLatin1String(name))->SetValue(value);
    }

    static void dropAtEnd(TSQLForm *form, const QMimeData &payload)
    {
        QWidget *target = form->Editor()->dropTarget();
        // The point is 20 pixels in from the right edge and 5 down, so the text lands at the end
        // of the single line "select ".
        const QPoint point(target->width() - 20, 5);
        const DropAnswer answer = SendDrop(target, point, payload);
        // An ASSERT in this helper returns only from the helper. The calling test goes on, and its
        // text check then fails.
        ASSERT_TRUE(answer.entered);
        ASSERT_TRUE(answer.dropped);
    }
};

TEST_F(WorksheetNavigatorTest, DatabasePageListsTheOwnersAndTheLogonUsersObjects)
{
    TSQLForm *form = open();
    TFrameSQLBrowser *frame = frameOf(form);
    ASSERT_NE(frame, nullptr);
    // Page index 1 of the frame's tabs must be the navigator frame.
    EXPECT_EQ(frame->Pages()->widget(1)->objectName(), QStringLiteral("DBNavTreeViewFrame1"));
    TDBNavTreeView *tree = frame->NavigatorTree();
    EXPECT_TRUE(tree->dragEnabled());
    EXPECT_TRUE(tree->Threaded());
    // Reads run on threads, so the test waits until owners are listed and no read is pending
    // before it walks the tree.
    ASSERT_TRUE(
        waitFor([&] { return tree->topLevelItemCount() > 0 && tree->RunningReads() == 0; }));
    QTreeWidgetItem *demo = owner(tree, QStringLiteral("DEMO"));
    ASSERT_NE(demo, nullptr);
    EXPECT_NE(owner(tree, QStringLiteral("HR")), nullptr);
    // The logon user's owner node is made current and expanded, and the objects below are looked
    // up under it.
    EXPECT_EQ(tree->currentItem(), demo);
    EXPECT_TRUE(demo->isExpanded());
    struct Case {
        const char *category;
        const char *object;
    };
    // One known object per category under DEMO, each traced by its category name.
    for (const Case &c : { Case { "Tables", "EMP" }, Case { "Views", "EMP_DEPT" },
             Case { "Packages", "EMP_API" }, Case { "Sequences", "EMP_SEQ" } }) {
        SCOPED_TRACE(c.category);
        EXPECT_NE(child(child(demo, QLatin1String(c.category)), QLatin1String(c.object)), nullptr);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WorksheetNavigatorTest, DroppedObjectsArePaddedAndColumnsSeparatedByCommas)
{
    TSQLForm *form = open();
    TDBNavTreeView *tree = frameOf(form)->NavigatorTree();
    ASSERT_TRUE(
        waitFor([&] { return tree->topLevelItemCount() > 0 && tree->RunningReads() == 0; }));
    QTreeWidgetItem *emp
        = child(child(owner(tree, QStringLiteral("DEMO")), QStringLiteral("Tables")),
            QStringLiteral("EMP"));
    ASSERT_NE(emp, nullptr);
    // Expanding EMP starts a read of its columns, and ENAME exists only once that read is done.
    emp->setExpanded(true);
    ASSERT_TRUE(waitFor([&] { return tree->RunningReads() == 0; }));
    QTreeWidgetItem *ename = child(emp, QStringLiteral("ENAME"));
    ASSERT_NE(ename, nullptr);
    const std::unique_ptr<QMimeData> table = dragOf(tree, emp);
    const std::unique_ptr<QMimeData> column = dragOf(tree, ename);
    ASSERT_TRUE(table && column);
    // Owner and category nodes start no drag.
    EXPECT_EQ(dragOf(tree, emp->parent()), nullptr);

    // Each row gives the three drag settings and the text expected after "select ". For example,
    // row 4 (comma Before, padding After, 2 spaces) inserts two spaces, a comma and then ENAME.
    // Row 3 shows that padding None drops the 3 spaces entirely.
    struct Case {
        const std::unique_ptr<QMimeData> &payload;
        const char *comma;
        const char *padding;
        int spaces;
        const char *inserted;
    } const cases[] = {
        { table, "After", "Before", 2, "  EMP" },
        { table, "Before", "After", 1, "EMP " },
        { table, "After", "None", 3, "EMP" },
        { column, "Before", "After", 2, "  ,ENAME" },
        { column, "After", "Before", 1, "ENAME, " },
        { column, "None", "Before", 3, "ENAME   " },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.inserted));
        setSetting(form, "DragAndDropComma", Variant(QLatin1String(c.comma)));
        setSetting(form, "DragAndDropPadding", Variant(QLatin1String(c.padding)));
        setSetting(form, "DragAndDropSpaces", Variant(c.spaces));
        // The editor is reset before each drop, so every case starts from the same text.
        form->Editor()->setText(QStringLiteral("select "));
        dropAtEnd(form, *c.payload);
        EXPECT_EQ(form->Editor()->text(), QStringLiteral("select ") + QLatin1String(c.inserted));
    }

    // A running (read-only) editor refuses navigator objects too.
    form->Editor()->setReadOnly(true);
    // The enter event alone decides here: a read-only editor must not accept it, so no drop could
    // follow.
    QDragEnterEvent refused(
        QPoint(5, 5), Qt::CopyAction, table.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Editor()->dropTarget(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(WorksheetNavigatorTest, ObjectDraggedIntoTheWorkspaceIsSavedReopenedAndHinted)
{
    TSQLForm *form = open();
    TFrameSQLBrowser *frame = frameOf(form);
    TDBNavTreeView *navigator = frame->NavigatorTree();
    ASSERT_TRUE(waitFor(
        [&] { return navigator->topLevelItemCount() > 0 && navigator->RunningReads() == 0; }));
    QTreeWidgetItem *emp
        = child(child(owner(navigator, QStringLiteral("DEMO")), QStringLiteral("Tables")),
            QStringLiteral("EMP"));
    ASSERT_NE(emp, nullptr);
    const std::unique_ptr<QMimeData> payload = dragOf(navigator, emp);
    ASSERT_NE(payload, nullptr);

    // The workspace's drop target takes the same payload the editor does.
    QWidget *target = frame->WorkspaceDropTarget();
    const QPoint at = target->rect().center();
    const DropAnswer answer = SendDrop(target, at, *payload);
    ASSERT_TRUE(answer.entered);
    ASSERT_TRUE(answer.dropped);

    TQDWorkspaceTreeView *workspace = frame->WorkspaceTree();
    // Lists the texts of the rows under the Database category. It is called anew after each step,
    // so each check sees the current model.
    auto databaseEntries = [&] {
        QStringList names;
        const QModelIndex category = workspace->CategoryNode(TQDWorkspaceTreeView::catDatabase);
        for (int i = 0; i < workspace->model()->rowCount(category); ++i)
            names << workspace->model()->index(i, 0, category).data().toString();
        return names;
    };
    ASSERT_EQ(databaseEntries().size(), 1);
    // The entry's text only has to contain the table name, not equal it.
    EXPECT_TRUE(databaseEntries().first().contains(QStringLiteral("EMP")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.qdk"));
    // A save request gets the temporary file and any other request gets an empty name, so Save
    // writes there without a real dialog.
    workspace->SetFileDialog([&](bool save, const QString &) { return save ? file : QString(); });
    ASSERT_TRUE(workspace->Save());
    ASSERT_TRUE(workspace->Close(false));
    // Close(false) leaves the Database category empty, so the entry counted after Open can only
    // come from the file.
    EXPECT_TRUE(databaseEntries().isEmpty());

    workspace->Open(file, false);
    EXPECT_EQ(workspace->FileName(), file);
    ASSERT_EQ(databaseEntries().size(), 1);
    const QModelIndex reopened = workspace->model()->index(
        0, 0, workspace->CategoryNode(TQDWorkspaceTreeView::catDatabase));
    // The reopened entry still resolves to the same owner, name and type as the dragged table.
    const TDBNavRec rec = workspace->ObjectInfo(reopened)->AsTDBNavRec();
    EXPECT_EQ(rec.ObjectOwner, QStringLiteral("DEMO"));
    EXPECT_EQ(rec.ObjectName, QStringLiteral("EMP"));
    EXPECT_EQ(rec.ObjectType, ooTable);

    // The main window's hint filter answers for the workspace's entries as for the navigator's.
    ASSERT_GT(workspace->model()->rowCount(reopened), 0) << "the table's columns come with it";
    const QModelIndex column = workspace->model()->index(0, 0, reopened);
    // Expanding and scrolling give the column a visible rect, which is needed to place the help
    // event on it.
    workspace->expand(reopened);
    workspace->scrollTo(column);
    QString expected;
    // The hint the workspace builds itself for the column is what the tooltip must show.
    workspace->GetNodeHint(column, workspace->OracleSession(), expected);
    ASSERT_FALSE(expected.isEmpty());
    // A plain QObject stands in for the main window. The filter is its child, so it is deleted
    // with it at the end of the test.
    QObject mainWindow;
    new TNodeHintFilter(&mainWindow);
    const QPoint onColumn = workspace->visualRect(column).center();
    // The event carries both the viewport-local point and its global position.
    QHelpEvent help(QEvent::ToolTip, onColumn, workspace->viewport()->mapToGlobal(onColumn));
    QApplication::sendEvent(workspace->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), expected);
    QToolTip::hideText();
    QString hint;
    QRect area;
    const QPoint onCategory = workspace->visualRect(reopened.parent()).center();
    // The category row under the cursor has no hint, so FindNodeHint reports false.
    EXPECT_FALSE(FindNodeHint(workspace->viewport(), onCategory, hint, area));
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace qd::test
