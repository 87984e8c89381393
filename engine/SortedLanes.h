// Ascending lists kept sorted under the replacement of one value, one list alone or several side by side in SIMD lanes,
// and a window's median moved on after the replacement of one value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define NIMBET_SORTED_LANES_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define NIMBET_SORTED_LANES_AVX 1
#endif

namespace Nimbet
{
// Replaces oldValue by newValue in an ascending list of n values, keeping it ascending. Both places are found by
// counting, which has no branch that depends on the values, and the values between them move in one block: a
// spectrum's slope makes the new value land far from the old one, so a search and shift step by step costs more.
// The values are the same ones in ascending order either way, so the result does not depend on the method.
template <int n>
void replaceSorted(float* list, float oldValue, float newValue)
{
    int belowOld = 0, belowNew = 0;
    for (int i = 0; i < n; ++i)
    {
        belowOld += list[i] < oldValue ? 1 : 0;
        belowNew += list[i] < newValue ? 1 : 0;
    }
    // Held in range even for a list that does not hold oldValue (which cannot happen while both stay finite).
    const int from = std::min(belowOld, n - 1);
    if (newValue > oldValue)
    {
        // The old value was counted among those below the new one; they close up behind it.
        const int to = std::clamp(belowNew - 1, from, n - 1);
        std::memmove(list + from, list + from + 1, sizeof(float) * (std::size_t) (to - from));
        list[to] = newValue;
    }
    else
    {
        const int to = std::clamp(belowNew, 0, from);
        std::memmove(list + to + 1, list + to, sizeof(float) * (std::size_t) (from - to));
        list[to] = newValue;
    }
}

// A window's median after one of its n values was replaced, from the median before: at most one value crossed it,
// so the old median still holds unless more than n / 2 values lie on one side of it, and then the new median is
// the nearest value on that side. Those are the same value the window's sorted order holds in its middle, for
// any finite values and ties.
template <int n>
inline float nextMedian(const float* values, std::size_t stride, float median)
{
    int below = 0, above = 0;
    float nextUp = std::numeric_limits<float>::infinity(), nextDown = -nextUp;
    for (int i = 0; i < n; ++i)
    {
        const float v = values[(std::size_t) i * stride];
        below += v < median ? 1 : 0;
        above += v > median ? 1 : 0;
        nextUp = v > median ? std::min(nextUp, v) : nextUp;
        nextDown = v < median ? std::max(nextDown, v) : nextDown;
    }
    return above > n / 2 ? nextUp : below > n / 2 ? nextDown : median;
}

#if NIMBET_SORTED_LANES_SSE2
// Four lists side by side: entry i of lane j at list[i * stride + j]. Each lane takes the same steps as
// replaceSorted (the same counts, places and clamps), computed for all lanes at once and applied entry by entry
// as a choice between the entry, its neighbours and the new value, so each lane ends exactly as replaceSorted
// leaves it.
template <int n>
inline void replaceSortedFour(float* list, std::size_t stride, __m128 oldValue, __m128 newValue)
{
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 belowOld = _mm_setzero_ps(), belowNew = _mm_setzero_ps();
    for (int i = 0; i < n; ++i)
    {
        const __m128 v = _mm_loadu_ps(list + (std::size_t) i * stride);
        belowOld = _mm_add_ps(belowOld, _mm_and_ps(_mm_cmplt_ps(v, oldValue), one));
        belowNew = _mm_add_ps(belowNew, _mm_and_ps(_mm_cmplt_ps(v, newValue), one));
    }
    // Counts and places are small whole numbers, exact in float.
    const __m128 last = _mm_set1_ps((float) (n - 1));
    const __m128 from = _mm_min_ps(belowOld, last);
    const __m128 up = _mm_cmpgt_ps(newValue, oldValue);
    const __m128 toUp = _mm_min_ps(_mm_max_ps(_mm_sub_ps(belowNew, one), from), last);
    const __m128 toDown = _mm_min_ps(belowNew, from);
    const __m128 to = _mm_or_ps(_mm_and_ps(up, toUp), _mm_andnot_ps(up, toDown));
    const auto choose = [](__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    };

    __m128 current = _mm_loadu_ps(list);
    __m128 previous = current;
    for (int i = 0; i < n; ++i)
    {
        const __m128 next = i + 1 < n ? _mm_loadu_ps(list + (std::size_t) (i + 1) * stride) : current;
        const __m128 place = _mm_set1_ps((float) i);
        // Moving up, the entries from the old place to the new one take their upper neighbour; moving down, those
        // after the new place up to the old one take their lower neighbour.
        const __m128 takeNext = _mm_and_ps(up, _mm_and_ps(_mm_cmpge_ps(place, from), _mm_cmplt_ps(place, to)));
        const __m128 takePrevious
            = _mm_andnot_ps(up, _mm_and_ps(_mm_cmpgt_ps(place, to), _mm_cmple_ps(place, from)));
        __m128 v = choose(takeNext, next, current);
        v = choose(takePrevious, previous, v);
        v = choose(_mm_cmpeq_ps(place, to), newValue, v);
        _mm_storeu_ps(list + (std::size_t) i * stride, v);
        previous = current;
        current = next;
    }
}
#endif

#if NIMBET_SORTED_LANES_AVX
// Whether the processor (and the system) runs AVX instructions, asked once.
bool sortedLanesHaveAvx();

// Eight lists side by side, the same steps as replaceSortedFour in eight lanes; only where sortedLanesHaveAvx().
template <int n>
__attribute__((target("avx"))) inline void replaceSortedEight(float* list, std::size_t stride, __m256 oldValue,
                                                             __m256 newValue)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 belowOld = _mm256_setzero_ps(), belowNew = _mm256_setzero_ps();
    for (int i = 0; i < n; ++i)
    {
        const __m256 v = _mm256_loadu_ps(list + (std::size_t) i * stride);
        belowOld = _mm256_add_ps(belowOld, _mm256_and_ps(_mm256_cmp_ps(v, oldValue, _CMP_LT_OQ), one));
        belowNew = _mm256_add_ps(belowNew, _mm256_and_ps(_mm256_cmp_ps(v, newValue, _CMP_LT_OQ), one));
    }
    const __m256 last = _mm256_set1_ps((float) (n - 1));
    const __m256 from = _mm256_min_ps(belowOld, last);
    const __m256 up = _mm256_cmp_ps(newValue, oldValue, _CMP_GT_OQ);
    const __m256 toUp = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(belowNew, one), from), last);
    const __m256 toDown = _mm256_min_ps(belowNew, from);
    // Choices by mask are written as and / and-not / or: a blend lets the compiler split the lanes apart.
