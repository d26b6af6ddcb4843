// Transfers and listings against real servers started on free loopback ports: pyftpdlib in
// passive and active mode, vsftpd for resume and "LIST -a".
#include "ftp/Ftp.h"
#include "ftp/FtpPartial.h"

#include "classlib/AtomicFileSyncHook.h"

#include "FtpProbe.h"
#include "PyFtpdSite.h"
#include "RealFtpServers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>

#include <unistd.h>

#include <gtest/gtest.h>

namespace qd {
namespace {

using test::FtpProbe;

// The generator has a fixed seed, so equal sizes give equal bytes on every run. A shorter call
// gives a prefix of a longer one. A digest mismatch therefore points at the transfer and not at
// the test data.
QByteArray RandomBytes(qint64 size)
{
    // Left uninitialised because the loop overwrites each of the size bytes. A size of 0 gives an
    // empty array, and the loop does not run.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(1234);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// True only when the file opened and all the bytes were written. QFile's WriteOnly mode truncates
// an existing file, so a longer old file leaves no tail. An empty array writes zero bytes and
// still counts as success.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as the text "<missing>" rather than as empty. A missing
// target therefore cannot pass a comparison with the empty file of the zero-byte round trip.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hex digests keep a failure message short when a 10 MiB or 64 MiB file differs; raw buffers would
// print their whole contents.
QByteArray Sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Points the client at the loopback server and sets Retries to 0, so a failure shows on the first
// try. With Cache off, each listing is sent to the server. The vsftpd fixture calls this before it
// logs on.
void Prepare(TMFtp &ftp, quint16 port)
{
    ftp.SetServer(QStringLiteral("127.0.0.1"));
    ftp.SetPortValue(port);
    ftp.Retries = 0;
    ftp.TimeOut = 10;
    ftp.SetNoopInterval(0);
    ftp.Cache = false;
}

// pyftpdlib, once with passive and once with active data connections.
class PyFtpdTransferTest : public ::testing::TestWithParam<bool>, protected test::PyFtpdSite {
protected:
    // Members are built in declaration order, so the reference on the next line binds to a client
    // that already exists inside the probe.
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;
    // Client-side folder for upload sources and download targets; it goes away with the fixture.
    QTemporaryDir local;

    // The parameter selects the data connection mode; the suite's name generator at the end calls
    // true Passive and false Active. An ASSERT failing here stops the test before its body runs.
    void SetUp() override
    {
        StartSite();
        AimAt(ftp, GetParam());
        Quieten(ftp);
        ftp.TimeOut = 10;
        // Run is false when the operation never ends within its wait. The logon must be complete
        // before any test body talks to the server.
        ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
        ASSERT_TRUE(ftp.LoggedIn());
    }
    QString Local(const QString &name) const { return local.filePath(name); }
    // Test bodies wait up to 60 s, because their transfers run to tens of MiB.
    bool Run(const std::function<void()> &operation) { return probe.Run(operation, 60000); }
};

// A thousand names with blanks, plus one folder with a blank, must all come back through the
// parser unchanged.
TEST_P(PyFtpdTransferTest, ListingOfAThousandFilesWithBlanksEqualsTheFolder)
{
    QStringList expected;
    // Four-digit zero padding makes text order equal numeric order. For example, 7 becomes "file
    // number 0007.txt", so the sorted listing can be compared with expected as built.
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("file number %1.txt").arg(i, 4, 10, QLatin1Char('0'));
        // Each file holds its own number in decimal, so its size is its digit count. File 123
        // holds "123", three bytes, which is checked at the end.
        ASSERT_TRUE(WriteFile(root.filePath(name), QByteArray::number(i)));
        expected << name;
    }
    ASSERT_TRUE(root.mkdir(QStringLiteral("a folder")));
    ASSERT_TRUE(Run([&] { ftp.List(); }));
    EXPECT_TRUE(probe.errors.isEmpty());
    QStringList names;
    // The order of the listing is not part of the check; the names are collected and sorted first.
    for (int i = 0; i < ftp.CurrentFiles().Count(); ++i)
        names << ftp.CurrentFiles().Name(i);
    names.sort();
    EXPECT_EQ(names, expected);
    ASSERT_EQ(ftp.CurrentFolders().Count(), 1);
    EXPECT_EQ(ftp.CurrentFolders().Name(0), QStringLiteral("a folder"));
    const int row = ftp.CurrentFiles().IndexOf(QStringLiteral("file number 0123.txt"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(ftp.CurrentFiles().Size(row), QStringLiteral("3"));
    // The listing must have ended with the notification the event log records as "n10".
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n10")));
}

TEST_P(PyFtpdTransferTest, FilesArriveByteForByteBothWays)
{
    // The sizes are 0, 1 and 10 << 20 = 10485760 bytes: an empty file, a single byte, and a large
    // file.
    for (const qint64 size : { qint64(0), qint64(1), qint64(10) << 20 }) {
        SCOPED_TRACE(size);
        const QByteArray bytes = RandomBytes(size);
        const QString name = QStringLiteral("blob%1.bin").arg(size);
        ASSERT_TRUE(WriteFile(Local(name), bytes));
        // The upload is checked against the file on the server's disk, and the download against
        // the local copy, both by digest.
        ASSERT_TRUE(Run([&] { ftp.Upload(Local(name), name); }));
        EXPECT_EQ(Sha256(ReadFile(root.filePath(name))), Sha256(bytes));

        const QString back = Local(QStringLiteral("back-") + name);
        ASSERT_TRUE(Run([&] { ftp.Download(name, back); }));
        EXPECT_EQ(Sha256(ReadFile(back)), Sha256(bytes));
        EXPECT_TRUE(probe.errors.isEmpty());
        // BytesTransferred reflects the latest operation, the download, so it equals size; for the
        // empty file that is 0.
        EXPECT_EQ(ftp.BytesTransferred(), size);
    }
    // No temporary file is left beside the targets.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files).size(), 6);
    // Three sources plus three "back-" copies make the six visible files counted above. The events
    // "n5" and "n7" are the ones a failed download and a stopped upload must lack elsewhere in
    // this file.
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n5")));
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n7")));
}

TEST_P(PyFtpdTransferTest, AsciiModeConvertsLineEnds)
{
    // Both transfers below use text mode. The local file mixes LF and CR LF ends on purpose.
    ftp.TransferMode = AsciiTransfer;
    // Both line end styles must reach the server as plain LF, as checked below.
    ASSERT_TRUE(WriteFile(Local(QStringLiteral("unix.txt")), "one\ntwo\r\nthree\n"));
    ASSERT_TRUE(
        Run([&] { ftp.Upload(Local(QStringLiteral("unix.txt")), QStringLiteral("u.txt")); }));
    // The server stores what the wire carried, in its own (LF) convention.
    EXPECT_EQ(ReadFile(root.filePath(QStringLiteral("u.txt"))), "one\ntwo\nthree\n");

    // The server file has LF ends only. It must reach the local disk unchanged, so no CR is added
    // on this system.
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("d.txt")), "alpha\nbeta\n"));
    ASSERT_TRUE(
        Run([&] { ftp.Download(QStringLiteral("d.txt"), Local(QStringLiteral("d.txt"))); }));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("d.txt"))), "alpha\nbeta\n");
    EXPECT_TRUE(probe.errors.isEmpty());
}

