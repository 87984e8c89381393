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

bench::BlockTimes run(int index, double rate, int blockSize, const Stereo& signal)
{
    const BenchSetting setting = benchSettings()[(std::size_t) index];
    Engine engine;
    engine.prepare(rate, blockSize);
    Engine::Settings settings;
    setting.configure(settings);

    Stereo work = signal;
    const int total = (int) work.left.size();
    bench::BlockTimes times((std::size_t) (total / blockSize + 1), bench::timerCost());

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

// The setting's run over the signal and then as long again of silence, block by block: `afterBlock` is given
// the engine, the block's start, where the silence starts, the thread's CPU seconds the block took and the
// block's output peak.
template <typename AfterBlock>
void renderThenSilence(int index, double rate, int blockSize, const Stereo& signal, AfterBlock&& afterBlock)
{
    const BenchSetting setting = benchSettings()[(std::size_t) index];
    Engine engine;
    engine.prepare(rate, blockSize);
    Engine::Settings settings;
    setting.configure(settings);

    Stereo work = signal;
    const int active = (int) work.left.size();
    work.left.resize(2 * (size_t) active, 0.0f);
    work.right.resize(2 * (size_t) active, 0.0f);
    const int total = (int) work.left.size();
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        if (setting.atTime)
            setting.atTime(settings, start / rate);
        const double before = bench::threadCpuSeconds();
        if (setting.beforeBlock)
            setting.beforeBlock(engine, start / rate);
        engine.process(work.left.data() + start, work.right.data() + start, n, settings);
        const double seconds = bench::threadCpuSeconds() - before;
        float peak = 0.0f;
        for (int i = start; i < start + n; ++i)
            peak = std::max({ peak, std::abs(work.left[(size_t) i]), std::abs(work.right[(size_t) i]) });
        afterBlock(static_cast<const Engine&>(engine), start, active, seconds, peak);
    }
}

// The blocks after the last one whose output reaches -120 dBFS are the silent tail.
bench::BlockTimes silentTail(int index, double rate, int blockSize, const Stereo& signal)
{
    std::vector<double> seconds;
    std::vector<float> peaks;
    renderThenSilence(index, rate, blockSize, signal, [&](const Engine&, int start, int active, double s, float peak) {
        seconds.push_back(s);
        peaks.push_back(start >= active ? peak : 1.0f);
    });
    std::size_t firstQuiet = peaks.size();
    while (firstQuiet > 0 && peaks[firstQuiet - 1] < 1.0e-6f)
        --firstQuiet;
    bench::BlockTimes times(peaks.size() - firstQuiet, bench::timerCost());
    for (std::size_t b = firstQuiet; b < peaks.size(); ++b)
        times.add(blockSize / rate, seconds[b], seconds[b]);
    return times;
}

bench::EngineRuns::RestTimes restTimes(int index, double rate, int blockSize, const Stereo& signal)
{
    bench::EngineRuns::RestTimes times;
    renderThenSilence(index, rate, blockSize, signal, [&](const Engine& engine, int start, int active, double, float peak) {
        if (start < active)
            return;
        const double after = (start - active) / rate;
        if (peak >= 1.0e-6f)
            times.quiet = -1.0;
        else if (times.quiet < 0.0)
            times.quiet = after;
#ifndef VARELIN_REFERENCE_BUILD
        if (engine.isRestingWhole() && times.stagesRest < 0.0)
            times.stagesRest = after;
        if (engine.isResting() && times.loopRest < 0.0)
            times.loopRest = after;
#else
        (void) engine;
#endif
    });
    return times;
}

const char* settingName(int index)
{
    static const std::vector<BenchSetting> settings = benchSettings();
    return settings[(std::size_t) index].name;
}
} // namespace

extern const bench::EngineRuns engineRuns { (int) benchSettings().size(), settingName, run, freezeEngageCost,
                                            silentTail, restTimes };
} // namespace Nimbet
