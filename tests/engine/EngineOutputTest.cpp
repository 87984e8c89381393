// The output stage measured on the rendered signal: transparency, bypass, soft clip, reset, determinism.
#include "AllocationCounter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

using Nimbet::Engine;
namespace t = Nimbet::test;

namespace
{
Engine::Settings dryOnly(float outputGain)
{
    Engine::Settings s;
    s.mix = 0.0f;
    s.massive = 0.0f;
    s.outputGain = outputGain;
    s.bloom = 1.0f;
    s.glitter = 1.0f;
    s.tone = 0.7f; // the wet path's tone must not reach the output at mix 0
    return s;
}

Engine::Settings heavy()
{
    Engine::Settings s;
    s.bloom = s.glitter = s.swirl = s.mix = s.massive = s.duck = 1.0f;
    s.drumsIn = true;
    s.tone = -0.5f;
    return s;
}

float softClipped(float y)
{
    const float a = std::abs(y);
    if (a <= 0.7f)
        return y;
    return std::copysign(0.7f + 0.3f * std::tanh((a - 0.7f) / 0.3f), y);
}
} // namespace

struct TransparencyCase
{
    double rate;
    float outputGain;
    int blockSize;
};

void PrintTo(const TransparencyCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, gain " << c.outputGain << ", blocks of " << c.blockSize;
}

class EngineTransparency : public ::testing::TestWithParam<TransparencyCase>
{
};

