// A 20,000-statement script run five times in the worksheet, its feedback going to the text
// output, offscreen against the stand-in. Prints, per run: the longest time the GUI thread spent
// on one event (aim at most 50 ms CPU time, judged on the longest of all runs, the first one
// included: a user's first run is a first run), the longest gap between the ticks of a 5 ms
// timer (the same stall as a user meets it, which a loaded machine lengthens by its own waits),
// how long after the run's end a queued probe ran (as a menu would answer), and the resident
// memory after the run (aim: steady, at most 2 MiB more after the last run than after the second;
// the growth since the first, which holds what fills once, is printed for information).
//
// The stand-in keeps every statement text a session ran for its tests (the statement trace); it
// is emptied after each run, so the memory shown is the program's own.
#define QD_BENCH_ORACLE_ROWS
#include "BenchSupport.h"

#include "worksheet/SQLForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Keeps the longest time one event took to be handled on the GUI thread.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (++m_depth > 1) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const double pagesBefore = qd::bench::MinorFaults();
        const double cpuBefore = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        LongestEventMs = std::max(LongestEventMs, double(timer.nsecsElapsed()) / 1e6);
        const double cpu = threadCpuMs() - cpuBefore;
        if (cpu > LongestEventCpuMs) {
            LongestEventCpuMs = cpu;
            LongestEventPages = qd::bench::MinorFaults() - pagesBefore;
        }
        --m_depth;
        return handled;
    }
    double LongestEventMs = 0;
    double LongestEventCpuMs = 0;
    double LongestEventPages = 0; // the GUI thread's, in the event of the longest CPU time

private:
    static double threadCpuMs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    }

    int m_depth = 0;
};

constexpr int statements = 20000;
constexpr int runs = 5;

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QString script()
{
    QString text;
    for (int i = 0; i < statements; ++i)
        text += QStringLiteral("update script_rows set name = 'row %1' where id = %1;\n").arg(i);
    return text;
}

struct RunResult {
    double longestEventMs = 0;
    double longestEventCpuMs = 0;
    double longestEventPages = 0;
    double longestStallMs = 0;
    int traced = 0;
    double runMs = 0;
    double probeAfterEndMs = 0;
    double residentMiB = 0;
};

using TraceCount = int (*)(void *);
using TraceClear = void (*)(void *);

RunResult runOnce(
    TimedApplication &app, qd::TSQLForm *form, TraceCount traceCount, TraceClear traceClear)
{
    using Clock = std::chrono::steady_clock;
    RunResult result;
    app.LongestEventMs = 0;
    app.LongestEventCpuMs = 0;
    app.LongestEventPages = 0;
    Clock::time_point last = Clock::now();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        result.longestStallMs = std::max(
            result.longestStallMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    ticks.start(5);
    QElapsedTimer clock;
    clock.start();
    last = Clock::now();
    form->RunSQL(qd::kpmAll, 0);
    while (form->Running())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    result.runMs = double(clock.nsecsElapsed()) / 1e6;
    // A probe queued at the run's end runs once everything queued before it has.
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    bool probed = false;
    QTimer::singleShot(0, [&] {
        probed = true;
        result.probeAfterEndMs = double(sinceEnd.nsecsElapsed()) / 1e6;
    });
    while (!probed)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // A second more of the GUI thread's life after the run, background work included.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ticks.stop();
    result.longestEventMs = app.LongestEventMs;
    result.longestEventCpuMs = app.LongestEventCpuMs;
    result.longestEventPages = app.LongestEventPages;
    if (void *service = form->Session()->ServiceContext()) {
        result.traced = traceCount(service);
        traceClear(service);
    }
    result.residentMiB = residentMiB();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    qd::bench::PrintFreshPageCost();
    const qd::bench::TempHome home("/tmp/qd-bench-out-XXXXXX");
    {
        auto session = qd::bench::LogOnWithBenchRows(1000);
        qd::TOracleQuery ddl;
        ddl.SetSession(session.get());
        ddl.SQL().SetText(
            QStringLiteral("create table script_rows (id number(9), name varchar2(30))"));
        ddl.Execute();
        session->LogOff();
    }
    qd::TSQLForm *form = qd::TSQLForm::CreateWorksheet(nullptr,
        qd::TLogonValues {
            QStringLiteral("DEMO"), QStringLiteral("DEMO"), QStringLiteral("DEMO"), QString() },
        script(), false);
    form->resize(1000, 800);
    form->show();
    QApplication::processEvents();

    QLibrary standin(QStringLiteral(QD_STANDIN_PATH));
    const auto traceCount = reinterpret_cast<TraceCount>(standin.resolve("qdsi_trace_count"));
    const auto traceClear = reinterpret_cast<TraceClear>(standin.resolve("qdsi_trace_clear"));
    if (!traceCount || !traceClear || !form->Session()->ServiceContext()) {
        std::fprintf(stderr, "the stand-in's statement trace cannot be reached\n");
        return 1;
    }
    std::vector<RunResult> results;
    for (int run = 0; run < runs; ++run) {
        results.push_back(runOnce(app, form, traceCount, traceClear));
        const RunResult &r = results.back();
        std::printf("run %d: %.0f ms, %d statements traced; longest event %.1f ms CPU (%.0f pages "
                    "touched), %.1f ms wall; longest timer gap %.1f ms; probe after the end %.1f "
                    "ms; resident %.1f MiB\n",
            run + 1, r.runMs, r.traced, r.longestEventCpuMs, r.longestEventPages, r.longestEventMs,
            r.longestStallMs, r.probeAfterEndMs, r.residentMiB);
    }
    double longestGap = 0;
    std::vector<double> perRunCpu, perRunWall, perRunPages;
    for (const RunResult &r : results) {
        longestGap = std::max(longestGap, r.longestStallMs);
        perRunCpu.push_back(r.longestEventCpuMs);
        perRunWall.push_back(r.longestEventMs);
        perRunPages.push_back(r.longestEventPages);
    }
    // Judged on the CPU time, which a loaded machine disturbs far less than the wall time.
    qd::bench::PrintWorst(
        "longest GUI thread time on one event", perRunCpu, perRunWall, 50, " ms", perRunPages);
    std::printf("longest gap between timer ticks: %.1f ms (for information)\n", longestGap);
    // The first run leaves the heap grown for the next; from then on the memory stays.
    std::printf("memory growth from the first run to the last: %.1f MiB (for information)\n",
        results.back().residentMiB - results.front().residentMiB);
    qd::bench::PrintAim("memory growth from the second run to the last",
        results.back().residentMiB - results[1].residentMiB, 2, " MiB");
    delete form;
    QApplication::processEvents();
    return 0;
}
