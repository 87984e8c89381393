// The sum of squared differences: its value, and the same bits from the wide and the narrow path.
#include "SquaredDifferences.h"
#include "XorShift32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using namespace Nimbet;

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SquaredDifferences, WideAndNarrowPathsGiveTheSameBitsAndTheRightSum)
{
    // Loud, quiet and mixed material, so the partial sums differ widely and any change of their order shows.
    std::vector<float> data(2048 + 3); // room for the four-lag sums past the longest case
    XorShift32 random { 99u };
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (2.0f * random.uniform() - 1.0f) * (i % 13 == 0 ? 1000.0f : (i % 5 == 0 ? 1.0e-4f : 1.0f));

    struct Case
    {
        int first, lag, length;
    };
    const Case cases[] = { { 0, 1, 0 },   { 0, 1, 1 },    { 3, 2, 7 },     { 0, 5, 8 },    { 1, 9, 9 },
                           { 0, 12, 600 }, { 5, 171, 603 }, { 2, 64, 1440 }, { 7, 300, 1741 } };
    for (const auto& c : cases)
    {
        const float* a = data.data() + c.first;
        const float* b = a + c.lag;
        allowWideSquaredDifferences(false);
        const double narrow = squaredDifferenceSum(a, b, c.length);
        allowWideSquaredDifferences(true);
        for (const bool widest : { false, true })
        {
            allowWidestSquaredDifferences(widest);
            const double wide = squaredDifferenceSum(a, b, c.length);
            EXPECT_TRUE(sameBits(wide, narrow)) << c.length << ": " << wide << " vs " << narrow
                                                << (widest ? " (widest)" : "");
        }

        long double exact = 0.0L;
        for (int j = 0; j < c.length; ++j)
        {
            const float diff = a[j] - b[j];
            exact += (long double) diff * diff;
        }
        EXPECT_NEAR(narrow, (double) exact, 1.0e-12 * (double) exact) << c.length;

        // Four lags at once, on any path, give each lag's bits.
        for (const int path : { 0, 1, 2 })
        {
            const bool wideAllowed = path > 0;
            allowWideSquaredDifferences(wideAllowed);
            allowWidestSquaredDifferences(path == 2);
            double four[4];
            squaredDifferenceSumsOfFour(a, b, c.length, four);
            for (int k = 0; k < 4; ++k)
            {
                allowWideSquaredDifferences(false);
                const double single = squaredDifferenceSum(a, b + k, c.length);
                EXPECT_TRUE(sameBits(four[k], single)) << c.length << " lag +" << k << " path " << path;
            }
        }
        allowWideSquaredDifferences(true);
        allowWidestSquaredDifferences(true);
    }
}
} // namespace
