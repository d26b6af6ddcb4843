#include "classlib/TextFile.h"
#include "classlib/ThreadHandOver.h"

#include "classlib/Exception.h"
#include "common/FileSizeLimit.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

using namespace qd;
using qd::test::FileSizeLimit;

// What the text stores read: UTF-8 without its byte-order mark, else every byte as Latin-1, so a
// rewrite loses nothing.
TEST(TextFile, DecodesUtf8OrKeepsEveryByteAsLatin1)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        { "plain", QStringLiteral("plain") },
        { "Gr\xc3\xbc\xc3\x9f"
          "e",
            QStringLiteral("Grüße") },
        { "\xef\xbb\xbfkey=value", QStringLiteral("key=value") },
        { "Stra\xdf"
          "e",
            QStringLiteral("Straße") },
        // A file that ends in what would start a UTF-8 sequence: Latin-1, the last byte kept.
        { "Caf\xe9", QStringLiteral("Café") },
        { "\r\xd5", QStringLiteral("\rÕ") },
        { "ok \xc3\xa9 then cut \xe2\x82", QString::fromLatin1("ok \xc3\xa9 then cut \xe2\x82") },
        { QByteArray(), QString() },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DecodeText(c.bytes), c.text) << c.bytes.toHex().constData();
    }
}

// Small text files read as lines: either line end, no empty last line, nothing for a missing
// file; a folder or a file past the limit is refused, not cut.
TEST(TextFile, ReadsSmallTextLinesOrRefuses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    EXPECT_EQ(ReadSmallTextLines(write("mixed", "a\r\nb\n\nc\n"), 100),
        (QStringList { "a", "b", "", "c" }));
    EXPECT_EQ(ReadSmallTextLines(write("utf8",
                                     "Gr\xc3\xbc\xc3\x9f"
                                     "e"),
                  100),
        QStringList { QStringLiteral("Grüße") });
    EXPECT_EQ(ReadSmallTextLines(write("limit", QByteArray(10, 'x')), 10).size(), 1);
    EXPECT_TRUE(ReadSmallTextLines(dir.filePath(QStringLiteral("missing")), 100).isEmpty());
    EXPECT_TRUE(ReadSmallTextLines(QString(), 100).isEmpty());
    EXPECT_THROW(ReadSmallTextLines(write("big", QByteArray(11, 'x')), 10), Exception);
    EXPECT_THROW(ReadSmallTextLines(dir.path(), 100), Exception);
}

namespace {

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entriesOf(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

const QByteArray OldContents = "old contents that must survive\n";

} // namespace

// A write that the file size limit cuts short, through either form and however the producer
// writes, is an error naming the file; the old file stays byte for byte and no temporary file
// is left beside it.
TEST(TextFile, AtomicWriteCutShortKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("target.txt"));
    const QByteArray big(64 * 1024, 'n');
    const struct {
        const char *name;
        std::function<void(const QString &)> write;
    } cases[] = {
        { "bytes", [&](const QString &name) { WriteFileAtomically(name, big); } },
        // An editor-like producer that writes in pieces and never looks at the counts.
        { "pieces ignoring counts",
            [&](const QString &name) {
                WriteFileAtomically(name, [&](QIODevice &out) {
                    for (int i = 0; i < 64; ++i)
                        out.write(big.constData(), 1000);
                });
            } },
        // A producer that gives up at the first short count: the failed write is what is reported.
        { "producer giving up",
            [&](const QString &name) {
                WriteFileAtomically(name, [&](QIODevice &out) {
                    for (int i = 0; i < 64; ++i)
                        if (out.write(big.constData(), 1000) != 1000)
                            throw std::runtime_error("stopped");
                });
            } },
        // One write straddling the limit: part of it lands, which is still a failure.
        { "one write over the limit",
            [&](const QString &name) {
                WriteFileAtomically(name, [&](QIODevice &out) {
                    out.write(QByteArray(3000, 'a'));
                    out.write(QByteArray(3000, 'b'));
                });
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile old(fileName);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(old.write(OldContents), OldContents.size());
        }
        QString message;
        {
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.active());
            try {
                c.write(fileName);
            } catch (const EFileWriteError &e) {
                message = e.Message();
                EXPECT_FALSE(e.Reason().isEmpty());
            }
        }
        EXPECT_TRUE(message.contains(fileName)) << message.toStdString();
        EXPECT_EQ(readAll(fileName), OldContents);
        EXPECT_EQ(entriesOf(dir), QStringList { QStringLiteral("target.txt") });
    }
    // With the limit gone the same write succeeds: the failure above was the limit's.
    WriteFileAtomically(fileName, big);
    EXPECT_EQ(readAll(fileName), big);
}

