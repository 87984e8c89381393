// The host's tempo and time signature reach the sound: the echo moon's first echo follows them.
#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
// Reports whatever position the test stored in it; until then the optional is empty.
struct TempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    juce::Optional<PositionInfo> info;
};

// Seconds from an impulse to the first clear echo, with the dry path and the wet reverb out of the way
// (mix 0 leaves the input plus the moons).
double firstEchoSeconds(std::optional<std::pair<double, juce::AudioPlayHead::TimeSignature>> host, int echoTime)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto p = rig::makeProcessor(rate, block);

    TempoPlayHead head;
    // Without host values no play head is set at all, so the processor has to fall back on its own
    // tempo.
    if (host)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm(host->first);
        info.setTimeSignature(host->second);
        head.info = info;
        p->setPlayHead(&head);
    }

    rig::setPlain(*p, "mix", 0.0f);
    rig::setPlain(*p, "echoOn", 1.0f);
    rig::setPlain(*p, "echo", 1.0f);
    rig::setPlain(*p, "echoTime", (float) echoTime);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // 24000 / 256 gives 93 whole blocks of silence, just under half a second.
    for (int b = 0; b < (int) (0.5 * rate) / block; ++b) // let the mix settle
    {
        buffer.clear();
        p->processBlock(buffer, midi);
    }

    const int length = (int) (3.0 * rate);
    std::vector<float> out((size_t) length, 0.0f);
    for (int start = 0; start < length; start += block)
    {
        buffer.clear();
        // The impulse is the very first sample recorded, so an index in the output divided by the
        // rate is the delay itself.
        if (start == 0)
        {
            buffer.setSample(0, 0, 1.0f);
            buffer.setSample(1, 0, 1.0f);
        }
        p->processBlock(buffer, midi);
        // 144000 samples are 562.5 blocks, so the last block is only half used.
        for (int i = 0; i < block && start + i < length; ++i)
            out[(size_t) (start + i)] = std::abs(buffer.getSample(0, i)) + std::abs(buffer.getSample(1, i));
    }
    // The processor outlives the play head, which is declared later and destroyed first, so the
    // pointer is taken back here.
    p->setPlayHead(nullptr);

    const int skip = (int) (0.05 * rate); // past the impulse itself
    float largest = 0.0f;
    for (int i = skip; i < length; ++i)
        largest = std::max(largest, out[(size_t) i]);
    // Without a clear echo the result is -1, which matches no expected time.
    if (largest <= 1.0e-4f)
        return -1.0;
    // Takes the first arrival at 30% of the loudest and not the loudest itself, as a later echo
    // may be stronger.
    for (int i = skip; i < length; ++i)
        if (out[(size_t) i] >= 0.3f * largest)
            return i / rate;
    return -1.0;
}
} // namespace

TEST(ProcessorTempo, TheEchoFollowsTheHostsTempoAndBarLength)
{
    struct Case
    {
        const char* what;
        std::optional<std::pair<double, juce::AudioPlayHead::TimeSignature>> host;
        int echoTime;
        double seconds;
    };
    // A quarter lasts 60 / bpm: 0.5 s at 120 and 0.667 s at 90. A 6/8 bar is six eighths, or three
    // quarters, so 3 × 0.667 = 2 s.
    const Case cases[] = {
        { "no host tempo: 120 bpm, a quarter", std::nullopt, 3, 0.5 },
        { "90 bpm, a quarter", std::make_pair(90.0, juce::AudioPlayHead::TimeSignature { 6, 8 }), 3, 2.0 / 3.0 },
        { "90 bpm in 6/8, one bar of three beats", std::make_pair(90.0, juce::AudioPlayHead::TimeSignature { 6, 8 }), 6, 2.0 },
        { "a tempo that is not a number keeps 120",
          std::make_pair(std::nan(""), juce::AudioPlayHead::TimeSignature { 4, 4 }), 3, 0.5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(firstEchoSeconds(c.host, c.echoTime), c.seconds, 0.02) << c.what;
}