TEST_P(PyFtpdTransferTest, Utf8ScriptWithCrLfSurvivesTextTransfers)
{
    // The script is UTF-8 with characters of two and three bytes, and it has CR LF ends. TextLines
    // must split on CR LF with no stray CR, and must decode the bytes as UTF-8.
    const QByteArray script = "select 'Grüße' from dual;\r\n-- € sign\r\nexit\r\n";
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("script.sql")), script));
    ASSERT_TRUE(Run([&] { ftp.DownloadText(QStringLiteral("script.sql")); }));
    EXPECT_EQ(ftp.TextLines(),
        (QStringList { QStringLiteral("select 'Grüße' from dual;"), QStringLiteral("-- € sign"),
            QStringLiteral("exit") }));
    // Uploading DownloadedText again must give back the exact original bytes, CR LF included.
    ASSERT_TRUE(Run([&] { ftp.UploadText(ftp.DownloadedText(), QStringLiteral("copy.sql")); }));
    EXPECT_EQ(ReadFile(root.filePath(QStringLiteral("copy.sql"))), script);
    EXPECT_TRUE(probe.errors.isEmpty());
}

// One target, two failures: a RETR the server refuses, and a download the user stops. The
// "Overwrite" answer lets each download go ahead on the existing file. After each, the target must
// still hold its old bytes.
TEST_P(PyFtpdTransferTest, FailedAndStoppedDownloadsKeepTheOldFile)
{
    const QString target = Local(QStringLiteral("keep.bin"));
    ASSERT_TRUE(WriteFile(target, "old contents"));
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("missing.bin"), target); }));
    // A refused RETR of a file that does not exist is reported as PermissionDenied, not as
    // FileNotFound.
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::PermissionDenied });
    EXPECT_EQ(ReadFile(target), "old contents");

    probe.errors.clear();
    // 64 << 20 = 67108864 bytes, large enough that the stop below lands long before the end.
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("big.bin")), RandomBytes(qint64(64) << 20)));
    bool stopped = false;
    // Stops once more than 1 << 20 = 1048576 bytes have arrived. The stopped flag makes Abort run
    // once, although progress reports keep coming while the stop is handled.
    ftp.AddInfoListener([&](QObject *, int code, const QString &) {
        if (code == FtpInfo::Progress && !stopped && ftp.BytesTransferred() > (1 << 20)) {
            stopped = true;
            ftp.Abort();
        }
    });
    probe.events.clear();
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("big.bin"), target); }));
    EXPECT_TRUE(stopped);
    // A user's stop is no failure: errors stays empty, and the log has "aborted" and "n13" but no
    // "n5".
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.first().second.toStdString();
    EXPECT_TRUE(probe.events.contains(QStringLiteral("aborted")));
    EXPECT_TRUE(probe.events.contains(QStringLiteral("n13")));
    EXPECT_FALSE(probe.events.contains(QStringLiteral("n5")));
    EXPECT_EQ(ReadFile(target), "old contents");
    // QDir::Files without QDir::Hidden skips dot files, so this compares only the visible names.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList { "keep.bin" });

    // The session goes on.
    bool noopOk = false;
    // The reply callback ends the operation with PostDone. A "200" shows that the stop left no
    // unread reply for the NOOP to take as its own.
    ASSERT_TRUE(Run([&] {
        ftp.SendCustomCommand(QStringLiteral("NOOP"), [&](const QString &reply) {
            noopOk = reply.startsWith(QLatin1String("200"));
            ftp.PostDone();
        });
    }));
    EXPECT_TRUE(noopOk) << ftp.LastReply().toStdString();
    EXPECT_TRUE(ftp.LoggedIn());
}

