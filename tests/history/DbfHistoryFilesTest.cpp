#include "HistoryTestSupport.h"

#include "common/FileSizeLimit.h"
#include "history/DbfHistoryFiles.h"

#include "classlib/StateFile.h"
#include "classlib/TextFile.h"
#include "classlib/ThreadHandOver.h"

#include <QDate>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <thread>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own count of the heap in use (its public interface; GCC ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace qd;
using namespace qd::test;

namespace {

class DbfHistoryFilesTest : public HistoryDirTest {
protected:
    dbf::Record record(
        const QString &user, const QString &instance, QDate date = QDate(2026, 12, 11))
    {
        dbf::Record r;
        r.runDate = date;
        r.userName = user;
        r.instance = instance;
        return r;
    }
    QByteArray goldenFile(const char *name)
    {
        return readBytes(QDir(testsSourceDirectory())
                             .filePath(QStringLiteral("history/golden/") + QLatin1String(name)));
    }
    // Live records' scripts in file order.
    QStringList liveScripts(DbfHistoryFiles &files)
    {
        QStringList scripts;
        for (quint32 i = 0; i < files.recordCount(); ++i)
            if (!files.isDeleted(i))
                scripts << QString::fromUtf8(files.readMemo(i));
        return scripts;
    }
};

TEST_F(DbfHistoryFilesTest, NewPairEqualsTheGoldenFiles)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    EXPECT_EQ(files.recordCount(), 0u);
    EXPECT_EQ(files.nextFreeBlock(), 1u);
    files.close();
    QByteArray table = readBytes(tablePath());
    ASSERT_EQ(table.size(), 161);
    ASSERT_EQ(readBytes(memoPath()).size(), 512);
    // The date bytes are the day of writing: year - 1900, month, day.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(static_cast<unsigned char>(table[1]), today.year() - 1900);
    EXPECT_EQ(static_cast<unsigned char>(table[2]), today.month());
    EXPECT_EQ(static_cast<unsigned char>(table[3]), today.day());
    table[1] = table[2] = table[3] = 0;
    EXPECT_EQ(table, goldenFile("NewSQLHistory.dbf"));
    EXPECT_EQ(readBytes(memoPath()), goldenFile("NewSQLHistory.dbt"));
    EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
}

TEST_F(DbfHistoryFilesTest, RecordAndMemoBytes)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    files.append(record("SCOTT", "DEMO"), "select 1 from dual");
    files.close();
    const QByteArray table = readBytes(tablePath());
    ASSERT_EQ(table.size(), 161 + 305);
    EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 4), 1u);
    const QByteArray rec = table.mid(161);
    EXPECT_EQ(rec.left(9), QByteArray(" 20261211"));
    EXPECT_EQ(rec.mid(9, 32), QByteArray("SCOTT").leftJustified(32, ' '));
    EXPECT_EQ(rec.mid(41, 254), QByteArray("DEMO").leftJustified(254, ' '));
    EXPECT_EQ(rec.mid(295, 10), QByteArray("         1"));
    const QByteArray memo = readBytes(memoPath());
    ASSERT_EQ(memo.size(), 1024);
    EXPECT_EQ(qFromLittleEndian<quint32>(memo.constData()), 2u);
    EXPECT_EQ(memo.mid(512, 4), QByteArray("\xFF\xFF\x08\x00", 4));
    EXPECT_EQ(qFromLittleEndian<quint32>(memo.constData() + 516), 18u + 8u);
    EXPECT_EQ(memo.mid(520, 18), QByteArray("select 1 from dual"));
    EXPECT_EQ(memo.mid(538), QByteArray(1024 - 538, ' '));
}

TEST_F(DbfHistoryFilesTest, SameTextTwiceGivesTwoRecordsAndTwoMemoValues)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    files.append(record("SCOTT", "DEMO"), "select * from emp");
    files.append(record("SCOTT", "DEMO"), "select * from emp");
    files.close();
    files.open(tablePath());
    ASSERT_EQ(files.recordCount(), 2u);
    EXPECT_NE(files.memoBlock(0), files.memoBlock(1));
    EXPECT_EQ(liveScripts(files), (QStringList { "select * from emp", "select * from emp" }));
    EXPECT_EQ(files.readRecord(1).userName, QStringLiteral("SCOTT"));
}

