// The directory watcher on real temporary directories.
#include "platform/DirChangeNotify.h"
#include "common/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>

#include <gtest/gtest.h>

using namespace qd;

namespace {

// Each test gets a fresh temporary root. reports collects, in arrival order, the directory string
// the watcher hands to its callback, and the tests poll it for results.
class DirWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    // Creates the directory and any missing parents under the root, then returns its full path. A
    // failure is recorded, but the path is still returned.
    QString makeDir(const QString &name)
    {
        const QString path = QDir(root.path()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Creates or truncates the file and writes one byte. The ASSERT inside this void helper leaves
    // only the helper, not the calling test.
    static void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // By default the watcher counts changes to file and directory names. Waiting up to a minute
    // for Watching() keeps changes made right after this call from happening before the watches
    // exist.
    std::unique_ptr<TDirWaitThread> watch(const QString &directories,
        TNotifyFilter filter = TNotifyFilter(nfFileNameChange | nfDirNameChange))
    {
        auto thread = std::make_unique<TDirWaitThread>(
            directories,
            [this](TDirWaitThread *, const QString &directory) { reports.append(directory); },
            filter);
        // The thread sets its watches before the test changes anything.
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread->Watching(); }, 60000));
        return thread;
    }

    QTemporaryDir root;
    QStringList reports;
};

} // namespace

// The list mixes the ';' and ' ; ' separators and starts with a path that does not exist. The
// thread keeps running on the rest, and a file made in second reports second. The 200 ms pause
// gives any stray report for first time to arrive before its absence is checked.
TEST_F(DirWatchTest, AMissingDirectoryIsSkippedAndTheOthersReportThemselves)
{
    const QString first = makeDir(QStringLiteral("first"));
    const QString second = makeDir(QStringLiteral("second"));
    const QString missing = QDir(root.path()).filePath(QStringLiteral("missing"));
    auto thread = watch(missing + u';' + first + QStringLiteral(" ; ") + second);
    EXPECT_TRUE(thread->isRunning());
    touch(QDir(second).filePath(QStringLiteral("new.sql")));
    ASSERT_TRUE(test::waitFor([&] { return !reports.isEmpty(); }));
    QTest::qWait(200);
    EXPECT_EQ(reports.first(), second);
    EXPECT_FALSE(reports.contains(first));
}

// The report names the watched top directory, not the subdirectory where the file appeared, so one
// entry in the list covers its whole tree.
TEST_F(DirWatchTest, AFileInASubdirectoryReportsTheWatchedDirectory)
{
    const QString top = makeDir(QStringLiteral("top"));
    const QString sub = makeDir(QStringLiteral("top/a/b"));
    auto thread = watch(top);
    touch(QDir(sub).filePath(QStringLiteral("deep.sql")));
    ASSERT_TRUE(test::waitFor([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports.first(), top);
}

TEST_F(DirWatchTest, ASubdirectoryMadeAfterTheStartIsWatchedToo)
{
    const QString top = makeDir(QStringLiteral("top"));
    auto thread = watch(top, TNotifyFilter(nfFileNameChange));
    // Making a directory is no file-name change.
    makeDir(QStringLiteral("top/later"));
    // The half-second pause gives a wrongly counted directory creation time to show up before the
    // list is checked.
    QTest::qWait(500);
    EXPECT_TRUE(reports.isEmpty());
    touch(QDir(top).filePath(QStringLiteral("later/made.sql")));
    ASSERT_TRUE(test::waitFor([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports.first(), top);

    // A tree made in one go, faster than the watcher can follow, still reports.
    reports.clear();
    // mkpath creates x and y, and the file follows at once, possibly before the watcher has added
    // x/y. A report still has to arrive.
    makeDir(QStringLiteral("top/x/y"));
    touch(QDir(top).filePath(QStringLiteral("x/y/quick.sql")));
    ASSERT_TRUE(test::waitFor([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports.first(), top);
}

TEST_F(DirWatchTest, TheFilterDecidesWhatCounts)
{
    const QString top = makeDir(QStringLiteral("top"));
    const QString file = QDir(top).filePath(QStringLiteral("f.sql"));
    touch(file);
    auto names = watch(top, TNotifyFilter(nfFileNameChange));
    // The file already exists, so touching it only writes. A watcher of name changes must stay
    // silent.
    touch(file); // written, not named
    QTest::qWait(500);
    EXPECT_TRUE(reports.isEmpty());
    // The first watcher is dropped before the second starts, so any later report comes from the
    // write filter alone.
    names.reset();

    auto writes = watch(top, TNotifyFilter(nfWriteChange));
    touch(file);
    ASSERT_TRUE(test::waitFor([&] { return !reports.isEmpty(); }));

    // Matches is checked directly on raw inotify masks. IN_ISDIR separates file from directory
    // name changes, and IN_ATTRIB counts for both attribute and security changes. IN_MODIFY counts
    // as a size change, but IN_CLOSE_WRITE counts only as a write.
    const struct {
        quint32 mask;
        TNotifyFilter filter;
        bool matches;
    } cases[] = {
        { IN_CREATE, nfFileNameChange, true },
        { IN_CREATE | IN_ISDIR, nfFileNameChange, false },
        { IN_CREATE | IN_ISDIR, nfDirNameChange, true },
        { IN_MOVED_FROM, nfFileNameChange, true },
        { IN_DELETE, nfDirNameChange, false },
        { IN_ATTRIB, nfAttributeChange, true },
        { IN_ATTRIB, nfSecurityChange, true },
        { IN_ATTRIB, nfFileNameChange, false },
        { IN_MODIFY, nfSizeChange, true },
        { IN_CLOSE_WRITE, nfSizeChange, false },
        { IN_CLOSE_WRITE, nfWriteChange, true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDirWaitThread::Matches(c.mask, c.filter), c.matches)
            << c.mask << ' ' << int(c.filter);
}

// An empty list, a list of separators alone and a missing path each leave nothing to watch. wait
// returning true shows the thread finished, and the null callback is never needed.
TEST_F(DirWatchTest, NothingToWatchEndsAtOnce)
{
    for (const QString &list : { QString(), QStringLiteral(" ; "),
             QDir(root.path()).filePath(QStringLiteral("nowhere")) }) {
        TDirWaitThread thread(list, nullptr, TNotifyFilter(nfFileNameChange));
        EXPECT_TRUE(thread.wait(60000)) << list.toStdString();
    }
}

TEST_F(DirWatchTest, AStopEndsTheThread)
{
    const QString top = makeDir(QStringLiteral("top"));
    auto thread = watch(top);
    ASSERT_TRUE(thread->isRunning());
    // Once Terminate and wait have returned, a new file produces no report within 300 ms.
    thread->Terminate();
    EXPECT_TRUE(thread->wait(60000));
    // A change after the stop reports nothing.
    touch(QDir(top).filePath(QStringLiteral("after.sql")));
    QTest::qWait(300);
    EXPECT_TRUE(reports.isEmpty());
}