TEST_P(PyFtpdTransferTest, StoppedUploadEndsQuietlyAndTheSessionGoesOn)
{
    // One 64 MiB source serves both rounds of the loop.
    ASSERT_TRUE(WriteFile(Local(QStringLiteral("up.bin")), RandomBytes(qint64(64) << 20)));
    // Stopped at the first bytes that went out (while the server's 150 reply is being handled)
    // and later.
    for (const qint64 stopAfter : { qint64(0), qint64(1) << 20 }) {
        // With stopAfter 0, the stop triggers on the first progress report that counts any byte.
        // With 1 << 20, about a MiB goes out first.
        SCOPED_TRACE(stopAfter);
        bool stopped = false;
        // The listener captures this round's stopped by reference, so it is removed after each
        // round. Left in place, the next round's progress would write to a variable that no longer
        // exists.
        const int slot = ftp.AddInfoListener([&](QObject *, int code, const QString &) {
            if (code == FtpInfo::Progress && !stopped && ftp.BytesTransferred() > stopAfter) {
                stopped = true;
                ftp.Abort();
            }
        });
        probe.events.clear();
        probe.errors.clear();
        ASSERT_TRUE(
            Run([&] { ftp.Upload(Local(QStringLiteral("up.bin")), QStringLiteral("up.bin")); }));
        ftp.RemoveInfoListener(slot);
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
        EXPECT_TRUE(probe.events.contains(QStringLiteral("aborted")));
        EXPECT_FALSE(probe.events.contains(QStringLiteral("n7")))
            << "a stopped upload is not stored";
        // The server's file is shorter than the 64 MiB source, so the transfer really was cut.
        EXPECT_LT(QFileInfo(root.filePath(QStringLiteral("up.bin"))).size(), qint64(64) << 20);
        // Every reply of the stop was taken: the next command gets its own.
        const QString next = QStringLiteral("next%1").arg(stopAfter);
        // Each round uses a new folder, next0 or next1048576. The CWD only lands there if the 250
        // it reads belongs to this command and is not a leftover of the stop.
        ASSERT_TRUE(root.mkdir(next));
        ASSERT_TRUE(Run([&] { ftp.ChangeDirectory(QLatin1Char('/') + next); }));
        EXPECT_TRUE(probe.errors.isEmpty());
        EXPECT_EQ(ftp.CurrentDirectory(), QLatin1Char('/') + next);
        EXPECT_TRUE(ftp.LoggedIn());
    }
}

