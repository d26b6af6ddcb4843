#include "shell/FileDrop.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

using namespace qd;

namespace {

// What OnDrop saw while it ran.
struct Seen {
    int calls = 0;
    QStringList files;
    int fileCount = -1;
    QPoint point;
};

void watch(TFileDrop &drop, Seen &seen)
{
    drop.OnDrop = [&seen](TFileDrop *sender) {
        ++seen.calls;
        seen.files = sender->Files();
        seen.fileCount = sender->FileCount();
        seen.point = sender->DropPoint();
    };
}

QMimeData *urlData(const QStringList &urls)
{
    auto *data = new QMimeData;
    QList<QUrl> list;
    for (const QString &url : urls)
        list.append(url.startsWith(u'/') ? QUrl::fromLocalFile(url) : QUrl(url));
    data->setUrls(list);
    return data;
}

// Drags the addresses onto widget and drops them at point, as the desktop would; true when the
// widget accepted the drop.
bool dropOn(QWidget *widget, const QStringList &urls, QPoint point = QPoint(5, 7))
{
    std::unique_ptr<QMimeData> data(urlData(urls));
    QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

} // namespace

TEST(FileDrop, ThreeDroppedFilesAreListedInOrderBeforeOnDrop)
{
    QWidget control;
    TFileDrop drop;
    EXPECT_EQ(drop.FileCount(), 0);
    EXPECT_EQ(drop.DropPoint(), QPoint(0, 0));
    Seen seen;
    watch(drop, seen);
    drop.SetDropControl(&control);
    EXPECT_TRUE(control.acceptDrops());

    EXPECT_TRUE(dropOn(&control, { "/tmp/c.sql", "/tmp/a.qdz", "/tmp/b.tem" }, QPoint(12, 34)));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.files, (QStringList { "/tmp/c.sql", "/tmp/a.qdz", "/tmp/b.tem" }));
    EXPECT_EQ(seen.fileCount, 3);
    EXPECT_EQ(seen.point, QPoint(12, 34));

    // Web addresses are no files: a drop of only those is left to the control.
    EXPECT_FALSE(dropOn(&control, { "https://example.org/x.sql" }));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(drop.FileCount(), 3);
}

TEST(FileDrop, EnableDropWorksBeforeAndAfterTheControlIsSet)
{
    QWidget control;
    TFileDrop drop;
    Seen seen;
    watch(drop, seen);
    drop.SetEnableDrop(false);
    drop.SetDropControl(&control); // as a form loads: the flag first, then the control
    EXPECT_FALSE(control.acceptDrops());
    EXPECT_FALSE(dropOn(&control, { "/tmp/a.sql" }));
    EXPECT_EQ(seen.calls, 0);

    drop.SetEnableDrop(true);
    EXPECT_TRUE(control.acceptDrops());
    EXPECT_TRUE(dropOn(&control, { "/tmp/a.sql" }));
    EXPECT_EQ(seen.calls, 1);
}

TEST(FileDrop, AControlGivenUpRefusesDropsAgain)
{
    QWidget first;
    QWidget second;
    QTreeWidget keepsItsOwn; // takes drops of its own before and after
    keepsItsOwn.viewport()->setAcceptDrops(true);
    Seen seen;
    {
        TFileDrop drop;
        watch(drop, seen);
        drop.SetDropControl(&first);
        drop.SetDropControl(&second);
        EXPECT_FALSE(first.acceptDrops());
        EXPECT_TRUE(second.acceptDrops());
        EXPECT_FALSE(dropOn(&first, { "/tmp/a.sql" }));
        EXPECT_EQ(seen.calls, 0);
        EXPECT_TRUE(dropOn(&second, { "/tmp/b.sql" }));
        EXPECT_EQ(seen.files, QStringList { "/tmp/b.sql" });

        drop.SetDropControl(nullptr);
        EXPECT_FALSE(second.acceptDrops());
        EXPECT_FALSE(dropOn(&second, { "/tmp/c.sql" }));

        // A scroll area's drops arrive at its viewport; the point is the control's own.
        drop.SetDropControl(&keepsItsOwn);
        keepsItsOwn.resize(200, 200);
        EXPECT_TRUE(dropOn(keepsItsOwn.viewport(), { "/tmp/d.sql" }, QPoint(3, 4)));
        EXPECT_EQ(seen.files, QStringList { "/tmp/d.sql" });
        EXPECT_EQ(seen.point, keepsItsOwn.viewport()->mapTo(&keepsItsOwn, QPoint(3, 4)));
    }
    // Destroyed: the tree is back to its own drop handling.
    EXPECT_TRUE(keepsItsOwn.viewport()->acceptDrops());
    EXPECT_FALSE(keepsItsOwn.acceptDrops());
    const int calls = seen.calls;
    dropOn(keepsItsOwn.viewport(), { "/tmp/e.sql" });
    EXPECT_EQ(seen.calls, calls);
}
