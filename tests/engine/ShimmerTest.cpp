// The shimmer moon, its octave-up shifter and the glitter feedback, measured on rendered signals.
#include "GlitterFeedback.h"
#include "MoonMeasures.h"
#include "OctaveUp.h"
#include "Reverb.h"
#include "Shimmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace MoonMeasures;

namespace
{
constexpr float rate = 48000.0f;
// About 0.34 s at 48 kHz, which resolves frequencies roughly 3 Hz apart, well inside the 3 %
// tolerances used below.
constexpr size_t analysisLength = 16384;

// Renders a 440 Hz sine through the moon and returns the last analysisLength samples of the mono sum.
std::vector<float> renderMoonTone (Nimbet::Shimmer::Moon& moon, float seconds)
{
    // A render of 1.5 s has 72000 samples, of which the first 55616 are dropped; they give the
    // moon's amount time to glide in. A render shorter than analysisLength would come back whole.
    const int64_t total = (int64_t) (seconds * rate);
    std::vector<float> tail;
    for (int64_t i = 0; i < total; ++i)
    {
        // The pair starts at zero for each sample, so what is collected is the moon's own sound.
        float l = 0.0f, r = 0.0f;
        moon.process (sine (440.0, rate, i, 0.3f), l, r);
        if (i >= total - (int64_t) analysisLength)
            tail.push_back (l + r);
    }
    return tail;
}
} // namespace

TEST (ShimmerOctaveUp, EachStageRaisesASineByAnOctave)
{
    struct Case { int stages; double expectedHz; };
    for (const Case c : { Case { 1, 880.0 }, Case { 2, 1760.0 } })
    {
        SCOPED_TRACE (c.stages);
        // The stages run in series, each with its own state, and each doubles the pitch: 440 to
        // 880 to 1760 Hz.
        std::vector<Nimbet::Shimmer::OctaveUp> chain ((size_t) c.stages);
        for (auto& stage : chain)
            stage.prepare (rate);

        std::vector<float> out;
        const int64_t total = (int64_t) rate;
        for (int64_t i = 0; i < total; ++i)
        {
            float x = sine (440.0, rate, i, 0.5f);
            for (auto& stage : chain)
                x = stage.process (x);
            if (i >= total - (int64_t) analysisLength)
                out.push_back (x);
        }

        // The crossfade spreads the tone over lines 1/window apart around the octave.
        EXPECT_NEAR (dominantFrequency (out, rate), c.expectedHz, 0.03 * c.expectedHz);
        // A peak at the right place could still stand among strong side tones, so the share near
        // the octave is checked as well.
        EXPECT_GT (bandShare (out, rate, c.expectedHz, 0.05), 0.9);
    }
}

// A constant input shows the crossfade's gain directly: wherever the gains of the overlapping
// reads did not add up to one, the output would ripple around 0.3.
TEST (ShimmerOctaveUp, SteadyInputPassesAtUnityGain)
{
    Nimbet::Shimmer::OctaveUp shifter;
    shifter.prepare (44100.0f);
    EXPECT_EQ (shifter.lineSize(), 8192);

    float y = 0.0f;
    for (int i = 0; i < 10000; ++i)
    {
        y = shifter.process (0.3f);
        // The first 6175 outputs are left out, because the line starts empty and has to fill with
        // the constant first.
        if (i > 2 * 3087)
            ASSERT_NEAR (y, 0.3f, 1e-5f) << "sample " << i;
    }
}

TEST (ShimmerMoon, HeightSetsThePitch)
{
    struct Case { int height; double expectedHz; };
    for (const Case c : { Case { Nimbet::Shimmer::oneOctave, 880.0 }, Case { Nimbet::Shimmer::twoOctaves, 1760.0 } })
    {
        SCOPED_TRACE (c.height);
        Nimbet::Shimmer::Moon moon;
        moon.prepare (rate);
        moon.set (1.0f, c.height, 120.0, 0.0f);
        const auto out = renderMoonTone (moon, 1.5f);
        EXPECT_NEAR (dominantFrequency (out, rate), c.expectedHz, 0.03 * c.expectedHz);
        // Less is asked here than of the bare shifter: 0.75 of the sound near the octave instead
        // of 0.9.
        EXPECT_GT (bandShare (out, rate, c.expectedHz, 0.05), 0.75);
    }
}

