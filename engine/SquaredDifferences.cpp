// Sum of squared differences: the SSE2 (or plain) path and, where the processor has them, the AVX and AVX-512 paths.
#include "SquaredDifferences.h"

#include <atomic>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NIMBET_DIFFERENCES_SSE2 1
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define NIMBET_DIFFERENCES_AVX 1
#endif

namespace Nimbet
{
namespace
{
// Adds the samples left after the last whole group of eight, one at a time, as every path does.
double addRest(const float* a, const float* b, int j, int n, double sum)
{
    for (; j < n; ++j)
    {
        const float diff = a[j] - b[j];
        sum += (double) diff * diff;
    }
    return sum;
}

double narrowSum(const float* a, const float* b, int n)
{
    int j = 0;
#ifdef NIMBET_DIFFERENCES_SSE2
    // Partial sums in pairs: s0 holds j%8 = 0,1; s1 2,3; s2 4,5; s3 6,7.
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd(), s3 = _mm_setzero_pd();
    for (; j + 8 <= n; j += 8)
    {
        const __m128 d0 = _mm_sub_ps(_mm_loadu_ps(a + j), _mm_loadu_ps(b + j));
        const __m128 d1 = _mm_sub_ps(_mm_loadu_ps(a + j + 4), _mm_loadu_ps(b + j + 4));
        const __m128d w0 = _mm_cvtps_pd(d0), w1 = _mm_cvtps_pd(_mm_movehl_ps(d0, d0));
        const __m128d w2 = _mm_cvtps_pd(d1), w3 = _mm_cvtps_pd(_mm_movehl_ps(d1, d1));
        s0 = _mm_add_pd(s0, _mm_mul_pd(w0, w0));
        s1 = _mm_add_pd(s1, _mm_mul_pd(w1, w1));
        s2 = _mm_add_pd(s2, _mm_mul_pd(w2, w2));
        s3 = _mm_add_pd(s3, _mm_mul_pd(w3, w3));
    }
    const __m128d s = _mm_add_pd(_mm_add_pd(s0, s1), _mm_add_pd(s2, s3));
    const double sum = _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
#else
    double s[8] = {};
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; ++k)
        {
            const float diff = a[j + k] - b[j + k];
            s[k] += (double) diff * diff;
        }
    const double sum = ((s[0] + s[2]) + (s[4] + s[6])) + ((s[1] + s[3]) + (s[5] + s[7]));
#endif
    return addRest(a, b, j, n, sum);
}

#ifdef NIMBET_DIFFERENCES_AVX
const bool processorHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

std::atomic<bool> wideAllowed { true };

const bool processorHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

std::atomic<bool> widestAllowed { true };

// The same partial sums four to a register: low holds j%8 = 0..3, high 4..7; the final additions pair them
// exactly as the two-wide path does.
__attribute__((target("avx"))) double wideSum(const float* a, const float* b, int n)
{
    int j = 0;
    __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();
    for (; j + 8 <= n; j += 8)
    {
        const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j));
        const __m256d w0 = _mm256_cvtps_pd(_mm256_castps256_ps128(d));
        const __m256d w1 = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
        low = _mm256_add_pd(low, _mm256_mul_pd(w0, w0));
        high = _mm256_add_pd(high, _mm256_mul_pd(w1, w1));
    }
    const __m128d lowPairs = _mm_add_pd(_mm256_castpd256_pd128(low), _mm256_extractf128_pd(low, 1));
    const __m128d highPairs = _mm_add_pd(_mm256_castpd256_pd128(high), _mm256_extractf128_pd(high, 1));
    const __m128d s = _mm_add_pd(lowPairs, highPairs);
    const double sum = _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
    return addRest(a, b, j, n, sum);
}

