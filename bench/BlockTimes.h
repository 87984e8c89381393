// Per-block timing for the benchmarks: the thread's own CPU time for each block (what the work cost, untouched by
// preemption on a shared machine) and the wall-clock time beside it, summarised as worst, 99th percentile and total.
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

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Shares of each block's real-time budget.
class BlockTimes
{
public:
    explicit BlockTimes(std::size_t expectedBlocks) { cpuShares.reserve(expectedBlocks); }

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
    void add(double blockSeconds, double cpu, double wall)
    {
        cpuTotal += cpu;
        audioTotal += blockSeconds;
        cpuShares.push_back(cpu / blockSeconds);
        worstWallShare = std::max(worstWallShare, wall / blockSeconds);
    }

    // Audio time over CPU time.
    double realTimeFactor() const { return audioTotal / std::max(cpuTotal, 1.0e-12); }
    // CPU time over audio time: the share of one core the rendering takes.
    double coreShare() const { return cpuTotal / std::max(audioTotal, 1.0e-12); }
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
    double cpuTotal = 0.0;
    double audioTotal = 0.0;
    double worstWallShare = 0.0;
};
} // namespace bench
