// The wet pair's saturation over a run of samples, shared by the full rendering and the engine's rest.
#pragma once

#include "Filters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nimbet
{
// out[j] = 0.9 softSaturate(in[j]), four at a time with the same operations in the same order.
inline void saturateScaled(const float* in, float* out, int n)
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 lo = _mm_set1_ps(-3.0f), hi = _mm_set1_ps(3.0f);
    const __m128 nine = _mm_set1_ps(9.0f), twentySeven = _mm_set1_ps(27.0f), scale = _mm_set1_ps(0.9f);
    for (; j + 4 <= n; j += 4)
    {
        // max(lo, x) and min(hi, x) hand back x where it is not a number, as std::clamp does.
        const __m128 x = _mm_min_ps(hi, _mm_max_ps(lo, _mm_loadu_ps(in + j)));
        const __m128 x2 = _mm_mul_ps(x, x);
        const __m128 shaped = _mm_div_ps(_mm_mul_ps(x, _mm_add_ps(x2, twentySeven)),
                                         _mm_add_ps(_mm_mul_ps(nine, x2), twentySeven));
        _mm_storeu_ps(out + j, _mm_mul_ps(scale, shaped));
    }
#endif
    for (; j < n; ++j)
        out[j] = 0.9f * softSaturate(in[j]);
}
} // namespace Nimbet
