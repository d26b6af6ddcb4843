#include "HistoryTestSupport.h"

#include "classlib/Field.h"
#include "history/DbfTable.h"
#include "history/SQLHistoryCheck.h"

#include <chrono>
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

// The check of a history in time-bounded slices: the same history checked whole in one slice and
// split into slices by a clock under the test's control must leave the same records, files and
// faults, with the split taking exactly as many slices as its budget allows.
class SQLHistoryCheckTest : public ::testing::Test {
protected:
    // Records dated today, except those at oldAt (dated long ago) and deletedAt (deleted).
    static void write(const History &history, std::optional<quint32> oldAt,
        std::optional<quint32> deletedAt, std::optional<quint32> damagedAt)
    {
        {
            DbfHistoryFiles files;
            files.open(history.table());
            for (quint32 i = 0; i < Records; ++i) {
                dbf::Record record;
                record.runDate = oldAt == i ? Today.addDays(-30) : Today;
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

    // Opens the history, runs the check slice by slice to its end and reads what is left.
    static Outcome check(
        const History &history, std::chrono::nanoseconds budget, SQLHistoryCheck::Clock clock)
    {
        Outcome out;
        TDbfTable table;
        table.SetFilePath(history.dir.path());
        table.Open();
        table.Last();
        SQLHistoryCheck check(table, 5, Today, [&](const QString &fault) { out.fault = fault; });
        check.SetSliceBudget(budget, std::move(clock));
        for (bool more = true; more && out.steps < 100000; ++out.steps)
            more = check.Step();
        if (table.Active())
            for (table.First(); !table.Eof(); table.Next())
                out.records << table.FieldByName(QStringLiteral("RUNDATE"))->AsString() + u'|'
                        + table.FieldByName(QStringLiteral("USERNAME"))->AsString() + u'|'
                        + table.FieldByName(QStringLiteral("SQL"))->AsString();
        table.Close();
        out.table = readBytes(history.table());
        out.memo = readBytes(history.memo());
        return out;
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
        // Slices of one piece of 16 records each (a budget of nothing), and of eight (a budget
        // of 8 ms on a clock that moves 1 ms a look; the purge shares the last slice when the
        // slice has time left).
        int oneUnitSlices, eightUnitSlices;
        int recordsLeft;
        const char *fault;
    } cases[] = {
        // Nothing to drop: both passes run over every record (130 pieces); the files stay as
        // they are.
        { "all recent", {}, {}, {}, 130, 17, Records, "" },
        // The scan stops at the first old record, in its tenth piece (75 pieces); the purge
        // then drops it, in the last slice while it has time left.
        { "one old record", 150, {}, {}, 76, 10, Records - 1, "" },
        // Found in the scan's seventh piece (72 pieces, nine whole slices of eight): the purge
        // gets a slice of its own.
        { "one deleted record", {}, 100, {}, 73, 10, Records - 1, "" },
        // A damaged record ends the check in the slice that reads it (the 32nd piece) before
        // the old record is dropped; nothing is written.
        { "damaged record", 10, {}, 500, 32, 4, 0,
            "SQLHistory.dbt: block 9999999 of record 501 is outside the memo file" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        History wholeHistory, splitHistory, eightsHistory;
        for (const History *h : { &wholeHistory, &splitHistory, &eightsHistory })
            write(*h, c.oldAt, c.deletedAt, c.damagedAt);
        const QByteArray tableBefore = readBytes(wholeHistory.table());
        const QByteArray memoBefore = readBytes(wholeHistory.memo());

        // On the steady clock: a budget never used up, and one used up by any work.
        const Outcome whole = check(wholeHistory, std::chrono::hours(1), {});
        const Outcome split = check(splitHistory, 0ns, {});
        const Outcome eights = check(eightsHistory, 8ms, ticking(1ms));

        EXPECT_EQ(whole.steps, 1);
        EXPECT_EQ(whole.fault, QString::fromLatin1(c.fault));
        ASSERT_EQ(whole.records.size(), c.recordsLeft);
        if (c.recordsLeft > 0) {
            EXPECT_EQ(whole.records.first(), QStringLiteral("2026-12-11|U0|select 0"));
            EXPECT_EQ(whole.records.last(), QStringLiteral("2026-12-11|U0|select 1029"));
        }
        if (c.recordsLeft == int(Records) || c.damagedAt) {
            EXPECT_EQ(whole.table, tableBefore);
            EXPECT_EQ(whole.memo, memoBefore);
        } else {
            EXPECT_LT(whole.table.size(), tableBefore.size());
        }
        for (const Outcome *o : { &split, &eights }) {
            EXPECT_EQ(o->records, whole.records);
            EXPECT_EQ(o->fault, whole.fault);
            EXPECT_EQ(o->memo, whole.memo);
            EXPECT_EQ(o->table, whole.table);
        }
        EXPECT_EQ(split.steps, c.oneUnitSlices);
        EXPECT_EQ(eights.steps, c.eightUnitSlices);
    }
}

} // namespace
