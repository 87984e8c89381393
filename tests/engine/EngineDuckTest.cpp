// The duck's settled gain against input level and depth, and how fast it falls and recovers.
#include "Duck.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace
{
struct DuckCase
{
    float duck;
    float inputDb;
    float expectedGainDb;
};

// Ducking starts at -42 dBFS and reaches the full depth of 20 × duck dB at -18 dBFS.
const DuckCase duckCases[] = {
    { 0.0f, -6.0f, 0.0f },    // duck off: no ducking however loud
    { 1.0f, -50.0f, 0.0f },   // below the -42 dBFS threshold
    { 1.0f, -42.5f, 0.0f },
    { 1.0f, -30.0f, -10.0f }, // halfway up the 24 dB ramp
    { 1.0f, -18.0f, -20.0f },
    { 1.0f, -6.0f, -20.0f },  // full depth above -18 dBFS
    { 0.5f, -18.0f, -10.0f },
    { 0.25f, -24.0f, -3.75f },
    { 3.0f, -6.0f, -20.0f },  // depth clamped to 20 dB
    { -1.0f, -6.0f, 0.0f },
};

void PrintTo(const DuckCase& c, std::ostream* os)
{
    *os << "duck " << c.duck << " at " << c.inputDb << " dBFS";
}

class DuckTable : public ::testing::TestWithParam<DuckCase>
{
};
} // namespace

TEST_P (DuckTable, SettledGainFollowsLevelAndDepth)
{
    const DuckCase c = GetParam();
    const float rate = 48000.0f;
    Nimbet::Duck duck;
    duck.prepare (rate);
    duck.set (c.duck);

    const float level = std::pow (10.0f, c.inputDb / 20.0f);
    float gain = 1.0f;
    for (int i = 0; i < (int) (5 * rate); ++i)
        gain = duck.process (i % 2 == 0 ? level : -level); // the follower sees |m|
    EXPECT_NEAR (Nimbet::test::decibels (gain), c.expectedGainDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Levels, DuckTable, ::testing::ValuesIn (duckCases));

TEST (Duck, FallsInTensOfMillisecondsAndRecoversInHalfSeconds)
{
    const float rate = 48000.0f;
    Nimbet::Duck duck;
    duck.prepare (rate);
    duck.set (1.0f);

    const auto samplesUntil = [&] (float input, auto reached) {
        for (int i = 1; i < (int) (5 * rate); ++i)
            if (reached (duck.process (input)))
                return i;
        return -1;
    };

    // Loud input: the gain heads for 0.1 with the 25 ms gain time constant behind the 5 ms envelope.
    const int down = samplesUntil (0.5f, [] (float g) { return g < 0.1f + 0.9f / std::exp (1.0f); });
    EXPECT_GT (down, (int) (0.015f * rate));
    EXPECT_LT (down, (int) (0.05f * rate));

    for (int i = 0; i < (int) rate; ++i)
        duck.process (0.5f);
    // Silence: the envelope releases (τ 120 ms) and the gain rises back with τ 450 ms.
    const int up = samplesUntil (0.0f, [] (float g) { return g > 0.9f; });
    EXPECT_GT (up, (int) (0.5f * rate));
    EXPECT_LT (up, (int) (2.0f * rate));
}

TEST (Duck, BlocksMatchSampleBySampleBitForBit)
{
    // Loud bursts and quiet gaps, so the gain falls, recovers and sits at 1; blocks split them anywhere.
    const float rate = 48000.0f;
    std::vector<float> input ((std::size_t) rate);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (i / 4000) % 3 == 0 ? 0.4f * std::sin (0.01f * (float) i) : 0.0f;
    for (const int blockSize : { 1, 7, 64 })
    {
        SCOPED_TRACE (blockSize);
        Nimbet::Duck bySample, inBlocks;
        for (auto* d : { &bySample, &inBlocks })
        {
            d->prepare (rate);
            d->set (0.8f);
        }
        std::vector<float> gains (input.size());
        for (int first = 0; first < (int) input.size(); first += blockSize)
            inBlocks.processBlock (input.data() + first, gains.data() + first,
                                   std::min (blockSize, (int) input.size() - first));
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (bySample.process (input[i]), gains[i]) << "sample " << i;
    }
}
