#pragma once

// Timing for the benchmarks that measure by hand: the calling thread's processor time (in
// seconds or in milliseconds), and the best of repeated runs in wall time and in that processor
// time (on a busy machine the processor time shows what the work costs when the thread is not
// waiting).

#include <algorithm>
#include <chrono>
#include <ctime>

namespace qd::bench {

inline double ThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct BestTimes {
    double wall = 1e300;
    double cpu = 1e300;
};

// The best of `repeats` runs of run, each clock on its own.
template <typename F> BestTimes BestSeconds(F &&run, int repeats)
{
    BestTimes best;
    for (int r = 0; r < repeats; ++r) {
        const double cpuStart = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto stop = std::chrono::steady_clock::now();
        best.cpu = std::min(best.cpu, ThreadCpuSeconds() - cpuStart);
        best.wall = std::min(best.wall, std::chrono::duration<double>(stop - start).count());
    }
    return best;
}

} // namespace qd::bench
