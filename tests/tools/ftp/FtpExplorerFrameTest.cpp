// The FTP window's local pane: folders and files of the disk, new folders, copy and move by
// drops, deletes to the trash and for good.
#include "tools/ftp/FtpExplorerFrame.h"

#include "common/ScriptedScreensTest.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace qd {
namespace {

// Opens the file for writing, which truncates any existing content, and returns true only when
// every byte was written; a short write counts as a failure.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file never
// equals any nonempty expected content.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh temporary tree with source/a.sql ("select 1"), source/b.sql ("select 2")
// and an empty target folder, plus a shown frame; the messages, questions and answers the tests
// check or script are inherited from ScriptedScreensTest.
class FtpExplorerFrameTest : public test::ScriptedScreensTest {
protected:
    // QTemporaryDir deletes the directory and everything under it when the fixture is destroyed.
    QTemporaryDir dir;
    QString root;
    // Members are destroyed in reverse order, so the frame goes before the temporary directory it
    // is looking at is removed.
    std::unique_ptr<TconExplorerFrame> frame;

    void SetUp() override
    {
        ScriptedScreensTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // cleanPath drops any trailing slash and redundant separators, so root + "/target"
        // matches, character for character, the paths the frame reports back.
        root = QDir::cleanPath(dir.path());
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("source")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("target")));
        ASSERT_TRUE(WriteFile(root + QStringLiteral("/source/a.sql"), "select 1"));
        ASSERT_TRUE(WriteFile(root + QStringLiteral("/source/b.sql"), "select 2"));
        frame = std::make_unique<TconExplorerFrame>();
        frame->resize(800, 500);
        // The frame must be shown so the views are laid out; visualRect and indexAt in the drop
        // helper only give usable geometry for a visible widget.
        frame->show();
    }

    // Lets the file models read what they watch.
    bool ListShows(const QStringList &names)
    {
        // Polls for up to 60 seconds; the names are sorted before comparing, so callers must pass
        // them already sorted, e.g. { "b.sql", "renamed.sql" }.
        return QTest::qWaitFor(
            [&] {
                // The model, the parent index and the row count are all re-read on each poll,
                // because QFileSystemModel adds rows as its background reads finish.
                QFileSystemModel *model = frame->FileModel();
                const QModelIndex parent = model->index(frame->CurrentFolder());
                QStringList shown;
                for (int row = 0; row < model->rowCount(parent); ++row)
                    shown << model->fileName(model->index(row, 0, parent));
                // The model's own row order is not relied on.
                shown.sort();
                return shown == names;
            },
            60000);
    }

    // Drags local files over the folder tree's node of folder and drops them there.
    bool DropOnTree(const QMimeData &mime, const QString &folder, Qt::KeyboardModifiers keys)
    {
        QTreeView *tree = frame->shlltrvwFolders;
        const QModelIndex node = frame->FolderModel()->index(folder);
        // The folder models read the disk in the background: wait until the node is shown,
        // and drop nowhere else.
        tree->scrollTo(node);
        // qWaitFor uses its default timeout here. The node counts as shown only when the point at
        // the centre of its rectangle maps back to it, so a node that is scrolled away or covered
        // fails. scrollTo is repeated because rows loaded above it can push it out of view again.
        const bool shown = QTest::qWaitFor([&] {
            tree->scrollTo(node);
            const QRect rect = tree->visualRect(node);
            return rect.isValid() && tree->indexAt(rect.center()) == node;
        });
        // The folder path goes into the failure message; returning false lets the caller's ASSERT
        // end the test.
        EXPECT_TRUE(shown) << folder.toStdString();
        if (!shown)
            return false;
        const QPoint at = tree->visualRect(node).center();
        // Enter, move and drop are sent in that order, as in a real drag. Both actions are
        // offered, so only the modifier keys decide between a move and a copy.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(tree->viewport(), &move);
        // A target that refuses the drag-move gets no drop, as in a real drag; this is how the
        // trash refusal reaches the caller as false.
        if (!move.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        // Only whether the drop was accepted is returned; the tests check the disk themselves.
        return drop.isAccepted();
    }
};

