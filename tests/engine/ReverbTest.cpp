// The feedback-delay-network reverb: sizes per rate, first arrivals, measured decay, stability, reset.
#include "AllocationCounter.h"
#include "Filters.h"
#include "Reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using Nimbet::Reverb;

struct SizeCase
{
    float rate;
    int lineBuffers[8];
    int allPassLengths[8];
    int allPassBuffers[8];
    int firstLeftArrival; // sample at which an impulse first leaves the left output through line 0
};

const SizeCase sizeCases[] = {
    { 48000.0f,
      { 4096, 4096, 4096, 8192, 8192, 8192, 8192, 8192 },
      { 142, 107, 379, 277, 165, 130, 402, 300 },
      { 256, 128, 512, 512, 256, 256, 512, 512 },
      1447 },
    { 44100.0f,
      { 4096, 4096, 4096, 4096, 8192, 8192, 8192, 8192 },
      { 130, 98, 348, 254, 151, 119, 369, 275 },
      { 256, 128, 512, 512, 256, 128, 512, 512 },
      1329 },
    { 96000.0f,
      { 8192, 8192, 8192, 8192, 16384, 16384, 16384, 16384 },
      { 284, 214, 758, 554, 330, 260, 804, 600 },
      { 512, 256, 1024, 1024, 512, 512, 1024, 1024 },
      2894 },
};

constexpr int referenceLengths[8] = { 1447, 1811, 2143, 2531, 2957, 3389, 3907, 4523 };

// Index of the first left-output sample that is not exactly zero after a unit impulse on the left.
int firstLeftArrival(Reverb& reverb, int limit)
{
    for (int n = 0; n < limit; ++n)
    {
        float l = 0.0f, r = 0.0f;
        reverb.process(n == 0 ? 1.0f : 0.0f, 0.0f, l, r);
        if (l != 0.0f)
            return n;
    }
    return -1;
}

TEST (Reverb, LengthsAndBuffersScaleWithTheRate)
{
    for (const auto& c : sizeCases)
    {
        SCOPED_TRACE (c.rate);
        Reverb reverb;
        reverb.prepare (c.rate);
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_NEAR (reverb.baseLength (k), c.rate * referenceLengths[k] / 48000.0f, 1e-3f) << "line " << k;
            EXPECT_EQ (reverb.line (k).size, c.lineBuffers[k]) << "line " << k;
            EXPECT_EQ (reverb.allPassLength (k), c.allPassLengths[k]) << "all-pass " << k;
            EXPECT_EQ (reverb.allPass (k).size, c.allPassBuffers[k]) << "all-pass " << k;
        }

        // Size 1 keeps the full lengths: the first echo leaves through line 0 after its base length.
        reverb.set ({ 2.0f, 0.5f, 1.0f });
        EXPECT_EQ (firstLeftArrival (reverb, 20000), c.firstLeftArrival);
    }
}