TEST_P(PyFtpdTransferTest, ResumesAHalfUploadedFile)
{
    // The server holds the first 100000 of 300000 bytes, and the client holds all of them. The
    // "Resume" answer must make the upload send only the rest.
    const QByteArray bytes = RandomBytes(300000);
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("half.bin")), bytes.left(100000)));
    ASSERT_TRUE(WriteFile(Local(QStringLiteral("half.bin")), bytes));
    QList<int> needs;
    ftp.OnFtpNeedInfo = [&](QObject *, int need, QString &value, const QString &) {
        needs << need;
        value = QStringLiteral("Resume");
    };
    ASSERT_TRUE(
        Run([&] { ftp.Upload(Local(QStringLiteral("half.bin")), QStringLiteral("half.bin")); }));
    // The question is asked exactly once, and only of that kind.
    EXPECT_EQ(needs, QList<int> { FtpNeed::UploadResume });
    EXPECT_EQ(Sha256(ReadFile(root.filePath(QStringLiteral("half.bin")))), Sha256(bytes));
    // The REST offset is the remote file's 100000 bytes.
    EXPECT_TRUE(probe.InfoTexts(FtpInfo::CommandSent).contains(QStringLiteral("REST 100000\r\n")));
    EXPECT_TRUE(probe.errors.isEmpty())
        << probe.errors.value(0).second.toStdString() << " after "
        << probe.InfoTexts(FtpInfo::CommandSent).join(u' ').toStdString();
}

// Three pairs of 1000, 2000 and 3000 bytes; one name has a blank.
TEST_P(PyFtpdTransferTest, BatchesTransferEveryPair)
{
    const QStringList names { "one.bin", "two words.bin", "three.bin" };
    QStringList locals, backs;
    for (int i = 0; i < names.size(); ++i) {
        locals << Local(names[i]);
        backs << Local(QStringLiteral("back ") + names[i]);
        ASSERT_TRUE(WriteFile(locals.last(), RandomBytes(1000 * (i + 1))));
    }
    probe.events.clear();
    ASSERT_TRUE(Run([&] { ftp.UploadFiles(locals, names); }));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadFile(root.filePath(names[i])), ReadFile(locals[i])) << i;
    // A batch counts as one operation: one stored notification and one ready, not three.
    EXPECT_EQ(probe.events.count(QStringLiteral("n7")), 1) << "one stored notification";
    EXPECT_EQ(probe.events.count(QStringLiteral("ready")), 1);

    ASSERT_TRUE(Run([&] { ftp.DownloadFiles(names, backs); }));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadFile(backs[i]), ReadFile(locals[i])) << i;
    EXPECT_EQ(probe.events.count(QStringLiteral("n5")), 1);
    EXPECT_TRUE(probe.errors.isEmpty());

    // backs.mid(1) has two targets for three names. That mismatch ends as FileNotFound.
    ASSERT_TRUE(Run([&] { ftp.DownloadFiles(names, backs.mid(1)); }));
    EXPECT_EQ(probe.ErrorCodes(), QList<int> { FtpError::FileNotFound });
}