// Only existing directories outside the trash count. The empty path, a missing path, a file, the
// trash itself and its files folder are rejected; an ordinary folder and the filesystem root are
// accepted.
TEST_F(FtpExplorerFrameTest, RealFoldersAreFoldersOutsideTheTrash)
{
    // The trash is looked up under the generic data location. It is created here so the trash
    // cases fail for being the trash, not for being missing.
    const QString trash
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    ASSERT_TRUE(QDir().mkpath(trash + "/files"));
    const struct {
        QString path;
        bool real;
    } cases[] = {
        { QString(), false },
        { root + "/missing", false },
        { root + "/source/a.sql", false },
        { trash, false },
        { trash + "/files", false },
        { root + "/source", true },
        { QStringLiteral("/"), true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TconExplorerFrame::IsRealFolder(c.path), c.real) << c.path.toStdString();
}

// With "New Folder" and "New Folder 2" already there, the first click takes the lowest free
// number, 1. With 1 and 2 taken, the second click takes 3.
TEST_F(FtpExplorerFrameTest, NewFolderTakesTheFirstFreeName)
{
    frame->SetFolder(root + "/target");
    // SetFolder also makes the tree's selected folder the new folder.
    EXPECT_EQ(frame->SelectedFolderPath(), root + "/target");
    ASSERT_TRUE(QDir(root).mkpath("target/New Folder"));
    ASSERT_TRUE(QDir(root).mkpath("target/New Folder 2"));
    frame->tlbLocalNewFolderClick();
    EXPECT_TRUE(QFileInfo(root + "/target/New Folder 1").isDir());
    frame->tlbLocalNewFolderClick();
    EXPECT_TRUE(QFileInfo(root + "/target/New Folder 3").isDir());
    // A successful creation shows no message.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(ListShows({ "New Folder", "New Folder 1", "New Folder 2", "New Folder 3" }));

    // A folder where nothing can be made, even by the superuser.
    frame->SetFolder(QStringLiteral("/proc/self/fdinfo"));
    frame->tlbLocalNewFolderClick();
    EXPECT_EQ(messages, QStringList { "Unable to create folder." });
}

// A plain drop moves, so the source is gone and the target holds its content. A Ctrl drop copies,
// so both sides hold the same bytes.
TEST_F(FtpExplorerFrameTest, ADropMovesAndACtrlDropCopies)
{
    std::unique_ptr<QMimeData> first(TDragLocalFile::Create({ root + "/source/a.sql" }));
    ASSERT_TRUE(DropOnTree(*first, root + "/target", Qt::NoModifier));
    EXPECT_FALSE(QFile::exists(root + "/source/a.sql"));
    EXPECT_EQ(ReadFile(root + "/target/a.sql"), "select 1");

    // The second drag data is kept so that it can be dropped again below.
    std::unique_ptr<QMimeData> second(TDragLocalFile::Create({ root + "/source/b.sql" }));
    ASSERT_TRUE(DropOnTree(*second, root + "/target", Qt::ControlModifier));
    EXPECT_EQ(ReadFile(root + "/source/b.sql"), "select 2");
    EXPECT_EQ(ReadFile(root + "/target/b.sql"), "select 2");

    // A name already there is not overwritten, and the failure is told.
    ASSERT_TRUE(WriteFile(root + "/source/b.sql", "changed"));
    // The drop itself is still accepted; the clash is reported as a message, not by refusing the
    // drag.
    ASSERT_TRUE(DropOnTree(*second, root + "/target", Qt::NoModifier));
    EXPECT_EQ(ReadFile(root + "/target/b.sql"), "select 2");
    EXPECT_EQ(ReadFile(root + "/source/b.sql"), "changed");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Could not move to "));

    // A folder does not go into itself.
    std::unique_ptr<QMimeData> folder(TDragLocalFile::Create({ root + "/target" }));
    ASSERT_TRUE(DropOnTree(*folder, root + "/target", Qt::NoModifier));
    EXPECT_TRUE(QFileInfo(root + "/target/b.sql").exists());
    EXPECT_EQ(messages.size(), 2);
}

// The trash refuses at the drag-move step, so no drop is sent and a.sql stays where it was.
TEST_F(FtpExplorerFrameTest, DropsOnTheTrashAreRefused)
{
    const QString trash
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    ASSERT_TRUE(QDir().mkpath(trash));
    std::unique_ptr<QMimeData> mime(TDragLocalFile::Create({ root + "/source/a.sql" }));
    EXPECT_FALSE(DropOnTree(*mime, trash, Qt::NoModifier));
    EXPECT_TRUE(QFile::exists(root + "/source/a.sql"));
}

// Plain URL data from outside the application, not TDragLocalFile data, dropped on the file list
// is copied into the list's current folder. The point (20, 20) lies inside the viewport, and no
// drag-move is sent.
TEST_F(FtpExplorerFrameTest, DesktopFilesDroppedOnTheListAreCopiedIntoItsFolder)
{
    frame->SetFolder(root + "/target");
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(root + "/source/a.sql") });
    QWidget *list = frame->FileList()->viewport();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &drop);
    EXPECT_EQ(ReadFile(root + "/target/a.sql"), "select 1");
    EXPECT_TRUE(QFile::exists(root + "/source/a.sql"));
}

