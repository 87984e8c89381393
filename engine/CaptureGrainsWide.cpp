// Capture-grain reads and windows eight samples at a time with AVX2 gathers, checked for at run time.
#include "CaptureGrainsWide.h"

#include "SinSquared.h"

#include <atomic>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define NIMBET_GRAINS_AVX2 1
#endif

namespace Nimbet
{
namespace GrainSteps
{
#ifdef NIMBET_GRAINS_AVX2
namespace
{
// Evaluated once during static initialisation; the explicit init call makes the feature query
// valid even that early.
const bool processorHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Relaxed access is enough because the flag guards no other data.
std::atomic<bool> wideAllowed { true };

// Four positions start + t·step in double, their whole parts and the float fractions above them.
__attribute__((target("avx2"))) inline void positions(__m256d starts, __m256d steps, double t, __m128i& whole,
                                                     __m128& fraction)
{
    // Each position is computed from the start, not by repeated adding, so rounding does not build
    // up along the span.
    const __m256d at = _mm256_add_pd(starts, _mm256_mul_pd(_mm256_setr_pd(t, t + 1.0, t + 2.0, t + 3.0), steps));
    // Truncation equals floor only from zero upwards, and the whole part must fit 32 bits. With
    // start 10.25 and step 0.5, t = 3 gives 11.75: whole 11, fraction 0.75.
    whole = _mm256_cvttpd_epi32(at);
    fraction = _mm256_cvtpd_ps(_mm256_sub_pd(at, _mm256_cvtepi32_pd(whole)));
}
} // namespace

bool wide()
{
    return processorHasAvx2 && wideAllowed.load(std::memory_order_relaxed);
}

void allowWide(bool allowed)
{
    wideAllowed.store(allowed, std::memory_order_relaxed);
}

// Fills only full groups of eight and returns how many samples it wrote: m = 21 gives 16, leaving
// five to the caller. Nothing wraps at the ring's end here, so b must be readable up to one sample
// past the last whole position.
__attribute__((target("avx2"))) int readSource(const float* b, double start, double step, int m, float* source)
{
    const __m256d starts = _mm256_set1_pd(start);
    const __m256d steps = _mm256_set1_pd(step);
    int t = 0;
    for (; t + 8 <= m; t += 8)
    {
        __m128i lowWhole, highWhole;
        __m128 lowFraction, highFraction;
        positions(starts, steps, (double) t, lowWhole, lowFraction);
        positions(starts, steps, (double) (t + 4), highWhole, highFraction);
        const __m256i whole = _mm256_setr_m128i(lowWhole, highWhole);
        const __m256 fraction = _mm256_setr_m128(lowFraction, highFraction);
        const __m256 a = _mm256_i32gather_ps(b, whole, 4);
        const __m256 next = _mm256_i32gather_ps(b + 1, whole, 4);
        _mm256_storeu_ps(source + t, _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(next, a), fraction)));
    }
    return t;
}

__attribute__((target("avx2"))) int plainWindows(float phase0, float length, int m, float* window)
{
    const float* table = sinSquaredTable().values;
    const __m256 lengths = _mm256_set1_ps(length);
    const __m256 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 tableSize = _mm256_set1_ps(4096.0f);
    const __m256i last = _mm256_set1_epi32(4095);
    const __m256i zero = _mm256_setzero_si256();
    int t = 0;
    for (; t + 8 <= m; t += 8)
    {
        const __m256 phase = _mm256_add_ps(_mm256_set1_ps(phase0 + (float) t), steps);
        const __m256 at = _mm256_mul_ps(_mm256_div_ps(phase, lengths), tableSize);
        __m256i index = _mm256_cvttps_epi32(at);
        // The clamp keeps both gathers within table entries 0 to 4096. At phase equal to length,
        // at is 4096, the index becomes 4095 and the fraction 1, so the result is the last entry.
        index = _mm256_max_epi32(_mm256_min_epi32(index, last), zero);
        const __m256 lo = _mm256_i32gather_ps(table, index, 4);
        const __m256 hi = _mm256_i32gather_ps(table + 1, index, 4);
        const __m256 fraction = _mm256_sub_ps(at, _mm256_cvtepi32_ps(index));
        _mm256_storeu_ps(window + t, _mm256_add_ps(lo, _mm256_mul_ps(_mm256_sub_ps(hi, lo), fraction)));
    }
    return t;
}
#else
bool wide()
{
    return false;
}

void allowWide(bool) {}

// Zero samples done tells the caller that the whole span is still to be computed.
int readSource(const float*, double, double, int, float*)
{
    return 0;
}

int plainWindows(float, float, int, float*)
{
    return 0;
}
#endif
} // namespace GrainSteps
} // namespace Nimbet