// wideSum for b, b + 1, b + 2 and b + 3 at once: each run's partial sums and final additions exactly as there.
__attribute__((target("avx"))) void wideSumsOfFour(const float* a, const float* b, int n, double* sums)
{
    int j = 0;
    __m256d low[4], high[4];
    for (int k = 0; k < 4; ++k)
        low[k] = high[k] = _mm256_setzero_pd();
    for (; j + 8 <= n; j += 8)
    {
        const __m256 x = _mm256_loadu_ps(a + j);
        for (int k = 0; k < 4; ++k)
        {
            const __m256 d = _mm256_sub_ps(x, _mm256_loadu_ps(b + k + j));
            const __m256d w0 = _mm256_cvtps_pd(_mm256_castps256_ps128(d));
            const __m256d w1 = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
            low[k] = _mm256_add_pd(low[k], _mm256_mul_pd(w0, w0));
            high[k] = _mm256_add_pd(high[k], _mm256_mul_pd(w1, w1));
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        const __m128d lowPairs = _mm_add_pd(_mm256_castpd256_pd128(low[k]), _mm256_extractf128_pd(low[k], 1));
        const __m128d highPairs = _mm_add_pd(_mm256_castpd256_pd128(high[k]), _mm256_extractf128_pd(high[k], 1));
        const __m128d s = _mm_add_pd(lowPairs, highPairs);
        sums[k] = addRest(a, b + k, j, n, _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s))));
    }
}

// GCC's AVX-512 conversion and extraction take an explicitly undefined source it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The same partial sums eight to a register, j%8 = 0..7 in lanes 0..7, each added with one fused step: a
// float difference squared in double is exact (24 significant bits twice fit in 53), so rounding the sum of
// the partial sum and the exact square once is what the separate multiply and add give. The final additions
// pair the lanes exactly as the four-wide path does.
__attribute__((target("avx512f"))) double addLanes(__m512d sums)
{
    const __m256d low = _mm512_castpd512_pd256(sums), high = _mm512_extractf64x4_pd(sums, 1);
    const __m128d lowPairs = _mm_add_pd(_mm256_castpd256_pd128(low), _mm256_extractf128_pd(low, 1));
    const __m128d highPairs = _mm_add_pd(_mm256_castpd256_pd128(high), _mm256_extractf128_pd(high, 1));
    const __m128d s = _mm_add_pd(lowPairs, highPairs);
    return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

__attribute__((target("avx512f"))) double widestSum(const float* a, const float* b, int n)
{
    int j = 0;
    __m512d sums = _mm512_setzero_pd();
    for (; j + 8 <= n; j += 8)
    {
        const __m512d w = _mm512_cvtps_pd(_mm256_sub_ps(_mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j)));
        sums = _mm512_fmadd_pd(w, w, sums);
    }
    return addRest(a, b, j, n, addLanes(sums));
}

__attribute__((target("avx512f"))) void widestSumsOfFour(const float* a, const float* b, int n, double* out)
{
    int j = 0;
    __m512d sums[4];
    for (int k = 0; k < 4; ++k)
        sums[k] = _mm512_setzero_pd();
    for (; j + 8 <= n; j += 8)
    {
        const __m256 x = _mm256_loadu_ps(a + j);
        for (int k = 0; k < 4; ++k)
        {
            const __m512d w = _mm512_cvtps_pd(_mm256_sub_ps(x, _mm256_loadu_ps(b + k + j)));
            sums[k] = _mm512_fmadd_pd(w, w, sums[k]);
        }
    }
    for (int k = 0; k < 4; ++k)
        out[k] = addRest(a, b + k, j, n, addLanes(sums[k]));
}
#pragma GCC diagnostic pop

bool widestPath()
{
    return processorHasAvx512 && widestAllowed.load(std::memory_order_relaxed);
}
#endif
} // namespace

void squaredDifferenceSumsOfFour(const float* a, const float* b, int n, double* sums)
{
#ifdef NIMBET_DIFFERENCES_AVX
    if (processorHasAvx && wideAllowed.load(std::memory_order_relaxed))
    {
        if (widestPath())
            widestSumsOfFour(a, b, n, sums);
        else
            wideSumsOfFour(a, b, n, sums);
        return;
    }
#endif
    for (int k = 0; k < 4; ++k)
        sums[k] = narrowSum(a, b + k, n);
}

double squaredDifferenceSum(const float* a, const float* b, int n)
{
#ifdef NIMBET_DIFFERENCES_AVX
    if (processorHasAvx && wideAllowed.load(std::memory_order_relaxed))
        return widestPath() ? widestSum(a, b, n) : wideSum(a, b, n);
#endif
    return narrowSum(a, b, n);
}

void allowWideSquaredDifferences(bool allowed)
{
#ifdef NIMBET_DIFFERENCES_AVX
    wideAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}

void allowWidestSquaredDifferences(bool allowed)
{
#ifdef NIMBET_DIFFERENCES_AVX
    widestAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}
} // namespace Nimbet