#define NIMBET_CHOOSE_EIGHT(mask, yes, no) _mm256_or_ps(_mm256_and_ps(mask, yes), _mm256_andnot_ps(mask, no))
    const __m256 to = NIMBET_CHOOSE_EIGHT(up, toUp, toDown);

    __m256 current = _mm256_loadu_ps(list);
    __m256 previous = current;
    for (int i = 0; i < n; ++i)
    {
        const __m256 next = i + 1 < n ? _mm256_loadu_ps(list + (std::size_t) (i + 1) * stride) : current;
        const __m256 place = _mm256_set1_ps((float) i);
        const __m256 takeNext = _mm256_and_ps(
            up, _mm256_and_ps(_mm256_cmp_ps(place, from, _CMP_GE_OQ), _mm256_cmp_ps(place, to, _CMP_LT_OQ)));
        const __m256 takePrevious = _mm256_andnot_ps(
            up, _mm256_and_ps(_mm256_cmp_ps(place, to, _CMP_GT_OQ), _mm256_cmp_ps(place, from, _CMP_LE_OQ)));
        __m256 v = NIMBET_CHOOSE_EIGHT(takeNext, next, current);
        v = NIMBET_CHOOSE_EIGHT(takePrevious, previous, v);
        v = NIMBET_CHOOSE_EIGHT(_mm256_cmp_ps(place, to, _CMP_EQ_OQ), newValue, v);
        _mm256_storeu_ps(list + (std::size_t) i * stride, v);
        previous = current;
        current = next;
    }