TEST (Reverb, SizeZeroShortensTheLinesAndMissingValuesAreHeld)
{
    Reverb reverb;
    reverb.prepare (48000.0f);
    reverb.set ({ 2.0f, 0.5f, 0.0f });
    // 0.55 × 1447 = 795.85 samples: the interpolated read first touches the impulse at sample 795.
    EXPECT_EQ (firstLeftArrival (reverb, 20000), 795);

    // A missing value cannot poison the lines: NaN size acts as 0, NaN decay as 0.1 s.
    Reverb clamped;
    clamped.prepare (48000.0f);
    clamped.set ({ std::nanf (""), 0.5f, std::nanf ("") });
    EXPECT_EQ (firstLeftArrival (clamped, 20000), 795);
    for (int n = 0; n < 48000; ++n)
    {
        float l, r;
        clamped.process (0.0f, 0.0f, l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}

// T60 from the Schroeder energy-decay curve of the low band (the damping shortens the highs by design).
double measuredDecaySeconds(float rate, float decay)
{
    Reverb reverb;
    reverb.prepare (rate);
    reverb.set ({ decay, 1.0f, 1.0f });

    const auto lowPass = Nimbet::ButterworthCoefficients::lowPass (400.0f, rate);
    Nimbet::BiquadState sections[4];
    const int length = (int) ((1.4f * decay + 1.0f) * rate);
    std::vector<double> energy ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        float l = 0.0f, r = 0.0f;
        const float x = n == 0 ? 1.0f : 0.0f;
        reverb.process (x, x, l, r);
        float y = l + r;
        for (auto& s : sections)
            y = s.process (y, lowPass);
        energy[(size_t) n] = (double) y * y;
    }

    // Backward integration gives the energy still to come at every sample.
    for (int n = length - 2; n >= 0; --n)
        energy[(size_t) n] += energy[(size_t) n + 1];
    const double total = energy[0];
    auto timeAtDb = [&] (double db) {
        const double threshold = total * std::pow (10.0, db / 10.0);
        for (int n = 0; n < length; ++n)
            if (energy[(size_t) n] < threshold)
                return (double) n / rate;
        return (double) length / rate;
    };
    // Fall from -5 dB to -35 dB, extrapolated to 60 dB.
    return 2.0 * (timeAtDb (-35.0) - timeAtDb (-5.0));
}

TEST (Reverb, MeasuredDecayMatchesTheSetting)
{
    const struct
    {
        float rate;
        float decay;
    } cases[] = { { 48000.0f, 2.0f }, { 48000.0f, 6.0f }, { 44100.0f, 2.0f }, { 96000.0f, 6.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.decay << " s");
        EXPECT_NEAR (measuredDecaySeconds (c.rate, c.decay), c.decay, 0.1 * c.decay);
    }
}

TEST (Reverb, SixtySecondDecayStaysBoundedUnderSixtySecondsOfNoiseWithoutAllocating)
{
    const float rate = 48000.0f;
    Reverb reverb;
    reverb.prepare (rate);
    reverb.set ({ 60.0f, 1.0f, 1.0f });

    std::uint32_t state = 12345;
    auto noise = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (std::int32_t) state * (0.1f / 2147483648.0f);
    };

    const long allocationsBefore = Nimbet::test::allocationsOnThisThread();
    double earlier = 0.0, later = 0.0, peak = 0.0;
    bool finite = true;
    const int seconds = 60;
    for (int n = 0; n < seconds * (int) rate; ++n)
    {
        if (n % (int) rate == 0) // a block's settings change, recomputed on the audio thread
            reverb.set ({ 60.0f, 1.0f - 0.001f * (float) (n / (int) rate), 1.0f });
        float l, r;
        reverb.process (noise(), noise(), l, r);
        finite = finite && std::isfinite (l) && std::isfinite (r);
        peak = std::max (peak, (double) std::max (std::fabs (l), std::fabs (r)));
        const double p = (double) l * l + (double) r * r;
        const int second = n / (int) rate;
        if (second >= 30 && second < 40)
            earlier += p;
        else if (second >= 50)
            later += p;
    }
    EXPECT_EQ (Nimbet::test::allocationsOnThisThread(), allocationsBefore);

    ASSERT_TRUE (finite);
    // The tail's level reaches a plateau (time constant T60 / 13.8 ≈ 4.3 s) instead of growing.
    EXPECT_NEAR (10.0 * std::log10 (later / earlier), 0.0, 0.5);
    EXPECT_LT (peak, 1.0); // about 17 times the input level
}

TEST (Reverb, ResetGivesExactSilenceAndRepeatsTheSameTail)
{
    Reverb reverb;
    reverb.prepare (48000.0f);
    reverb.set ({ 3.0f, 0.6f, 0.7f });

    auto renderImpulse = [&] {
        std::vector<float> out;
        for (int n = 0; n < 20000; ++n)
        {
            float l, r;
            reverb.process (n == 100 ? 1.0f : 0.0f, n == 100 ? -0.5f : 0.0f, l, r);
            out.push_back (l);
            out.push_back (r);
        }
        return out;
    };

    const auto first = renderImpulse();
    reverb.reset();
    for (int n = 0; n < 1000; ++n)
    {
        float l, r;
        reverb.process (0.0f, 0.0f, l, r);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
    reverb.reset();
    const auto second = renderImpulse();
    EXPECT_EQ (first, second);

    // The tail is not silent, so the equality above is about sound, not zeros.
    double energy = 0.0;
    for (float v : first)
        energy += (double) v * v;
    EXPECT_GT (energy, 0.01);
}

TEST (Reverb, LeftImpulseFeedsTheLeftLinesFirstAndEveryLineAfterOnePass)
{
    Reverb reverb;
    reverb.prepare (48000.0f);
    reverb.set ({ 4.0f, 1.0f, 1.0f });

    auto lineCarriesSound = [&] (int k) {
        for (float v : reverb.line (k).buffer)
            if (v != 0.0f)
                return true;
        return false;
    };

    float l, r;
    for (int n = 0; n < 1000; ++n)
        reverb.process (n == 0 ? 1.0f : 0.0f, 0.0f, l, r);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (lineCarriesSound (k), k < 4) << "line " << k;

    // Line 0 returns the impulse after 1447 samples; the matrix then spreads it into all eight.
    for (int n = 1000; n < 1500; ++n)
        reverb.process (0.0f, 0.0f, l, r);
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE (lineCarriesSound (k)) << "line " << k;
}
} // namespace
