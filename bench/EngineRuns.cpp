// The engine benchmark's settings and runs, written against the engine in namespace Nimbet; built a second
// time against the reference engine, where that name reads NimbetReference.
#include "EngineRuns.h"

#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Nimbet
{
namespace
{
using bench::Stereo;

struct BenchSetting
{
    const char* name;
    std::function<void(Engine::Settings&)> configure;
    // Per-block changes over time (seconds since the start); may be empty.
    std::function<void(Engine::Settings&, double)> atTime;
    // Per-block calls on the engine before the block, as the processor's MIDI handling makes; may be empty.
    std::function<void(Engine&, double)> beforeBlock = nullptr;
};

// Holds eight keys on the frozen sound as soon as Play has started the freeze voices.
void holdEightKeys(Engine& engine, double)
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
        { "defaults", [](Engine::Settings&) {}, nullptr },
        // The plug-in's own defaults (the echo on at 0.3), over the metronome signal: engine_bench renders this
        // setting over short tones instead of the test signal.
        { "metronome", [](Engine::Settings& s) { s.echo = 0.3f; }, nullptr },
        { "heavy",
          [](Engine::Settings& s) {
              s.bloom = s.glitter = s.swirl = s.mix = s.massive = s.duck = 1.0f;
              s.drumsIn = true;
          },
          [](Engine::Settings& s, double t) { s.freeze = ((int) (t / 5.0)) % 2 == 1; } },
        { "typical",
          [](Engine::Settings& s) {
              s.echo = 0.5f;
              s.shimmer = 0.5f;
              s.editorOpen = false;
          },
          nullptr },
        { "heaviest",
          [](Engine::Settings& s) {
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
          [](Engine::Settings& s, double t) { s.freeze = t >= 2.0; },
          holdEightKeys },
    };
}

// One setting's engine, prepared, rendering blocks as the setting asks at each moment of the signal.
struct SettingRender
{
    SettingRender(int index, double sampleRate, int blockSize)
        : setting(benchSettings()[(std::size_t) index]), rate(sampleRate)
    {
        engine.prepare(rate, blockSize);
        setting.configure(settings);
    }

    // The setting's changes for the block starting at sample `start`.
    void moveTo(int start)
    {
        if (setting.atTime)
            setting.atTime(settings, start / rate);
    }

    // The calls on the engine the block begins with, then the block itself, in place.
    void render(float* left, float* right, int start, int n)
    {
        if (setting.beforeBlock)
            setting.beforeBlock(engine, start / rate);
        engine.process(left, right, n, settings);
    }

    BenchSetting setting;
    double rate;
    Engine engine;
    Engine::Settings settings;
};

bench::BlockTimes run(int index, double rate, int blockSize, const Stereo& signal)
{
    SettingRender r(index, rate, blockSize);
    Stereo work = signal;
    const int total = (int) work.left.size();
    bench::BlockTimes times((std::size_t) (total / blockSize + 1), bench::timerCost());

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        r.moveTo(start);
        times.time(n / rate, [&] { r.render(work.left.data() + start, work.right.data() + start, start, n); });
    }

    // Keep the result observable so the rendering cannot be optimised away.
    volatile float sink = work.left[(size_t) total / 2];
    (void) sink;
    return times;
}
// Cost of the block in which Freeze engages and of the blocks that follow while the frozen stretch is
// copied (the clock's own cost taken off), as a fraction of a block's duration: the worst of them over a few fresh engines that ran the
// signal for four seconds first.
double freezeEngageCost(double rate, int blockSize, const Stereo& signal)
{
    double worst = 0.0;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        Engine engine;
        engine.prepare(rate, blockSize);
        Engine::Settings settings;
        Stereo work = signal;
        int start = (int) (4.0 * rate) / blockSize * blockSize;
        for (int at = 0; at < start; at += blockSize)
            engine.process(work.left.data() + at, work.right.data() + at, blockSize, settings);
        settings.freeze = true;
        for (int block = 0; block < 16; ++block, start += blockSize)
        {
            const double before = bench::threadCpuSeconds();
            engine.process(work.left.data() + start, work.right.data() + start, blockSize, settings);
            const double seconds = std::max(0.0, bench::threadCpuSeconds() - before - bench::timerCost());
            worst = std::max(worst, seconds / (blockSize / rate));
        }
    }
    return worst;
}

// The same rendering as run, timed in runs of blocks with one reading of the clock between two runs.
bench::GroupTimes runGrouped(int index, double rate, int blockSize, const Stereo& signal)
{
    SettingRender r(index, rate, blockSize);
    Stereo work = signal;
    const int total = (int) work.left.size();
    bench::GroupTimes times((std::size_t) (total / blockSize + 1));
    for (int start = 0, block = 0; start < total; start += blockSize, ++block)
    {
        const int n = std::min(blockSize, total - start);
        times.startBlock(block, n / rate);
        r.moveTo(start);
        r.render(work.left.data() + start, work.right.data() + start, start, n);
    }
    times.finish();

    volatile float sink = work.left[(size_t) total / 2];
    (void) sink;
    return times;
}