// The four renders share one moon and one noise source, so their order matters: never on,
// sounding, fading, and silent again after having sounded.
TEST (ShimmerMoon, IdleMoonLeavesThePairUntouched)
{
    Nimbet::Shimmer::Moon moon;
    moon.prepare (rate);
    Noise noise;

    // Renders with the given amount and counts the samples whose pair the moon changed.
    auto render = [&] (float amount, float seconds)
    {
        moon.set (amount, Nimbet::Shimmer::oneOctave, 120.0, 0.0f);
        int touched = 0;
        for (int i = 0; i < (int) (seconds * rate); ++i)
        {
            // Neither side is zero and the left one varies from 0.25 to 0.256, so adding to the
            // pair, scaling it or overwriting it would all show in the exact comparison below.
            const float l0 = 0.25f + 0.001f * (float) (i % 7), r0 = -0.5f;
            float l = l0, r = r0;
            moon.process (0.5f * noise.next(), l, r);
            if (l != l0 || r != r0)
                ++touched;
        }
        return touched;
    };

    EXPECT_EQ (render (0.0f, 1.0f), 0) << "never switched on";
    EXPECT_GT (render (0.8f, 1.0f), 0) << "sounding";
    // The count is ignored here, since the moon may still touch the pair while it fades.
    render (0.0f, 20.0f); // the amount glides out and the envelope dies away
    EXPECT_EQ (render (0.0f, 1.0f), 0) << "after fading out";
    EXPECT_LT (moon.outputEnvelope(), 1e-6f);
}

TEST (ShimmerMoon, TempoSetsThePanCycle)
{
    // At hover 1 a cycle lasts 96 beats: 48 s at 120 bpm, 19.2 s at 300. The tempo is held between
    // 30 and 300, so 600 bpm gives 19.2 s again and 20 bpm gives 96 × 60 / 30 = 192 s. The hover
    // factor scales the speed, so 0.08 stretches 19.2 s to 240 s.
    struct Case { double bpm; float hover; double cycleSeconds; };
    const Case cases[] = { { 120.0, 1.0f, 48.0 }, { 300.0, 1.0f, 19.2 }, { 600.0, 1.0f, 19.2 },
                           { 20.0, 1.0f, 192.0 }, { 300.0, 0.08f, 19.2 / 0.08 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, hover " << c.hover);
        Nimbet::Shimmer::Moon moon;
        moon.prepare (rate);
        moon.set (0.0f, 0, c.bpm, 0.0f);
        moon.hoverFactor = c.hover;

        // The oscillator runs while the moon is silent; time one whole turn between two wraps.
        int64_t wraps[2] = { -1, -1 };
        int found = 0;
        float previous = moon.oscillatorPhase();
        // Two wraps come within two cycles wherever the phase starts; the limit of 2.5 leaves room
        // for a cycle that is a little slow and still ends the loop if the phase stands still.
        for (int64_t i = 0; found < 2 && i < (int64_t) (2.5 * c.cycleSeconds * rate); ++i)
        {
            float l = 0.0f, r = 0.0f;
            moon.process (0.0f, l, r);
            // The phase rises until it wraps, so a drop marks a wrap. Timing from one wrap to the
            // next keeps the starting phase out of the result.
            if (moon.oscillatorPhase() < previous)
                wraps[found++] = i;
            previous = moon.oscillatorPhase();
        }
        ASSERT_EQ (found, 2);
        EXPECT_NEAR ((double) (wraps[1] - wraps[0]) / rate, c.cycleSeconds, 1e-3 * c.cycleSeconds);
    }
}

// The reference gets 120 bpm in each block and the other moon gets the bad value, and both must
// render the same samples. Without a valid tempo before it, a bad one therefore has to act as 120
// too.
TEST (ShimmerMoon, MissingTempoCountsAsTheLastValidOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : { nan, inf, -inf, 0.0, -90.0 })
    {
        for (const bool validFirst : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "bpm " << bad << (validFirst ? " after 120" : " from the start"));
            Nimbet::Shimmer::Moon reference, moon;
            reference.prepare (rate);
            moon.prepare (rate);
            Noise noise;
            bool identical = true, finite = true;
            for (int block = 0; block < 400; ++block)
            {
                reference.set (0.9f, Nimbet::Shimmer::climb, 120.0, 0.5f);
                moon.set (0.9f, Nimbet::Shimmer::climb, validFirst && block == 0 ? 120.0 : bad, 0.5f);
                for (int i = 0; i < 256; ++i)
                {
                    // One noise value feeds both moons; drawing twice would give them different
                    // input.
                    const float x = 0.5f * noise.next();
                    float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
                    reference.process (x, l1, r1);
                    moon.process (x, l2, r2);
                    // A NaN output would also fail this comparison, so `finite` is kept apart to
                    // tell a broken signal from one that merely differs.
                    identical = identical && l1 == l2 && r1 == r2;
                    finite = finite && std::isfinite (l2) && std::isfinite (r2);
                }
            }
            EXPECT_TRUE (finite);
            EXPECT_TRUE (identical);
            // The phase builds on its previous value, so a single NaN step would stay in it for
            // good.
            EXPECT_TRUE (std::isfinite (moon.oscillatorPhase()));
        }
    }
}