TEST_F(DbfHistoryFilesTest, ScriptOf600BytesSpansTwoBlocks)
{
    const QByteArray script(600, 'x');
    DbfHistoryFiles files;
    files.open(tablePath());
    files.append(record("A", "B"), script);
    files.append(record("A", "B"), "next");
    EXPECT_EQ(files.memoBlock(0), 1u);
    EXPECT_EQ(files.memoBlock(1), 3u);
    EXPECT_EQ(files.nextFreeBlock(), 4u);
    files.close();
    EXPECT_EQ(readBytes(memoPath()).size(), 4 * 512);
    files.open(tablePath());
    EXPECT_EQ(files.readMemo(0), script);
    EXPECT_EQ(files.readMemo(1), QByteArray("next"));
}

TEST_F(DbfHistoryFilesTest, LongTextIsCutOnACharacterBoundary)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    // 2-byte characters for a 32-byte field; 3-byte characters for a 254-byte one (254 = 3 x 84 +
    // 2).
    files.append(record(QString(40, QChar(0xE9)), QString(100, QChar(0x20AC))), "x");
    const dbf::Record back = files.readRecord(0);
    EXPECT_EQ(back.userName, QString(16, QChar(0xE9)));
    EXPECT_EQ(back.instance, QString(84, QChar(0x20AC)));
}

TEST_F(DbfHistoryFilesTest, EmptyScriptHasNoMemoValue)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    files.append(record("A", "B"), QByteArray());
    EXPECT_EQ(files.memoBlock(0), 0u);
    EXPECT_TRUE(files.readMemo(0).isEmpty());
    EXPECT_EQ(readBytes(tablePath()).mid(161 + 295, 10), QByteArray(10, ' '));
}

TEST_F(DbfHistoryFilesTest, BytesPastTheCountedRecordsAreIgnored)
{
    {
        DbfHistoryFiles files;
        files.open(tablePath());
        files.append(record("A", "B"), "one");
    }
    // One end-of-file byte as other writers leave it, then a record an interrupted append
    // wrote before its count.
    QByteArray table = readBytes(tablePath());
    writeBytes(tablePath(), table + "\x1A");
    DbfHistoryFiles files;
    files.open(tablePath());
    EXPECT_EQ(files.recordCount(), 1u);
    files.close();
    writeBytes(tablePath(), table + table.mid(161));
    files.open(tablePath());
    EXPECT_EQ(files.recordCount(), 1u);
    files.append(record("C", "D"), "two");
    EXPECT_EQ(liveScripts(files), (QStringList { "one", "two" }));
    files.close();
    EXPECT_EQ(readBytes(tablePath()).size(), 161 + 2 * 305);
}

TEST_F(DbfHistoryFilesTest, UpdateRewritesInPlaceWhenItFits)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    files.append(record("A", "B"), QByteArray(600, 'a'));
    const QByteArray shorter(100, 'b');
    files.update(0, record("A2", "B2"), &shorter);
    EXPECT_EQ(files.memoBlock(0), 1u);
    const QByteArray longer(1200, 'c');
    files.update(0, record("A3", "B3"), &longer);
    EXPECT_EQ(files.memoBlock(0), 3u);
    files.close();
    files.open(tablePath());
    EXPECT_EQ(files.readMemo(0), longer);
    EXPECT_EQ(files.readRecord(0).userName, QStringLiteral("A3"));
    EXPECT_EQ(files.nextFreeBlock(), 6u);
}

TEST_F(DbfHistoryFilesTest, PackDropsDeletedRecordsAndTheirBlocks)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    files.append(record("A", "B"), QByteArray(600, 'a'));
    files.append(record("C", "D"), "keep me");
    files.append(record("E", "F"), QByteArray(1000, 'e'));
    files.setDeleted(0, true);
    files.setDeleted(2, true);
    EXPECT_EQ(files.liveCount(), 1u);
    files.pack();
    ASSERT_EQ(files.recordCount(), 1u);
    EXPECT_EQ(files.readRecord(0).userName, QStringLiteral("C"));
    EXPECT_EQ(files.readMemo(0), QByteArray("keep me"));
    EXPECT_EQ(files.memoBlock(0), 1u);
    files.close();
    EXPECT_EQ(readBytes(tablePath()).size(), 161 + 305);
    EXPECT_EQ(readBytes(memoPath()).size(), 2 * 512);
    EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
}

