// The deep layer and its octave-down shifter, measured on rendered signals.
#include "Deep.h"
#include "MoonMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace MoonMeasures;

namespace
{
constexpr float rate = 48000.0f;
constexpr size_t analysisLength = 16384;

// The zero defaults matter: the layer adds into the pair it is handed, so a fresh Pair per sample
// ends up holding that one call's contribution.
struct Pair
{
    float left = 0.0f, right = 0.0f;
};
} // namespace

TEST (DeepOctaveDown, LowersASineByAnOctave)
{
    Nimbet::Deep::OctaveDown shifter;
    // The window is given in samples: 0.11 s at 48 kHz is 5280.
    shifter.prepare (0.11f * rate);
    EXPECT_EQ (shifter.lineSize(), 16384);

    std::vector<float> out;
    const int64_t total = (int64_t) rate;
    for (int64_t i = 0; i < total; ++i)
    {
        const float y = shifter.process (sine (440.0, rate, i, 0.5f));
        // Only the last 16384 of 48000 samples are kept, from about 0.66 s on, so the shifter's
        // start-up does not colour the spectrum.
        if (i >= total - (int64_t) analysisLength)
            out.push_back (y);
    }
    // The crossfade spreads the tone over lines 1/window apart (9 Hz here) around the octave.
    EXPECT_NEAR (dominantFrequency (out, rate), 220.0, 0.05 * 220.0);
    // The 5 % used here and above is 11 Hz at 220 Hz, wider than the 9 Hz line spacing, so a
    // neighbouring line may be the strongest without failing the test.
    EXPECT_GT (bandShare (out, rate, 220.0, 0.05), 0.9);
}

