// The engine against the reference engine (the engine as of an earlier commit, built beside it): the same
// output, sample for sample, over the test signals, settings, rates and block sizes of the comparison cases.
#include "ComparisonRenders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Nimbet
{
extern const comparison::Renders comparisonRenders;
}
#ifdef VARELIN_HAS_REFERENCE_ENGINE
namespace NimbetReference
{
extern const comparison::Renders comparisonRenders;
}
#endif

namespace
{
// The largest difference between two renders, and where it is.
struct Difference
{
    float largest = 0.0f;
    std::size_t at = 0;
};

Difference compare(const comparison::Render& a, const comparison::Render& b)
{
    Difference d;
    for (std::size_t i = 0; i < a.left.size(); ++i)
        for (const float difference : { std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i]) })
            if (! (difference <= d.largest)) // a NaN counts as the largest
            {
                d.largest = std::isnan(difference) ? INFINITY : difference;
                d.at = i;
            }
    return d;
}
} // namespace

TEST(EngineReference, EveryCaseRendersAsTheReferenceEngineDoes)
{
#ifndef VARELIN_HAS_REFERENCE_ENGINE
    GTEST_SKIP() << "the reference engine was not built (no git or no reference commit)";
#else
    const auto& now = Nimbet::comparisonRenders;
    const auto& reference = NimbetReference::comparisonRenders;
    ASSERT_EQ(now.caseCount, reference.caseCount);
    for (int c = 0; c < now.caseCount; ++c)
    {
        const auto a = now.render(c);
        const auto b = reference.render(c);
        ASSERT_EQ(a.left.size(), b.left.size());
        float peak = 0.0f;
        for (std::size_t i = 0; i < b.left.size(); ++i)
            peak = std::max({ peak, std::abs(b.left[i]), std::abs(b.right[i]) });
        const Difference d = compare(a, b);
        EXPECT_EQ(d.largest, 0.0f) << now.caseName(c) << ": differs by " << d.largest << " at sample " << d.at
                                   << " (reference peak " << peak << ")";
        EXPECT_GT(peak, 0.01f) << now.caseName(c) << ": the case must make sound to show anything";
    }
#endif
}

// The pitch tracker fed in blocks reads the same pitch, confidence and level, bit for bit, as the reference
// engine's fed sample by sample, at rates with every decimation factor.
TEST(EngineReference, PitchTrackerReadsAsTheReferenceTrackerDoes)
{
#ifndef VARELIN_HAS_REFERENCE_ENGINE
    GTEST_SKIP() << "the reference engine was not built (no git or no reference commit)";
#else
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        const auto a = Nimbet::comparisonRenders.pitchReadings(rate, 16.0);
        const auto b = NimbetReference::comparisonRenders.pitchReadings(rate, 16.0);
        ASSERT_EQ(a.size(), b.size());
        int confident = 0, mismatches = 0;
        for (std::size_t i = 0; i < a.size(); i += 3)
        {
            confident += b[i + 1] > 0.5f ? 1 : 0;
            for (std::size_t k = 0; k < 3; ++k)
                if (std::memcmp(&a[i + k], &b[i + k], sizeof(float)) != 0 && mismatches++ < 5)
                    ADD_FAILURE() << rate << " Hz, reading " << i / 3 << "." << k << ": " << a[i + k] << " against "
                                  << b[i + k];
        }
        EXPECT_EQ(mismatches, 0) << rate << " Hz";
        EXPECT_GT(confident, 100) << rate << " Hz: the signal must give pitches to show anything";
    }
#endif
}
