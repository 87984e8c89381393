// Engine benchmark: renders a minute of a fixed test signal and prints, from the thread's CPU time per block,
// the real-time factor, the share of a core, the worst block and the 99th percentile, with the wall-clock worst beside them.
#include "BlockTimes.h"
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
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

struct Stereo
{
    std::vector<float> left, right;
};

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

struct BenchSetting
{
    const char* name;
    std::function<void(Nimbet::Engine::Settings&)> configure;
    // Per-block changes over time (seconds since the start); may be empty.
    std::function<void(Nimbet::Engine::Settings&, double)> atTime;
    // Per-block calls on the engine before the block, as the processor's MIDI handling makes; may be empty.
    std::function<void(Nimbet::Engine&, double)> beforeBlock = nullptr;
};

// Holds eight keys on the frozen sound as soon as Play has started the freeze voices.
void holdEightKeys(Nimbet::Engine& engine, double)
{
    if (! engine.freezeVoicesOn() || engine.grains.activeMidiVoices() >= 8)
        return;
    const int keys[8] = { 48, 52, 55, 59, 60, 64, 67, 71 };
    for (int key : keys)
    {
        engine.heldVelocity[key] = 0.8f;
        engine.noteCount[key] = 1;
        engine.startVoice(key, 0.8f);
    }
}

std::vector<BenchSetting> benchSettings()
{
    return {
        { "defaults", [](Nimbet::Engine::Settings&) {}, nullptr },
        { "heavy",
          [](Nimbet::Engine::Settings& s) {
              s.bloom = s.glitter = s.swirl = s.mix = s.massive = s.duck = 1.0f;
              s.drumsIn = true;
          },
          [](Nimbet::Engine::Settings& s, double t) { s.freeze = ((int) (t / 5.0)) % 2 == 1; } },
        { "typical",
          [](Nimbet::Engine::Settings& s) {
              s.echo = 0.5f;
              s.shimmer = 0.5f;
              s.editorOpen = false;
          },
          nullptr },
        { "heaviest",
          [](Nimbet::Engine::Settings& s) {
              s.bloom = s.glitter = s.swirl = s.mix = 1.0f;
              s.echo = s.shimmer = s.deep = s.ghost = 1.0f;
              s.ghostOn = true;
              s.shimmerHeight = 2; // Climb
              s.deepTail = 4;      // Two octaves
              s.massive = 1.0f;
              s.keyAuto = true;
              s.editorOpen = true;
              s.play = true;
          },
          [](Nimbet::Engine::Settings& s, double t) { s.freeze = t >= 2.0; },
          holdEightKeys },
    };
}

bench::BlockTimes run(const BenchSetting& setting, double rate, int blockSize, const Stereo& signal)
{
    Nimbet::Engine engine;
    engine.prepare(rate, blockSize);
    Nimbet::Engine::Settings settings;
    setting.configure(settings);

    Stereo work = signal;
    const int total = (int) work.left.size();
    bench::BlockTimes times((std::size_t) (total / blockSize + 1));

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        if (setting.atTime)
            setting.atTime(settings, start / rate);
        times.time(n / rate, [&] {
            if (setting.beforeBlock)
                setting.beforeBlock(engine, start / rate);
            engine.process(work.left.data() + start, work.right.data() + start, n, settings);
        });
    }

    // Keep the result observable so the rendering cannot be optimised away.
    volatile float sink = work.left[(size_t) total / 2];
    (void) sink;
    return times;
}
// Cost of the block in which Freeze engages and of the blocks that follow while the frozen stretch is
// copied, as a fraction of a block's duration: the worst of them over a few fresh engines that ran the
// signal for four seconds first.
double freezeEngageCost(double rate, int blockSize, const Stereo& signal)
{
    double worst = 0.0;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        Nimbet::Engine engine;
        engine.prepare(rate, blockSize);
        Nimbet::Engine::Settings settings;
        Stereo work = signal;
        int start = (int) (4.0 * rate) / blockSize * blockSize;
        for (int at = 0; at < start; at += blockSize)
            engine.process(work.left.data() + at, work.right.data() + at, blockSize, settings);
        settings.freeze = true;
        for (int block = 0; block < 16; ++block, start += blockSize)
        {
            const double before = bench::threadCpuSeconds();
            engine.process(work.left.data() + start, work.right.data() + start, blockSize, settings);
            worst = std::max(worst, (bench::threadCpuSeconds() - before) / (blockSize / rate));
        }
    }
    return worst;
}
} // namespace

int main()
{
#ifdef VARELIN_BENCH_X86
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif

    std::printf("block shares are the thread's CPU time over the block's duration; the wall-clock worst includes preemption\n");
    std::printf("%-10s %8s %6s %11s %8s %12s %10s %12s\n", "setting", "rate", "block", "realtime x", "core %",
                "worst block", "99th pct", "worst (wall)");
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const Stereo signal = makeSignal(rate);
        for (const int blockSize : { 512, 64 })
            for (const auto& setting : benchSettings())
            {
                const auto r = run(setting, rate, blockSize, signal);
                std::printf("%-10s %8.0f %6d %11.1f %7.2f%% %11.1f%% %9.1f%% %11.1f%%\n", setting.name, rate, blockSize,
                            r.realTimeFactor(), 100.0 * r.coreShare(), 100.0 * r.worstCpuShare(),
                            100.0 * r.cpuShareAt99(), 100.0 * r.worstWallClockShare());
                std::fflush(stdout);
            }
    }
    const Stereo highRate = makeSignal(96000.0);
    std::printf("freeze engaging at 96000 Hz / 32: worst block %.1f%% of its budget\n",
                100.0 * freezeEngageCost(96000.0, 32, highRate));
    return 0;
}
