#include "classlib/TextFile.h"
#include "classlib/ThreadHandOver.h"

#include "classlib/Exception.h"
#include "common/FileSizeLimit.h"

#include <QDateTime>
#include <QDir>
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
#include <unistd.h>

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
    EXPECT_TRUE(during.first().endsWith(QStringLiteral(".qdtmp"))) << during.first().toStdString();
    EXPECT_EQ(during.first().size(), QStringLiteral(".QuarloDesk-ws.qdk.").size() + 6 + 6);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("ws.qdk") });
    EXPECT_EQ(readAll(fileName), "<workspace/>");

    const QString link = dir.filePath(QStringLiteral("link.qdk"));
    ASSERT_TRUE(QFile::link(fileName, link));
    WriteFileAtomically(link, QByteArray("<new/>"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(fileName), "<new/>");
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
    std::atomic<int> released { 0 };
    std::atomic<bool> onCaller { false };
    QThread *const caller = QThread::currentThread();
    BackgroundFileWorkHook() = [&] {
        onCaller = onCaller || QThread::currentThread() == caller;
        ++waits;
        entered.release();
        // Held until the test lets it go (the bound only keeps a failed test from hanging).
        goOn.tryAcquire(1, 60000);
        ++released;
        // The pool's wait below is inside Qt, unseen by the thread sanitizer.
        HandOverRelease(&goOn);
    };
    TAtomicFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(100000, 'a')), 100000);
    file.StartWriteBack();
    EXPECT_TRUE(entered.tryAcquire(1, 60000));
    // A sync on a worker of the caller's own: the owner leaves the file alone meanwhile.
    bool synced = false;
    std::thread worker([&] { synced = file.Sync(); });
    worker.join();
    EXPECT_TRUE(synced);
    EXPECT_TRUE(file.Commit(TAtomicFile::FolderSync::InBackground));
    EXPECT_TRUE(entered.tryAcquire(1, 60000));
    // Both waits were still held when the calls came back.
    EXPECT_EQ(released.load(), 0);
    EXPECT_EQ(waits.load(), 2);
    EXPECT_FALSE(onCaller.load());
    goOn.release(2);
    QThreadPool::globalInstance()->waitForDone();
    HandOverAcquire(&goOn);
    BackgroundFileWorkHook() = nullptr;
    EXPECT_EQ(readAll(fileName), QByteArray(100000, 'a'));
    EXPECT_EQ(entriesOf(dir), QStringList { QStringLiteral("data.bin") });
}

// A file the user may not write is never replaced, whichever way the program writes it: one with
// every write bit off counts as read-only even for the superuser (who could write it, but the
// bits say the user asked for it to stay), and one that only others may write is refused to an
// ordinary user although the folder would let the rename through. Run as root, the second case
// drops to the "nobody" user for the write.
TEST(TextFile, AtomicWritesRefuseAFileTheUserMayNotWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Anyone may make and rename files here: only the target's own permissions stand in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const bool root = ::geteuid() == 0;
    struct Case {
        const char *name;
        mode_t mode;
        bool asOrdinaryUser;
    };
    const Case cases[] = {
        { "marked read-only (0444)", 0444, false },
        { "marked read-only, owner alone (0400)", 0400, false },
        // As root the file is root's, 0644, and the write is nobody's; as an ordinary user the
        // owner's own write bit is off while the group's is on.
        { "writable by others only", mode_t(root ? 0644 : 0464), true },
    };
    struct Writer {
        const char *name;
        std::function<void(const QString &)> write;
    };
    const Writer writers[] = {
        { "bytes", [](const QString &name) { WriteFileAtomically(name, QByteArray("new")); } },
        { "produced",
            [](const QString &name) {
                WriteFileAtomically(name, [](QIODevice &out) { out.write("new"); });
            } },
        { "atomic file",
            [](const QString &name) {
                TAtomicFile file(name);
                if (!file.open(QIODevice::WriteOnly))
                    throw EFileWriteError(file.errorString(), file.errorString());
                file.write("new");
                if (!file.Commit())
                    throw EFileWriteError(file.Failure(), file.Failure());
            } },
    };
    for (const Case &c : cases) {
        for (const Writer &w : writers) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            const QString name = dir.filePath(QStringLiteral("script.sql"));
            QFile::remove(name);
            {
                QFile file(name);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("old");
            }
            ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), c.mode), 0);
            const bool drop = c.asOrdinaryUser && root;
            if (drop) {
                EXPECT_FALSE(IsReadOnlyFile(name)) << "root itself may write it";
            }
            if (drop) {
                ASSERT_EQ(::seteuid(65534), 0);
            }
            const bool readOnly = IsReadOnlyFile(name);
            QString error;
            try {
                w.write(name);
            } catch (const EFileWriteError &e) {
                error = e.Message();
            }
            if (drop) {
                ASSERT_EQ(::seteuid(0), 0);
            }
            EXPECT_TRUE(readOnly);
            EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
            EXPECT_EQ(readAll(name), QByteArray("old"));
            EXPECT_EQ(entriesOf(dir), QStringList { QStringLiteral("script.sql") });
        }
    }
    // A writable file is no read-only one, and a missing one is written as before.
    const QString fresh = dir.filePath(QStringLiteral("fresh.sql"));
    EXPECT_FALSE(IsReadOnlyFile(fresh));
    WriteFileAtomically(fresh, QByteArray("made"));
    EXPECT_FALSE(IsReadOnlyFile(fresh));
    EXPECT_EQ(readAll(fresh), QByteArray("made"));
}

// A folder that takes no new file refuses the temporary an atomic write needs, even for a file
// the user may write: the failure names the folder as the cause, for callers that offer another
// place, and the file stays as it was. Run as root (whom modes do not stop), the write is the
// "nobody" user's.
TEST(TextFile, AtomicWritesInAFolderThatTakesNoNewFileNameTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QFileInfo(dir.path()).absoluteFilePath();
    const QString name = dir.filePath(QStringLiteral("script.sql"));
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0666), 0);
    const QString missing = dir.filePath(QStringLiteral("new.sql"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    const bool readOnly = IsReadOnlyFile(name);
    QStringList failures;
    for (const QString &target : { name, missing }) {
        try {
            WriteFileAtomically(target, QByteArray("new"));
            failures.append(QStringLiteral("written"));
        } catch (const EFileWriteError &e) {
            failures.append(e.RefusingFolder() + u'|' + e.Message());
        }
    }
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_FALSE(readOnly);
    ASSERT_EQ(failures.size(), 2);
    for (const QString &failure : failures) {
        EXPECT_TRUE(failure.startsWith(folder + u'|')) << failure.toStdString();
        EXPECT_TRUE(failure.contains(QStringLiteral("its folder \"%1\"").arg(folder)))
            << failure.toStdString();
    }
    EXPECT_EQ(readAll(name), QByteArray("old"));
    EXPECT_EQ(entriesOf(dir), QStringList { QStringLiteral("script.sql") });
    // A failure of another kind names no folder.
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);
    try {
        WriteFileAtomically(name, QByteArray("new"));
        ADD_FAILURE() << "a read-only file was written";
    } catch (const EFileWriteError &e) {
        EXPECT_TRUE(e.RefusingFolder().isEmpty()) << e.RefusingFolder().toStdString();
    }
}