#undef NIMBET_CHOOSE_EIGHT
}

// nextMedian in eight lanes: entry i of lane j at values[i * stride + j].
template <int n>
__attribute__((target("avx"))) inline __m256 nextMediansEight(const float* values, std::size_t stride, __m256 median)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 minusInfinity = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    __m256 below = _mm256_setzero_ps(), above = _mm256_setzero_ps();
    __m256 nextUp = infinity, nextDown = minusInfinity;
    for (int i = 0; i < n; ++i)
    {
        const __m256 v = _mm256_loadu_ps(values + (std::size_t) i * stride);
        const __m256 less = _mm256_cmp_ps(v, median, _CMP_LT_OQ);
        const __m256 greater = _mm256_cmp_ps(v, median, _CMP_GT_OQ);
        below = _mm256_add_ps(below, _mm256_and_ps(less, one));
        above = _mm256_add_ps(above, _mm256_and_ps(greater, one));
        nextUp = _mm256_min_ps(nextUp, _mm256_or_ps(_mm256_and_ps(greater, v), _mm256_andnot_ps(greater, infinity)));
        nextDown = _mm256_max_ps(nextDown, _mm256_or_ps(_mm256_and_ps(less, v), _mm256_andnot_ps(less, minusInfinity)));
    }
    const __m256 half = _mm256_set1_ps((float) (n / 2));
    const __m256 up = _mm256_cmp_ps(above, half, _CMP_GT_OQ);
    const __m256 down = _mm256_cmp_ps(below, half, _CMP_GT_OQ);
    const __m256 moved = _mm256_or_ps(_mm256_and_ps(down, nextDown), _mm256_andnot_ps(down, median));
    return _mm256_or_ps(_mm256_and_ps(up, nextUp), _mm256_andnot_ps(up, moved));
}

// Whether the processor (and the system) runs AVX-512 (F) instructions, asked once.
bool sortedLanesHaveAvx512();

// nextMedian in sixteen lanes: entry i of lane j at values[i * stride + j]; the same counts and nearest values as
// nextMediansEight, so the same medians. Only where sortedLanesHaveAvx512().
template <int n>
__attribute__((target("avx512f"))) inline __m512 nextMediansSixteen(const float* values, std::size_t stride, __m512 median)
{
    const __m512 one = _mm512_set1_ps(1.0f);
    __m512 below = _mm512_setzero_ps(), above = _mm512_setzero_ps();
    __m512 nextUp = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    __m512 nextDown = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
    for (int i = 0; i < n; ++i)
    {
        const __m512 v = _mm512_loadu_ps(values + (std::size_t) i * stride);
        const __mmask16 less = _mm512_cmp_ps_mask(v, median, _CMP_LT_OQ);
        const __mmask16 greater = _mm512_cmp_ps_mask(v, median, _CMP_GT_OQ);
        below = _mm512_mask_add_ps(below, less, below, one);
        above = _mm512_mask_add_ps(above, greater, above, one);
        nextUp = _mm512_mask_min_ps(nextUp, greater, nextUp, v);
        nextDown = _mm512_mask_max_ps(nextDown, less, nextDown, v);
    }
    const __m512 half = _mm512_set1_ps((float) (n / 2));
    const __mmask16 up = _mm512_cmp_ps_mask(above, half, _CMP_GT_OQ);
    const __mmask16 down = _mm512_cmp_ps_mask(below, half, _CMP_GT_OQ);
    return _mm512_mask_mov_ps(_mm512_mask_mov_ps(median, down, nextDown), up, nextUp);
}
#endif
} // namespace Nimbet
