// Times the pedal plug-in's audio callback at its defaults and at its heaviest setting, at 48 kHz with 64- and
// 512-sample blocks over a minute of generated audio with MIDI notes, and prints the real-time factor and the
// worst block's share of its real-time budget. Nothing is asserted.
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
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

struct Result
{
    double realtimeFactor;   // audio time over processing time
    double worstBlock;       // the slowest block's processing time over its duration
};

Result run(const Settings& settings, int blockSize)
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
    double busy = 0, worst = 0;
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

        const auto begin = std::chrono::steady_clock::now();
        processor->processBlock(buffer, midi);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        busy += took;
        worst = std::max(worst, took / blockDuration);
    }
    processor->releaseResources();
    return { seconds / busy, worst };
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
    std::printf("%-10s %6s %16s %18s\n", "setting", "block", "real-time factor", "worst block share");
    for (const auto& [name, settings] : { std::make_pair("defaults", defaults), std::make_pair("heaviest", heaviest) })
        for (int blockSize : { 64, 512 })
        {
            const auto r = run(settings, blockSize);
            std::printf("%-10s %6d %15.1fx %17.1f%%\n", name, blockSize, r.realtimeFactor, 100.0 * r.worstBlock);
        }
    return 0;
}