TEST (ShimmerMoon, NonFiniteControlsCountAsSilence)
{
    Nimbet::Shimmer::Moon moon;
    moon.prepare (rate);
    Noise noise;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int block = 0; block < 300; ++block)
    {
        // The amount is valid for the first 50 blocks, so the moon is sounding when NaN arrives,
        // while the last control is NaN from the start.
        moon.set (block < 50 ? 1.0f : nan, Nimbet::Shimmer::oneOctave, 120.0, nan);
        for (int i = 0; i < 256; ++i)
        {
            float l = 0.0f, r = 0.0f;
            moon.process (0.5f * noise.next(), l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "block " << block;
        }
    }
    // 250 blocks of 256 samples, about 1.3 s, are enough for the amount to glide below 0.001. The
    // displayed amount has to be exactly 0 by then.
    EXPECT_LT (moon.smoothedAmount(), 1e-3f);
    EXPECT_EQ (moon.displayAmount(), 0.0f);
}

TEST (GlitterFeedback, RaisesTheReverbOutputAnOctaveAtItsLevel)
{
    struct Case { float glitter, bloom, level; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows agree with (0.12 + 0.33 × glitter) × (0.5 + 0.5 × bloom): 0.5 and 0.2 give 0.285 ×
    // 0.6 = 0.171, and two zeros give 0.06. NaN acts as 0 for both controls.
    const Case cases[] = { { 0.0f, 0.0f, 0.06f }, { 1.0f, 1.0f, 0.45f }, { 0.5f, 0.2f, 0.6f * 0.285f }, { nan, nan, 0.06f } };
    double unitRms = -1.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.level);
        Nimbet::GlitterFeedback glitter;
        glitter.prepare (rate);
        EXPECT_EQ (glitter.sample(), 0.0f);
        glitter.set (c.glitter, c.bloom);
        EXPECT_FLOAT_EQ (glitter.level(), c.level);

        std::vector<float> out;
        const int64_t total = (int64_t) rate;
        for (int64_t i = 0; i < total; ++i)
        {
            const float y = glitter.process (sine (1000.0, rate, i, 0.4f), sine (1000.0, rate, i, 0.6f));
            // The last output stays readable through sample(), which is how a feedback loop picks
            // it up for the next input.
            EXPECT_EQ (y, glitter.sample());
            if (i >= total - (int64_t) analysisLength)
                out.push_back (y);
        }
        EXPECT_GT (bandShare (out, rate, 2000.0, 0.03), 0.9);

        // The level scales the shifted sound and nothing else.
        const double perUnit = rms (out.data(), out.size()) / c.level;
        // The first row sets the reference and the later ones must match it within 0.1 %. The
        // starting value -1 cannot be a real RMS, so it marks the reference as not yet taken.
        if (unitRms < 0.0)
            unitRms = perUnit;
        EXPECT_NEAR (perUnit, unitRms, 1e-3 * unitRms);
    }
}