// The index file pairs names with descriptions, separated by blanks and ended by CR LF. The test
// waits for the "n14" event before reading descriptions, because the fetch runs after the listing
// has ended.
TEST_P(PyFtpdTransferTest, TheFoldersIndexFileGivesDescriptionsAndYieldsToTheUser)
{
    ASSERT_TRUE(WriteFile(root.filePath("report.txt"), "r\n"));
    ASSERT_TRUE(root.mkdir(QStringLiteral("pub")));
    ASSERT_TRUE(WriteFile(root.filePath("pub/inner.txt"), "i\n"));
    ASSERT_TRUE(WriteFile(root.filePath("00index.txt"),
        "report.txt   The monthly report\r\npub          Public files\r\n"));
    ASSERT_TRUE(Run([&] { ftp.List(); }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return probe.events.contains(QLatin1String("n14")); }, 60000));
    const int row = ftp.CurrentFiles().IndexOf(QStringLiteral("report.txt"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(ftp.CurrentFiles().Description(row), QStringLiteral("The monthly report"));
    ASSERT_EQ(ftp.CurrentFolders().Count(), 1);
    EXPECT_EQ(ftp.CurrentFolders().Description(0), QStringLiteral("Public files"));
    EXPECT_TRUE(probe.errors.isEmpty());

    // An index file large enough to be still on its way when the user downloads a file: the
    // download goes first, arrives whole, and the session stays in step with the server.
    QByteArray large;
    // Lines are appended until the text reaches 12 * 1024 * 1024 = 12582912 bytes. That is large
    // enough for the fetch to be still running when the download starts.
    for (int i = 0; large.size() < 12 * 1024 * 1024; ++i)
        large += "file" + QByteArray::number(i) + ".txt  A file with a number\r\n";
    ASSERT_TRUE(WriteFile(root.filePath("00index.txt"), large));
    probe.events.clear();
    ASSERT_TRUE(Run([&] { ftp.Refresh(); }));
    // Waits until the background fetch runs, so the download really overlaps it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ftp.IndexFetchRunning(); }, 60000));
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("report.txt"), Local("report.txt")); }));
    EXPECT_EQ(ReadFile(Local("report.txt")), "r\n");
    // The download ended the fetch: it no longer runs, and its descriptions never came. The CWD
    // and listing that follow show the control replies are still in step.
    EXPECT_FALSE(ftp.IndexFetchRunning());
    EXPECT_FALSE(probe.events.contains(QLatin1String("n14")));
    ASSERT_TRUE(Run([&] { ftp.ChangeDirectory(QStringLiteral("pub")); }));
    EXPECT_EQ(ftp.CurrentDirectory(), QStringLiteral("/pub"));
    ASSERT_TRUE(Run([&] { ftp.List(); }));
    ASSERT_EQ(ftp.CurrentFiles().Count(), 1);
    EXPECT_EQ(ftp.CurrentFiles().Name(0), QStringLiteral("inner.txt"));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
}