TEST_F(DbfHistoryFilesTest, ClearLeavesAnEmptyPair)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    files.append(record("A", "B"), "x");
    files.clear();
    EXPECT_EQ(files.recordCount(), 0u);
    files.close();
    EXPECT_EQ(readBytes(tablePath()).size(), 161);
    EXPECT_EQ(readBytes(memoPath()).size(), 512);
}

// A pack whose new files the disk cannot take (here the file size limit) fails naming the file
// it could not write; the old pair stays byte for byte and no temporary file is left.
TEST_F(DbfHistoryFilesTest, PackThatCannotWriteKeepsTheOldPair)
{
    DbfHistoryFiles files;
    files.open(tablePath());
    files.append(record("A", "B"), QByteArray(5000, 'a'));
    files.append(record("C", "D"), QByteArray(5000, 'c'));
    files.append(record("E", "F"), QByteArray(5000, 'e'));
    files.setDeleted(1, true);
    const QByteArray oldTable = readBytes(tablePath());
    const QByteArray oldMemo = readBytes(memoPath());
    QString message;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        try {
            files.pack();
        } catch (const EDbfError &e) {
            message = e.Message();
        }
    }
    EXPECT_TRUE(message.contains(QStringLiteral("cannot write"))) << message.toStdString();
    files.close();
    EXPECT_EQ(readBytes(tablePath()), oldTable);
    EXPECT_EQ(readBytes(memoPath()), oldMemo);
    EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
}

// Two copies of the program (two desktops, one program directory) each hold the pair open and
// append in turns: every run of both is kept, each script in its own memo value, because each
// append locks the pair and takes the counts from the headers as they are now.
TEST_F(DbfHistoryFilesTest, TwoCopiesAppendingInTurnsKeepEachOthersRecords)
{
    DbfHistoryFiles a, b;
    a.open(tablePath());
    b.open(tablePath());
    QStringList expected;
    for (int i = 0; i < 8; ++i) {
        DbfHistoryFiles &copy = i % 2 == 0 ? a : b;
        const QString script = QStringLiteral("select %1 from %2").arg(i).arg(i % 2 ? "b" : "a");
        // Long enough for some to span two memo blocks.
        copy.append(record("U", "DEMO"), (script + QString(i * 100, u' ')).toUtf8());
        expected << script + QString(i * 100, u' ');
    }
    // The copy that appended last has taken in every record before its own, checked as any
    // other.
    EXPECT_EQ(liveScripts(b), expected);
    a.close();
    b.close();
    DbfHistoryFiles fresh;
    fresh.open(tablePath());
    EXPECT_EQ(fresh.recordCount(), 8u);
    EXPECT_EQ(liveScripts(fresh), expected);
}

// Two copies starting at once with no history yet: the one making the pair holds the lock the
// other takes before it looks at the files, so the other never sees (and removes) half a pair,
// nor makes one of its own over it. An empty table without a memo file, which is what the lock
// leaves when the making is cut short, is made into a new pair at the next start.
TEST_F(DbfHistoryFilesTest, TwoCopiesStartingAtOnceMakeOnePairBetweenThem)
{
    using Step = DbfHistoryFiles::PackStep;
    bool probed = false;
    bool otherGotTheLock = false;
    DbfHistoryFiles::packStepHook() = [&](Step done) {
        if (done != Step::MemoWritten || probed)
            return;
        probed = true;
        // The other copy, as it starts now: it may not lock the pair while it is being made.
        std::thread other([&] {
            const StateFileLock lock(tablePath(), true, 0);
            otherGotTheLock = lock.Locked();
        });
        other.join();
    };
    DbfHistoryFiles a;
    a.open(tablePath());
    DbfHistoryFiles::packStepHook() = nullptr;
    ASSERT_TRUE(probed);
    EXPECT_FALSE(otherGotTheLock);

    DbfHistoryFiles b;
    b.open(tablePath());
    a.append(record("U", "DEMO"), "from a");
    b.append(record("U", "DEMO"), "from b");
    a.close();
    b.close();
    DbfHistoryFiles fresh;
    fresh.open(tablePath());
    EXPECT_EQ(liveScripts(fresh), (QStringList { "from a", "from b" }));
    fresh.close();
    EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));

    QFile::remove(tablePath());
    QFile::remove(memoPath());
    writeBytes(tablePath(), QByteArray());
    DbfHistoryFiles made;
    made.open(tablePath());
    EXPECT_EQ(made.recordCount(), 0u);
    made.close();
    EXPECT_EQ(readBytes(tablePath()).size(), 161);
    EXPECT_EQ(readBytes(memoPath()).size(), 512);
}

