#include "HistoryTestSupport.h"

#include "classlib/Field.h"
#include "history/DbfTable.h"
#include "history/SQLHistoryCheck.h"
#include "history/SQLHistoryOperations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using namespace qd;
using namespace qd::test;
using namespace std::chrono_literals;

namespace {

const QDate Today(2026, 12, 11);
constexpr quint32 Records = 1030; // not a whole number of clock reads
constexpr quint32 UnitsPerPass
    = (Records + SQLHistoryCheck::RecordsPerClockRead - 1) / SQLHistoryCheck::RecordsPerClockRead;

// One history pair in a directory of its own.
struct History {
    QTemporaryDir dir;
    QString table() const { return dir.filePath(QStringLiteral("SQLHistory.dbf")); }
    QString memo() const { return dir.filePath(QStringLiteral("SQLHistory.dbt")); }
};

// What a check leaves behind: the records the table shows, the fault it reported, the files.
struct Outcome {
    QStringList records;
    QString fault;
    QByteArray table, memo;
    int steps = 0;
};

// The check of a history in time-bounded slices, and the purge that follows it in slices too:
// the same history checked whole in one slice, split into slices by a clock under the test's
// control, and purged at once by PurgeSQLHistory must leave the same records, files and faults,
// with the split taking exactly as many slices as its budget allows.
class SQLHistoryCheckTest : public ::testing::Test {
protected:
    // Records dated today, except those at oldAt and every oldEvery-th from the first (dated
    // long ago) and deletedAt (deleted).
    static void write(const History &history, std::optional<quint32> oldAt,
        std::optional<quint32> deletedAt, std::optional<quint32> damagedAt, quint32 oldEvery = 0)
    {
        {
            DbfHistoryFiles files;
            files.open(history.table());
            for (quint32 i = 0; i < Records; ++i) {
                dbf::Record record;
                const bool old = oldAt == i || (oldEvery && i % oldEvery == 0);
                record.runDate = old ? Today.addDays(-30) : Today;
                record.userName = QStringLiteral("U%1").arg(i % 7);
                record.instance = QStringLiteral("DEMO");
                files.append(record, QByteArray("select ") + QByteArray::number(i));
            }
            if (deletedAt)
                files.setDeleted(*deletedAt, true);
        }
        if (damagedAt) {
            QByteArray table = readBytes(history.table());
            table.replace(161 + 305 * qsizetype(*damagedAt) + 295, 10, "   9999999");
            writeBytes(history.table(), table);
        }
    }

