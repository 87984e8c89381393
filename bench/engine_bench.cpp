// Engine benchmark: renders a minute of a fixed test signal and prints, from the thread's CPU time, the real-time
// factor and the share of a core (timed in runs of blocks), the worst block and the 99th percentile (timed block by
// block), with the wall-clock worst beside them,
// for the tree's engine and, on the line below, for the reference engine built from an earlier commit in the same run.
// Setting names given as arguments limit the run to those settings at 48 kHz. With --resting first, only the tree's
// engine runs, resting through half an hour of silence after the signal at 64-sample blocks (for profiling it).
// The setting "metronome" (the plug-in's defaults) renders a metronome's short tones with silence between instead
// of the signal.
#include "BlockTimes.h"
#include "EngineRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#define VARELIN_BENCH_X86 1
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double renderSeconds = 60.0;

using bench::Stereo;

struct Random
{
    std::uint32_t state;
    float next() // 0..1
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) * (1.0f / 16777216.0f);
    }
};

// A plucked note: a few harmonics with a fast attack and an exponential decay.
void addPluck(Stereo& s, double rate, double start, double midiNote, float level, float pan, double length)
{
    const double f = 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0);
    const auto first = (size_t) (start * rate);
    const auto count = (size_t) (length * rate);
    const float gl = std::cos(pan * (float) pi / 2), gr = std::sin(pan * (float) pi / 2);
    for (size_t i = 0; i < count && first + i < s.left.size(); ++i)
    {
        const double t = (double) i / rate;
        const double env = std::min(1.0, t / 0.003) * std::exp(-t * 3.0);
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0 * pi * f * h * t) * std::exp(-t * h * 1.5) / h;
        s.left[first + i] += (float) (v * env) * level * gl;
        s.right[first + i] += (float) (v * env) * level * gr;
    }
}

// One minute in five-second sections: single plucks, chords, noise bursts, silence, repeated.
Stereo makeSignal(double rate)
{
    const auto n = (size_t) (renderSeconds * rate);
    Stereo s { std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f) };
    Random random { 20240601u };
    const int melody[] = { 60, 62, 64, 67, 69, 72, 71, 67 };
    const int chords[][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };

    for (int section = 0; section < (int) (renderSeconds / 5.0); ++section)
    {
        const double base = section * 5.0;
        switch (section % 4)
        {
            case 0: // plucked melody
                for (int k = 0; k < 16; ++k)
                    addPluck(s, rate, base + k * 0.3, melody[k % 8], 0.35f, random.next(), 1.2);
                break;
            case 1: // chords
                for (int k = 0; k < 4; ++k)
                    for (int note : chords[k])
                        addPluck(s, rate, base + k * 1.2 + 0.01 * (note % 3), note, 0.2f, random.next(), 2.0);
                break;
            case 2: // noise bursts, drum-like
                for (int k = 0; k < 20; ++k)
                {
                    const auto first = (size_t) ((base + k * 0.25) * rate);
                    const auto count = (size_t) (0.08 * rate);
                    for (size_t i = 0; i < count && first + i < n; ++i)
                    {
                        const float env = std::exp(-(float) i / (float) (0.015 * rate));
                        s.left[first + i] += 0.6f * env * (2.0f * random.next() - 1.0f);
                        s.right[first + i] += 0.6f * env * (2.0f * random.next() - 1.0f);
                    }
                }
                break;
            default: // silence, the tails ring out
                break;
        }
    }
    return s;
}

// A metronome at 100 beats a minute: a 0.3 s sine tone on every beat (the first of four higher), silence between,
// the same in both channels. The standalone's input while sound plays in the scene view looks like this.
Stereo makeMetronome(double rate)
{
    const auto n = (size_t) (renderSeconds * rate);
    Stereo s { std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f) };
    const double beat = 60.0 / 100.0, length = 0.3;
    for (int k = 0; k * beat < renderSeconds; ++k)
    {
        const double f = k % 4 == 0 ? 1000.0 : 800.0;
        const auto first = (size_t) (k * beat * rate);
        const auto count = (size_t) (length * rate);
        for (size_t i = 0; i < count && first + i < n; ++i)
        {
            const double t = (double) i / rate;
            const double env = std::min(1.0, t / 0.005) * std::min(1.0, (length - t) / 0.02);
            const auto v = (float) (0.4 * env * std::sin(2.0 * pi * f * t));
            s.left[first + i] = v;
            s.right[first + i] = v;
        }
    }
    return s;
}

