// SQL history appends: 10,000 scripts of 2 KB added through the history table (TDbfTable, as
// the main window's AddSQLHistory does) to a history of 100,000 records, against plain writes
// of the same bytes (memo value, record, the two counters) to files of the same size in the
// same process, in seven rounds of a seventh of the appends a side, the side that runs first
// alternating from round to round. Prints the time per append of each, CPU beside wall, and the
// ratio; then checks that a purge with nothing to delete leaves the files untouched and prints its
// time. The opening and the purge are for information.
//
// Aim: an append through the table costs at most twice the plain writes of its bytes, CPU time,
// median of the rounds' ratios.
//
// Build with -DQD_BUILD_BENCH=ON; run build/bench/bench_SQLHistoryAppend [history] [appends].
#include "BenchSupport.h"
#include "history/DbfFormat.h"
#include "history/DbfTable.h"
#include "history/SQLHistoryOperations.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr int roundCount = 7;
constexpr double appendAim = 2.0;

QString script(int i)
{
    QString text = QStringLiteral("select %1 from dual -- ").arg(i);
    return text + QString(2048 - text.size(), u'x');
}

// A history of count records written in one go, each with a 2 KB script.
void writeHistory(const QString &dir, int count)
{
    using namespace qd::dbf;
    QFile table(QDir(dir).filePath(QStringLiteral("SQLHistory.dbf")));
    QFile memo(QDir(dir).filePath(QStringLiteral("SQLHistory.dbt")));
    if (!table.open(QIODevice::WriteOnly) || !memo.open(QIODevice::WriteOnly))
        std::exit(1);
    const QDate today = QDate::currentDate();
    table.write(encodeTableHeader(quint32(count), today));
    quint32 next = FirstFreeBlock;
    QByteArray memoBytes;
    memo.write(QByteArray(BlockSize, '\0'));
    for (int i = 0; i < count; ++i) {
        const QByteArray text = script(i).toUtf8();
        Record record;
        record.runDate = today;
        record.userName = QStringLiteral("SCOTT");
        record.instance = QStringLiteral("DEMO");
        record.memoBlock = next;
        table.write(encodeRecord(record));
        memo.write(encodeMemoValue(text));
        next += memoBlocksFor(text.size());
    }
    memo.seek(0);
    memo.write(encodeMemoHeader(next));
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    const int historySize = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int appends = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int perRound = std::max(1, appends / roundCount);
    QTemporaryDir tableDir, plainDir;
    writeHistory(tableDir.path(), historySize);
    writeHistory(plainDir.path(), historySize);
    const QDate today = QDate::currentDate();

    qd::TDbfTable table;
    table.SetFilePath(tableDir.path());
    const qd::bench::Times open = qd::bench::TimeOnce([&] {
        table.Open();
        table.Last();
    });

    // The same bytes written plainly: memo value at the end of the memo file, the record at
    // the end of the table, then the two counters.
    using namespace qd::dbf;
    QFile tableFile(QDir(plainDir.path()).filePath(QStringLiteral("SQLHistory.dbf")));
    QFile memoFile(QDir(plainDir.path()).filePath(QStringLiteral("SQLHistory.dbt")));
    if (!tableFile.open(QIODevice::ReadWrite) || !memoFile.open(QIODevice::ReadWrite))
        std::exit(1);
    quint32 count = quint32(historySize);
    quint32 next = quint32(memoFile.size() / BlockSize);
    int appended = 0;
    const auto tableSide = [&]() -> std::optional<qd::bench::Times> {
        const qd::bench::Times t = qd::bench::TimeOnce([&] {
            for (int i = 0; i < perRound; ++i)
                qd::AddSQLHistory(table, QStringLiteral("SCOTT"), QStringLiteral("DEMO"),
                    script(appended + i), today);
        });
        appended += perRound;
        if (table.RecordCount() != historySize + appended)
            return std::nullopt;
        return qd::bench::Times { t.wall / perRound, t.cpu / perRound, t.pages / perRound };
    };
    const auto plainSide = [&]() -> std::optional<qd::bench::Times> {
        const int first = int(count) - historySize;
        const qd::bench::Times t = qd::bench::TimeOnce([&] {
            for (int i = 0; i < perRound; ++i) {
                const QByteArray text = script(first + i).toUtf8();
                Record record;
                record.runDate = today;
                record.userName = QStringLiteral("SCOTT");
                record.instance = QStringLiteral("DEMO");
                record.memoBlock = next;
                memoFile.seek(qint64(next) * BlockSize);
                memoFile.write(encodeMemoValue(text));
                memoFile.flush();
                tableFile.seek(HeaderLength + qint64(count) * RecordLength);
                tableFile.write(encodeRecord(record));
                tableFile.flush();
                next += memoBlocksFor(text.size());
                ++count;
                memoFile.seek(0);
                memoFile.write(encodeMemoHeader(next).left(4));
                memoFile.flush();
                tableFile.seek(1);
                tableFile.write(encodeHeaderCounts(count, today));
                tableFile.flush();
            }
        });
        return qd::bench::Times { t.wall / perRound, t.cpu / perRound, t.pages / perRound };
    };
    qd::bench::Rounds rounds;
    if (!rounds.Run({ tableSide, plainSide }, roundCount)) {
        std::fprintf(stderr, "the history does not hold every script appended\n");
        return 2;
    }
    tableFile.close();
    memoFile.close();

    const auto micro = [](bool cpu) {
        return [cpu](const qd::bench::Times &t) { return (cpu ? t.cpu : t.wall) * 1e6; };
    };
    std::printf("history of %d records opened in %.1f ms CPU, %.1f ms wall, %.0f pages touched "
                "(for information)\n",
        historySize, open.cpu * 1e3, open.wall * 1e3, open.pages);
    std::printf("%d interleaved rounds of %d appends a side; per script, medians (ranges):\n",
        roundCount, perRound);
    const char *const names[] = { "append through TDbfTable", "plain writes, same bytes" };
    for (size_t side = 0; side < 2; ++side) {
        const qd::bench::Spread cpu = rounds.SpreadOfSide(side, micro(true));
        const qd::bench::Spread wall = rounds.SpreadOfSide(side, micro(false));
        const qd::bench::Spread pages
            = rounds.SpreadOfSide(side, [](const qd::bench::Times &t) { return t.pages; });
        std::printf("  %s: %.2f us CPU (%.2f-%.2f), %.2f us wall (%.2f-%.2f), %.2f pages touched "
                    "(%.2f-%.2f)\n",
            names[side], cpu.median, cpu.low, cpu.high, wall.median, wall.low, wall.high,
            pages.median, pages.low, pages.high);
    }
    const bool holds = rounds.PrintRatio("append through the history table / plain writes of the "
                                         "same bytes",
        0, 1, appendAim);

    const QString tablePath = table.TablePath();
    const QString memoPath = QDir(tableDir.path()).filePath(QStringLiteral("SQLHistory.dbt"));
    table.Close();
    const QByteArray tableBefore = digest(tablePath);
    const QByteArray memoBefore = digest(memoPath);
    int deleted = -1;
    const qd::bench::Times purge = qd::bench::TimeOnce([&] {
        table.Open();
        deleted = qd::PurgeSQLHistory(table, 5, today);
        table.Last();
    });
    table.Close();
    const bool untouched = digest(tablePath) == tableBefore && digest(memoPath) == memoBefore;
    std::printf("open and purge in one go (the check of every record included; the program runs "
                "them in slices after start-up) with nothing to delete: %.1f ms CPU, %.1f ms "
                "wall, %.0f pages touched (for information), %d deleted, files %s\n",
        purge.cpu * 1e3, purge.wall * 1e3, purge.pages, deleted,
        untouched ? "untouched" : "REWRITTEN");
    if (!untouched || deleted != 0)
        return 3;
    return holds ? 0 : 1;
}
