// The engine benchmark's runs, compiled once against the tree's engine and once against the reference engine.
#pragma once

#include "BlockTimes.h"
#include "GroupTimes.h"

#include <vector>

namespace bench
{
struct Stereo
{
    std::vector<float> left, right;
};

// What one engine offers the benchmark; each build of EngineRuns.cpp fills one in its engine's namespace.
struct EngineRuns
{
    int settingCount;
    const char* (*settingName)(int setting);
    // Renders the signal in blocks with the setting and times every block.
    BlockTimes (*run)(int setting, double rate, int blockSize, const Stereo& signal);
    // The same rendering timed in runs of GroupTimes::blocksPerReading blocks.
    GroupTimes (*runGrouped)(int setting, double rate, int blockSize, const Stereo& signal);
    // The worst block around Freeze engaging, as a share of its budget.
    double (*freezeEngageCost)(double rate, int blockSize, const Stereo& signal);
    // The setting over the signal and then through silence, timed in runs of blocks: the runs within the signal
    // (active) and those that start once the output stays below -120 dBFS for good (tail), from one rendering.
    struct TailTimes
    {
        GroupTimes active, tail;
    };
    TailTimes (*silentTail)(int setting, double rate, int blockSize, const Stereo& signal);
    // Seconds after the signal's end: when the output fell below -120 dBFS for good, when every stage but the
    // reverb loop first rested, and when the loop itself first rested; -1 where that never came (or where the
    // engine cannot tell).
    struct RestTimes
    {
        double quiet = -1.0, stagesRest = -1.0, loopRest = -1.0;
    };
    RestTimes (*restTimes)(int setting, double rate, int blockSize, const Stereo& signal);
    // The resting engine alone: the setting over the signal and a minute of silence untimed, then `seconds` more
    // of silence timed in runs of blocks.
    GroupTimes (*resting)(int setting, double rate, int blockSize, const Stereo& signal, double seconds);
};
} // namespace bench