TEST_P (EngineTransparency, MixZeroPassesInputTimesOutputGain)
{
    const auto c = GetParam();
    auto engine = t::preparedEngine (c.rate, c.blockSize);
    const auto settings = dryOnly (c.outputGain);

    const size_t settle = (size_t) c.rate; // the output gain glides from 1 with τ 50 ms
    t::Stereo warm = t::noise (settle, 0.5f, 7);
    t::render (*engine, warm, settings, c.blockSize);

    const t::Stereo input = t::noise (8192, 0.8f, 99);
    t::Stereo output = input;
    t::render (*engine, output, settings, c.blockSize);

    // The float smoothing settles to within a few ulps of the gain divided by its coefficient.
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_NEAR (output.left[i], input.left[i] * c.outputGain, 1e-3f * std::abs (input.left[i] * c.outputGain) + 1e-7f) << i;
        ASSERT_NEAR (output.right[i], input.right[i] * c.outputGain, 1e-3f * std::abs (input.right[i] * c.outputGain) + 1e-7f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndGains, EngineTransparency,
                          ::testing::Values (TransparencyCase { 44100.0, 1.0f, 512 },
                                             TransparencyCase { 48000.0, 0.0631f, 64 },
                                             TransparencyCase { 96000.0, 3.981f, 333 }));

TEST (EngineOutput, BypassSlidesToTheDryInputIn20msAndBack)
{
    const double rate = 48000.0;
    auto engine = t::preparedEngine (rate);
    Engine::Settings s;
    s.mix = 1.0f; // no dry in the wet output, so the slide is visible
    s.bloom = 1.0f;

    t::Stereo warm = t::noise (48000, 0.3f, 1);
    t::render (*engine, warm, s);

    const int fadeLength = (int) (0.02 * rate); // 960 samples
    const t::Stereo input = t::noise (4 * (size_t) fadeLength, 0.3f, 2);
    t::Stereo output = input;
    s.bypass = true;
    t::render (*engine, output, s, 64);

    // Halfway the output still differs from the input; from 20 ms on (a sample's rounding of the
    // fade step allowed) it is the input exactly.
    EXPECT_GT (std::abs (output.left[(size_t) fadeLength / 2] - input.left[(size_t) fadeLength / 2]), 1e-4f);
    for (size_t i = (size_t) fadeLength + 1; i < input.size(); ++i)
    {
        ASSERT_EQ (output.left[i], input.left[i]) << i;
        ASSERT_EQ (output.right[i], input.right[i]) << i;
    }
    EXPECT_EQ (engine->bypassFade, 1.0f);

    // Back: after another 20 ms the wet signal is alone again (no dry at mix 1).
    s.bypass = false;
    t::Stereo back = t::noise (2 * (size_t) fadeLength, 0.3f, 3);
    const t::Stereo dry = back;
    t::render (*engine, back, s, 64);
    EXPECT_EQ (engine->bypassFade, 0.0f);
    double difference = 0.0;
    for (size_t i = (size_t) fadeLength; i < back.size(); ++i)
        difference += std::abs (back.left[i] - dry.left[i]);
    EXPECT_GT (difference / (double) fadeLength, 0.01);
}

TEST (EngineOutput, SoftClipOnlyWhileMassiveIsEngaged)
{
    const double rate = 48000.0;
    for (const float massive : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (massive);
        auto engine = t::preparedEngine (rate);
        Engine::Settings s;
        s.mix = 0.0f;
        s.massive = massive;
        t::Stereo warm (24000);
        t::render (*engine, warm, s);

        const t::Stereo input = t::sine (9600, 220.0f, 1.2f, rate);
        t::Stereo output = input;
        t::render (*engine, output, s);

        // Massive adds its sub layer to the moons, which mix 0 keeps, so only the bound of the
        // clip is exact there: the clipped curve never reaches 1.
        float peak = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
        {
            if (massive == 0.0f)
                ASSERT_EQ (output.left[i], input.left[i]) << i;
            peak = std::max (peak, std::abs (output.left[i]));
        }
        if (massive > 0.0f)
        {
            EXPECT_LT (peak, 1.0f);
            EXPECT_GT (peak, 0.9f);
        }
        else
            EXPECT_GT (peak, 1.19f);
    }
}

TEST (EngineOutput, ClippingEndsOnceTheMassiveSmoothingHasFallen)
{
    const double rate = 48000.0;
    auto engine = t::preparedEngine (rate);
    Engine::Settings s;
    s.mix = 0.0f;
    s.massive = 1.0f;
    t::Stereo warm (48000);
    t::render (*engine, warm, s);

    // The smoothed value falls with τ 0.1 s: below 0.0001 after about 0.92 s, not before 0.8 s.
    s.massive = 0.0f;
    t::Stereo loud (96000);
    std::fill (loud.left.begin(), loud.left.end(), 1.0f);
    std::fill (loud.right.begin(), loud.right.end(), 1.0f);
    t::render (*engine, loud, s);
    EXPECT_LT (loud.left[(size_t) (0.8 * rate)], 0.99f);
    // What is left of the sub layer's tail is far below the 0.07 a clip would take off.
    EXPECT_NEAR (loud.left[(size_t) (1.0 * rate)], 1.0f, 1e-5f);
}

TEST (EngineOutput, AfterResetSilenceGivesExactZeros)
{
    auto engine = t::preparedEngine (48000.0);
    const auto s = heavy();
    t::Stereo loud = t::noise (96000, 0.7f, 5);
    t::render (*engine, loud, s);

    engine->reset();
    t::Stereo silence (48000);
    t::render (*engine, silence, s);
    for (size_t i = 0; i < silence.size(); ++i)
    {
        ASSERT_EQ (silence.left[i], 0.0f) << i;
        ASSERT_EQ (silence.right[i], 0.0f) << i;
    }
}

TEST (EngineOutput, ToneStillAppliesAfterReset)
{
    // The wet signal's high band with tone -1, from an engine that was reset and from a fresh one.
    Engine::Settings s;
    s.mix = 1.0f;
    s.tone = -1.0f;
    const auto highBandDb = [] (const t::Stereo& out) {
        std::vector<float> diff (out.size());
        for (size_t i = 1; i < out.size(); ++i)
            diff[i] = out.left[i] - out.left[i - 1];
        return t::decibels (t::rms (diff, out.size() / 2, out.size()));
    };

    auto wasReset = t::preparedEngine (48000.0);
    t::Stereo before = t::noise (48000, 0.3f, 21);
    t::render (*wasReset, before, s);
    wasReset->reset();

    auto fresh = t::preparedEngine (48000.0);
    const t::Stereo input = t::noise (48000, 0.3f, 22);
    t::Stereo a = input, b = input;
    t::render (*wasReset, a, s);
    t::render (*fresh, b, s);
    EXPECT_NEAR (highBandDb (a), highBandDb (b), 1.0);
}

TEST (EngineOutput, SameInputSettingsAndBlocksGiveIdenticalOutput)
{
    const t::Stereo input = t::noise (3 * 48000, 0.4f, 11);
    t::Stereo outputs[2] = { input, input };
    for (auto& out : outputs)
    {
        auto engine = t::preparedEngine (48000.0);
        auto s = heavy();
        for (size_t start = 0; start < out.size(); start += 480)
        {
            s.freeze = (start / 24000) % 2 == 1;
            s.chords = start > 48000;
            s.midiMask = 0b000010010001;
            const int n = (int) std::min<size_t> (480, out.size() - start);
            engine->process (out.left.data() + start, out.right.data() + start, n, s);
        }
    }
    EXPECT_EQ (0, std::memcmp (outputs[0].left.data(), outputs[1].left.data(), input.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (outputs[0].right.data(), outputs[1].right.data(), input.size() * sizeof (float)));
    EXPECT_GT (t::rms (outputs[0].left, 0, input.size()), 0.01);
}

TEST (EngineOutput, ProcessAllocatesNothing)
{
    auto engine = t::preparedEngine (44100.0);
    t::Stereo signal = t::noise (44100, 0.5f, 3);
    auto s = heavy();
    const long before = t::allocationsOnThisThread();
    for (size_t start = 0; start < signal.size(); start += 441)
    {
        s.freeze = start > 22050;
        engine->recState.store (1);
        engine->process (signal.left.data() + start, signal.right.data() + start, 441, s);
    }
    EXPECT_EQ (t::allocationsOnThisThread(), before);
}
