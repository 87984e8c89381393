// The rest bound counts only what a read may still reach: a reverb whose older samples are spoiled renders the
// same as one whose are not.
#include "EngineTestSupport.h"

#include "Reverb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Nimbet::test
{
namespace
{
constexpr float rate = 48000.0f;

TEST(RestBound, NoReadReachesBehindTheStretchTheReverbCounts)
{
    // From the smallest size to the largest (the reads glide back) and from the largest on.
    for (const float fromSize : { 0.0f, 1.0f })
    {
        SCOPED_TRACE(fromSize);
        Reverb spoiled, kept;
        const Stereo first = noise(20000, 0.3f, 41u);
        std::vector<float> outL(first.size()), outR(first.size()), otherL(first.size()), otherR(first.size());
        for (Reverb* r : { &spoiled, &kept })
        {
            r->prepare(rate);
            r->set({ 6.0f, 0.6f, fromSize });
        }
        spoiled.processBlock(first.left.data(), first.right.data(), outL.data(), outR.data(), (int) first.size());
        kept.processBlock(first.left.data(), first.right.data(), otherL.data(), otherR.data(), (int) first.size());
        for (Reverb* r : { &spoiled, &kept })
            r->set({ 6.0f, 0.6f, 1.0f });
        ASSERT_GT(kept.heldEnergy(), 0.0);

        // Every sample written longer ago than the counted stretch (the reverb has run first.size() samples from
        // position 0) takes a value that would show at once if it were read.
        const auto spoil = [&](const DelayLine& line, size_t counted) {
            auto& buffer = const_cast<std::vector<float>&>(line.buffer);
            for (size_t p = 0; p < buffer.size(); ++p)
                if (((first.size() - 1 - p) & (size_t) line.mask) >= counted)
                    buffer[p] = 1.0e6f;
        };
        const double depth = 0.0012 * rate;
        for (int k = 0; k < Reverb::lineCount; ++k)
            spoil(spoiled.line(k), (size_t) ((double) spoiled.baseLength(k) + depth) + 4);
        for (int k = 0; k < Reverb::allPassCount; ++k)
            spoil(spoiled.allPass(k), (size_t) spoiled.allPassLength(k) + 2);

        Stereo after((size_t) (3.0f * rate));
        const Stereo again = noise(10000, 0.3f, 43u);
        std::copy(again.left.begin(), again.left.end(), after.left.begin() + 60000);
        std::copy(again.right.begin(), again.right.end(), after.right.begin() + 60000);
        outL.resize(after.size()), outR.resize(after.size()), otherL.resize(after.size()), otherR.resize(after.size());
        spoiled.processBlock(after.left.data(), after.right.data(), outL.data(), outR.data(), (int) after.size());
        kept.processBlock(after.left.data(), after.right.data(), otherL.data(), otherR.data(), (int) after.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            ASSERT_EQ(std::memcmp(&outL[i], &otherL[i], sizeof(float)), 0) << "sample " << i;
            ASSERT_EQ(std::memcmp(&outR[i], &otherR[i], sizeof(float)), 0) << "sample " << i;
        }
    }
}
} // namespace
} // namespace Nimbet::test