// The end of a download, the sync of the new file and its rename over the old one, waits for
// the disk. Tests put a slow or failing disk in through the atomic file's sync hook: the event
// loop runs on while the disk is slow, the operation ends only after it, and a sync or a rename
// that fails is a failed download that leaves the old file (here a folder) as it was.
TEST_P(PyFtpdTransferTest, TheDownloadsLastStepRunsBesideTheEventLoopAndFailsVisibly)
{
    // 3 << 20 = 3145728 bytes.
    const QByteArray bytes = RandomBytes(3 << 20);
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("new.bin")), bytes));
    ftp.OnFtpNeedInfo = [](QObject *, int, QString &value, const QString &) {
        value = QStringLiteral("Overwrite");
    };
    // Three rounds on fresh targets: the hook only delays, the hook reports EIO, or the target is
    // a folder so the rename fails.
    const struct {
        const char *name;
        int syncError; // what the disk says to the sync
        bool targetIsFolder; // a folder cannot be replaced by a file: the rename fails
    } cases[] = {
        { "slow disk", 0, false },
        { "sync fails", EIO, false },
        { "rename fails", 0, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        probe.errors.clear();
        probe.events.clear();
        // Each case's name becomes part of its target, so the rounds never share a file.
        const QString target = Local(QStringLiteral("target %1").arg(QLatin1String(c.name)));
        if (c.targetIsFolder)
            ASSERT_TRUE(QDir().mkdir(target));
        else
            ASSERT_TRUE(WriteFile(target, "old contents"));

        // A timer on the GUI thread counts its ticks while the disk is slow.
        std::atomic<bool> syncing { false };
        std::atomic<int> ticks { 0 };
        std::atomic<bool> offTheGuiThread { false };
        bool endedWhileSyncing = false, idleWhileSyncing = false;
        // probe.ready counts finished operations. A rise while the hook still sleeps would mean
        // the download ended before its file was in place.
        const int readyBefore = probe.ready;
        // Fires every 5 ms on the thread that runs the event loop. It counts ticks and samples the
        // flags only while syncing is set.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!syncing)
                return;
            ++ticks;
            endedWhileSyncing |= probe.ready > readyBefore;
            idleWhileSyncing |= !ftp.Busy();
        });
        ticker.start(5);
        // The hook stands in for the sync of the finished file. It records whether it runs on a
        // thread other than the application's, then blocks until the ticker has counted five
        // ticks.
        AtomicFileSyncHook() = [&](int fd) {
            offTheGuiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            syncing = true;
            // Slow: until the event loop has run a few times, or a minute when it cannot.
            QDeadlineTimer patience(60000);
            // If the sync ran on the event loop's thread, no tick could come, and this loop would
            // wait out the full minute.
            while (ticks < 5 && !patience.hasExpired())
                QThread::msleep(1);
            syncing = false;
            // Returns the case's errno for a failing disk; otherwise it returns the real fsync
            // result, 0 or errno.
            return c.syncError != 0 ? c.syncError : ::fsync(fd) == 0 ? 0 : errno;
        };
        const bool ran = Run([&] { ftp.Download(QStringLiteral("new.bin"), target); });
        // Cleared before the ASSERT, because a failing ASSERT returns from the test and would
        // leave the hook in place for later tests.
        AtomicFileSyncHook() = nullptr;
        ASSERT_TRUE(ran);

        // The timing checks apply only to the file targets.
        if (!c.targetIsFolder) {
            EXPECT_TRUE(offTheGuiThread);
            EXPECT_GE(ticks, 5) << "the event loop stood still while the disk worked";
            EXPECT_FALSE(endedWhileSyncing) << "the download ended before its file was in place";
            EXPECT_FALSE(idleWhileSyncing);
        }
        // The sync failure and the folder target must each give exactly one FileWrite error and no
        // "n5". The slow disk alone must give no error at all.
        const bool fails = c.syncError != 0 || c.targetIsFolder;
        EXPECT_EQ(probe.ErrorCodes(), fails ? QList<int> { FtpError::FileWrite } : QList<int> {});
        EXPECT_EQ(probe.events.contains(QStringLiteral("n5")), !fails);
        if (c.targetIsFolder) {
            EXPECT_TRUE(QFileInfo(target).isDir());
            // The error text names the cause: the folder case mentions "directory", and the sync
            // case gives the system's text for EIO.
            EXPECT_TRUE(probe.errors.value(0).second.contains(QStringLiteral("directory")))
                << probe.errors.value(0).second.toStdString();
        } else if (fails) {
            EXPECT_EQ(ReadFile(target), "old contents");
            EXPECT_TRUE(probe.errors.value(0).second.contains(QStringLiteral("Input/output")))
                << probe.errors.value(0).second.toStdString();
        } else {
            EXPECT_EQ(Sha256(ReadFile(target)), Sha256(bytes));
        }
        // No temporary file is left beside the target.
        const QStringList hidden = QDir(local.path()).entryList(QDir::Files | QDir::Hidden);
        // QDir::Hidden is included here, unlike the checks above, so dot-named temporaries do
        // count.
        for (const QString &name : hidden)
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    }
    // The session goes on.
    probe.errors.clear();
    // A further download after the three rounds shows that the session kept going.
    ASSERT_TRUE(Run([&] { ftp.Download(QStringLiteral("new.bin"), Local("again.bin")); }));
    EXPECT_EQ(Sha256(ReadFile(Local("again.bin"))), Sha256(bytes));
    EXPECT_TRUE(probe.errors.isEmpty());
}

