// The massive stage: the compressor's static curve measured on a steady signal, neutrality at massive 0, the sub filter.
#include "MassiveStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;

struct Noise
{
    std::uint32_t state = 4242u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    }
};

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace

TEST(MassiveStage, CompressorFollowsItsSoftKneeCurve)
{
    // Level relative to the -26 dBFS threshold, massive, expected reduction in dB.
    struct Case { float levelDb; float mu; float reductionDb; };
    const Case cases[] = {
        { -10.0f, 1.0f, 0.0f },
        { -3.0f, 1.0f, 0.0f },
        { 0.0f, 1.0f, 0.5625f }, // inside the 6 dB knee
        { 3.0f, 1.0f, 2.25f },   // where the knee meets the 4:1 line
        { 10.0f, 1.0f, 7.5f },
        { 10.0f, 0.5f, 6.0f },   // ratio 2.5:1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.levelDb << " dB at massive " << c.mu);
        EXPECT_NEAR(Nimbet::MassiveStage::gainReductionDb(c.levelDb, c.mu), c.reductionDb, 1e-5f);

        // Measured: a steady level through the stage. The bass lift raises a constant by
        // 1 + 0.5μ + 0.25S before the compressor, and nothing else of the stage passes a constant.
        Nimbet::MassiveStage stage;
        stage.prepare(rate);
        stage.set(c.mu);
        const float lift = 1.0f + 0.5f * c.mu + 0.25f * stage.exciteAmount();
        const float input = std::pow(10.0f, (c.levelDb - 26.0f) / 20.0f) / lift;

        float left = 0.0f, right = 0.0f;
        for (int i = 0; i < (int) (2.0f * rate); ++i)
        {
            left = right = input;
            stage.process(left, right, c.mu);
        }
        EXPECT_NEAR(right, left, 1e-6f);
        const float gainDb = 20.0f * std::log10(left / (input * lift));
        EXPECT_NEAR(gainDb, 6.0f * c.mu - c.reductionDb, 0.01f);
    }
}

TEST(MassiveStage, AtMassiveZeroTheWetPairPassesBitForBit)
{
    // Never engaged; engaged and brought back to zero; engaged below the exciter and back.
    struct Case { const char* name; float engagedMassive; };
    for (const Case c : { Case { "never engaged", 0.0f }, Case { "after full massive", 1.0f },
                          Case { "after massive 0.4", 0.4f } })
    {
        SCOPED_TRACE(c.name);
        Nimbet::MassiveStage stage;
        stage.prepare(rate);
        Noise noise;

        stage.set(c.engagedMassive);
        float mu = 0.0f;
        const float coef = 1.0f - std::exp(-1.0f / (0.1f * rate));
        for (int i = 0; i < (int) (0.5f * rate); ++i)
        {
            mu += (c.engagedMassive - mu) * coef;
            float l = 0.5f * noise.next(), r = 0.5f * noise.next();
            stage.process(l, r, mu);
        }
        stage.set(0.0f);
        for (int i = 0; i < (int) (4.0f * rate) && mu > Nimbet::MassiveStage::engageFloor; ++i)
        {
            mu += (0.0f - mu) * coef;
            float l = 0.5f * noise.next(), r = 0.5f * noise.next();
            stage.process(l, r, mu);
        }
        ASSERT_LE(mu, Nimbet::MassiveStage::engageFloor);

        for (int i = 0; i < 4096; ++i)
        {
            const float inL = noise.next(), inR = i % 3 == 0 ? -0.0f : 2.5f * noise.next();
            float l = inL, r = inR;
            stage.process(l, r, mu);
            ASSERT_TRUE(sameBits(l, inL) && sameBits(r, inR)) << i;
        }
    }
}

TEST(MassiveStage, ReengagingStartsFromANeutralState)
{
    // Below 0.45 the stage is deterministic from its neutral state: a stage that ran before and
    // came back to rest must shape the same input exactly like a fresh one.
    Nimbet::MassiveStage used, fresh;
    used.prepare(rate);
    fresh.prepare(rate);
    Noise noise;

    used.set(0.4f);
    for (int i = 0; i < 20000; ++i)
    {
        float l = noise.next(), r = noise.next();
        used.process(l, r, 0.4f);
    }
    float l = 0.3f, r = 0.3f;
    used.process(l, r, 0.0f);

    fresh.set(0.4f);
    for (int i = 0; i < 4096; ++i)
    {
        const float inL = noise.next(), inR = noise.next();
        float ul = inL, ur = inR, fl = inL, fr = inR;
        used.process(ul, ur, 0.4f);
        fresh.process(fl, fr, 0.4f);
        ASSERT_TRUE(sameBits(ul, fl) && sameBits(ur, fr)) << i;
    }
}