TEST (Deep, EachTailSoundsAtItsPitch)
{
    struct Case { int tail; double expectedHz; };
    const Case cases[] = { { Nimbet::Deep::shortTail, 220.0 }, { Nimbet::Deep::longTail, 220.0 },
                           { Nimbet::Deep::subTail, 220.0 }, { Nimbet::Deep::rumbleTail, 220.0 },
                           { Nimbet::Deep::twoOctavesTail, 110.0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (Nimbet::Deep::tailName (c.tail));
        Nimbet::Deep deep;
        deep.prepare (rate);
        deep.set (1.0f, c.tail, 120.0);

        std::vector<float> out;
        const int64_t total = (int64_t) (2.0f * rate);
        for (int64_t i = 0; i < total; ++i)
        {
            Pair p;
            deep.process (sine (440.0, rate, i, 0.2f), p.left, p.right);
            if (i >= total - (int64_t) analysisLength)
                out.push_back (p.left + p.right);
        }
        EXPECT_NEAR (dominantFrequency (out, rate), c.expectedHz, 0.05 * c.expectedHz);
        EXPECT_GT (bandShare (out, rate, c.expectedHz, 0.05), 0.75);
        // The input pitch itself must be nearly gone; an octave layer that leaked its source could
        // still pass the two checks above.
        EXPECT_LT (bandShare (out, rate, 440.0, 0.05), 0.02);
    }
}

TEST (Deep, OneCallAddsAtMostHalfWhateverTheInput)
{
    for (int tail = 0; tail <= 4; ++tail)
    {
        SCOPED_TRACE (Nimbet::Deep::tailName (tail));
        Nimbet::Deep deep;
        deep.prepare (rate);
        deep.set (1.0f, tail, 120.0);

        float largest = 0.0f;
        for (int i = 0; i < (int) (3.0f * rate); ++i)
        {
            // 240 samples up and 240 down make a 480-sample period, which is 100 Hz at 48 kHz. The
            // level of 100 is far beyond full scale, to push the layer to its limit.
            const float square = (i / 240) % 2 == 0 ? 100.0f : -100.0f; // 100 Hz
            Pair p;
            deep.process (square, p.left, p.right);
            largest = std::max ({ largest, std::abs (p.left), std::abs (p.right) });
        }
        // The bound holds per channel and per call, because each call starts from a zero pair. The
        // lower bound that follows keeps a silent layer from passing.
        EXPECT_LE (largest, 0.5f);
        EXPECT_GT (largest, 0.45f) << "the square drives the layer into its clip";
    }
}

TEST (Deep, IdleLayerLeavesThePairUntouched)
{
    for (const int tail : { (int) Nimbet::Deep::longTail, (int) Nimbet::Deep::rumbleTail })
    {
        SCOPED_TRACE (Nimbet::Deep::tailName (tail));
        Nimbet::Deep deep;
        deep.prepare (rate);
        Noise noise;

        // Renders with the given amount and counts the samples whose pair the layer changed.
        auto render = [&] (float amount, float seconds)
        {
            deep.set (amount, tail, 120.0);
            int touched = 0;
            for (int i = 0; i < (int) (seconds * rate); ++i)
            {
                // Non-zero values, with the left one changing from sample to sample, expose a
                // layer that overwrites or clears the pair as well as one that adds to it.
                const float l0 = 0.25f + 0.001f * (float) (i % 7), r0 = -0.5f;
                float l = l0, r = r0;
                deep.process (0.5f * noise.next(), l, r);
                // The comparison is exact, but an addition smaller than float's rounding step goes
                // uncounted: -0.5 plus 1e-9 is still -0.5.
                if (l != l0 || r != r0)
                    ++touched;
            }
            return touched;
        };

        EXPECT_EQ (render (0.0f, 1.0f), 0) << "never switched on";
        EXPECT_GT (render (0.8f, 1.0f), 0) << "sounding";
        // Noise keeps coming in during the fade and the check after it, so the layer must fall
        // idle because of its amount, not because its input went quiet.
        render (0.0f, 20.0f); // the amount glides out and the level dies away
        EXPECT_EQ (render (0.0f, 1.0f), 0) << "after fading out";
        EXPECT_LT (deep.outputLevel(), 1e-6f);
    }
}

TEST (Deep, DryLayerHasNoReverbTail)
{
    auto tailRms = [] (bool dry)
    {
        Nimbet::Deep deep;
        deep.dry = dry;
        deep.prepare (rate);
        deep.set (1.0f, Nimbet::Deep::longTail, 120.0);
        std::vector<float> after;
        for (int64_t i = 0; i < (int64_t) (2.0f * rate); ++i)
        {
            Pair p;
            // One second of tone, then silence, so whatever is collected later was stored inside
            // the layer.
            deep.process (i < (int64_t) rate ? sine (440.0, rate, i, 0.3f) : 0.0f, p.left, p.right);
            // Waiting 0.3 s after the tone stops outlasts two 0.11 s shifter sweeps, leaving the
            // reverb as the main thing still able to sound.
            if (i >= (int64_t) (1.3f * rate))
                after.push_back (p.left + p.right);
        }
        return rms (after.data(), after.size());
    };
    EXPECT_LT (tailRms (true), 1e-5);
    // The same stretch with the reverb on must be at least a hundred times louder than the dry
    // limit, which shows that the dry flag makes the difference.
    EXPECT_GT (tailRms (false), 1e-3);
}

// Rumble's level wobble runs on its own slow clock; it must keep moving however long the tail plays.
TEST (Deep, RumbleStillWobblesAfterTwentyMinutes)
{
    Nimbet::Deep deep;
    deep.dry = true; // the wobble scales the direct sound just the same; skipping the reverb keeps this quick
    deep.prepare (rate);
    deep.set (1.0f, Nimbet::Deep::rumbleTail, 120.0);

    // One period of a 480 Hz sine; the pan gains keep left² + right² constant, so the summed power of
    // 0.55 s windows (five shifter sweeps) follows the wobble alone.
    float period[100];
    // At 48 kHz a 480 Hz sine repeats exactly every 100 samples, so the table loops without a seam
    // and saves computing 57.6 million sines.
    for (int i = 0; i < 100; ++i)
        period[i] = sine (480.0, rate, i, 0.02f);
    // This is 26400 samples, or 264 whole input periods, so each window receives the same input
    // power.
    const int64_t windowLength = (int64_t) (0.55f * rate);

    // Returns the ratio of the strongest to the weakest window's power. The range must hold at
    // least one full window; a minute holds 109, and the incomplete one at the end is dropped. The
    // layer keeps its state between calls, so ranges must follow one another.
    auto wobbleDepth = [&] (int64_t start, int64_t end)
    {
        double lowest = 1e30, highest = 0.0, power = 0.0;
        for (int64_t i = start; i < end; ++i)
        {
            Pair p;
            deep.process (period[i % 100], p.left, p.right);
            power += (double) p.left * p.left + (double) p.right * p.right;
            if ((i - start + 1) % windowLength == 0)
            {
                lowest = std::min (lowest, power);
                highest = std::max (highest, power);
                power = 0.0;
            }
        }
        return highest / lowest;
    };

    const int64_t minute = (int64_t) (60.0f * rate);
    const double firstMinute = wobbleDepth (0, minute);
    // Run only to move the layer's clock forward; the result is not needed.
    wobbleDepth (minute, 19 * minute);
    const double twentiethMinute = wobbleDepth (19 * minute, 20 * minute);
    // A power ratio of 1.5 is about 1.8 dB between the weakest and strongest window.
    EXPECT_GT (firstMinute, 1.5);
    EXPECT_GT (twentiethMinute, 1.5);
}

TEST (Deep, TempoSetsThePanCycle)
{
    struct Case { double bpm; float speed; double cycleSeconds; };
    // One turn lasts 192 beats: at 120 bpm, 192 × 0.5 s = 96 s. Tempo is held to 30..300 bpm, so
    // 20 bpm gives 192 × 2 s = 384 s and 600 bpm gives 192 × 0.2 s = 38.4 s. Speed divides the
    // result, so 0.08 stretches 38.4 s to 480 s.
    const Case cases[] = { { 120.0, 1.0f, 96.0 }, { 20.0, 1.0f, 384.0 }, { 600.0, 1.0f, 38.4 },
                           { 600.0, 0.08f, 38.4 / 0.08 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, speed " << c.speed);
        Nimbet::Deep deep;
        deep.prepare (rate);
        deep.set (0.0f, 0, c.bpm);
        deep.speed = c.speed;

        // The oscillator runs while the layer is silent; time one whole turn between two wraps.
        int64_t wraps[2] = { -1, -1 };
        int found = 0;
        float previous = deep.oscillatorPhase();
        // Two wraps fit within two turns wherever the phase starts; the limit of 2.5 turns makes a
        // stuck oscillator fail instead of looping forever.
        for (int64_t i = 0; found < 2 && i < (int64_t) (2.5 * c.cycleSeconds * rate); ++i)
        {
            Pair p;
            deep.process (0.0f, p.left, p.right);
            // The phase runs downwards, so a rise from one sample to the next marks a wrap.
            if (deep.oscillatorPhase() > previous)
                wraps[found++] = i;
            previous = deep.oscillatorPhase();
        }
        // Must stop the test here, since the difference below would otherwise use the -1
        // placeholders.
        ASSERT_EQ (found, 2);
        EXPECT_NEAR ((double) (wraps[1] - wraps[0]) / rate, c.cycleSeconds, 1e-3 * c.cycleSeconds);
    }
}

TEST (Deep, MissingTempoCountsAsTheLastValidOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : { nan, inf, -inf, 0.0, -90.0 })
    {
        for (const bool validFirst : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "bpm " << bad << (validFirst ? " after 120" : " from the start"));
            Nimbet::Deep reference, deep;
            reference.prepare (rate);
            deep.prepare (rate);
            Noise noise;
            bool identical = true, finite = true;
            for (int block = 0; block < 400; ++block)
            {
                reference.set (0.9f, Nimbet::Deep::rumbleTail, 120.0);
                // Both variants must behave as 120 bpm: without an earlier tempo that is the
                // default, and otherwise block 0 supplied it.
                deep.set (0.9f, Nimbet::Deep::rumbleTail, validFirst && block == 0 ? 120.0 : bad);
                for (int i = 0; i < 256; ++i)
                {
                    const float x = 0.5f * noise.next();
                    Pair a, b;
                    reference.process (x, a.left, a.right);
                    deep.process (x, b.left, b.right);
                    // Exact equality, since both layers get the same samples. A NaN also clears
                    // this flag because it equals nothing; the separate finite flag tells the two
                    // failures apart.
                    identical = identical && a.left == b.left && a.right == b.right;
                    finite = finite && std::isfinite (b.left) && std::isfinite (b.right);
                }
            }
            EXPECT_TRUE (finite);
            EXPECT_TRUE (identical);
            EXPECT_TRUE (std::isfinite (deep.oscillatorPhase()));
        }
    }
}