// Runs each test twice, named Passive for true and Active for false.
INSTANTIATE_TEST_SUITE_P(DataConnections, PyFtpdTransferTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &info) {
        return info.param ? std::string("Passive") : std::string("Active");
    });

// SetUp only checks that vsftpd is installed. Each test writes its files under server.Root() first
// and only then calls Start.
class VsftpdTransferTest : public ::testing::Test {
protected:
    test::VsftpdServer server;
    FtpProbe probe;
    TMFtp &ftp = probe.ftp;
    QTemporaryDir local;

    void SetUp() override
    {
        ASSERT_TRUE(test::VsftpdServer::Available()) << "vsftpd is not installed";
    }
    void Start()
    {
        // Failure() gives the reason when the server does not start.
        ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
        Prepare(ftp, server.Port());
        // Passive mode and an anonymous logon are set on top of Prepare's settings.
        ftp.Passive = true;
        ftp.Username = QStringLiteral("anonymous");
        ASSERT_TRUE(probe.Run([&] { ftp.Connect(); }));
        ASSERT_TRUE(ftp.LoggedIn());
    }
};

// The listener aborts after more than 123457 of the 500000 bytes. The cut download must keep its
// bytes in the partial beside half, and the second try must resume with REST at exactly the kept
// size.
TEST_F(VsftpdTransferTest, ResumesAHalfDownloadedFileAndSkipsAComplete)
{
    const QByteArray bytes = RandomBytes(500000);
    ASSERT_TRUE(WriteFile(QDir(server.Root()).filePath(QStringLiteral("r.bin")), bytes));
    ASSERT_TRUE(WriteFile(QDir(server.Root()).filePath(QStringLiteral("same.bin")), bytes));
    Start();
    const QString half = local.filePath(QStringLiteral("r.bin"));
    const QString same = local.filePath(QStringLiteral("same.bin"));
    ftp.OnFtpNeedInfo
        = [](QObject *, int, QString &value, const QString &) { value = QStringLiteral("Resume"); };
    // A first try cut short keeps its bytes for the resume.
    bool stopped = false;
    const int slot = ftp.AddInfoListener([&](QObject *, int code, const QString &) {
        if (code == FtpInfo::Progress && !stopped && ftp.BytesTransferred() > 123457) {
            stopped = true;
            ftp.Abort();
        }
    });
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("r.bin"), half); }));
    // Removed so that the second download runs to its end.
    ftp.RemoveInfoListener(slot);
    // The partial's size is read before the resume overwrites it; the REST check below uses this
    // number.
    const qint64 kept = QFileInfo(PartialFileName(half)).size();
    ASSERT_GT(kept, 0);
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("r.bin"), half); }));
    EXPECT_EQ(Sha256(ReadFile(half)), Sha256(bytes));
    EXPECT_TRUE(
        probe.InfoTexts(FtpInfo::CommandSent).contains(QStringLiteral("REST %1\r\n").arg(kept)));
    EXPECT_TRUE(probe.errors.isEmpty());

    // A partial that holds the whole file only takes the target's place. Its record is the one
    // a download of same.bin writes (vsftpd dates its files in UTC).
    FtpPartialRecord record;
    // The record is written by hand the way a download of same.bin would write it, with the whole
    // file as the partial.
    record.Server = ftp.Server();
    record.Port = ftp.Port();
    record.User = ftp.Username;
    // Joins the current folder and the name with one slash, so "/" gives "/same.bin" and "/x"
    // gives "/x/same.bin".
    record.RemotePath = ftp.CurrentDirectory().toUtf8()
        + (ftp.CurrentDirectory().endsWith(u'/') ? "" : "/") + "same.bin";
    record.RemoteSize = bytes.size();
    // The file's modification time, in UTC, as fourteen digits, year first.
    record.RemoteDate = QFileInfo(QDir(server.Root()).filePath(QStringLiteral("same.bin")))
                            .lastModified()
                            .toUTC()
                            .toString(QStringLiteral("yyyyMMddhhmmss"));
    ASSERT_TRUE(WriteFile(PartialFileName(same), bytes));
    ASSERT_TRUE(WritePartialRecord(same, record).isEmpty());
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("same.bin"), same); }));
    EXPECT_TRUE(probe.errors.isEmpty()) << probe.errors.value(0).second.toStdString();
    // With a complete, matching partial the client reports NothingToDo and sends no RETR. The
    // partial ends up as the target, and no partial file stays behind.
    EXPECT_TRUE(probe.InfoCodes().contains(FtpInfo::NothingToDo));
    EXPECT_FALSE(
        probe.InfoTexts(FtpInfo::CommandSent).contains(QStringLiteral("RETR same.bin\r\n")));
    EXPECT_EQ(Sha256(ReadFile(same)), Sha256(bytes));
    EXPECT_FALSE(QFileInfo::exists(PartialFileName(same)));
}