TEST(MassiveStage, SubFilterKeepsTheLowsAndLeavesASilentPairAlone)
{
    // Two Butterworth sections at 100 Hz: each -3 dB at the corner.
    struct Case { float hz; float minGain; float maxGain; };
    for (const Case c : { Case { 40.0f, 0.9f, 1.1f }, Case { 100.0f, 0.45f, 0.55f }, Case { 1000.0f, 0.0f, 0.02f } })
    {
        SCOPED_TRACE(c.hz);
        Nimbet::MassiveStage stage;
        stage.prepare(rate);
        float peak = 0.0f;
        const int total = (int) rate;
        for (int i = 0; i < total; ++i)
        {
            const float x = std::sin(2.0f * 3.14159265f * c.hz * (float) i / rate);
            float l = 0.0f, r = 0.0f;
            stage.addSubLayer(x, -x, l, r);
            EXPECT_NEAR(l, -r, 1e-6f);
            if (i > total / 2)
                peak = std::max(peak, std::abs(l));
        }
        EXPECT_GE(peak, c.minGain);
        EXPECT_LE(peak, c.maxGain);

        // Once the layer falls silent the filter rings out and then leaves the moon pair alone.
        for (int i = 0; i < (int) rate; ++i)
        {
            float l = 0.0f, r = 0.0f;
            stage.addSubLayer(0.0f, 0.0f, l, r);
        }
        float l = -0.0f, r = 0.25f;
        stage.addSubLayer(0.0f, 0.0f, l, r);
        EXPECT_TRUE(sameBits(l, -0.0f));
        EXPECT_TRUE(sameBits(r, 0.25f));
    }
}

TEST(MassiveStage, BlocksMatchSampleBySampleBitForBit)
{
    // The smoothed value rises to full massive, holds, falls through the floor (the stage rests and clears),
    // comes back below the exciter's threshold, then jumps to full: blocks of any size split these runs anywhere.
    const int total = (int) (1.5f * rate);
    std::vector<float> mu((std::size_t) total), inL((std::size_t) total), inR((std::size_t) total);
    Noise noise;
    const float coef = 1.0f - std::exp(-1.0f / (0.01f * rate));
    float m = 0.0f;
    for (int i = 0; i < total; ++i)
    {
        const float target = i < total / 3 ? 1.0f : i < total / 2 ? 0.0f : i < 2 * total / 3 ? 0.3f : 1.0f;
        m = i == total / 2 + 2000 ? 0.0f : m + (target - m) * coef;
        mu[(std::size_t) i] = m;
        inL[(std::size_t) i] = 0.4f * noise.next();
        inR[(std::size_t) i] = 0.4f * noise.next();
    }

    for (const int blockSize : { 1, 7, 64, 333 })
    {
        SCOPED_TRACE(blockSize);
        Nimbet::MassiveStage bySample, inBlocks;
        for (auto* stage : { &bySample, &inBlocks })
        {
            stage->prepare(rate);
            stage->set(1.0f);
        }
        std::vector<float> l = inL, r = inR;
        for (int first = 0; first < total; first += blockSize)
        {
            const int n = std::min(blockSize, total - first);
            inBlocks.processBlock(l.data() + first, r.data() + first, mu.data() + first, n);
        }
        for (int i = 0; i < total; ++i)
        {
            float sl = inL[(std::size_t) i], sr = inR[(std::size_t) i];
            bySample.process(sl, sr, mu[(std::size_t) i]);
            ASSERT_TRUE(sameBits(sl, l[(std::size_t) i]) && sameBits(sr, r[(std::size_t) i])) << "sample " << i;
        }
        EXPECT_EQ(bySample.compressorGain(), inBlocks.compressorGain());
    }
}

TEST(MassiveStage, SubLayerInBlocksMatchesSampleBySampleBitForBit)
{
    // Bursts of a low tone with long silences between them, so the filter rings out, settles and rests, then wakes.
    const int total = (int) (3.0f * rate);
    std::vector<float> subL((std::size_t) total, 0.0f), subR((std::size_t) total, 0.0f);
    std::vector<float> moonL((std::size_t) total), moonR((std::size_t) total);
    Noise noise;
    for (int i = 0; i < total; ++i)
    {
        if ((i / (int) (0.25f * rate)) % 4 == 0)
        {
            subL[(std::size_t) i] = 0.5f * std::sin(2.0f * 3.14159265f * 60.0f * (float) i / rate);
            subR[(std::size_t) i] = i % 2 == 0 ? 0.0f : -subL[(std::size_t) i];
        }
        moonL[(std::size_t) i] = i % 5 == 0 ? -0.0f : 0.1f * noise.next();
        moonR[(std::size_t) i] = 0.1f * noise.next();
    }

    for (const int blockSize : { 1, 5, 64 })
    {
        SCOPED_TRACE(blockSize);
        Nimbet::MassiveStage bySample, inBlocks;
        bySample.prepare(rate);
        inBlocks.prepare(rate);
        std::vector<float> l = moonL, r = moonR;
        for (int first = 0; first < total; first += blockSize)
        {
            const int n = std::min(blockSize, total - first);
            inBlocks.addSubLayerBlock(subL.data() + first, subR.data() + first, l.data() + first, r.data() + first, n);
        }
        for (int i = 0; i < total; ++i)
        {
            float sl = moonL[(std::size_t) i], sr = moonR[(std::size_t) i];
            bySample.addSubLayer(subL[(std::size_t) i], subR[(std::size_t) i], sl, sr);
            ASSERT_TRUE(sameBits(sl, l[(std::size_t) i]) && sameBits(sr, r[(std::size_t) i])) << "sample " << i;
        }
    }
}
