#include "browsers/SQLTreeBrowser.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace qd;

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The captions below node, as "caption[children]" with children in order.
QString outline(const QTreeWidgetItem *node)
{
    QString text = node->text(0);
    if (node->childCount() == 0)
        return text;
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << outline(node->child(i));
    return text + u'[' + children.join(u' ') + u']';
}

QTreeWidgetItem *childNamed(QTreeWidgetItem *node, const QString &caption)
{
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == caption)
            return node->child(i);
    }
    return nullptr;
}

// A folder of scripts: a.sql, A.B.SQL, X.SQL, notes.txt, sub/c.sql, sub/deeper/d.sql, a hidden
// folder and a hidden file that hold SQL files, and a template and a wizard.
class FileTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        top = dir.filePath("scripts");
        for (const char *name : { "a.sql", "A.B.SQL", "X.SQL", "notes.txt", "sub/c.sql",
                 "sub/deeper/d.sql", ".hidden/h.sql", ".h.sql", "t.tem", "w.qdz" })
            touch(top + u'/' + QLatin1String(name));
        other = dir.filePath("other");
        touch(other + "/o.sql");
    }

    QTreeWidgetItem *sqlFolder(int index) const { return tree.RootNode(tbtSQL)->child(index); }
    void expectConsistent() const { EXPECT_EQ(tree.Check(), QString()); }

    QTemporaryDir dir;
    QString top;
    QString other;
    TSQLTreeBrowser tree;
};

} // namespace