TEST (Deep, NonFiniteAmountCountsAsSilence)
{
    Nimbet::Deep deep;
    deep.prepare (rate);
    Noise noise;
    for (int block = 0; block < 300; ++block)
    {
        // Full amount for 50 blocks, about 0.27 s, then NaN for the remaining 1.3 s. A NaN that
        // reached the smoothed amount would also fail the final comparison.
        deep.set (block < 50 ? 1.0f : std::numeric_limits<float>::quiet_NaN(), Nimbet::Deep::shortTail, 120.0);
        for (int i = 0; i < 256; ++i)
        {
            Pair p;
            deep.process (0.5f * noise.next(), p.left, p.right);
            ASSERT_TRUE (std::isfinite (p.left) && std::isfinite (p.right));
        }
    }
    EXPECT_LT (deep.smoothedAmount(), 1e-3f);
}

TEST (Deep, TailNames)
{
    // Strings rather than char pointers, so that EXPECT_EQ compares the text and not addresses.
    const std::string expected[] = { "Short", "Long", "Sub", "Rumble", "Two octaves" };
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ (Nimbet::Deep::tailName (t), expected[t]);
    // Out-of-range tails are held to the nearest end: -3 gives the first name and 9 the last.
    EXPECT_EQ (std::string (Nimbet::Deep::tailName (-3)), "Short");
    EXPECT_EQ (std::string (Nimbet::Deep::tailName (9)), "Two octaves");
}
