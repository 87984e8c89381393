// Per-block timing for the benchmarks: the thread's own CPU time for each block (what the work cost, untouched by
// preemption on a shared machine) and the wall-clock time beside it, summarised as worst, 99th percentile and total.
// Reading the thread's CPU clock is a system call whose own cost lands inside every timed block; a BlockTimes given
// that cost (timerCost) takes it off each block, so a block that does almost nothing is not drowned by the clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <vector>

namespace bench
{
inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// What one timed interval costs with nothing in it: the median of many empty intervals of the thread's CPU clock,
// measured once per process. A timed block is this much dearer than the work inside it.
inline double timerCost()
{
    static const double cost = [] {
        constexpr int count = 4001;
        std::vector<double> empty((std::size_t) count);
        for (int i = 0; i < 200; ++i) // warm the path first
            (void) threadCpuSeconds();
        for (auto& interval : empty)
        {
            const double before = threadCpuSeconds();
            interval = threadCpuSeconds() - before;
        }
        std::nth_element(empty.begin(), empty.begin() + count / 2, empty.end());
        return std::max(0.0, empty[(std::size_t) (count / 2)]);
    }();
    return cost;
}

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Shares of each block's real-time budget.
class BlockTimes
{
public:
    // timerSeconds (timerCost(), or 0 for none) is taken off every block's CPU time, never below 0.
    explicit BlockTimes(std::size_t expectedBlocks, double timerSeconds = 0.0) : timer(timerSeconds)
    {
        cpuShares.reserve(expectedBlocks);
    }

    // Times one call of `work`, which renders one block lasting blockSeconds of audio.
    template <typename Work>
    void time(double blockSeconds, Work&& work)
    {
        const double wallBefore = wallSeconds();
        const double cpuBefore = threadCpuSeconds();
        work();
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double wall = wallSeconds() - wallBefore;
        add(blockSeconds, cpu, wall);
    }

    // Adds one block timed elsewhere.
    void add(double blockSeconds, double rawCpu, double wall)
    {
        const double cpu = std::max(0.0, rawCpu - timer);
        rawCpuTotal += rawCpu;
        cpuTotal += cpu;
        audioTotal += blockSeconds;
        cpuShares.push_back(cpu / blockSeconds);
        worstWallShare = std::max(worstWallShare, wall / blockSeconds);
    }

    // Audio time over CPU time.
    double realTimeFactor() const { return audioTotal / std::max(cpuTotal, 1.0e-12); }
    // CPU time over audio time: the share of one core the rendering takes.
    double coreShare() const { return cpuTotal / std::max(audioTotal, 1.0e-12); }
    // The same with the clock's own cost left in each block.
    double rawCoreShare() const { return rawCpuTotal / std::max(audioTotal, 1.0e-12); }
    double timerSeconds() const { return timer; }
    double worstCpuShare() const { return percentile(1.0); }
    double cpuShareAt99() const { return percentile(0.99); }
    double worstWallClockShare() const { return worstWallShare; }

private:
    // The share below which the given fraction of blocks lie (nearest rank).
    double percentile(double fraction) const
    {
        if (cpuShares.empty())
            return 0.0;
        std::vector<double> sorted(cpuShares);
        std::sort(sorted.begin(), sorted.end());
        const auto rank = (std::size_t) std::ceil(fraction * (double) sorted.size());
        return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
    }

    std::vector<double> cpuShares;
    double timer = 0.0;
    double rawCpuTotal = 0.0;
    double cpuTotal = 0.0;
    double audioTotal = 0.0;
    double worstWallShare = 0.0;
};
} // namespace bench