TEST_F(VsftpdTransferTest, DotFoldersOfAFullListingAreDropped)
{
    ASSERT_TRUE(QDir(server.Root()).mkdir(QStringLiteral("sub")));
    // vsftpd lists only folders that others may read.
    ASSERT_TRUE(QFile::setPermissions(
        server.Root(), QFile::permissions(server.Root()) | QFile::ReadOther | QFile::ExeOther));
    // A dot file beside a readable folder; the dot entries of a full listing must not become
    // folders.
    ASSERT_TRUE(WriteFile(QDir(server.Root()).filePath(QStringLiteral(".hidden")), "x"));
    Start();
    // With "-a" as the mask, LIST shows dot entries. The folder list keeps only "sub", and the
    // hidden file stays among the files.
    ftp.FileMask = QStringLiteral("-a");
    ASSERT_TRUE(probe.Run([&] { ftp.List(); }));
    EXPECT_TRUE(probe.errors.isEmpty());
    QStringList folders;
    for (int i = 0; i < ftp.CurrentFolders().Count(); ++i)
        folders << ftp.CurrentFolders().Name(i);
    EXPECT_EQ(folders, QStringList { "sub" });
    EXPECT_GE(ftp.CurrentFiles().IndexOf(QStringLiteral(".hidden")), 0);
    // The raw lines still hold ".", "..", "sub" and ".hidden", four at least.
    EXPECT_GE(ftp.RawListing().size(), 4)
        << "the raw lines keep . and .."
        << probe.InfoTexts(FtpInfo::Received).join(u' ').toStdString();
}

// A download of 64 MiB stopped after 1 MiB must leave no file at the target name. The session must
// then answer the next NOOP with 200.
TEST_F(VsftpdTransferTest, AbortThenNoopSucceeds)
{
    ASSERT_TRUE(WriteFile(
        QDir(server.Root()).filePath(QStringLiteral("big.bin")), RandomBytes(qint64(64) << 20)));
    Start();
    const QString target = local.filePath(QStringLiteral("big.bin"));
    bool stopped = false;
    ftp.AddInfoListener([&](QObject *, int code, const QString &) {
        if (code == FtpInfo::Progress && !stopped && ftp.BytesTransferred() > (1 << 20)) {
            stopped = true;
            ftp.Abort();
        }
    });
    // 30 s wait for the stopped transfer to end.
    ASSERT_TRUE(probe.Run([&] { ftp.Download(QStringLiteral("big.bin"), target); }, 30000));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(probe.errors.isEmpty());
    EXPECT_TRUE(probe.events.contains(QStringLiteral("aborted")));
    EXPECT_FALSE(QFile::exists(target));
    bool noopOk = false;
    ASSERT_TRUE(probe.Run([&] {
        ftp.SendCustomCommand(QStringLiteral("NOOP"), [&](const QString &reply) {
            noopOk = reply.startsWith(QLatin1String("200"));
            ftp.PostDone();
        });
    }));
    EXPECT_TRUE(noopOk) << ftp.LastReply().toStdString();
}

} // namespace
} // namespace qd
