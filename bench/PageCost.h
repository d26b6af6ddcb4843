#pragma once

// What the machine charges for memory a benchmark touches for the first time: the cost of a
// fresh page (measured once at the start of the process, and once more at its end to show how
// far it moved), and the minor faults (pages touched) of the calling thread or the process, so
// that every figure can be printed beside the pages it touched and the machine's share of it
// told from the program's. On a virtual machine a fresh page can cost ten times a desktop's.

#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qd::bench {

// Whose minor faults a figure is set beside: the calling thread's for a figure of its processor
// time, the whole process's for a figure of the process's, the children's (those waited for so
// far) for a baseline tool run as a child.
enum class FaultsOf { Thread, Process, Children };

// Minor page faults so far: each is a page the kernel handed out (or mapped in) on first touch.
inline double MinorFaults(FaultsOf of = FaultsOf::Thread)
{
    rusage usage {};
    getrusage(of == FaultsOf::Thread  ? RUSAGE_THREAD
            : of == FaultsOf::Process ? RUSAGE_SELF
                                      : RUSAGE_CHILDREN,
        &usage);
    return double(usage.ru_minflt);
}

// The cost of one fresh page, in nanoseconds: the processor time of the thread that touches it
// (what a figure in processor time pays) and the wall time (what a figure in wall time pays).
struct PageCost {
    double cpuNs = 0;
    double wallNs = 0;
};

// Maps fresh areas of 16 MB and writes one byte of each page, three times; the median of each
// clock, per minor fault the writes took (one a page, unless the system hands out larger pages).
// Returns zeros when no area could be mapped.
inline PageCost MeasureFreshPageCost()
{
    constexpr size_t size = size_t(16) << 20;
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t step = pageSize > 0 ? size_t(pageSize) : 4096;
    std::vector<double> cpu, wall;
    const auto threadSeconds = [] {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    for (int i = 0; i < 3; ++i) {
        void *area
            = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED)
            return {};
        const double faults = MinorFaults(FaultsOf::Thread);
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < size; at += step)
            static_cast<volatile char *>(area)[at] = 1;
        const double wallNs
            = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                  .count();
        const double cpuNs = (threadSeconds() - cpuStart) * 1e9;
        const double touched = std::max(1.0, MinorFaults(FaultsOf::Thread) - faults);
        wall.push_back(wallNs / touched);
        cpu.push_back(cpuNs / touched);
        munmap(area, size);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return { cpu[1], wall[1] };
}

namespace detail {
inline PageCost &StartPageCost()
{
    static PageCost cost;
    return cost;
}
inline bool &StartPageCostMeasured()
{
    static bool measured = false;
    return measured;
}
inline void PrintPageCostLine(const char *when, const PageCost &cost)
{
    std::printf("machine: a fresh page of memory (a minor fault) costs %.0f ns of processor time "
                "to first touch (%.0f ns wall), measured %s\n",
        cost.cpuNs, cost.wallNs, when);
}
} // namespace detail

// The fresh-page cost the figures of this run are set against: the one measured at the start by
// PrintFreshPageCost (measured on the first call when that was not called).
inline const PageCost &FreshPageCost()
{
    if (!detail::StartPageCostMeasured()) {
        detail::StartPageCost() = MeasureFreshPageCost();
        detail::StartPageCostMeasured() = true;
    }
    return detail::StartPageCost();
}

// Measures the fresh-page cost and prints it on its own line; called first thing in a
// benchmark's main. At the process's end (a return from main or exit) it is measured and printed
// once more, so that a reader sees whether the machine changed while the figures were taken.
inline void PrintFreshPageCost()
{
    detail::StartPageCost() = MeasureFreshPageCost();
    detail::StartPageCostMeasured() = true;
    detail::PrintPageCostLine(
        "at the start of this run (the figures' pages are priced at this)", FreshPageCost());
    std::fflush(stdout);
    std::atexit([] {
        detail::PrintPageCostLine("again at the end of this run", MeasureFreshPageCost());
        std::fflush(stdout);
    });
}

// The seconds `pages` fresh pages cost at the start's price, on the processor or wall clock.
inline double PagesCpuSeconds(double pages)
{
    return pages * FreshPageCost().cpuNs * 1e-9;
}
inline double PagesWallSeconds(double pages)
{
    return pages * FreshPageCost().wallNs * 1e-9;
}

} // namespace qd::bench
