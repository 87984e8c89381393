// Times the pedal plug-in's audio callback at its defaults and at its heaviest setting, at 48 kHz with 64- and
// 512-sample blocks over a minute of generated audio with MIDI notes. From the thread's CPU time per block it prints
// the real-time factor, the share of a core, the worst block's and the 99th percentile's share of the block's
// duration, and the worst block by the wall clock beside them. Nothing is asserted.
#include "BlockTimes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 60.0;

using Settings = std::vector<std::pair<const char*, float>>;   // parameter id and plain value

float signal(int64_t n, int channel)
{
    const double t = static_cast<double>(n) / rate;
    const double age = std::fmod(t, 0.5);
    const double f = 110.0 * std::pow(2.0, static_cast<double>(static_cast<int>(t / 0.5) % 12) / 12.0);
    return static_cast<float>(0.35 * std::exp(-4.0 * age)
                                  * std::sin(2.0 * juce::MathConstants<double>::pi * f * t + 0.2 * channel)
                              + 0.02 * std::sin(12345.678 * t * (channel + 1)));
}

void apply(juce::AudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
                if (ranged->paramID == id)
                    ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
}

bench::BlockTimes run(const Settings& settings, int blockSize)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    processor->setPlayConfigDetails(2, 2, rate, blockSize);
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);
    apply(*processor, settings);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);

    const auto blockDuration = blockSize / rate;
    const auto total = static_cast<int64_t>(seconds * rate);
    bench::BlockTimes times(static_cast<size_t>(total / blockSize + 1));
    for (int64_t start = 0; start < total; start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, signal(start + i, c));
        midi.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            const int64_t n = start + i;
            if (n % 24000 == 0)   // a note every half second, a triad's worth held at a time
            {
                const int step = static_cast<int>(n / 24000);
                midi.addEvent(juce::MidiMessage::noteOn(1, 52 + (step * 5) % 19, 0.8f), i);
                if (step >= 3)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 52 + ((step - 3) * 5) % 19), i);
            }
        }

        times.time(blockDuration, [&] { processor->processBlock(buffer, midi); });
    }
    processor->releaseResources();
    return times;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const Settings defaults {};
    const Settings heaviest {
        { "echoOn", 1 },   { "echo", 1 },         { "shimmerOn", 1 },   { "shimmer", 1 },
        { "shimmerHeight", 2 },                   { "deepOn", 1 },      { "deep", 1 },
        { "deepTail", 4 }, { "ghostOn", 1 },      { "ghost", 1 },       { "massive", 1 },
        { "freeze", 1 },   { "keyAuto", 1 },
    };

    std::printf("pedal plug-in at %.0f Hz, %.0f s of audio with MIDI notes per run\n", rate, seconds);
    std::printf("block shares are the thread's CPU time over the block's duration; the wall-clock worst includes preemption\n");
    std::printf("%-10s %6s %11s %8s %12s %10s %12s\n", "setting", "block", "realtime x", "core %", "worst block",
                "99th pct", "worst (wall)");
    for (const auto& [name, settings] : { std::make_pair("defaults", defaults), std::make_pair("heaviest", heaviest) })
        for (int blockSize : { 64, 512 })
        {
            const auto r = run(settings, blockSize);
            std::printf("%-10s %6d %11.1f %7.2f%% %11.1f%% %9.1f%% %11.1f%%\n", name, blockSize, r.realTimeFactor(),
                        100.0 * r.coreShare(), 100.0 * r.worstCpuShare(), 100.0 * r.cpuShareAt99(),
                        100.0 * r.worstWallClockShare());
        }
    return 0;
}
