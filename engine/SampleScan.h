// One vector pass that tells whether every sample of a block is finite and within a bound.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nimbet
{
// True when |x| <= bound for every sample (bound finite and positive). NaN and infinities fail the comparison,
// so with the largest float as the bound this is "all finite". No early exit: the blocks are short and the
// branch-free pass is cheaper than a test per group.
inline bool allWithin(const float* x, int numSamples, float bound)
{
    int i = 0;
    bool within = true;
#if defined(__SSE2__)
    const __m128 limit = _mm_set1_ps(bound);
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 passed = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; i + 8 <= numSamples; i += 8)
    {
        const __m128 a = _mm_and_ps(_mm_loadu_ps(x + i), magnitudeBits);
        const __m128 b = _mm_and_ps(_mm_loadu_ps(x + i + 4), magnitudeBits);
        passed = _mm_and_ps(passed, _mm_and_ps(_mm_cmple_ps(a, limit), _mm_cmple_ps(b, limit)));
    }
    for (; i + 4 <= numSamples; i += 4)
        passed = _mm_and_ps(passed, _mm_cmple_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitudeBits), limit));
    within = _mm_movemask_ps(passed) == 0xF;
#endif
    for (; i < numSamples; ++i)
        within = within && std::abs(x[i]) <= bound;
    return within;
}
} // namespace Nimbet