    // Opens the history, runs the check slice by slice to its end (calling between with the
    // table after each slice) and reads what is left.
    static Outcome check(const History &history, std::chrono::nanoseconds budget,
        SQLHistoryCheck::Clock clock, const std::function<void(TDbfTable &)> &between = {})
    {
        Outcome out;
        TDbfTable table;
        table.SetFilePath(history.dir.path());
        table.Open();
        table.Last();
        SQLHistoryCheck check(table, 5, Today, [&](const QString &fault) { out.fault = fault; });
        check.SetSliceBudget(budget, std::move(clock));
        for (bool more = true; more && out.steps < 100000; ++out.steps) {
            more = check.Step();
            // The purged pair goes to the disk on a worker thread, which reports back through
            // the event loop.
            QElapsedTimer waited;
            waited.start();
            while (check.WaitsForDisk() && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            EXPECT_FALSE(check.WaitsForDisk()) << "the disk work never reported back";
            if (more && between)
                between(table);
        }
        readOutcome(history, table, out);
        return out;
    }

    // Opens the history and purges it at once, as the main window's command does.
    static Outcome purgeAtOnce(
        const History &history, const std::function<void(TDbfTable &)> &before = {})
    {
        Outcome out;
        TDbfTable table;
        table.SetFilePath(history.dir.path());
        table.Open();
        table.Last();
        if (before)
            before(table);
        try {
            PurgeSQLHistory(table, 5, Today);
        } catch (const EDbfError &e) {
            out.fault = e.Message();
            table.Close();
        }
        readOutcome(history, table, out);
        return out;
    }

    static void readOutcome(const History &history, TDbfTable &table, Outcome &out)
    {
        if (table.Active())
            for (table.First(); !table.Eof(); table.Next())
                out.records << table.FieldByName(QStringLiteral("RUNDATE"))->AsString() + u'|'
                        + table.FieldByName(QStringLiteral("USERNAME"))->AsString() + u'|'
                        + table.FieldByName(QStringLiteral("SQL"))->AsString();
        table.Close();
        out.table = readBytes(history.table());
        out.memo = readBytes(history.memo());
    }

    // A clock that moves on by `tick` at every look.
    static SQLHistoryCheck::Clock ticking(std::chrono::nanoseconds tick)
    {
        auto now = std::make_shared<std::chrono::nanoseconds>(0);
        return [now, tick] { return *now += tick; };
    }
};

TEST_F(SQLHistoryCheckTest, SlicesBoundedByTimeGiveTheSameResultAsOneWholeSlice)
{
    static_assert(UnitsPerPass == 65);
    const struct {
        const char *name;
        std::optional<quint32> oldAt, deletedAt, damagedAt;
        quint32 oldEvery;
        // Slices of one piece of 16 records each (a budget of nothing), and of eight (a budget
        // of 8 ms on a clock that moves 1 ms a look). A purge starts its new pair in a piece
        // of its own, copies the records in pieces of 16, gets the new pair to the disk in a
        // slice of its own and puts it in place in another.
        int oneUnitSlices, eightUnitSlices;
        int recordsLeft;
        const char *fault;
    } cases[] = {
        // Nothing to drop: both passes run over every record (130 pieces); the files stay as
        // they are.
        { "all recent", {}, {}, {}, 0, 130, 17, Records, "" },
        // The scan stops at the first old record, in its tenth piece (75 pieces); the purge
        // then starts (76), copies 65 pieces (141, in 18 slices of eight), gets the pair to the
        // disk and puts it in place.
        { "one old record", 150, {}, {}, 0, 143, 20, Records - 1, "" },
        // Found in the scan's seventh piece (72 pieces): 138 before the disk gets the pack.
        { "one deleted record", {}, 100, {}, 0, 140, 20, Records - 1, "" },
        // The first record is old: 66 pieces before the purge, 132 before the disk. A third of
        // the records go.
        { "every third record old", {}, 31, {}, 3, 134, 19, Records - 344 - 1, "" },
        // A damaged record ends the check in the slice that reads it (the 32nd piece) before
        // the old record is dropped; nothing is written.
        { "damaged record", 10, {}, 500, 0, 32, 4, 0,
            "SQLHistory.dbt: block 9999999 of record 501 is outside the memo file" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        History wholeHistory, splitHistory, eightsHistory, atOnceHistory;
        for (const History *h : { &wholeHistory, &splitHistory, &eightsHistory, &atOnceHistory })
            write(*h, c.oldAt, c.deletedAt, c.damagedAt, c.oldEvery);
        const QByteArray tableBefore = readBytes(wholeHistory.table());
        const QByteArray memoBefore = readBytes(wholeHistory.memo());

        // On the steady clock: a budget never used up, and one used up by any work.
        const Outcome whole = check(wholeHistory, std::chrono::hours(1), {});
        const Outcome split = check(splitHistory, 0ns, {});
        const Outcome eights = check(eightsHistory, 8ms, ticking(1ms));
        const Outcome atOnce = purgeAtOnce(atOnceHistory);

        const bool purged = c.recordsLeft != int(Records) && !c.damagedAt;
        // Getting the new pair to the disk takes a slice of its own, and so does putting it in
        // place.
        EXPECT_EQ(whole.steps, purged ? 3 : 1);
        EXPECT_EQ(whole.fault, QString::fromLatin1(c.fault));
        ASSERT_EQ(whole.records.size(), c.recordsLeft);
        for (const QString &r : whole.records)
            EXPECT_TRUE(r.startsWith(QStringLiteral("2026-12-11|"))) << r.toStdString();
        if (c.recordsLeft > 0 && !c.oldEvery) {
            EXPECT_EQ(whole.records.first(), QStringLiteral("2026-12-11|U0|select 0"));
            EXPECT_EQ(whole.records.last(), QStringLiteral("2026-12-11|U0|select 1029"));
        }
        if (purged) {
            EXPECT_LT(whole.table.size(), tableBefore.size());
            EXPECT_LT(whole.memo.size(), memoBefore.size());
        } else {
            EXPECT_EQ(whole.table, tableBefore);
            EXPECT_EQ(whole.memo, memoBefore);
        }
        for (const Outcome *o : { &split, &eights, &atOnce }) {
            EXPECT_EQ(o->records, whole.records);
            EXPECT_EQ(o->fault, whole.fault);
            EXPECT_EQ(o->memo, whole.memo);
            EXPECT_EQ(o->table, whole.table);
        }
        EXPECT_EQ(split.steps, c.oneUnitSlices);
        EXPECT_EQ(eights.steps, c.eightUnitSlices);
    }
}

// The history stays usable while the purge copies it: a record added between two slices stays,
// a record already copied and deleted between two slices goes (the copy starts over), and the
// result is what a purge at once gives after the same changes.
TEST_F(SQLHistoryCheckTest, ChangesWhileThePurgeCopiesAreKept)
{
    History sliced, atOnce;
    for (const History *h : { &sliced, &atOnce })
        write(*h, {}, {}, {}, 3);
    const auto change = [](TDbfTable &table) {
        AddSQLHistory(
            table, QStringLiteral("NEW"), QStringLiteral("DEMO"), QStringLiteral("added"), Today);
        table.Files().setDeleted(4, true);
    };
    // Each slice is one piece: the check and the scan take 66, the purge starts in the 67th.
    int copyPieces = 0;
    const Outcome split = check(sliced, 0ns, {}, [&](TDbfTable &table) {
        if (table.Files().packing() && !table.Files().packCopied() && ++copyPieces == 10)
            change(table);
    });
    const Outcome whole = purgeAtOnce(atOnce, change);
    EXPECT_GE(copyPieces, 10);
    EXPECT_EQ(split.fault, QString());
    EXPECT_EQ(whole.records.size(), int(Records - 344 - 1 + 1));
    EXPECT_EQ(whole.records.last(), QStringLiteral("2026-12-11|NEW|added"));
    EXPECT_FALSE(whole.records.contains(QStringLiteral("2026-12-11|U4|select 4")));
    EXPECT_EQ(split.records, whole.records);
    EXPECT_EQ(split.table, whole.table);
    EXPECT_EQ(split.memo, whole.memo);
    // Starting over costs the nine pieces copied before the change once more; the copy of the
    // 1,031 records takes 65 pieces, getting the pair to the disk one more and putting it in
    // place another.
    EXPECT_EQ(split.steps, 66 + 1 + 9 + 65 + 2);
}

// Runs the event loop until the check has ended, or a minute has passed (the caller asserts
// which).
void runUntilEnded(const SQLHistoryCheck &check)
{
    QElapsedTimer waited;
    waited.start();
    while (check.Running() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

// While the purged pair goes to the disk (held up here on the worker, as a slow disk would),
// the event loop goes on, and the history with it: a record added meanwhile is copied into the
// new pair before it takes the old one's place, a record already copied and deleted meanwhile
// starts the copy over, and the result is what a purge at once gives after the same changes.
TEST_F(SQLHistoryCheckTest, ThePurgedPairGoesToTheDiskOffTheEventLoopAndKeepsWhatCameMeanwhile)
{
    const struct {
        const char *name;
        bool add, remove;
    } cases[] = {
        { "a record added", true, false },
        { "a copied record deleted", false, true },
        { "both", true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        History background, atOnce;
        for (const History *h : { &background, &atOnce })
            write(*h, {}, {}, {}, 3);
        const auto change = [&](TDbfTable &table) {
            if (c.add)
                AddSQLHistory(table, QStringLiteral("NEW"), QStringLiteral("DEMO"),
                    QStringLiteral("added"), Today);
            if (c.remove)
                table.Files().setDeleted(4, true);
        };
        QSemaphore inWait, goOn;
        std::atomic<QThread *> waitedOn { nullptr };
        DbfHistoryFiles::packStepHook() = [&](DbfHistoryFiles::PackStep step) {
            if (step != DbfHistoryFiles::PackStep::MemoWritten || waitedOn.load())
                return;
            waitedOn = QThread::currentThread();
            inWait.release();
            goOn.tryAcquire(1, 60000);
        };
        Outcome out;
        {
            TDbfTable table;
            table.SetFilePath(background.dir.path());
            table.Open();
            table.Last();
            SQLHistoryCheck check(
                table, 5, Today, [&](const QString &fault) { out.fault = fault; });
            check.Start();
            QElapsedTimer waited;
            waited.start();
            bool held = false;
            while (!(held = inWait.tryAcquire()) && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_TRUE(held) << "the purge never reached the held-up disk";
            // The event loop runs while the disk is held up.
            bool timerRan = false;
            QTimer::singleShot(0, [&] { timerRan = true; });
            for (int i = 0; i < 100 && !timerRan; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_TRUE(timerRan);
            EXPECT_TRUE(check.Running());
            change(table);
            goOn.release();
            runUntilEnded(check);
            EXPECT_FALSE(check.Running());
            readOutcome(background, table, out);
        }
        DbfHistoryFiles::packStepHook() = nullptr;
        EXPECT_NE(waitedOn.load(), nullptr);
        EXPECT_NE(waitedOn.load(), QThread::currentThread());
        const Outcome whole = purgeAtOnce(atOnce, change);
        EXPECT_EQ(out.fault, QString());
        EXPECT_EQ(whole.records.size(), int(Records - 344 + (c.add ? 1 : 0) - (c.remove ? 1 : 0)));
        EXPECT_EQ(out.records, whole.records);
        EXPECT_EQ(out.table, whole.table);
        EXPECT_EQ(out.memo, whole.memo);
        EXPECT_EQ(QDir(background.dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
    }
}

// The bytes this thread has written to files so far.
qint64 writtenByThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The new pair of a purge that runs between other work is written on a thread of its own (a
// write into the system's cache can wait for the disk too): the event loop's thread writes next
// to nothing of it, and the pair is the same as a purge at once leaves.
TEST_F(SQLHistoryCheckTest, ThePurgedPairIsWrittenOffTheEventLoop)
{
    History background, atOnce;
    for (const History *h : { &background, &atOnce })
        write(*h, {}, {}, {}, 3);
    const qint64 before = writtenByThisThread();
    ASSERT_GE(before, 0) << "no accounting of written bytes";
    Outcome out;
    {
        TDbfTable table;
        table.SetFilePath(background.dir.path());
        table.Open();
        SQLHistoryCheck check(table, 5, Today, [&](const QString &fault) { out.fault = fault; });
        check.Start();
        runUntilEnded(check);
        EXPECT_FALSE(check.Running());
        // The new pair's first headers (673 bytes) and the event loop's own wake-ups.
        EXPECT_LT(writtenByThisThread() - before, 4096);
        readOutcome(background, table, out);
    }
    const Outcome whole = purgeAtOnce(atOnce);
    EXPECT_EQ(out.fault, QString());
    EXPECT_EQ(out.records.size(), int(Records - 344));
    EXPECT_EQ(out.records, whole.records);
    EXPECT_EQ(out.table, whole.table);
    EXPECT_EQ(out.memo, whole.memo);
    EXPECT_GT(out.table.size() + out.memo.size(), 500000);
}

// A purged pair that cannot be put in place (its memo file's or table's temporary name is
// taken by a folder, so the rename fails, on the worker or on this thread) leaves the old pair
// byte for byte and no file of the new one, and the fault is reported as a damaged history is.
TEST_F(SQLHistoryCheckTest, APurgedPairThatCannotBePutInPlaceKeepsTheOldPair)
{
    for (const char *blocked : { "SQLHistory.dbt.pack", "SQLHistory.dbf.pack" }) {
        SCOPED_TRACE(blocked);
        History history;
        write(history, {}, {}, {}, 3);
        const QByteArray tableBefore = readBytes(history.table());
        const QByteArray memoBefore = readBytes(history.memo());
        QString fault;
        {
            TDbfTable table;
            table.SetFilePath(history.dir.path());
            table.Open();
            // Opening would refuse the folder; it comes after.
            ASSERT_TRUE(QDir(history.dir.path()).mkpath(QStringLiteral("%1/x").arg(blocked)));
            SQLHistoryCheck check(table, 5, Today, [&](const QString &f) { fault = f; });
            check.Start();
            runUntilEnded(check);
            EXPECT_FALSE(check.Running());
        }
        EXPECT_TRUE(
            fault.startsWith(QString::fromLatin1(blocked) + QStringLiteral(": cannot write")))
            << fault.toStdString();
        EXPECT_EQ(readBytes(history.table()), tableBefore);
        EXPECT_EQ(readBytes(history.memo()), memoBefore);
        EXPECT_EQ(QDir(history.dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList { "SQLHistory.dbf", "SQLHistory.dbt" }));
    }
}

} // namespace