// The replaced file keeps its permissions (a private file stays private); a new file is created.
TEST(TextFile, AtomicWriteKeepsPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("accounts"));
    const QByteArray path = QFile::encodeName(fileName);
    for (const mode_t mode : { 0600, 0640, 0744 }) {
        SCOPED_TRACE(mode);
        WriteFileAtomically(fileName, QByteArray("first"));
        ASSERT_EQ(chmod(path.constData(), mode), 0);
        WriteFileAtomically(fileName, QByteArray("second"));
        EXPECT_EQ(readAll(fileName), "second");
        struct stat info { };
        ASSERT_EQ(stat(path.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        ASSERT_TRUE(QFile::remove(fileName));
    }
}

// The piecewise form: seeking back completes a header; an exception from the producer passes
// through and leaves the old file; a file that cannot be created is an error naming it.
TEST(TextFile, AtomicWriteOfProducedContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("data.bin"));
    WriteFileAtomically(fileName, [](QIODevice &out) {
        out.write("0000body");
        EXPECT_TRUE(out.seek(0));
        out.write("HEAD");
        EXPECT_TRUE(out.seek(8));
        out.write("tail");
    });
    EXPECT_EQ(readAll(fileName), "HEADbodytail");

    EXPECT_THROW(WriteFileAtomically(fileName,
                     [](QIODevice &out) {
                         out.write("partial");
                         throw std::runtime_error("producer failed");
                     }),
        std::runtime_error);
    EXPECT_EQ(readAll(fileName), "HEADbodytail");
    EXPECT_EQ(entriesOf(dir), QStringList { QStringLiteral("data.bin") });

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/file"));
    try {
        WriteFileAtomically(missing, QByteArray("x"));
        ADD_FAILURE() << "no error for a file in a missing folder";
    } catch (const EFileWriteError &e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.Message().toStdString();
    }
}

// While a write is under way its temporary file is hidden and named after the program and the
// target; a write of a file reached through a link replaces the link's target.
TEST(TextFile, AtomicWriteTemporaryIsHiddenAndNamedAfterTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("ws.qdk"));
    QStringList during;
    WriteFileAtomically(fileName, [&](QIODevice &out) {
        out.write("<workspace/>");
        during = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    });
    ASSERT_EQ(during.size(), 1);
    EXPECT_TRUE(during.first().startsWith(QStringLiteral(".QuarloDesk-ws.qdk.")))
        << during.first().toStdString();
    EXPECT_EQ(during.first().size(), QStringLiteral(".QuarloDesk-ws.qdk.").size() + 6);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("ws.qdk") });
    EXPECT_EQ(readAll(fileName), "<workspace/>");

    const QString link = dir.filePath(QStringLiteral("link.qdk"));
    ASSERT_TRUE(QFile::link(fileName, link));
    WriteFileAtomically(link, QByteArray("<new/>"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(fileName), "<new/>");
}

// Left-over temporaries of the program's own writes (and of the older form, for the names
// given) go; the user's files, other hidden files and temporaries still being written stay.
TEST(TextFile, StaleTemporariesAreRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList stale = { QStringLiteral(".QuarloDesk-QuarloDesk.Ini.a1B2c3"),
        QStringLiteral(".QuarloDesk-MRU.dat.ZZZ999"), QStringLiteral("QuarloDesk.Ini.Xy12Ab") };
    const QStringList kept = { QStringLiteral("QuarloDesk.Ini"), QStringLiteral("notes.Xy12Ab"),
        QStringLiteral("report.sql.abcdef"), QStringLiteral(".hidden"),
        QStringLiteral(".QuarloDesk-x.toolong1"),
        QStringLiteral(".QuarloDesk-FormState.Ini.fresh1") };
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &name : stale + kept) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        if (!name.endsWith(u"fresh1")) {
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        file.close();
    }
    QStringList removed = RemoveStaleTemporaries(dir.path(), { QStringLiteral("QuarloDesk.Ini") });
    removed.sort();
    QStringList expected = stale;
    expected.sort();
    EXPECT_EQ(removed, expected);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList keptSorted = kept;
    keptSorted.sort();
    EXPECT_EQ(left, keptSorted);
}

// The waits for the disk an atomic file hands to a worker thread (the write-back started while
// a file is written, the folder's sync after a commit that asks for it, a sync on a worker) do
// not hold the caller: each call returns while the worker's wait is still held up, and the
// file is whole on the disk at the end.
TEST(TextFile, AtomicFileWaitsForTheDiskOffTheCallingThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("data.bin"));
    QSemaphore entered, goOn;
    std::atomic<int> waits { 0 };
    std::atomic<bool> onCaller { false };
    QThread *const caller = QThread::currentThread();
    BackgroundFileWorkHook() = [&] {
        onCaller = onCaller || QThread::currentThread() == caller;
        ++waits;
        entered.release();
        goOn.tryAcquire(1, 5000);
        // The pool's wait below is inside Qt, unseen by the thread sanitizer.
        HandOverRelease(&goOn);
    };
    TAtomicFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(100000, 'a')), 100000);
    QElapsedTimer held;
    held.start();
    file.StartWriteBack();
    EXPECT_TRUE(entered.tryAcquire(1, 5000));
    // A sync on a worker of the caller's own: the owner leaves the file alone meanwhile.
    bool synced = false;
    std::thread worker([&] { synced = file.Sync(); });
    worker.join();
    EXPECT_TRUE(synced);
    EXPECT_TRUE(file.Commit(TAtomicFile::FolderSync::InBackground));
    EXPECT_TRUE(entered.tryAcquire(1, 5000));
    // Both waits were still held when the calls came back.
    EXPECT_LT(held.elapsed(), 4000);
    EXPECT_EQ(waits.load(), 2);
    EXPECT_FALSE(onCaller.load());
    goOn.release(2);
    QThreadPool::globalInstance()->waitForDone();
    HandOverAcquire(&goOn);
    BackgroundFileWorkHook() = nullptr;
    EXPECT_EQ(readAll(fileName), QByteArray(100000, 'a'));
    EXPECT_EQ(entriesOf(dir), QStringList { QStringLiteral("data.bin") });
}
