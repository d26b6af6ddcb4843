#pragma once

// What the benchmarks share: the one verdict they print (PrintVerdict: the median of at least
// five interleaved rounds, CPU time beside wall time; PrintWorst: the longest stall of any run,
// the first included), hand-timed rounds (Rounds), a start-up and a runner that run Google
// Benchmark benchmarks in real rounds (one run of each side per round, the order alternating
// from round to round) with a reporter that keeps the wall and CPU time of every run, and (with
// the Oracle layer) a stand-in session over a table of five-column rows in a temporary home that
// is removed again. Every timed figure is printed beside the pages its work touched (PageCost.h),
// and an aim that only cheap page faults could meet is judged net of them.

#include "PageCost.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qd::bench {

// The number of rounds RunRounds runs; set by InitializeInterleaved.
inline int &RoundCount()
{
    static int rounds = 7;
    return rounds;
}

// Initializes the benchmark library so that one call of RunSpecifiedBenchmarks runs each
// benchmark once, and keeps `rounds` for RunRounds, which runs the rounds itself: the library's
// own repetitions, even "randomly interleaved", are shuffled over the whole run, so a ratio of
// its repetitions would divide runs that did not happen side by side. Flags on the command line
// come later and win. Arguments the library does not know stay in argc/argv.
inline void InitializeInterleaved(int &argc, char **&argv, int rounds)
{
    static std::vector<char *> args;
    RoundCount() = rounds;
    args.clear();
    args.push_back(argv[0]);
    args.push_back(const_cast<char *>("--benchmark_repetitions=1"));
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    argc = count;
    argv = args.data();
}

// The median, least and greatest of a series (all 0 when it is empty).
struct Spread {
    size_t count = 0;
    double median = 0, low = 0, high = 0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.count = n;
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    return s;
}

enum class AimKind { AtMost, AtLeast };
// Which clock a verdict is judged on: the processor time for work a loaded machine would
// otherwise blur, the wall time where waiting is what a user gets (a transfer's throughput).
enum class JudgedOn { Cpu, Wall };

// The pages (minor faults) the work behind a figure touched, for its verdict line: how many, in
// words ("1200 pages touched a round (range 1100-1300)"; empty when they were not counted), and
// the figure net of them at the run's fresh-page cost, round by round on each clock. With
// `judgedNet` the verdict is judged on the net figure: for an aim that only a machine with cheap
// page faults could meet, where the gross figure would judge the machine rather than the program.
struct PagesTouched {
    std::string touched;
    Spread netCpu, netWall;
    bool judgedNet = false;
};

// "<median> pages touched <per> (range <lo>-<hi>)".
inline std::string PagesText(const Spread &pages, const char *per = "a round")
{
    char text[160];
    std::snprintf(text, sizeof text, "%.0f pages touched %s (range %.0f-%.0f)", pages.median, per,
        pages.low, pages.high);
    return text;
}

