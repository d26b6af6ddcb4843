#pragma once

// Timing for the benchmarks that measure by hand: the calling thread's processor time in
// milliseconds (the seconds are BenchSupport.h's ThreadCpuClockSeconds), and the best of
// repeated runs in wall time and in that processor time (on a busy machine the processor time
// shows what the work costs when the thread is not waiting).

#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace qd::bench {

inline double ThreadCpuMs()
{
    return ThreadCpuClockSeconds() * 1e3;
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
        const double cpuStart = ThreadCpuClockSeconds();
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto stop = std::chrono::steady_clock::now();
        best.cpu = std::min(best.cpu, ThreadCpuClockSeconds() - cpuStart);
        best.wall = std::min(best.wall, std::chrono::duration<double>(stop - start).count());
    }
    return best;
}

// A thread that sleeps 2 ms at a time and keeps the most processor time it was charged between
// two wake-ups: what the machine charges a thread that does no work. On a virtual machine this
// is far from zero (time the host holds a processor is counted to the thread the guest had on
// it), and it bounds how far a processor-time figure of the same moment can be trusted.
class SleepingThread {
public:
    SleepingThread()
        : m_thread([this] {
            double last = ThreadCpuMs();
            while (!m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const double now = ThreadCpuMs();
                m_longest.store(std::max(m_longest.load(), now - last));
                last = now;
            }
        })
    {
    }
    ~SleepingThread()
    {
        m_stop.store(true);
        m_thread.join();
    }
    SleepingThread(const SleepingThread &) = delete;
    SleepingThread &operator=(const SleepingThread &) = delete;

    double LongestMs() const { return m_longest.load(); }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<double> m_longest { 0 };
    std::thread m_thread;
};

} // namespace qd::bench