// The signal a setting renders: the metronome for the setting named so, the test signal for the others.
const Stereo& signalFor(const char* setting, const Stereo& test, const Stereo& metronome)
{
    return std::strcmp(setting, "metronome") == 0 ? metronome : test;
}

constexpr int roundCount = 3;
constexpr int tailRoundCount = 5;

// The median of the values.
double middle(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + (std::ptrdiff_t) (values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The round whose core share is the median of the rounds.
template <typename Times>
const Times& median(const std::vector<Times>& rounds)
{
    std::vector<std::size_t> order(rounds.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return rounds[a].coreShare() < rounds[b].coreShare(); });
    return rounds[order[order.size() / 2]];
}

struct Engines
{
    const char* name;
    const bench::EngineRuns* runs;
};
} // namespace

namespace Nimbet
{
extern const bench::EngineRuns engineRuns;
}
#ifdef VARELIN_HAS_REFERENCE_ENGINE
namespace NimbetReference
{
extern const bench::EngineRuns engineRuns;
}
#endif

int main(int argc, char** argv)
{
#ifdef VARELIN_BENCH_X86
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
    std::vector<Engines> engines { { "new", &Nimbet::engineRuns } };
#ifdef VARELIN_HAS_REFERENCE_ENGINE
    engines.push_back({ "old", &NimbetReference::engineRuns });
#endif
    const bench::EngineRuns& runs = Nimbet::engineRuns;
    if (argc >= 2 && std::strcmp(argv[1], "--resting") == 0)
    {
        --argc, ++argv;
        const Stereo signal = makeSignal(48000.0);
        for (int setting = 0; setting < runs.settingCount; ++setting)
        {
            const char* name = runs.settingName(setting);
            bool chosenHere = argc < 2 && std::strcmp(name, "defaults") == 0;
            for (int a = 1; a < argc; ++a)
                chosenHere = chosenHere || std::strcmp(argv[a], name) == 0;
            if (! chosenHere)
                continue;
            const auto times = runs.resting(setting, 48000.0, 64, signal, 1800.0);
            std::printf("%-10s 48000 64 resting: %.4f%% of a core (read once per %d blocks)\n", name,
                        100.0 * times.coreShare(), bench::GroupTimes::blocksPerReading);
        }
        return 0;
    }
    const auto chosen = [&](int setting) {
        if (argc < 2)
            return true;
        for (int a = 1; a < argc; ++a)
            if (std::strcmp(argv[a], runs.settingName(setting)) == 0)
                return true;
        return false;
    };
    const std::vector<double> rates = argc < 2 ? std::vector<double> { 44100.0, 48000.0, 96000.0 }
                                               : std::vector<double> { 48000.0 };

    std::printf("\"realtime x\", \"core %%\" and the silent tail come from the thread's CPU clock read once per %d blocks\n"
                "(a reading costs %.2f us, the median of empty intervals, so it adds a %dth of that to a block; nothing is\n"
                "taken off); \"worst block\" and \"99th pct\" come from a second rendering timed block by block, each block\n"
                "less one reading of the clock; the wall-clock worst includes preemption and the clock\n",
                bench::GroupTimes::blocksPerReading, 1.0e6 * bench::timerCost(), bench::GroupTimes::blocksPerReading);
    std::printf("\"old\" is the reference engine, rendered in the same run; each line is the median of %d interleaved rounds;\n"
                "\"new/old\" is the ratio of the core shares\n", roundCount);
    std::printf("%-10s %8s %6s %6s %11s %8s %12s %10s %12s %8s\n", "setting", "rate", "block", "engine", "realtime x",
                "core %", "worst block", "99th pct", "worst (wall)", "new/old");
    for (const double rate : rates)
    {
        const Stereo test = makeSignal(rate), metronome = makeMetronome(rate);
        for (const int blockSize : { 512, 64 })
            for (int setting = 0; setting < runs.settingCount; ++setting)
            {
                if (! chosen(setting))
                    continue;
                const Stereo& signal = signalFor(runs.settingName(setting), test, metronome);
                // Interleaved rounds; each engine's figures are those of its round with the median core share.
                std::vector<std::vector<bench::BlockTimes>> rounds(engines.size());
                std::vector<std::vector<bench::GroupTimes>> grouped(engines.size());
                for (int round = 0; round < roundCount; ++round)
                    for (std::size_t e = 0; e < engines.size(); ++e)
                    {
                        rounds[e].push_back(engines[e].runs->run(setting, rate, blockSize, signal));
                        grouped[e].push_back(engines[e].runs->runGrouped(setting, rate, blockSize, signal));
                    }
                double newShare = 0.0;
                for (std::size_t e = 0; e < engines.size(); ++e)
                {
                    const auto& r = median(rounds[e]);
                    const auto& g = median(grouped[e]);
                    if (e == 0)
                        newShare = g.coreShare();
                    std::printf("%-10s %8.0f %6d %6s %11.1f %7.2f%% %11.1f%% %9.1f%% %11.1f%%", runs.settingName(setting),
                                rate, blockSize, engines[e].name, g.realTimeFactor(), 100.0 * g.coreShare(),
                                100.0 * r.worstCpuShare(), 100.0 * r.cpuShareAt99(), 100.0 * r.worstWallClockShare());
                    if (e > 0)
                        std::printf(" %8.2f", newShare / std::max(g.coreShare(), 1.0e-12));
                    std::printf("\n");
                    std::fflush(stdout);
                }
            }
    }

    // The tail after the minute, once the output stays below -120 dBFS, beside the cost of the minute itself.
    std::printf("silent tail at 48000 Hz (output below -120 dBFS for good), as a share of a core and of the active cost,\n"
                "both timed in runs of %d blocks; medians of %d rounds, each rendering the minute and its tail once\n",
                bench::GroupTimes::blocksPerReading, tailRoundCount);
    const Stereo signal = makeSignal(48000.0);
    for (const int blockSize : { 512, 64 })
        for (int setting = 0; setting < runs.settingCount; ++setting)
        {
            const char* name = runs.settingName(setting);
            if (! chosen(setting) || (std::strcmp(name, "defaults") != 0 && std::strcmp(name, "typical") != 0))
                continue;
            // Each round times the minute and its tail in one rendering, so that a change in the machine's load
            // between rounds moves both; the share of the active cost is the median of the rounds' own ratios.
            std::vector<std::vector<double>> activeShares(engines.size()), tailShares(engines.size()),
                ratios(engines.size());
            std::vector<double> tailSeconds(engines.size());
            for (int round = 0; round < tailRoundCount; ++round)
                for (std::size_t e = 0; e < engines.size(); ++e)
                {
                    const auto times = engines[e].runs->silentTail(setting, 48000.0, blockSize, signal);
                    const double activeShare = times.active.coreShare();
                    const auto& tail = times.tail;
                    activeShares[e].push_back(activeShare);
                    tailShares[e].push_back(tail.coreShare());
                    ratios[e].push_back(tail.coreShare() / std::max(activeShare, 1.0e-12));
                    tailSeconds[e] = tail.audioSeconds();
                }
            for (std::size_t e = 0; e < engines.size(); ++e)
            {
                std::printf("%-10s %6d %6s  silent %6.3f%% of a core = %5.3f of active %5.2f%% (tail %.1f s)", name,
                            blockSize, engines[e].name, 100.0 * middle(tailShares[e]), middle(ratios[e]),
                            100.0 * middle(activeShares[e]), tailSeconds[e]);
                // When the rest began, against when the output fell below -120 dBFS (seconds after the signal).
                const auto rest = engines[e].runs->restTimes(setting, 48000.0, blockSize, signal);
                if (rest.quiet >= 0.0 && rest.loopRest >= 0.0)
                {
                    std::printf("; below -120 dBFS at %.2f s, loop rests %+.2f s", rest.quiet, rest.loopRest - rest.quiet);
                    if (rest.stagesRest >= 0.0)
                        std::printf(", the other stages %+.2f s", rest.stagesRest - rest.quiet);
                    std::printf(" from then");
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }

    if (argc < 2)
    {
        const Stereo highRate = makeSignal(96000.0);
        for (const auto& engine : engines)
            std::printf("freeze engaging at 96000 Hz / 32 (%s): worst block %.1f%% of its budget\n", engine.name,
                        100.0 * engine.runs->freezeEngageCost(96000.0, 32, highRate));
    }
    return 0;
}