// One copy packs (its start-up purge, Clear History) while the other has the pair open: the other
// appends to the new pair, not to the files the pack replaced, and a pack finishing takes along
// what the other copy appended while it copied. A change of a record by its place in a pair the
// other copy has rewritten is refused rather than made to whatever record is there now.
TEST_F(DbfHistoryFilesTest, APackOfOneCopyLosesNothingOfTheOther)
{
    DbfHistoryFiles a, b;
    a.open(tablePath());
    b.open(tablePath());
    a.append(record("U", "DEMO"), "one");
    a.append(record("U", "DEMO"), "two");
    a.setDeleted(0, true);
    a.pack();
    b.append(record("U", "DEMO"), "three");
    EXPECT_EQ(liveScripts(b), (QStringList { "two", "three" }));

    a.beginPack();
    a.packMore(1);
    b.append(record("U", "DEMO"), "four");
    while (!a.packMore(10)) { }
    EXPECT_EQ(liveScripts(a), (QStringList { "two", "three", "four" }));
    EXPECT_THROW(b.setDeleted(0, true), EDbfError);
    EXPECT_EQ(liveScripts(b), (QStringList { "two", "three", "four" }));
    b.append(record("U", "DEMO"), "five");

    a.close();
    b.close();
    DbfHistoryFiles fresh;
    fresh.open(tablePath());
    EXPECT_EQ(liveScripts(fresh), (QStringList { "two", "three", "four", "five" }));
    EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
}

// A pack stopped after each of its steps, as by a crash, reopens as the old pair or the new
// one, complete, and leaves no temporary file behind.
TEST_F(DbfHistoryFilesTest, PackStoppedAfterEachStepReopensWhole)
{
    using Step = DbfHistoryFiles::PackStep;
    const struct {
        Step step;
        bool newPair;
    } cases[] = {
        { Step::MemoWritten, false },
        { Step::TableWritten, true },
        { Step::MemoRenamed, true },
        { Step::TableRenamed, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        QFile::remove(tablePath());
        QFile::remove(memoPath());
        {
            DbfHistoryFiles files;
            files.open(tablePath());
            files.append(record("A", "B"), QByteArray(700, 'a'));
            files.append(record("C", "D"), "second");
            files.append(record("E", "F"), "third");
            files.setDeleted(1, true);
            DbfHistoryFiles::packStepHook() = [&](Step done) {
                if (done == c.step)
                    throw std::runtime_error("stopped");
            };
            EXPECT_THROW(files.pack(), EDbfError);
            DbfHistoryFiles::packStepHook() = nullptr;
            EXPECT_FALSE(files.isOpen());
        }
        DbfHistoryFiles files;
        files.open(tablePath());
        EXPECT_EQ(files.recordCount(), c.newPair ? 2u : 3u);
        EXPECT_EQ(liveScripts(files), (QStringList { QString(700, 'a'), "third" }));
        files.close();
        EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
    }
}

// The old pair a pack replaces is freed by its last close, which for a big history takes longer
// than a frame: when the pack returns, the replaced files are still held (by a worker thread,
// held up here), and once the worker has run none is held any more.
TEST_F(DbfHistoryFilesTest, ThePairAPackReplacesIsFreedOnAWorkerThread)
{
    // The files of this test's folder that are open here and no longer have a name.
    const auto replacedHeld = [&] {
        int held = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            if (target.startsWith(m_dir.path()) && target.endsWith(QStringLiteral(" (deleted)")))
                ++held;
        }
        return held;
    };
    DbfHistoryFiles files;
    files.open(tablePath());
    for (int i = 0; i < 20; ++i)
        files.append(record("A", "B"), QByteArray(600, char('a' + i)));
    files.setDeleted(3, true);
    QSemaphore goOn;
    QAtomicInt onThisThread = 0;
    QThread *const here = QThread::currentThread();
    BackgroundFileWorkHook() = [&] {
        if (QThread::currentThread() == here)
            onThisThread.storeRelaxed(1);
        goOn.tryAcquire(1, 10000);
        // The pool's wait below is inside Qt, unseen by the thread sanitizer.
        HandOverRelease(&goOn);
    };
    files.pack();
    EXPECT_EQ(replacedHeld(), 2);
    EXPECT_EQ(files.liveCount(), 19u);
    goOn.release(2);
    QThreadPool::globalInstance()->waitForDone();
    HandOverAcquire(&goOn);
    BackgroundFileWorkHook() = nullptr;
    EXPECT_EQ(onThisThread.loadRelaxed(), 0);
    EXPECT_EQ(replacedHeld(), 0);
    EXPECT_EQ(liveScripts(files).size(), 19);
}