// The one verdict every benchmark prints for a figure measured in rounds:
//   "<label>: <v><unit> (aim: at most|at least <aim><unit>; holds|MISSED) <clock> time, median
//    of N rounds, range <lo>-<hi>; <other clock> time <v> (range <lo>-<hi>)[; <pages touched>,
//    net of them at <c> ns each <n><unit>]"
// or, judged net of the pages touched,
//   "<label>, net of the pages touched: <n><unit> (aim: ...; holds|MISSED) <clock> time net of
//    <pages touched> at <c> ns each, median of N rounds, range <lo>-<hi>; gross <v><unit> (range
//    <lo>-<hi>); <other clock> time <v> (range <lo>-<hi>)"
// Judged on the median over the rounds of the chosen clock. Returns whether the aim holds;
// prints that the figure is missing when no round measured it.
inline bool PrintVerdict(const char *label, const Spread &cpu, const Spread &wall, double aim,
    AimKind kind = AimKind::AtMost, JudgedOn on = JudgedOn::Cpu, const char *unit = "",
    const PagesTouched &pages = {})
{
    const bool onCpu = on == JudgedOn::Cpu;
    const bool counted = !pages.touched.empty();
    const bool net = counted && pages.judgedNet;
    const Spread &gross = onCpu ? cpu : wall;
    const Spread &netJudged = onCpu ? pages.netCpu : pages.netWall;
    const Spread &judged = net ? netJudged : gross;
    const Spread &other = onCpu ? wall : cpu;
    const double pageNs = onCpu ? FreshPageCost().cpuNs : FreshPageCost().wallNs;
    const char *aimWords = kind == AimKind::AtMost ? "at most" : "at least";
    if (judged.count == 0) {
        std::printf("%s%s: not measured (aim: %s %.2f%s)\n", label,
            net ? ", net of the pages touched" : "", aimWords, aim, unit);
        return false;
    }
    const bool holds = kind == AimKind::AtMost ? judged.median <= aim : judged.median >= aim;
    const char *verdict = holds ? "holds" : "MISSED";
    const char *clock = onCpu ? "CPU" : "wall";
    const char *otherClock = onCpu ? "wall" : "CPU";
    if (net) {
        std::printf("%s, net of the pages touched: %.2f%s (aim: %s %.2f%s; %s) %s time net of %s "
                    "at %.0f ns each, median of %zu rounds, range %.2f-%.2f; gross %.2f%s (range "
                    "%.2f-%.2f); %s time %.2f (range %.2f-%.2f)\n",
            label, judged.median, unit, aimWords, aim, unit, verdict, clock, pages.touched.c_str(),
            pageNs, judged.count, judged.low, judged.high, gross.median, unit, gross.low,
            gross.high, otherClock, other.median, other.low, other.high);
        return holds;
    }
    std::printf("%s: %.2f%s (aim: %s %.2f%s; %s) %s time, median of %zu rounds, range "
                "%.2f-%.2f; %s time %.2f (range %.2f-%.2f)",
        label, judged.median, unit, aimWords, aim, unit, verdict, clock, judged.count, judged.low,
        judged.high, otherClock, other.median, other.low, other.high);
    if (counted)
        std::printf("; %s, net of them at %.0f ns each %.2f%s", pages.touched.c_str(), pageNs,
            netJudged.median, unit);
    std::printf("\n");
    return holds;
}

// The verdict for stalls: a user meets the longest one, so the aim is judged on the longest event
// of every run, the first run included (a user's first run is a first run), in processor time.
// `cpuPerRun` and `wallPerRun` hold each run's longest event; `pagesPerRun`, when given, the
// pages (minor faults) that event touched, printed beside it with the longest event net of them.
// With `judgedNet` the aim is judged on the longest event net of its pages (see PagesTouched).
// Prints
//   "<label>: <v><unit> (aim: at most <aim><unit>; holds|MISSED) CPU time, longest of N runs
//    (median of the runs' longest <m>); wall time longest <w>[; the runs' longest touched up to
//    <p> pages, net of them at <c> ns each <n>]"
// (or, judged net, "<label>, net of the pages touched: <n> (aim: ...) CPU time net of the pages
// each run's longest touched, up to <p>, at <c> ns each, longest of N runs ...; gross <v>").
// The figures are in milliseconds when pages are given.
inline bool PrintWorst(const char *label, const std::vector<double> &cpuPerRun,
    const std::vector<double> &wallPerRun, double aim, const char *unit = " ms",
    const std::vector<double> &pagesPerRun = {}, bool judgedNet = false)
{
    const bool counted = !pagesPerRun.empty() && pagesPerRun.size() == cpuPerRun.size();
    const bool net = counted && judgedNet;
    std::vector<double> netPerRun;
    for (size_t i = 0; counted && i < cpuPerRun.size(); ++i)
        netPerRun.push_back(cpuPerRun[i] - PagesCpuSeconds(pagesPerRun[i]) * 1e3);
    const Spread gross = SpreadOf(cpuPerRun);
    const Spread netSpread = SpreadOf(netPerRun);
    const Spread &cpu = net ? netSpread : gross;
    const Spread wall = SpreadOf(wallPerRun);
    const Spread pages = SpreadOf(pagesPerRun);
    if (cpu.count == 0) {
        std::printf("%s%s: not measured (aim: at most %.1f%s)\n", label,
            net ? ", net of the pages touched" : "", aim, unit);
        return false;
    }
    const bool holds = cpu.high <= aim;
    if (net) {
        std::printf("%s, net of the pages touched: %.1f%s (aim: at most %.1f%s; %s) CPU time net "
                    "of the pages each run's longest touched, up to %.0f, at %.0f ns each, "
                    "longest of %zu runs (median of the runs' longest %.1f%s); gross %.1f%s; wall "
                    "time longest %.1f%s\n",
            label, cpu.high, unit, aim, unit, holds ? "holds" : "MISSED", pages.high,
            FreshPageCost().cpuNs, cpu.count, cpu.median, unit, gross.high, unit, wall.high, unit);
        return holds;
    }
    std::printf("%s: %.1f%s (aim: at most %.1f%s; %s) CPU time, longest of %zu runs (median of "
                "the runs' longest %.1f%s); wall time longest %.1f%s",
        label, cpu.high, unit, aim, unit, holds ? "holds" : "MISSED", cpu.count, cpu.median, unit,
        wall.high, unit);
    if (counted)
        std::printf("; the runs' longest touched up to %.0f pages, net of them at %.0f ns each "
                    "%.1f%s",
            pages.high, FreshPageCost().cpuNs, netSpread.high, unit);
    std::printf("\n");
    return holds;
}