// The main reverb with full glitter feedback and the shimmer climbing through its own feedback, as the
// engine runs them: one minute of loud noise must neither blow up nor keep growing.
TEST (ShimmerLongRun, ClimbWithFullGlitterStaysFiniteAndBounded)
{
    Nimbet::Reverb mainReverb;
    mainReverb.prepare (rate);
    mainReverb.set ({ 18.0f, 0.85f, 1.0f }); // bloom 1, glitter 1
    Nimbet::GlitterFeedback glitter;
    glitter.prepare (rate);
    glitter.set (1.0f, 1.0f);
    Nimbet::Shimmer::Moon moon;
    moon.prepare (rate);

    Noise noise;
    const int seconds = 60;
    // One RMS value per second, so growth over the minute can be read from the list.
    std::vector<double> reverbRms, moonRms;
    double peak = 0.0;
    bool finite = true;
    for (int s = 0; s < seconds; ++s)
    {
        moon.set (1.0f, Nimbet::Shimmer::climb, 120.0, 1.0f);
        double reverbSum = 0.0, moonSum = 0.0;
        for (int i = 0; i < (int) rate; ++i)
        {
            const float x = 0.5f * noise.next();
            float revL = 0.0f, revR = 0.0f;
            // sample() still holds the output made from the previous reverb sample, so the loop
            // closes with a delay of one sample. Processing the glitter has to come after the
            // reverb, which supplies its input.
            mainReverb.process (0.2f * x + glitter.sample(), 0.2f * x + glitter.sample(), revL, revR);
            glitter.process (revL, revR);
            float moonL = 0.0f, moonR = 0.0f;
            // The moon hears the dry noise and writes to its own pair, so it stays outside the
            // reverb's loop and the two are judged separately.
            moon.process (x, moonL, moonR);

            // Tracked apart from the peak, because a NaN never compares as larger and std::max
            // would pass over it.
            finite = finite && std::isfinite (revL) && std::isfinite (revR) && std::isfinite (moonL) && std::isfinite (moonR);
            peak = std::max ({ peak, (double) std::abs (revL), (double) std::abs (revR), (double) std::abs (moonL),
                               (double) std::abs (moonR) });
            reverbSum += 0.5 * ((double) revL * revL + (double) revR * revR);
            moonSum += 0.5 * ((double) moonL * moonL + (double) moonR * moonR);
        }
        reverbRms.push_back (std::sqrt (reverbSum / rate));
        moonRms.push_back (std::sqrt (moonSum / rate));
    }

    ASSERT_TRUE (finite);
    EXPECT_LT (peak, 2.0);
    auto meanOf = [] (const std::vector<double>& v, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += v[(size_t) i];
        return sum / (to - from);
    };
    // The last ten seconds are no louder than the settled ten seconds after the start.
    EXPECT_LT (meanOf (reverbRms, 50, 60), 1.25 * meanOf (reverbRms, 10, 20));
    // The first ten seconds are left out as build-up. The factor 1.25 allows about 1.9 dB of
    // chance variation in the noise, while a loop that kept growing for 40 s would pass it.
    EXPECT_LT (meanOf (moonRms, 50, 60), 1.25 * meanOf (moonRms, 10, 20));
    // A moon that had fallen silent would meet both bounds above, so it must still be sounding at
    // the end.
    EXPECT_GT (meanOf (moonRms, 50, 60), 0.01);
}