TEST_F(FtpExplorerFrameTest, DeleteGoesToTheTrashOrWithShiftForGood)
{
    frame->SetFolder(root + "/source");
    ASSERT_TRUE(ListShows({ "a.sql", "b.sql" }));
    QFileSystemModel *model = frame->FileModel();
    QAbstractItemView *list = frame->FileList();
    // The list gets focus before each selection, as a user's click would give it; ClearAndSelect
    // leaves exactly one selected row.
    auto select = [&](const QString &name) {
        list->setFocus();
        list->selectionModel()->select(model->index(root + "/source/" + name),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    select("a.sql");
    EXPECT_EQ(frame->SelectedPaths(), QStringList { root + "/source/a.sql" });
    QStringList dragged;
    // The drag data round-trips: Read gives back the same paths Create was given.
    std::unique_ptr<QMimeData> drag(TDragLocalFile::Create(frame->SelectedPaths()));
    ASSERT_TRUE(TDragLocalFile::Read(drag.get(), dragged));
    EXPECT_EQ(dragged, QStringList { root + "/source/a.sql" });

    // Each question asked takes the next scripted answer. No leaves the file, Yes moves it to
    // Trash/files with its content intact.
    answers = { mrNo };
    frame->tbLocalDeleteClick(false);
    EXPECT_TRUE(QFile::exists(root + "/source/a.sql"));
    answers = { mrYes };
    frame->tbLocalDeleteClick(false);
    EXPECT_FALSE(QFile::exists(root + "/source/a.sql"));
    const QString trashed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + "/Trash/files/a.sql";
    EXPECT_EQ(ReadFile(trashed), "select 1");

    ASSERT_TRUE(ListShows({ "b.sql" }));
    select("b.sql");
    answers = { mrYes };
    // Shift+Delete asks its own question and, when answered Yes, deletes without putting anything
    // in the trash.
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(QFile::exists(root + "/source/b.sql"));
    EXPECT_FALSE(QFile::exists(QFileInfo(trashed).absolutePath() + "/b.sql"));
    // Three questions in all: two from the toolbar deletes and one from the Shift+Delete.
    ASSERT_EQ(questions.size(), 3);
    EXPECT_TRUE(questions[2].startsWith("Delete these items for good?"));
}

// RenameSelected opens an in-place editor on the current row and gives it focus. Ctrl+A selects
// the whole old name, typing replaces it, and Return commits the rename on disk.
TEST_F(FtpExplorerFrameTest, RenameEditsTheNameInPlace)
{
    frame->SetFolder(root + "/source");
    ASSERT_TRUE(ListShows({ "a.sql", "b.sql" }));
    QAbstractItemView *list = frame->FileList();
    list->setFocus();
    list->setCurrentIndex(frame->FileModel()->index(root + "/source/a.sql"));
    frame->RenameSelected();
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // The focus must have moved off the list onto a separate editor widget.
    ASSERT_NE(editor, list);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("renamed.sql"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(ListShows({ "b.sql", "renamed.sql" }));
    EXPECT_EQ(ReadFile(root + "/source/renamed.sql"), "select 1");
    EXPECT_FALSE(QFile::exists(root + "/source/a.sql"));
}

TEST_F(FtpExplorerFrameTest, UpViewsAndFolderChanges)
{
    QStringList reported;
    // OnFolderChanged receives each new folder: the SetFolder and the parent-folder button each
    // report once, in order.
    frame->OnFolderChanged = [&](const QString &folder) { reported << folder; };
    frame->SetFolder(root + "/source");
    frame->tbLocalParentDirClick();
    EXPECT_EQ(frame->CurrentFolder(), root);
    EXPECT_EQ(reported, (QStringList { root + "/source", root }));
    // A path that is not a real folder leaves the current folder unchanged.
    frame->SetFolder(root + "/missing"); // not a folder: stays
    EXPECT_EQ(frame->CurrentFolder(), root);

    // The List action switches FileList() to the icon view and checks itself. Details switches to
    // the details view and unchecks List, so the two actions are exclusive.
    frame->pmList->trigger();
    EXPECT_EQ(frame->ViewStyle(), lvsList);
    EXPECT_EQ(frame->FileList(), frame->shlllstvwFilesIcons);
    EXPECT_TRUE(frame->pmList->isChecked());
    frame->pmDetails->trigger();
    EXPECT_EQ(frame->FileList(), frame->shlllstvwFilesDetails);
    EXPECT_FALSE(frame->pmList->isChecked());
}

} // namespace
} // namespace qd