// Wall and processor seconds of one piece of work (the calling thread's unless said otherwise)
// and the pages (minor faults) it touched, counted for the same thread or process.
struct Times {
    double wall = 0;
    double cpu = 0;
    double pages = 0;
};

// The times net of the pages touched, at the run's fresh-page cost on each clock.
inline Times NetOfPages(const Times &t)
{
    return { t.wall - PagesWallSeconds(t.pages), t.cpu - PagesCpuSeconds(t.pages), t.pages };
}

inline double ThreadCpuClockSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor seconds of every thread of this process.
inline double ProcessCpuClockSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor seconds of the children waited for so far (a baseline tool's, once it has ended).
inline double ChildrenCpuClockSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The calling thread's processor time and pages touched, beside the wall time.
template <typename F> Times TimeOnce(F &&work)
{
    const double pages = MinorFaults(FaultsOf::Thread);
    const double cpu = ThreadCpuClockSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto stop = std::chrono::steady_clock::now();
    return { std::chrono::duration<double>(stop - start).count(), ThreadCpuClockSeconds() - cpu,
        MinorFaults(FaultsOf::Thread) - pages };
}

// The same for work spread over threads: the process's processor time and pages touched.
template <typename F> Times TimeOnceInProcess(F &&work)
{
    const double pages = MinorFaults(FaultsOf::Process);
    const double cpu = ProcessCpuClockSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto stop = std::chrono::steady_clock::now();
    return { std::chrono::duration<double>(stop - start).count(), ProcessCpuClockSeconds() - cpu,
        MinorFaults(FaultsOf::Process) - pages };
}

// Hand-timed sides run in rounds: each round runs every side once, in the given order in even
// rounds and in reverse in odd ones, so that both sides of a ratio ran next to each other and
// neither always first. Each side returns its times (measured as it sees fit, e.g. with
// TimeOnce) or nothing when it failed, which ends the rounds.
class Rounds {
public:
    using Side = std::function<std::optional<Times>()>;

    // False when a side failed.
    bool Run(const std::vector<Side> &sides, int rounds)
    {
        m_times.assign(sides.size(), {});
        std::vector<size_t> order(sides.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        for (int round = 0; round < rounds; ++round) {
            for (const size_t side : order) {
                const std::optional<Times> t = sides[side]();
                if (!t)
                    return false;
                m_times[side].push_back(*t);
            }
            std::reverse(order.begin(), order.end());
        }
        return true;
    }

    const std::vector<Times> &Of(size_t side) const { return m_times.at(side); }

    // The spread over the rounds of f(times) of one side.
    template <typename F> Spread SpreadOfSide(size_t side, F &&f) const
    {
        std::vector<double> values;
        for (const Times &t : m_times.at(side))
            values.push_back(f(t));
        return SpreadOf(std::move(values));
    }

    // measured / baseline round by round, on one clock (net of the pages each side touched when
    // `netOfPages`).
    Spread RatioSpread(size_t measured, size_t baseline, JudgedOn on, bool netOfPages = false) const
    {
        std::vector<double> ratios;
        const std::vector<Times> &a = m_times.at(measured);
        const std::vector<Times> &b = m_times.at(baseline);
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const Times x = netOfPages ? NetOfPages(a[i]) : a[i];
            const Times y = netOfPages ? NetOfPages(b[i]) : b[i];
            const double base = on == JudgedOn::Cpu ? y.cpu : y.wall;
            if (base > 0)
                ratios.push_back((on == JudgedOn::Cpu ? x.cpu : x.wall) / base);
        }
        return SpreadOf(std::move(ratios));
    }

    // The pages a side touched in each round, and f(times) net of them, for PrintVerdict.
    template <typename F> PagesTouched PagesOfSide(size_t side, F &&f, bool judgedNet = false) const
    {
        PagesTouched pages;
        pages.touched = PagesText(SpreadOfSide(side, [](const Times &t) { return t.pages; }));
        // f reads one clock; the same figure on the other clock is the caller's other spread.
        const Spread net = SpreadOfSide(side, [&f](const Times &t) { return f(NetOfPages(t)); });
        pages.netCpu = net;
        pages.netWall = net;
        pages.judgedNet = judgedNet;
        return pages;
    }

    // The pages both sides of a ratio touched, and the ratio net of them, for PrintVerdict.
    PagesTouched PagesOfRatio(size_t measured, size_t baseline, bool judgedNet = false) const
    {
        PagesTouched pages;
        pages.touched
            = RatioPagesText(SpreadOfSide(measured, [](const Times &t) { return t.pages; }).median,
                SpreadOfSide(baseline, [](const Times &t) { return t.pages; }).median, "a round");
        pages.netCpu = RatioSpread(measured, baseline, JudgedOn::Cpu, true);
        pages.netWall = RatioSpread(measured, baseline, JudgedOn::Wall, true);
        pages.judgedNet = judgedNet;
        return pages;
    }

    // measured / baseline round by round, on each clock, judged by PrintVerdict, with the pages
    // each side touched beside it; with `judgedNet`, judged net of them.
    bool PrintRatio(const char *label, size_t measured, size_t baseline, double aim,
        AimKind kind = AimKind::AtMost, JudgedOn on = JudgedOn::Cpu, bool judgedNet = false) const
    {
        return PrintVerdict(label, RatioSpread(measured, baseline, JudgedOn::Cpu),
            RatioSpread(measured, baseline, JudgedOn::Wall), aim, kind, on, "",
            PagesOfRatio(measured, baseline, judgedNet));
    }

    // "the pages touched, <m> <per> by the measured side and <b> by the baseline (medians)".
    static std::string RatioPagesText(double measured, double baseline, const char *per)
    {
        char text[200];
        std::snprintf(text, sizeof text,
            "the pages touched, %.0f %s by the measured side and %.0f by the baseline (medians)",
            measured, per, baseline);
        return text;
    }

private:
    std::vector<std::vector<Times>> m_times;
};

// Counts the pages (minor faults) a Google Benchmark benchmark touches from here to the end of
// its function, and reports them per iteration as its "pages" counter, which RatioReporter keeps
// beside the times. Made right before the timed loop; the thread's faults for a figure of the
// thread's processor time, the process's for one measured with MeasureProcessCPUTime.
class CountPages {
public:
    explicit CountPages(benchmark::State &state, FaultsOf of = FaultsOf::Thread)
        : m_state(state)
        , m_of(of)
        , m_start(MinorFaults(of))
    {
    }
    ~CountPages()
    {
        m_state.counters["pages"]
            = benchmark::Counter(MinorFaults(m_of) - m_start, benchmark::Counter::kAvgIterations);
    }
    CountPages(const CountPages &) = delete;
    CountPages &operator=(const CountPages &) = delete;

    // Beside state.PauseTiming and ResumeTiming: the pages of untimed work are left out.
    void Pause() { m_paused = MinorFaults(m_of); }
    void Resume() { m_start += MinorFaults(m_of) - m_paused; }

private:
    benchmark::State &m_state;
    FaultsOf m_of;
    double m_start;
    double m_paused = 0;
};

// Keeps the wall and CPU time per iteration of every run of every benchmark, by the benchmark's
// own name (the aggregate rows the library adds after repetitions are left out), and the pages
// each iteration touched where the benchmark counts them (CountPages).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The library reports its context once per RunSpecifiedBenchmarks; show it once.
    bool ReportContext(const Context &context) override
    {
        if (m_contextShown)
            return true;
        m_contextShown = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string &name = run.run_name.function_name;
            m_seconds[name].push_back(run.GetAdjustedRealTime() / unit);
            m_cpuSeconds[name].push_back(run.GetAdjustedCPUTime() / unit);
            const auto pages = run.counters.find("pages");
            m_pages[name].push_back(pages == run.counters.end() ? -1 : pages->second.value);
            m_round[name].push_back(m_currentRound);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Runs RoundCount() rounds; each round runs every named benchmark (its full name, such as
    // "Fetch" or "Fetch/on") once, in the given order in even rounds and in reverse order in odd
    // ones, so that no side always runs first or last. Names left out by a --benchmark_filter on
    // the command line are not run.
    void RunRounds(const std::vector<std::string> &names)
    {
        std::vector<std::string> order = names;
        for (int round = 0; round < RoundCount(); ++round) {
            m_currentRound = round;
            for (const std::string &name : order)
                if (selected(name))
                    benchmark::RunSpecifiedBenchmarks(this,
                        "^" + regexEscaped(name)
                            + "(/(iterations|repeats|min_time|real_time|process_time|manual_time)"
                              ".*)?$");
            std::reverse(order.begin(), order.end());
        }
    }

    // Seconds per iteration of each run of the named benchmark, in the order they ran.
    const std::vector<double> &Seconds(const std::string &name) const
    {
        return find(m_seconds, name);
    }
    const std::vector<double> &CpuSeconds(const std::string &name) const
    {
        return find(m_cpuSeconds, name);
    }

    // The median of Seconds(name); 0 when it did not run.
    double Median(const std::string &name) const { return median(Seconds(name)); }
    double CpuMedian(const std::string &name) const { return median(CpuSeconds(name)); }

    // Pages touched per iteration of each run of the named benchmark (-1 where not counted).
    const std::vector<double> &Pages(const std::string &name) const { return find(m_pages, name); }

    // Prints one line:
    //   "<label>: <r> (aim: at most <aim>; holds|MISSED) CPU time, median of N rounds,
    //    range <lo>-<hi>; wall time <r> (range <lo>-<hi>); <pages touched>, net of them ..."
    // where each ratio is the median over the rounds of measured / baseline in that round (both
    // sides ran next to each other in it). The verdict is judged on the CPU time, which a loaded
    // machine disturbs far less than the wall time. The CPU time is the calling thread's unless
    // the benchmarks measure the process's (MeasureProcessCPUTime). With `judgedNet` it is judged
    // on the ratio of the two sides' times net of the pages each touched (see PagesTouched).
    // Returns whether the aim holds; prints that the ratio is missing when a side did not run
    // (filtered out or failed).
    bool PrintRatio(const char *label, const std::string &measured, const std::string &baseline,
        double aim, bool judgedNet = false) const
    {
        return PrintVerdict(label, ratios(m_cpuSeconds, measured, baseline),
            ratios(m_seconds, measured, baseline), aim, AimKind::AtMost, JudgedOn::Cpu, "",
            pagesOfRatio(measured, baseline, judgedNet));
    }

    // The same line for a ratio that has no aim:
    //   "<label>: <r> (for information) CPU time, median of N rounds, range <lo>-<hi>; wall
    //    time <r> (range <lo>-<hi>)"
    void PrintInformation(
        const char *label, const std::string &measured, const std::string &baseline) const
    {
        const Spread cpu = ratios(m_cpuSeconds, measured, baseline);
        const Spread wall = ratios(m_seconds, measured, baseline);
        if (cpu.count == 0) {
            std::printf("%s: not measured\n", label);
            return;
        }
        std::printf("%s: %.2f (for information) CPU time, median of %zu rounds, range %.2f-%.2f; "
                    "wall time %.2f (range %.2f-%.2f)",
            label, cpu.median, cpu.count, cpu.low, cpu.high, wall.median, wall.low, wall.high);
        const PagesTouched pages = pagesOfRatio(measured, baseline, false);
        if (!pages.touched.empty())
            std::printf("; %s, net of them at %.0f ns each %.2f", pages.touched.c_str(),
                FreshPageCost().cpuNs, pages.netCpu.median);
        std::printf("\n");
    }

private:
    // The pages both sides touched and the ratio net of them; nothing when a side did not count
    // its pages.
    PagesTouched pagesOfRatio(
        const std::string &measured, const std::string &baseline, bool judgedNet) const
    {
        const std::vector<double> &a = find(m_pages, measured);
        const std::vector<double> &b = find(m_pages, baseline);
        const auto counted = [](const std::vector<double> &pages) {
            return !pages.empty()
                && std::none_of(pages.begin(), pages.end(), [](double p) { return p < 0; });
        };
        PagesTouched pages;
        if (!counted(a) || !counted(b))
            return pages;
        pages.touched = Rounds::RatioPagesText(SpreadOf(a).median, SpreadOf(b).median, "a run");
        pages.netCpu = ratios(netOfPages(m_cpuSeconds, &PagesCpuSeconds), measured, baseline);
        pages.netWall = ratios(netOfPages(m_seconds, &PagesWallSeconds), measured, baseline);
        pages.judgedNet = judgedNet;
        return pages;
    }

    // Every run's seconds less what its pages cost on that clock.
    std::map<std::string, std::vector<double>> netOfPages(
        const std::map<std::string, std::vector<double>> &times, double (*cost)(double)) const
    {
        std::map<std::string, std::vector<double>> net = times;
        for (auto &[name, seconds] : net) {
            const std::vector<double> &pages = find(m_pages, name);
            for (size_t i = 0; i < seconds.size() && i < pages.size(); ++i)
                seconds[i] -= cost(std::max(pages[i], 0.0));
        }
        return net;
    }

    // measured / baseline for every round in which both ran.
    Spread ratios(const std::map<std::string, std::vector<double>> &times,
        const std::string &measured, const std::string &baseline) const
    {
        const std::vector<double> &a = find(times, measured);
        const std::vector<double> &b = find(times, baseline);
        const std::vector<int> &ra = find(m_round, measured);
        const std::vector<int> &rb = find(m_round, baseline);
        std::vector<double> perRound;
        for (size_t i = 0; i < a.size() && i < ra.size(); ++i)
            for (size_t j = 0; j < b.size() && j < rb.size(); ++j)
                if (ra[i] == rb[j] && b[j] > 0)
                    perRound.push_back(a[i] / b[j]);
        return SpreadOf(std::move(perRound));
    }

    template <class T>
    static const std::vector<T> &find(
        const std::map<std::string, std::vector<T>> &map, const std::string &name)
    {
        static const std::vector<T> none;
        const auto it = map.find(name);
        return it == map.end() ? none : it->second;
    }

    static double median(std::vector<double> values) { return SpreadOf(std::move(values)).median; }

    static std::string regexEscaped(const std::string &name)
    {
        std::string out;
        for (const char c : name) {
            if (std::strchr("\\^$.|?*+()[]{}", c))
                out += '\\';
            out += c;
        }
        return out;
    }

    // Whether a --benchmark_filter on the command line (if any) keeps the benchmark: its text
    // must occur in the benchmark's name (taken as plain text, not as a pattern).
    static bool selected(const std::string &name)
    {
        const std::string filter = benchmark::GetBenchmarkFilter();
        if (filter.empty() || filter == "." || filter == "all")
            return true;
        return name.find(filter) != std::string::npos;
    }

    bool m_contextShown = false;
    int m_currentRound = 0;
    std::map<std::string, std::vector<double>> m_seconds;
    std::map<std::string, std::vector<double>> m_cpuSeconds;
    std::map<std::string, std::vector<double>> m_pages;
    std::map<std::string, std::vector<int>> m_round;
};

// Prints "<label>: <value> (aim: at most <aim>; holds|MISSED)[; <beside>]" (beside: such as the
// pages the figure's work touched); returns whether it holds.
inline bool PrintAim(const char *label, double value, double aim, const char *unit = "",
    const std::string &beside = {})
{
    const bool holds = value <= aim;
    std::printf("%s: %.1f%s (aim: at most %.1f%s; %s)%s%s\n", label, value, unit, aim, unit,
        holds ? "holds" : "MISSED", beside.empty() ? "" : "; ", beside.c_str());
    return holds;
}

} // namespace qd::bench

#include <cstdlib>
#include <filesystem>

namespace qd::bench {

// A fresh directory made from a mkdtemp pattern (ending in XXXXXX), set as QD_HOME, and removed
// with everything in it when this goes. Exits the process when the directory cannot be made.
class TempHome {
public:
    explicit TempHome(const char *pattern)
        : m_dir(pattern)
    {
        if (!mkdtemp(m_dir.data())) {
            std::perror(pattern);
            std::exit(1);
        }
        setenv("QD_HOME", m_dir.c_str(), 1);
        unsetenv("QD_STANDIN_CONFIG");
    }
    ~TempHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    const std::string &Path() const { return m_dir; }

private:
    std::string m_dir;
};

// The row count named by the first argument left after the benchmark flags, else `fallback`;
// exits with a message when it is not a number in [1000, 100000000].
inline int RowCountArgument(int argc, char **argv, int fallback)
{
    if (argc < 2)
        return fallback;
    char *end = nullptr;
    const long rows = std::strtol(argv[1], &end, 10);
    if (!end || *end || rows < 1000 || rows > 100000000) {
        std::fprintf(stderr, "%s: the row count must be a number from 1000 to 100000000, not %s\n",
            argv[0], argv[1]);
        std::exit(2);
    }
    return static_cast<int>(rows);
}

} // namespace qd::bench

#ifdef QD_BENCH_ORACLE_ROWS
#include "oracle/OracleClientLibrary.h"
#include "oracle/OracleQuery.h"
#include "oracle/OracleSession.h"

#include <QString>

#include <memory>

namespace qd::bench {

constexpr int benchRowCount = 1000000;
constexpr int benchArraySize = 100;
inline const char *const benchSelectText = "select id, amount, name, created, qty from bench_rows";

// Logs on to the stand-in (in the QD_HOME of a TempHome) and fills bench_rows with rowCount
// rows.
inline std::unique_ptr<TOracleSession> LogOnWithBenchRows(int rowCount = benchRowCount)
{
    SetOCIDLL(QStringLiteral(QD_STANDIN_PATH));
    auto session = std::make_unique<TOracleSession>();
    session->SetLogonUsername(QStringLiteral("DEMO"));
    session->SetLogonPassword(QStringLiteral("DEMO"));
    session->SetLogonDatabase(QStringLiteral("DEMO"));
    session->LogOn();

    TOracleQuery ddl;
    ddl.SetSession(session.get());
    ddl.SQL().SetText(QStringLiteral("create table bench_rows (id number(9), amount number(12,2), "
                                     "name varchar2(30), created date, qty number(5))"));
    ddl.Execute();

    TOracleQuery insert;
    insert.SetSession(session.get());
    insert.SQL().SetText(
        QStringLiteral("insert into bench_rows values (:id, :amount, :name, :created, :qty)"));
    insert.DeclareVariable(QStringLiteral("id"), SQLT_INT);
    insert.DeclareVariable(QStringLiteral("amount"), SQLT_FLT);
    insert.DeclareVariable(QStringLiteral("name"), SQLT_STR);
    insert.DeclareVariable(QStringLiteral("created"), SQLT_DAT);
    insert.DeclareVariable(QStringLiteral("qty"), SQLT_INT);
    constexpr int insertBatch = 10000;
    for (int start = 0; start < rowCount; start += insertBatch) {
        VariantArray ids, amounts, names, dates, qtys;
        for (int i = start; i < std::min(rowCount, start + insertBatch); ++i) {
            ids.push_back(i);
            amounts.push_back(i * 0.25);
            names.push_back(QStringLiteral("name %1").arg(i));
            dates.push_back(Variant::FromDateTime(45000.0 + i % 1000 + 0.5));
            qtys.push_back(i % 97);
        }
        insert.SetVariable(QStringLiteral("id"), Variant(ids));
        insert.SetVariable(QStringLiteral("amount"), Variant(amounts));
        insert.SetVariable(QStringLiteral("name"), Variant(names));
        insert.SetVariable(QStringLiteral("created"), Variant(dates));
        insert.SetVariable(QStringLiteral("qty"), Variant(qtys));
        insert.Execute();
    }
    session->Commit();
    return session;
}

} // namespace qd::bench
#endif
