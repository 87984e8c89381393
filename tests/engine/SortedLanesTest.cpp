// Lists kept sorted side by side in SIMD lanes end exactly as the one-list replacement leaves them.
#include "SortedLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
template <int n>
void checkLanesAgainstOneList(std::uint32_t seed)
{
#if NIMBET_SORTED_LANES_SSE2
    constexpr int lanes = 4;
    constexpr std::size_t stride = 6; // wider than the lanes: the entries of other lists lie between
    auto next = [&seed](int levels) {
        seed = seed * 1664525u + 1013904223u;
        return (float) ((seed >> 8) % (std::uint32_t) levels); // few levels: many equal values
    };
    std::vector<float> sideBySide((std::size_t) n * stride, -7.0f);
    float single[lanes][n];
    for (int lane = 0; lane < lanes; ++lane)
    {
        for (int i = 0; i < n; ++i)
            single[lane][i] = next(lane == 0 ? 3 : 40);
        std::sort(single[lane], single[lane] + n);
        for (int i = 0; i < n; ++i)
            sideBySide[(std::size_t) i * stride + (std::size_t) lane] = single[lane][i];
    }
    for (int step = 0; step < 3000; ++step)
    {
        alignas(16) float oldValues[lanes], newValues[lanes];
        for (int lane = 0; lane < lanes; ++lane)
        {
            // Mostly a value of the list, sometimes one it does not hold, out of range or at an end.
            const int pick = (int) next(n + 3);
            oldValues[lane] = pick < n ? single[lane][pick] : (pick == n ? -1.0f : 1000.0f);
            newValues[lane] = next(lane == 0 ? 4 : 45) - 1.0f;
            Nimbet::replaceSorted<n>(single[lane], oldValues[lane], newValues[lane]);
        }
        Nimbet::replaceSortedFour<n>(sideBySide.data(), stride, _mm_load_ps(oldValues), _mm_load_ps(newValues));
        for (int lane = 0; lane < lanes; ++lane)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(sideBySide[(std::size_t) i * stride + (std::size_t) lane], single[lane][i])
                    << "step " << step << " lane " << lane << " entry " << i;
        for (int i = 0; i < n; ++i)
            for (std::size_t gap = lanes; gap < stride; ++gap)
                ASSERT_EQ(sideBySide[(std::size_t) i * stride + gap], -7.0f) << "only the lanes are written";
    }
#else
    GTEST_SKIP() << "no SSE2";
#endif
}

} // namespace

TEST(SortedLanes, FourListsSideBySideMatchTheOneListReplacement)
{
    checkLanesAgainstOneList<15>(1u);
    checkLanesAgainstOneList<17>(2u);
    checkLanesAgainstOneList<2>(3u);
}