TEST_F(FileTree, ListsEachFolderWithItsSubFoldersAndMatchingFiles)
{
    tree.SetSQLDir("  " + top + ";" + other + ";  ");
    EXPECT_EQ(tree.SQLDirs().size(), 3);
    tree.SetTemplateDir(top);
    tree.ReadSQLDir(false);
    tree.ReadTemplateDir(false);
    tree.ReadWizardDir(false);
    expectConsistent();

    QTreeWidgetItem *sql = tree.RootNode(tbtSQL);
    ASSERT_EQ(sql->childCount(), 3);
    // Folders first, then files without their last extension, each by name with letter case
    // ignored ("a.b.sql" before "a.sql"); hidden entries are not listed,
    // and the mask matches capitals too.
    EXPECT_EQ(outline(sqlFolder(0)), top + "[sub[deeper[d] c] A.B a X]");
    EXPECT_EQ(outline(sqlFolder(1)), other + "[o]");
    // The trailing ";" names an empty folder: a node without caption or children.
    EXPECT_EQ(sqlFolder(2)->text(0), QString());
    EXPECT_EQ(sqlFolder(2)->childCount(), 0);
    EXPECT_EQ(outline(tree.RootNode(tbtTemplate)), "Templates[" + top + "[sub[deeper] t]]");
    EXPECT_EQ(outline(tree.RootNode(tbtWizard)), "Wizards");

    const auto file = tree.FileInfo(childNamed(sqlFolder(0), "X"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->FileType, tbtSQL);
    EXPECT_EQ(file->DirName, top + "/");
    EXPECT_EQ(file->FileName, top + "/X.SQL");
    const auto folder = tree.FileInfo(childNamed(sqlFolder(0), "sub"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->DirName, top + "/sub");
    EXPECT_EQ(folder->FileName, QString());
    const auto listed = tree.FileInfo(sqlFolder(0));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->DirName, top);
    EXPECT_FALSE(tree.FileInfo(sql));

    tree.setCurrentItem(childNamed(childNamed(sqlFolder(0), "sub"), "c"));
    ASSERT_TRUE(tree.SelectedFileInfo());
    EXPECT_EQ(tree.SelectedFileInfo()->FileName, top + "/sub/c.sql");

    // The masks can be changed, and a full read starts again.
    tree.SetSQLFilter("*.TXT");
    tree.ReadSQLDir(false);
    EXPECT_EQ(outline(sqlFolder(0)), top + "[sub[deeper] notes]");
    tree.SetSQLFilter("?.s*"); // "?" stands for one character
    tree.ReadSQLDir(false);
    EXPECT_EQ(outline(sqlFolder(0)), top + "[sub[deeper[d] c] a X]");
    expectConsistent();
}

TEST_F(FileTree, RefreshChangesOnlyWhatChangedOnDisk)
{
    tree.SetSQLDir(top);
    tree.ReadSQLDir(false);
    QTreeWidgetItem *folder = sqlFolder(0);
    QTreeWidgetItem *sub = childNamed(folder, "sub");
    QTreeWidgetItem *a = childNamed(folder, "a");
    QTreeWidgetItem *ab = childNamed(folder, "A.B");
    sub->setExpanded(true);
    folder->setExpanded(true);
    tree.setCurrentItem(a);
    const int entries = tree.EntryCount();

    ASSERT_TRUE(QFile::remove(top + "/X.SQL"));
    tree.ReadSQLDir(true);
    expectConsistent();
    EXPECT_EQ(outline(folder), top + "[sub[deeper[d] c] A.B a]");
    EXPECT_EQ(tree.EntryCount(), entries - 1);
    // The other nodes are the same nodes, with their expansion and selection.
    EXPECT_EQ(sqlFolder(0), folder);
    EXPECT_EQ(childNamed(folder, "sub"), sub);
    EXPECT_EQ(childNamed(folder, "A.B"), ab);
    EXPECT_TRUE(sub->isExpanded());
    EXPECT_EQ(tree.currentItem(), a);

    // A new file takes its place in order; a deleted folder goes with everything below it.
    touch(top + "/b.sql");
    ASSERT_TRUE(QDir(top + "/sub").removeRecursively());
    tree.ReadSQLDir(true);
    expectConsistent();
    EXPECT_EQ(outline(folder), top + "[A.B a b]");
    EXPECT_EQ(childNamed(folder, "a"), a);
    EXPECT_EQ(tree.EntryCount(), 4);

    // A folder dropped from the list goes; a folder named twice keeps two nodes.
    tree.SetSQLDir(other + ";" + other);
    tree.ReadSQLDir(true);
    expectConsistent();
    ASSERT_EQ(tree.RootNode(tbtSQL)->childCount(), 2);
    EXPECT_EQ(outline(sqlFolder(0)), other + "[o]");
    EXPECT_EQ(outline(sqlFolder(1)), other + "[o]");
    QTreeWidgetItem *second = sqlFolder(1);
    tree.ReadSQLDir(true);
    EXPECT_EQ(sqlFolder(1), second);
    expectConsistent();
}

TEST_F(FileTree, AMissingFolderAndAFolderLinkLoopEnd)
{
    ASSERT_TRUE(QFile::link(top, top + "/sub/back")); // leads back up the path
    ASSERT_TRUE(QFile::link(top + "/sub/deeper", top + "/side")); // leads elsewhere
    tree.SetSQLDir(top + ";" + dir.filePath("missing"));
    tree.ReadSQLDir(false);
    expectConsistent();
    EXPECT_EQ(outline(sqlFolder(0)), top + "[side[d] sub[back deeper[d] c] A.B a X]");
    EXPECT_EQ(outline(sqlFolder(1)), dir.filePath("missing"));
    tree.ReadSQLDir(true);
    expectConsistent();
    EXPECT_EQ(outline(sqlFolder(0)), top + "[side[d] sub[back deeper[d] c] A.B a X]");
}

TEST_F(FileTree, FilesAreDraggedAsTheirKindAndPath)
{
    tree.SetSQLDir(top);
    tree.ReadSQLDir(false);
    QTreeWidgetItem *file = childNamed(sqlFolder(0), "a");
    std::unique_ptr<QMimeData> data(tree.mimeData({ file }));
    ASSERT_TRUE(data);
    TSQLTreeBrowserDrag drag;
    ASSERT_TRUE(drag.FromMimeData(data.get()));
    EXPECT_EQ(drag.FileType, tbtSQL);
    EXPECT_EQ(drag.FileName, top + "/a.sql");
    EXPECT_EQ(drag.DirName, top + "/");
    EXPECT_EQ(data->urls().value(0).toLocalFile(), top + "/a.sql");

    // Folders and roots carry nothing.
    EXPECT_EQ(tree.mimeData({ sqlFolder(0) }), nullptr);
    EXPECT_EQ(tree.mimeData({ tree.RootNode(tbtSQL) }), nullptr);

    // A payload that is not ours, or cut short, is refused and changes nothing.
    QMimeData bad;
    bad.setData(
        TSQLTreeBrowserDrag::MimeType, data->data(TSQLTreeBrowserDrag::MimeType).chopped(3));
    EXPECT_FALSE(drag.FromMimeData(&bad));
    bad.setData(TSQLTreeBrowserDrag::MimeType, "nonsense");
    EXPECT_FALSE(drag.FromMimeData(&bad));
    EXPECT_FALSE(drag.FromMimeData(nullptr));
    EXPECT_EQ(drag.FileName, top + "/a.sql");
}
