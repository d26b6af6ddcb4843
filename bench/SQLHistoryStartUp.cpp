// SQL history start-up: what the main window does with the history before it is usable (open
// the table, go to the last record, start the check that runs later in slices) over a history
// of 1,000 records and over a large one (300,000 by default), each script 200 bytes. Both
// sides run the same code on the same kind of files and differ only in the number of records,
// so their ratio shows how start-up grows with the history; the aim is that it does not.
// First (so that its first run is the first of the process, as at a user's start) runs the
// check that follows start-up on the event loop over the large history, five times, and judges
// the longest event of all runs, the first included: the longest the program stops answering for
// it, as a user meets it. Then the same over a copy of the large history of which every other
// record is old, so that the check is followed by a purge that drops half of them. Printed
// beside them for information: the total time and the number of events.
//
// Build with -DQD_BUILD_BENCH=ON; run build/bench/bench_SQLHistoryStartUp [records].
#include "BenchSupport.h"
#include "ThreadTimes.h"

#include "history/DbfFormat.h"
#include "history/DbfTable.h"
#include "history/SQLHistoryCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int smallHistory = 1000;
constexpr int keepDays = 5;
QString smallDir, largeDir;

// A history of count records dated today (every other one 30 days ago when halfOld) written in
// one go, each with a 200-byte script.
void writeHistory(const QString &dir, int count, bool halfOld = false)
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
        record.runDate = halfOld && i % 2 == 0 ? today.addDays(-30) : today;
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
    const qd::bench::CountPages countPages(state);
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

// Times every event the event loop hands out (the outermost delivery; events sent from within
// one belong to it), in processor time of the thread and in wall time.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QCoreApplication::notify(receiver, event);
        ++m_depth;
        const double pages = qd::bench::MinorFaults();
        const double cpu = qd::bench::ThreadCpuMs();
        const auto start = Clock::now();
        const bool result = QCoreApplication::notify(receiver, event);
        const double used = qd::bench::ThreadCpuMs() - cpu;
        if (used > m_longestCpu) {
            m_longestCpu = used;
            m_longestPages = qd::bench::MinorFaults() - pages;
        }
        m_longestWall = std::max(m_longestWall, millisecondsSince(start));
        ++m_events;
        --m_depth;
        return result;
    }

    void Reset() { m_longestCpu = m_longestWall = m_longestPages = 0, m_events = 0; }
    double LongestCpu() const { return m_longestCpu; }
    // The pages the event of the longest processor time touched.
    double LongestPages() const { return m_longestPages; }
    double LongestWall() const { return m_longestWall; }
    long Events() const { return m_events; }

private:
    int m_depth = 0;
    double m_longestCpu = 0, m_longestWall = 0, m_longestPages = 0;
    long m_events = 0;
};

// Opens the history in dir as the main window does, runs its check (and purge) on the event
// loop to the end, runs times, and prints the verdict on the longest event of all runs. Each run
// works on a fresh copy of the files when copyFrom is given. False when the check failed.
bool checkRuns(TimedApplication &app, const char *what, const QString &dir, int expectedRecords,
    const QString &copyFrom = {})
{
    constexpr int runs = 5;
    std::vector<double> longestCpu, longestWall, longestPages;
    double totalCpu = 0, totalWall = 0;
    long events = 0;
    for (int run = 0; run < runs; ++run) {
        if (!copyFrom.isEmpty())
            for (const char *name : { "SQLHistory.dbf", "SQLHistory.dbt" }) {
                const QString to = QDir(dir).filePath(QLatin1String(name));
                QFile::remove(to);
                if (!QFile::copy(QDir(copyFrom).filePath(QLatin1String(name)), to))
                    return false;
            }
        // What the host charges a thread that does nothing: the noise under every event's figure.
        std::optional<qd::bench::SleepingThread> sleeper;
        sleeper.emplace();
        const auto whole = Clock::now();
        const double wholeCpu = qd::bench::ThreadCpuMs();
        app.Reset();
        qd::TDbfTable table;
        table.SetFilePath(dir);
        table.Open();
        table.Last();
        QString fault;
        qd::SQLHistoryCheck check(
            table, keepDays, QDate::currentDate(), [&](const QString &f) { fault = f; });
        check.Start();
        while (check.Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        totalWall += millisecondsSince(whole);
        totalCpu += qd::bench::ThreadCpuMs() - wholeCpu;
        events += app.Events();
        if (!fault.isEmpty() || !table.Active() || table.RecordCount() != expectedRecords) {
            std::fprintf(stderr, "the check failed: %s (%d records)\n", qPrintable(fault),
                table.Active() ? table.RecordCount() : -1);
            return false;
        }
        longestCpu.push_back(app.LongestCpu());
        longestWall.push_back(app.LongestWall());
        longestPages.push_back(app.LongestPages());
        const double sleeperMs = sleeper->LongestMs();
        sleeper.reset();
        std::printf("%s, run %d: longest event %.1f ms CPU time (%.0f pages touched), %.1f ms wall "
                    "time; a thread that only sleeps 2 ms at a time was charged up to %.1f ms "
                    "between wake-ups\n",
            what, run + 1, app.LongestCpu(), app.LongestPages(), app.LongestWall(), sleeperMs);
    }
    std::printf("for information: %s takes %.0f ms CPU time (%.0f ms wall time) a run in %ld "
                "events, slices of a %.0f ms budget\n",
        what, totalCpu / runs, totalWall / runs, events / runs,
        std::chrono::duration<double, std::milli>(qd::SQLHistoryCheck::SliceBudget).count());
    const std::string label = std::string("longest event of ") + what;
    qd::bench::PrintWorst(label.c_str(), longestCpu, longestWall, 16.0, " ms", longestPages);
    return true;
}

} // namespace

BENCHMARK(StartUpSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(StartUpLarge)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    qd::bench::InitializeInterleaved(argc, argv, 7);
    qd::bench::PrintFreshPageCost();
    const int largeHistory = qd::bench::RowCountArgument(argc, argv, 300000);
    QTemporaryDir small, large, halfOld, purged;
    if (!small.isValid() || !large.isValid() || !halfOld.isValid() || !purged.isValid())
        return 1;
    smallDir = small.path();
    largeDir = large.path();
    writeHistory(smallDir, smallHistory);
    writeHistory(largeDir, largeHistory);
    writeHistory(halfOld.path(), largeHistory, true);

    // The work start-up leaves to the event loop over the large history, first in the process.
    if (!checkRuns(app, "the check", largeDir, largeHistory))
        return 2;
    if (!checkRuns(app, "the check and a purge of half the records", purged.path(),
            largeHistory / 2, halfOld.path()))
        return 2;

    qd::bench::RatioReporter reporter;
    reporter.RunRounds({ "StartUpSmall", "StartUpLarge" });
    char label[128];
    std::snprintf(label, sizeof label, "start-up with %d records / with %d records", largeHistory,
        smallHistory);
    reporter.PrintRatio(label, "StartUpLarge", "StartUpSmall", 1.5);
    return 0;
}
