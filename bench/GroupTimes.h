// Timing of runs of blocks for the benchmarks: the thread's CPU clock read once per run of many blocks, so its own
// cost (a system call, worth several blocks that do little) lands only once in each run instead of in every block.
#pragma once

#include "BlockTimes.h"

#include <cstddef>
#include <vector>

namespace bench
{
class GroupTimes
{
public:
    // Blocks between two readings of the clock: each reading then adds a 256th of its cost to a block.
    static constexpr int blocksPerReading = 256;

    explicit GroupTimes(std::size_t expectedBlocks)
    {
        groups.reserve(expectedBlocks / (std::size_t) blocksPerReading + 2);
    }

    // Called just before block `index` (0, 1, 2, ... in order) of blockSeconds of audio is rendered; at every
    // blocksPerReading-th block one reading of the clock closes the run before it and opens the next.
    void startBlock(int index, double blockSeconds)
    {
        if (index % blocksPerReading == 0)
        {
            const double now = threadCpuSeconds();
            if (! groups.empty())
                groups.back().cpu = now - openedAt;
            groups.push_back({ index, 0, 0.0, 0.0 });
            openedAt = now;
        }
        groups.back().blocks += 1;
        groups.back().audio += blockSeconds;
    }

    // Closes the last run; called once after the last block.
    void finish()
    {
        if (! groups.empty())
            groups.back().cpu = threadCpuSeconds() - openedAt;
    }

    // Keeps only the runs that start at block `index` or later.
    void dropBefore(int index)
    {
        std::size_t kept = 0;
        for (const auto& g : groups)
            if (g.first >= index)
                groups[kept++] = g;
        groups.resize(kept);
    }

    // Keeps only the runs that end before block `index`.
    void dropFrom(int index)
    {
        std::size_t kept = 0;
        for (const auto& g : groups)
            if (g.first + g.blocks <= index)
                groups[kept++] = g;
        groups.resize(kept);
    }

    // CPU time over audio time: the share of one core the rendering takes.
    double coreShare() const
    {
        double cpu = 0.0, audio = 0.0;
        for (const auto& g : groups)
        {
            cpu += g.cpu;
            audio += g.audio;
        }
        return cpu / (audio > 1.0e-12 ? audio : 1.0e-12);
    }
    // Audio time over CPU time.
    double realTimeFactor() const { return 1.0 / (coreShare() > 1.0e-12 ? coreShare() : 1.0e-12); }
    // The audio time the kept runs cover, in seconds.
    double audioSeconds() const
    {
        double audio = 0.0;
        for (const auto& g : groups)
            audio += g.audio;
        return audio;
    }

private:
    struct Group
    {
        int first, blocks;
        double audio, cpu;
    };
    std::vector<Group> groups;
    double openedAt = 0.0;
};
} // namespace bench
