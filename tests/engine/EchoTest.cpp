// The echo moon: first-echo timing over tempo and bar length, the Unwind tap burst, and silence while idle.
#include "Echo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

struct Rendered
{
    std::vector<float> left, right;
    float magnitude(size_t i) const { return std::abs(left[i]) + std::abs(right[i]); }
};

// Feeds a unit impulse then silence through the echo and keeps what it adds to a silent moon pair.
Rendered renderImpulse(Nimbet::Echo& echo, int length)
{
    Rendered out { std::vector<float>((size_t) length), std::vector<float>((size_t) length) };
    for (int i = 0; i < length; ++i)
    {
        float l = 0.0f, r = 0.0f;
        echo.process(i == 0 ? 1.0f : 0.0f, l, r);
        out.left[(size_t) i] = l;
        out.right[(size_t) i] = r;
    }
    return out;
}
} // namespace

TEST(Echo, FirstEchoArrivesAfterTheBeatLengthOfItsTime)
{
    // warmBpm: a tempo handed in a block before, to show that an unusable tempo keeps it.
    struct Case { int echoTime; double bpm; double barBeats; float rate; double seconds; double warmBpm; };
    const Case cases[] = {
        { 3, 120.0, 4.0, 48000.0f, 0.5, 0.0 },    // a quarter at 120 bpm
        { 0, 120.0, 4.0, 48000.0f, 0.125, 0.0 },  // a sixteenth
        { 2, 120.0, 4.0, 48000.0f, 0.375, 0.0 },  // dotted eighth
        { 6, 120.0, 3.5, 44100.0f, 1.75, 0.0 },   // one bar of 7/8
        { 6, 90.0, 3.0, 48000.0f, 2.0, 0.0 },     // one bar of 6/8 at 90 bpm
        { 5, 20.0, 4.0, 48000.0f, 4.0, 0.0 },     // below 30 bpm a beat lasts 2 s
        { 1, 600.0, 4.0, 48000.0f, 0.1, 0.0 },    // above 300 bpm the beat stays at 0.2 s
        { 6, 40.0, 7.0, 48000.0f, 8.0, 0.0 },     // 10.5 s held to 8 s
        { 3, notANumber, 4.0, 48000.0f, 0.5, 0.0 },      // no usable tempo: 120 bpm
        { 3, -60.0, 4.0, 48000.0f, 0.5, 0.0 },
        { 3, infinite, 4.0, 48000.0f, 0.5, 0.0 },
        { 3, 0.0, 4.0, 48000.0f, 0.6, 100.0 },    // keeps the last valid tempo
        { 3, notANumber, 4.0, 48000.0f, 0.6, 100.0 },
        { 6, 120.0, notANumber, 48000.0f, 2.0, 0.0 },    // no usable bar: 4 beats
        { 6, 120.0, 0.0, 48000.0f, 2.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "echoTime " << c.echoTime << " bpm " << c.bpm << " bar " << c.barBeats
                                        << " after " << c.warmBpm);
        Nimbet::Echo echo;
        echo.prepare(c.rate);
        if (c.warmBpm > 0.0)
            echo.set(0.5f, c.echoTime, c.warmBpm, c.barBeats, 0.0f);
        echo.set(0.5f, c.echoTime, c.bpm, c.barBeats, 0.0f);

        const int expected = (int) std::lrint(c.seconds * c.rate);
        const auto out = renderImpulse(echo, expected + 200);

        int first = -1;
        for (size_t i = 0; i < out.left.size() && first < 0; ++i)
            if (out.magnitude(i) != 0.0f)
                first = (int) i;
        EXPECT_EQ(first, expected);
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    }
}

TEST(Echo, UnwindTapsWidenByTwentyTwoPercentAt120Bpm)
{
    const float rate = 48000.0f;
    Nimbet::Echo echo;
    echo.prepare(rate);
    echo.set(1.0f, Nimbet::Echo::unwindChoice, 120.0, 4.0, 0.0f);

    const auto out = renderImpulse(echo, (int) (4.5f * rate));

    // Tap k at a thirty-second note (0.0625 s) × (1 + 1.22 + … + 1.22^k), twelve of them before 4 s.
    std::vector<double> expected;
    double span = 0.0, widening = 1.0;
    for (int k = 0; k < 12; ++k, widening *= 1.22)
    {
        span += widening;
        expected.push_back(0.0625 * span);
    }
    ASSERT_LT(expected.back(), 4.0);
    EXPECT_NEAR(expected[1], 0.139, 0.0005);
    EXPECT_NEAR(expected[2], 0.232, 0.0005);
    EXPECT_NEAR(expected[3], 0.345, 0.0005);

    float loudest = 0.0f;
    for (size_t i = 0; i < out.left.size(); ++i)
        loudest = std::max(loudest, out.magnitude(i));

    const int window = (int) (0.02f * rate);
    for (size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(k);
        const int centre = (int) std::lrint(expected[k] * rate);
        int peak = centre - window;
        for (int i = centre - window; i <= centre + window; ++i)
            if (out.magnitude((size_t) i) > out.magnitude((size_t) peak))
                peak = i;
        EXPECT_NEAR(peak, expected[k] * rate, 1.0);
        EXPECT_GT(out.magnitude((size_t) peak), 0.05f * loudest);
    }

    // Nothing after the twelfth tap but the last tap's brief ring-out.
    const size_t after = (size_t) std::lrint((expected.back() + 0.05) * rate);
    for (size_t i = after; i < out.left.size(); ++i)
        ASSERT_LT(out.magnitude(i), 1e-4f * loudest) << i;
}

TEST(Echo, IdleEchoLeavesTheMoonPairUntouched)
{
    struct Case { const char* name; float amountBefore; int timeBefore; float amountIdle; };
    const Case cases[] = {
        { "never switched on", 0.0f, 3, 0.0f },
        { "echo switched off and decayed", 0.7f, 3, 0.0f },
        { "unwind switched off and decayed", 0.9f, Nimbet::Echo::unwindChoice, 0.0f },
        { "amount not a number", 0.0f, 3, std::numeric_limits<float>::quiet_NaN() },
    };

    const float rate = 16000.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Nimbet::Echo echo;
        echo.prepare(rate);

        std::uint32_t seed = 99;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (float) (seed >> 8) / 8388608.0f - 1.0f;
        };

        echo.set(c.amountBefore, c.timeBefore, 120.0, 4.0, 0.5f);
        for (int i = 0; i < (int) rate; ++i)
        {
            float l = 0.0f, r = 0.0f;
            echo.process(0.5f * noise(), l, r);
        }
        echo.set(c.amountIdle, 3, 120.0, 4.0, 0.5f);
        for (int i = 0; i < (int) (14.0f * rate); ++i)
        {
            float l = 0.0f, r = 0.0f;
            echo.process(0.0f, l, r);
        }

        for (int i = 0; i < (int) rate; ++i)
        {
            const float pair[2] = { noise(), i % 7 == 0 ? -0.0f : noise() };
            float l = pair[0], r = pair[1];
            echo.process(noise(), l, r);
            ASSERT_EQ(std::memcmp(&l, &pair[0], sizeof(float)), 0) << i;
            ASSERT_EQ(std::memcmp(&r, &pair[1], sizeof(float)), 0) << i;
        }
    }
}

TEST(Echo, TimeNamesFollowTheChoices)
{
    const char* const expected[] = { "1/16", "1/8", "1/8 dotted", "1/4", "1/4 dotted", "1/2", "1 bar", "Unwind" };
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(Nimbet::Echo::timeName(i), expected[i]);
}