// A pair with a damaged header or length is refused with the file and the fault named, and its
// bytes stay as they are.
TEST_F(DbfHistoryFilesTest, CorruptPairsAreRefusedUntouched)
{
    {
        DbfHistoryFiles files;
        files.open(tablePath());
        files.append(record("A", "B"), QByteArray(600, 'a'));
        files.append(record("C", "D"), "second");
    }
    const QByteArray goodTable = readBytes(tablePath());
    const QByteArray goodMemo = readBytes(memoPath());
    auto patched = [](QByteArray bytes, int at, const QByteArray &with) {
        return bytes.replace(at, with.size(), with);
    };
    QByteArray le32(4, '\0');
    const struct {
        const char *name;
        QByteArray table;
        QByteArray memo;
        const char *message;
    } cases[] = {
        { "version", patched(goodTable, 0, "\x83"), goodMemo,
            "SQLHistory.dbf: unknown version byte 83" },
        { "header length", patched(goodTable, 8, QByteArray("\xC1\x00", 2)), goodMemo,
            "SQLHistory.dbf: header length 193, expected 161" },
        { "record length", patched(goodTable, 10, QByteArray("\x30\x01", 2)), goodMemo,
            "SQLHistory.dbf: record length 304, expected 305" },
        { "descriptor name", patched(goodTable, 64, "USERNAMX"), goodMemo,
            "SQLHistory.dbf: field descriptor 2 is \"USERNAMX\" C 32, expected \"USERNAME\" C 32" },
        { "descriptor length", patched(goodTable, 96 + 16, "\x10"), goodMemo,
            "SQLHistory.dbf: field descriptor 3 is \"INSTANCE\" C 16" },
        { "end mark", patched(goodTable, 160, " "), goodMemo, "SQLHistory.dbf: no end mark 0D" },
        { "short header", goodTable.left(100), goodMemo,
            "SQLHistory.dbf: the file is shorter than its 161-byte header" },
        { "short table", goodTable.left(161 + 305 + 100), goodMemo,
            "SQLHistory.dbf: the header counts 2 records but the file holds 1" },
        { "block length", goodTable, patched(goodMemo, 20, QByteArray("\x00\x01", 2)),
            "SQLHistory.dbt: block length 256, expected 512" },
        { "short memo", goodTable, goodMemo.left(300),
            "SQLHistory.dbt: the file is shorter than its 512-byte header" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(tablePath(), c.table);
        writeBytes(memoPath(), c.memo);
        DbfHistoryFiles files;
        try {
            files.open(tablePath());
            ADD_FAILURE() << "opened";
        } catch (const EDbfError &e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String(c.message)))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(files.isOpen());
        EXPECT_EQ(readBytes(tablePath()), c.table);
        EXPECT_EQ(readBytes(memoPath()), c.memo);
        EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
    }
}

TEST_F(DbfHistoryFilesTest, OneFileWithoutTheOtherIsRefused)
{
    {
        DbfHistoryFiles files;
        files.open(tablePath());
    }
    const QByteArray table = readBytes(tablePath());
    QFile::remove(memoPath());
    DbfHistoryFiles files;
    try {
        files.open(tablePath());
        ADD_FAILURE() << "opened";
    } catch (const EDbfError &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("SQLHistory.dbt: the file is missing while SQLHistory.dbf exists"));
    }
    EXPECT_EQ(filesInDir(), QStringList { "SQLHistory.dbf" });
    EXPECT_EQ(readBytes(tablePath()), table);
}

TEST_F(DbfHistoryFilesTest, LoneTemporaryMemoFileIsRemoved)
{
    {
        DbfHistoryFiles files;
        files.open(tablePath());
        files.append(record("A", "B"), "x");
    }
    writeBytes(DbfHistoryFiles::pendingPathFor(memoPath()), "half a memo file");
    DbfHistoryFiles files;
    files.open(tablePath());
    EXPECT_EQ(liveScripts(files), QStringList { "x" });
    EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
}

