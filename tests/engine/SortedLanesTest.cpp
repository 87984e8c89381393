// Lists kept sorted side by side in SIMD lanes end exactly as the one-list replacement leaves them; medians moved on from
// the last are the sorted middle.
#include "SortedLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace
{
// Replaces values in `lanes` lists side by side through `replace` and in each list alone, and compares.
template <int n, int lanes, typename Replace>
void checkLanesAgainstOneList(std::uint32_t seed, Replace replace)
{
    constexpr std::size_t stride = lanes + 2; // wider than the lanes: the entries of other lists lie between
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
        alignas(32) float oldValues[lanes], newValues[lanes];
        for (int lane = 0; lane < lanes; ++lane)
        {
            // Mostly a value of the list, sometimes one it does not hold, out of range or at an end.
            const int pick = (int) next(n + 3);
            oldValues[lane] = pick < n ? single[lane][pick] : (pick == n ? -1.0f : 1000.0f);
            newValues[lane] = next(lane == 0 ? 4 : 45) - 1.0f;
            Nimbet::replaceSorted<n>(single[lane], oldValues[lane], newValues[lane]);
        }
        replace(sideBySide.data(), stride, oldValues, newValues);
        for (int lane = 0; lane < lanes; ++lane)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(sideBySide[(std::size_t) i * stride + (std::size_t) lane], single[lane][i])
                    << "step " << step << " lane " << lane << " entry " << i;
        for (int i = 0; i < n; ++i)
            for (std::size_t gap = lanes; gap < stride; ++gap)
                ASSERT_EQ(sideBySide[(std::size_t) i * stride + gap], -7.0f) << "only the lanes are written";
    }
}

} // namespace

TEST(SortedLanes, FourListsSideBySideMatchTheOneListReplacement)
{
#if NIMBET_SORTED_LANES_SSE2
    const auto four = [](auto n) {
        return [](float* list, std::size_t stride, const float* oldValues, const float* newValues) {
            Nimbet::replaceSortedFour<decltype(n)::value>(list, stride, _mm_load_ps(oldValues), _mm_load_ps(newValues));
        };
    };
    checkLanesAgainstOneList<15, 4>(1u, four(std::integral_constant<int, 15> {}));
    checkLanesAgainstOneList<17, 4>(2u, four(std::integral_constant<int, 17> {}));
    checkLanesAgainstOneList<2, 4>(3u, four(std::integral_constant<int, 2> {}));
#else
    GTEST_SKIP() << "no SSE2";
#endif
}

#if NIMBET_SORTED_LANES_AVX
namespace
{
template <int n>
__attribute__((target("avx"))) void replaceEight(float* list, std::size_t stride, const float* oldValues,
                                                const float* newValues)
{
    Nimbet::replaceSortedEight<n>(list, stride, _mm256_load_ps(oldValues), _mm256_load_ps(newValues));
}
} // namespace
#endif

TEST(SortedLanes, EightListsSideBySideMatchTheOneListReplacement)
{
#if NIMBET_SORTED_LANES_AVX
    if (! Nimbet::sortedLanesHaveAvx())
        GTEST_SKIP() << "the processor has no AVX";
    checkLanesAgainstOneList<15, 8>(4u, replaceEight<15>);
    checkLanesAgainstOneList<17, 8>(5u, replaceEight<17>);
    checkLanesAgainstOneList<2, 8>(6u, replaceEight<2>);
#else
    GTEST_SKIP() << "not an x86 build";
#endif
}

namespace
{
// Windows of n values in `lanes` lanes side by side, one value replaced per step (few levels, so many ties, and now
// and then one far outside); `step` moves the medians on from the last, which must stay each window's sorted middle.
template <int n, int lanes, typename Step>
void checkMediansAgainstSorting(std::uint32_t seed, Step step)
{
    auto next = [&seed](int levels) {
        seed = seed * 1664525u + 1013904223u;
        return (float) ((seed >> 8) % (std::uint32_t) levels);
    };
    alignas(32) float windows[n * lanes];
    alignas(32) float medians[lanes];
    const auto sortedMiddle = [&windows](int lane) {
        float column[n];
        for (int i = 0; i < n; ++i)
            column[i] = windows[i * lanes + lane];
        std::sort(column, column + n);
        return column[n / 2];
    };
    for (int lane = 0; lane < lanes; ++lane)
    {
        for (int i = 0; i < n; ++i)
            windows[i * lanes + lane] = next(lane % 2 == 0 ? 3 : 30);
        medians[lane] = sortedMiddle(lane);
    }
    for (int s = 0; s < 4000; ++s)
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            const int pick = (int) next(100);
            const float value = pick == 0 ? 1.0e30f : (pick == 1 ? -1.0e30f : next(lane % 2 == 0 ? 4 : 33));
            windows[(int) next(n) * lanes + lane] = value;
        }
        step(windows, (std::size_t) lanes, medians);
        for (int lane = 0; lane < lanes; ++lane)
            ASSERT_EQ(medians[lane], sortedMiddle(lane)) << "step " << s << " lane " << lane;
    }
}

#if NIMBET_SORTED_LANES_AVX
template <int n>
__attribute__((target("avx"))) void stepEight(const float* windows, std::size_t stride, float* medians)
{
    _mm256_store_ps(medians, Nimbet::nextMediansEight<n>(windows, stride, _mm256_load_ps(medians)));
}
#endif
} // namespace

TEST(SortedLanes, MediansMovedOnFromTheLastAreTheSortedMiddle)
{
    const auto one = [](auto n) {
        return [](const float* windows, std::size_t stride, float* medians) {
            for (std::size_t lane = 0; lane < stride; ++lane)
                medians[lane] = Nimbet::nextMedian<decltype(n)::value>(windows + lane, stride, medians[lane]);
        };
    };
    checkMediansAgainstSorting<15, 3>(7u, one(std::integral_constant<int, 15> {}));
    checkMediansAgainstSorting<17, 3>(8u, one(std::integral_constant<int, 17> {}));
#if NIMBET_SORTED_LANES_AVX
    if (! Nimbet::sortedLanesHaveAvx())
        GTEST_SKIP() << "the processor has no AVX";
    checkMediansAgainstSorting<15, 8>(9u, stepEight<15>);
    checkMediansAgainstSorting<17, 8>(10u, stepEight<17>);
#endif
}
