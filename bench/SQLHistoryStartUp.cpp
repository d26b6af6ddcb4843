// SQL history start-up: what the main window does with the history before it is usable (open
// the table, go to the last record, start the check that runs later in slices) over a history
// of 1,000 records and over a large one (300,000 by default), each script 200 bytes. Both
// sides run the same code on the same kind of files and differ only in the number of records,
// so their ratio shows how start-up grows with the history; the aim is that it does not.
// Then runs the check and purge that follow start-up over the large history slice by slice,
// as the event loop would, five times, and judges the longest slice of all runs, the first
// included: the longest the program stops answering for it, as a user meets it. Printed beside
// it for information: the median slice and the total.
//
// Build with -DQD_BUILD_BENCH=ON; run build/bench/bench_SQLHistoryStartUp [records].
#include "BenchSupport.h"
#include "ThreadTimes.h"

#include "history/DbfFormat.h"
#include "history/DbfTable.h"
#include "history/SQLHistoryCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr int smallHistory = 1000;
constexpr int keepDays = 5;
QString smallDir, largeDir;

// A history of count records dated today written in one go, each with a 200-byte script.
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
    memo.write(QByteArray(BlockSize, '\0'));
    for (int i = 0; i < count; ++i) {
        QByteArray text = "select " + QByteArray::number(i) + " from dual -- ";
        text += QByteArray(200 - text.size(), 'x');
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

// Opens the history as the main window does at start-up, then closes it again.
void startUp(benchmark::State &state, const QString &dir)
{
    for (auto _ : state) {
        qd::TDbfTable table;
        table.SetFilePath(dir);
        table.Open();
        table.Last();
        qd::SQLHistoryCheck check(table, keepDays, QDate::currentDate(), {});
        check.Start();
        benchmark::DoNotOptimize(table.Eof());
        table.Close();
    }
}

void StartUpSmall(benchmark::State &state)
{
    startUp(state, smallDir);
}

void StartUpLarge(benchmark::State &state)
{
    startUp(state, largeDir);
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

BENCHMARK(StartUpSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(StartUpLarge)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qd::bench::InitializeInterleaved(argc, argv, 7);
    const int largeHistory = qd::bench::RowCountArgument(argc, argv, 300000);
    QTemporaryDir small, large;
    if (!small.isValid() || !large.isValid())
        return 1;
    smallDir = small.path();
    largeDir = large.path();
    writeHistory(smallDir, smallHistory);
    writeHistory(largeDir, largeHistory);

    qd::bench::RatioReporter reporter;
    reporter.RunRounds({ "StartUpSmall", "StartUpLarge" });
    char label[128];
    std::snprintf(label, sizeof label, "start-up with %d records / with %d records", largeHistory,
        smallHistory);
    reporter.PrintRatio(label, "StartUpLarge", "StartUpSmall", 1.5);

    // The work start-up leaves to the event loop, slice by slice over the large history, in
    // five runs. Each slice stops when it has used its time budget, so runs may cut the work
    // differently. A user meets the longest slice, in whichever run it falls, so that is the
    // verdict.
    constexpr int checkRuns = 5;
    std::vector<double> longestPerRun, longestWallPerRun;
    std::vector<double> everySlice;
    double totalCpu = 0, total = 0;
    size_t slicesOfLastRun = 0;
    for (int run = 0; run < checkRuns; ++run) {
        qd::TDbfTable table;
        table.SetFilePath(largeDir);
        table.Open();
        table.Last();
        QString fault;
        qd::SQLHistoryCheck check(
            table, keepDays, QDate::currentDate(), [&](const QString &f) { fault = f; });
        double longestCpu = 0, longestWall = 0;
        size_t slice = 0;
        // What the host charges a thread that does nothing: the noise under every slice's figure.
        std::optional<qd::bench::SleepingThread> sleeper;
        sleeper.emplace();
        const auto whole = Clock::now();
        const double wholeCpu = qd::bench::ThreadCpuMs();
        for (bool more = true; more; ++slice) {
            const auto sliceStart = Clock::now();
            const double sliceCpu = qd::bench::ThreadCpuMs();
            more = check.Step();
            const double cpu = qd::bench::ThreadCpuMs() - sliceCpu;
            longestCpu = std::max(longestCpu, cpu);
            longestWall = std::max(longestWall, millisecondsSince(sliceStart));
            everySlice.push_back(cpu);
        }
        total += millisecondsSince(whole);
        totalCpu += qd::bench::ThreadCpuMs() - wholeCpu;
        if (!fault.isEmpty() || !table.Active() || table.RecordCount() != largeHistory) {
            std::fprintf(stderr, "the check failed: %s\n", qPrintable(fault));
            return 2;
        }
        slicesOfLastRun = slice;
        longestPerRun.push_back(longestCpu);
        longestWallPerRun.push_back(longestWall);
        const double sleeperMs = sleeper->LongestMs();
        sleeper.reset();
        std::printf(
            "check run %d: longest slice %.1f ms CPU time, %.1f ms wall time; a thread that "
            "only sleeps 2 ms at a time was charged up to %.1f ms between wake-ups\n",
            run + 1, longestCpu, longestWall, sleeperMs);
    }
    std::printf("check and purge after start-up over %d records: %.0f ms CPU time (%.0f ms wall "
                "time) a run in %zu slices of a %.0f ms budget each (the last run's)\n",
        largeHistory, totalCpu / checkRuns, total / checkRuns, slicesOfLastRun,
        std::chrono::duration<double, std::milli>(qd::SQLHistoryCheck::SliceBudget).count());
    const qd::bench::Spread slices = qd::bench::SpreadOf(everySlice);
    std::printf("for information: slices of all runs, CPU time median %.1f ms, shortest %.1f ms "
                "(the last slice of a run is short)\n",
        slices.median, slices.low);
    qd::bench::PrintWorst("longest slice of the check", longestPerRun, longestWallPerRun, 16.0);
    return 0;
}