// A damaged record does not stop the opening, which reads no record; it is refused with the
// file, the record and the fault named whenever it is used, by the check of all records and by
// a pack, and neither changes a byte. The sound record beside it reads as written.
TEST_F(DbfHistoryFilesTest, DamagedRecordsAreRefusedWhenUsed)
{
    {
        DbfHistoryFiles files;
        files.open(tablePath());
        files.append(record("A", "B"), QByteArray(600, 'a'));
        files.append(record("C", "D"), "second");
    }
    const QByteArray goodTable = readBytes(tablePath());
    const QByteArray goodMemo = readBytes(memoPath());
    auto patched = [](QByteArray bytes, int at, const QByteArray &with) {
        return bytes.replace(at, with.size(), with);
    };
    const struct {
        const char *name;
        QByteArray table;
        QByteArray memo;
        quint32 damaged; // record index
        const char *message;
    } cases[] = {
        { "memo reference", patched(goodTable, 161 + 295, "      x1  "), goodMemo, 0,
            "SQLHistory.dbf: record 1 has a memo reference that is not a block number" },
        { "block outside", patched(goodTable, 161 + 305 + 295, "        99"), goodMemo, 1,
            "SQLHistory.dbt: block 99 of record 2 is outside the memo file" },
        { "no signature", goodTable, patched(goodMemo, 3 * 512, "\xFF\xFF\x08\x01"), 1,
            "SQLHistory.dbt: block 3 of record 2 does not start with FF FF 08 00" },
        { "length past end", goodTable,
            patched(goodMemo, 3 * 512 + 4, QByteArray("\x01\x02\x00\x00", 4)), 1,
            "SQLHistory.dbt: the value at block 3 of record 2 has length 513, past the end" },
    };
    auto expectRefused
        = [](const char *what, const std::function<void()> &use, const char *message) {
              SCOPED_TRACE(what);
              try {
                  use();
                  ADD_FAILURE() << "accepted";
              } catch (const EDbfError &e) {
                  EXPECT_TRUE(e.Message().startsWith(QLatin1String(message)))
                      << e.Message().toStdString();
              }
          };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(tablePath(), c.table);
        writeBytes(memoPath(), c.memo);
        DbfHistoryFiles files;
        files.open(tablePath());
        EXPECT_EQ(files.recordCount(), 2u);
        const quint32 sound = 1 - c.damaged;
        EXPECT_EQ(files.readMemo(sound), sound == 0 ? QByteArray(600, 'a') : "second");
        expectRefused(
            "read", [&] { files.readMemo(c.damaged); }, c.message);
        expectRefused(
            "again", [&] { files.isDeleted(c.damaged); }, c.message);
        expectRefused(
            "check", [&] { files.checkAll(); }, c.message);
        EXPECT_FALSE(files.allChecked());
        expectRefused(
            "count", [&] { files.liveCount(); }, c.message);
        expectRefused(
            "pack", [&] { files.pack(); }, c.message);
        EXPECT_TRUE(files.isOpen());
        EXPECT_EQ(readBytes(tablePath()), c.table);
        EXPECT_EQ(readBytes(memoPath()), c.memo);
        EXPECT_EQ(filesInDir(), (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
    }
}

// What the check learns of each record is kept in memory that the system provides a page at a
// time as records are first used: checking a thousand records in pieces of 16 never claims a
// block of heap memory in one piece (a page of entries made at once meant a burst of fresh
// pages, milliseconds on a virtual machine, in the piece that crossed into it).
// Bytes of heap in use: a sanitizer build replaces the C library's allocator, so its figures
// come from the sanitizer's own.
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST_F(DbfHistoryFilesTest, FirstUseOfRecordsClaimsNoBlockOfMemoryAtOnce)
{
    constexpr quint32 count = 3000;
    {
        DbfHistoryFiles files;
        files.open(tablePath());
        for (quint32 i = 0; i < count; ++i)
            files.append(record("A", "B"), "x");
    }
    DbfHistoryFiles files;
    files.open(tablePath());
    files.checkMore(16); // the first piece's own buffers
    const size_t heapBefore = heapInUse();
    ASSERT_GT(heapBefore, 0u) << "the C library's allocator reports no heap";
    long largest = 0;
    size_t heap = heapBefore;
    while (!files.checkMore(16)) {
        const size_t now = heapInUse();
        largest = std::max(largest, long(now) - long(heap));
        heap = now;
    }
    EXPECT_LT(largest, 4096);
    EXPECT_EQ(files.liveCount(), count);
    EXPECT_EQ(files.readMemo(count - 1), QByteArray("x"));
}

// Records are checked in order and in slices of the size asked for; appends before the check
// is over count as checked, and a new value goes past every byte of the memo file, whatever
// its counter says, so no value of an unchecked record is overwritten.
TEST_F(DbfHistoryFilesTest, CheckRunsInSlicesAndAppendsNeverOverwrite)
{
    {
        DbfHistoryFiles files;
        files.open(tablePath());
        for (int i = 0; i < 600; ++i)
            files.append(record("A", "B", QDate(2026, 1, 1).addDays(i % 7)),
                QByteArray::number(i).repeated(i % 3 == 0 ? 200 : 1));
        files.setDeleted(5, true);
    }
    // A counter that lags behind the values, as a crash in the middle of an append leaves it.
    QByteArray memo = readBytes(memoPath());
    const quint32 realNext = qFromLittleEndian<quint32>(memo.constData());
    qToLittleEndian<quint32>(realNext - 10, memo.data());
    writeBytes(memoPath(), memo);

    DbfHistoryFiles files;
    files.open(tablePath());
    EXPECT_FALSE(files.allChecked());
    EXPECT_EQ(files.nextFreeBlock(), realNext);
    const quint32 added = files.append(record("N", "M"), QByteArray(700, 'n'));
    EXPECT_EQ(added, 600u);
    EXPECT_EQ(files.memoBlock(added), realNext);
    EXPECT_FALSE(files.checkMore(250));
    EXPECT_FALSE(files.checkMore(250));
    EXPECT_TRUE(files.checkMore(250));
    EXPECT_TRUE(files.allChecked());
    EXPECT_EQ(files.liveCount(), 600u);
    for (quint32 i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(files.isDeleted(i), i == 5);
        EXPECT_EQ(files.runDate(i), QDate(2026, 1, 1).addDays(i % 7));
        if (i != 5) {
            ASSERT_EQ(files.readMemo(i), QByteArray::number(i).repeated(i % 3 == 0 ? 200 : 1));
        }
    }
    EXPECT_EQ(files.readMemo(added), QByteArray(700, 'n'));
}

// The check reads the heads of neighbouring memo values together. Whatever the layout (values
// in order, moved out of order by an update, two values far apart, a deleted record's value),
// every record reads as written, and a damaged pair is refused at its first damaged record, as
// if each record were checked on its own, whichever kind of fault comes first.
TEST_F(DbfHistoryFilesTest, CheckOfNeighbouringValuesFaultsAtTheFirstDamagedRecord)
{
    constexpr quint32 count = 40;
    auto script = [](quint32 i) {
        // Every tenth value is longer than one read of neighbouring heads takes in.
        return i % 10 == 3 ? QByteArray(70000, char('a' + i % 26))
                           : QByteArray("v") + QByteArray::number(i);
    };
    QByteArray expected[count];
    {
        DbfHistoryFiles files;
        files.open(tablePath());
        for (quint32 i = 0; i < count; ++i)
            expected[i] = script(i);
        for (quint32 i = 0; i < count; ++i)
            files.append(record("U", "I"), expected[i]);
        // Moved past the others: their values now lie out of order.
        for (const quint32 moved : { 7u, 20u }) {
            expected[moved] = QByteArray(1500, char('A' + moved % 26));
            files.update(moved, record("U", "I"), &expected[moved]);
        }
        files.setDeleted(11, true);
    }
    const QByteArray goodTable = readBytes(tablePath());
    const QByteArray goodMemo = readBytes(memoPath());
    quint32 blocks[count];
    {
        DbfHistoryFiles files;
        files.open(tablePath());
        for (quint32 i = 0; i < count; ++i)
            blocks[i] = files.memoBlock(i);
    }
    ASSERT_GT(blocks[7], blocks[8]);
    auto badReference = [&](QByteArray table, quint32 i) {
        return table.replace(161 + 305 * int(i) + 295, 10, "      x1  ");
    };
    auto badHead = [&](QByteArray memo, quint32 i) {
        return memo.replace(int(blocks[i]) * 512, 4, "\xFF\xFF\x08\x01");
    };
    auto headFault = [&](quint32 i) {
        return QStringLiteral(
            "SQLHistory.dbt: block %1 of record %2 does not start with FF FF 08 00")
            .arg(blocks[i])
            .arg(i + 1);
    };
    const struct {
        const char *name;
        QByteArray table, memo;
        QString message; // empty: sound
    } cases[] = {
        { "sound", goodTable, goodMemo, {} },
        { "head before a bad reference", badReference(goodTable, 9), badHead(goodMemo, 5),
            headFault(5) },
        { "bad reference before a head", badReference(goodTable, 4), badHead(goodMemo, 5),
            QStringLiteral(
                "SQLHistory.dbf: record 5 has a memo reference that is not a block number") },
        { "head after a moved value", goodTable, badHead(goodMemo, 8), headFault(8) },
        { "head of a deleted record's value", goodTable, badHead(goodMemo, 11), {} },
        { "head after a long value", goodTable, badHead(goodMemo, 34), headFault(34) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(tablePath(), c.table);
        writeBytes(memoPath(), c.memo);
        DbfHistoryFiles files;
        files.open(tablePath());
        if (!c.message.isEmpty()) {
            try {
                files.checkAll();
                ADD_FAILURE() << "accepted";
            } catch (const EDbfError &e) {
                EXPECT_EQ(e.Message(), c.message);
            }
            EXPECT_FALSE(files.allChecked());
            continue;
        }
        // Checked a few records at a time, so the runs of heads start anywhere.
        while (!files.checkMore(3)) { }
        EXPECT_EQ(files.liveCount(), count - 1);
        for (quint32 i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(files.isDeleted(i), i == 11);
            if (i != 11) {
                EXPECT_EQ(files.readMemo(i), expected[i]);
            }
        }
    }
}

// The date and the memo reference as a check reads them: a date only when the field holds eight
// digits of a real day, a reference only when it is a number in blanks.
TEST_F(DbfHistoryFilesTest, RecordHeadDecoding)
{
    const struct {
        const char *date;
        const char *ref;
        QDate runDate;
        qint64 block; // -1: refused
    } cases[] = {
        { "20261211", "         7", QDate(2026, 12, 11), 7 },
        { "        ", "          ", QDate(), 0 },
        { "20260230", "  42949672", QDate(), 42949672 },
        { "2026131 ", "4294967295", QDate(), 4294967295LL },
        { "2026-1-1", "4294967296", QDate(), -1 },
        { "00001231", "  12 3    ", QDate(), -1 },
        { "19991231", "\t 12\0\0\0\0\0", QDate(1999, 12, 31), 12 },
        { "20240229", "-1        ", QDate(2024, 2, 29), -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        QByteArray bytes(dbf::RecordLength, ' ');
        bytes.replace(1, 8, QByteArray(c.date, 8));
        bytes.replace(
            1 + dbf::Fields[3].offset, dbf::MemoRefLength, QByteArray(c.ref, dbf::MemoRefLength));
        try {
            const dbf::Record head = dbf::decodeRecordHead(bytes.constData(), 3, "T.dbf");
            EXPECT_EQ(head.runDate, c.runDate);
            EXPECT_EQ(qint64(head.memoBlock), c.block);
            const dbf::Record whole = dbf::decodeRecord(bytes.constData(), 3, "T.dbf");
            EXPECT_EQ(whole.runDate, c.runDate);
            EXPECT_EQ(whole.memoBlock, head.memoBlock);
        } catch (const EDbfError &e) {
            EXPECT_EQ(c.block, -1) << e.Message().toStdString();
            EXPECT_EQ(e.Message(),
                QStringLiteral("T.dbf: record 3 has a memo reference that is not a block number"));
        }
    }
}

// A header array without bytes of its own (null data claiming a size) is refused as too short,
// not read past the one shared byte a null array's data points to.
TEST_F(DbfHistoryFilesTest, HeaderBytesThatAreNotThereAreRefused)
{
    const QByteArray memo = QByteArray::fromRawData(nullptr, dbf::BlockSize);
    ASSERT_EQ(memo.size(), dbf::BlockSize);
    try {
        dbf::decodeMemoHeader(memo, "T.dbt");
        ADD_FAILURE() << "read a memo header that is not there";
    } catch (const EDbfError &e) {
        EXPECT_EQ(e.Message(), "T.dbt: the file is shorter than its 512-byte header block");
    }
    const QByteArray table = QByteArray::fromRawData(nullptr, dbf::HeaderLength);
    try {
        dbf::decodeTableHeader(table, "T.dbf");
        ADD_FAILURE() << "read a table header that is not there";
    } catch (const EDbfError &e) {
        EXPECT_EQ(e.Message(), "T.dbf: the file is shorter than its 161-byte header");
    }
}

} // namespace