// The setting's run over the signal and then as long again of silence, timed in runs of blocks: `afterBlock` is
// given the engine and the block's index after each block (so it should be cheap); the output is handed back,
// its first `active` samples (set) rendered from the signal.
template <typename AfterBlock>
Stereo renderThenSilence(int index, double rate, int blockSize, const Stereo& signal, int& active,
                         bench::GroupTimes& times, AfterBlock&& afterBlock)
{
    SettingRender r(index, rate, blockSize);
    Stereo work = signal;
    active = (int) work.left.size();
    work.left.resize(2 * (size_t) active, 0.0f);
    work.right.resize(2 * (size_t) active, 0.0f);
    const int total = (int) work.left.size();
    for (int start = 0, block = 0; start < total; start += blockSize, ++block)
    {
        const int n = std::min(blockSize, total - start);
        times.startBlock(block, n / rate);
        r.moveTo(start);
        r.render(work.left.data() + start, work.right.data() + start, start, n);
        afterBlock(static_cast<const Engine&>(r.engine), block);
    }
    times.finish();
    return work;
}

// The index of the first block after the signal from which on the output stays below -120 dBFS.
int firstQuietBlock(const Stereo& out, int active, int blockSize)
{
    int at = (int) out.left.size();
    while (at > active && std::abs(out.left[(size_t) at - 1]) < 1.0e-6f && std::abs(out.right[(size_t) at - 1]) < 1.0e-6f)
        --at;
    return (at + blockSize - 1) / blockSize;
}

// The runs of blocks that start once the output stays below -120 dBFS are the silent tail; those that end within
// the signal, the active part.
bench::EngineRuns::TailTimes silentTail(int index, double rate, int blockSize, const Stereo& signal)
{
    int active = 0;
    bench::GroupTimes times((std::size_t) (2 * signal.left.size() / (size_t) blockSize + 1));
    const Stereo out = renderThenSilence(index, rate, blockSize, signal, active, times, [](const Engine&, int) {});
    bench::EngineRuns::TailTimes split { times, times };
    split.active.dropFrom(active / blockSize);
    split.tail.dropBefore(firstQuietBlock(out, active, blockSize));
    return split;
}

bench::EngineRuns::RestTimes restTimes(int index, double rate, int blockSize, const Stereo& signal)
{
    int active = 0;
    bench::GroupTimes times((std::size_t) (2 * signal.left.size() / (size_t) blockSize + 1));
    int stagesRest = -1, loopRest = -1;
    const int firstSilent = ((int) signal.left.size() + blockSize - 1) / blockSize;
    const Stereo out = renderThenSilence(index, rate, blockSize, signal, active, times, [&](const Engine& engine, int block) {
#ifndef VARELIN_REFERENCE_BUILD
        if (block >= firstSilent && engine.isRestingWhole() && stagesRest < 0)
            stagesRest = block;
        if (block >= firstSilent && engine.isResting() && loopRest < 0)
            loopRest = block;
#else
        (void) engine, (void) block;
#endif
    });
    const auto after = [&](int block) { return block < 0 ? -1.0 : (double) (block * blockSize - active) / rate; };
    bench::EngineRuns::RestTimes rest;
    const int quiet = firstQuietBlock(out, active, blockSize);
    rest.quiet = quiet * blockSize < (int) out.left.size() ? std::max(0.0, after(quiet)) : -1.0;
    rest.stagesRest = after(stagesRest);
    rest.loopRest = after(loopRest);
    return rest;
}

bench::GroupTimes resting(int index, double rate, int blockSize, const Stereo& signal, double seconds)
{
    SettingRender r(index, rate, blockSize);
    Stereo work = signal;
    work.left.resize(work.left.size() + (size_t) (60.0 * rate), 0.0f);
    work.right.resize(work.left.size(), 0.0f);
    const int total = (int) work.left.size();
    const auto render = [&](float* left, float* right, int start, int n) {
        r.moveTo(start);
        r.render(left, right, start, n);
    };
    int start = 0;
    for (; start < total; start += blockSize)
        render(work.left.data() + start, work.right.data() + start, start, std::min(blockSize, total - start));

    const int blocks = (int) (seconds * rate) / blockSize;
    bench::GroupTimes times((std::size_t) blocks);
    std::vector<float> left((size_t) blockSize), right((size_t) blockSize);
    for (int block = 0; block < blocks; ++block, start += blockSize)
    {
        times.startBlock(block, blockSize / rate);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        render(left.data(), right.data(), start, blockSize);
    }
    times.finish();
    volatile float sink = left[0];
    (void) sink;
    return times;
}

const char* settingName(int index)
{
    static const std::vector<BenchSetting> settings = benchSettings();
    return settings[(std::size_t) index].name;
}
} // namespace

extern const bench::EngineRuns engineRuns { (int) benchSettings().size(), settingName, run, runGrouped,
                                            freezeEngageCost, silentTail, restTimes, resting };
} // namespace Nimbet
