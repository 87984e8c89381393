// Delay-line pitch shifter shared by the octave-up and octave-down stages and the glitter feedback.
#include "OctaveShifter.h"

#include "FastFloor.h"
#include "SinSquared.h"
#include "SumOfSquares.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define NIMBET_OCTAVE_SHIFTER_AVX 1
#endif

namespace Nimbet
{
namespace
{
#ifdef NIMBET_OCTAVE_SHIFTER_AVX
// Whether the processor (and the system) runs AVX instructions, asked once when the library loads.
const bool processorHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();

const bool processorHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0;
}();

std::atomic<bool> wideOutputsAllowed { true };
std::atomic<bool> sixteenWideAllowed { true };

// The outputs of a written stretch eight samples at a time, from the sweep phases of its samples: the same
// operations in the same order as OctaveShifter::output (and the table's read) for each sample; only the ring
// reads go one lane at a time. The taps of sample j are measured from write index start + j + 1.
__attribute__ ((target ("avx"))) int wideOutputs (const float* line, int mask, int start, float window,
                                                 const float* phases, float* outputs, int count)
{
    const float* table = sinSquaredTable().values;
    const __m256 halves = _mm256_set1_ps (0.5f);
    const __m256 ones = _mm256_set1_ps (1.0f);
    const __m256 twos = _mm256_set1_ps (2.0f);
    const __m256 zeros = _mm256_setzero_ps();
    const __m256 windows = _mm256_set1_ps (window);
    const __m256 tableSize = _mm256_set1_ps ((float) UnitTable::size);
    const __m256 lastEntry = _mm256_set1_ps ((float) (UnitTable::size - 1));
    int j = 0;
    for (; j + 8 <= count; j += 8)
    {
        const __m256 p = _mm256_loadu_ps (phases + j);
        const __m256 otherPhase = _mm256_blendv_ps (_mm256_sub_ps (p, halves), _mm256_add_ps (p, halves),
                                                    _mm256_cmp_ps (p, halves, _CMP_LT_OQ));

        // sin²(πp) from the table: the entry below clamped to 0 .. size - 1 (p lies in [0, 1), so clamping the
        // truncated position in float is the same), then the straight line to the next.
        const __m256 position = _mm256_mul_ps (p, tableSize);
        const __m256 below = _mm256_min_ps (_mm256_max_ps (_mm256_round_ps (position, _MM_FROUND_TO_ZERO), zeros), lastEntry);
        alignas (32) std::int32_t entries[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (entries), _mm256_cvttps_epi32 (below));
        const __m256 a = _mm256_setr_ps (table[entries[0]], table[entries[1]], table[entries[2]], table[entries[3]],
                                         table[entries[4]], table[entries[5]], table[entries[6]], table[entries[7]]);
        const __m256 b = _mm256_setr_ps (table[entries[0] + 1], table[entries[1] + 1], table[entries[2] + 1],
                                         table[entries[3] + 1], table[entries[4] + 1], table[entries[5] + 1],
                                         table[entries[6] + 1], table[entries[7] + 1]);
        const __m256 weight = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), _mm256_sub_ps (position, below)));

        // Both taps: a delay's whole part, whether it lies between two samples, and the fraction above the
        // earlier one, ceil(delay) - delay.
        __m256 taps[2];
        const __m256 tapPhases[2] = { p, otherPhase };
        for (int k = 0; k < 2; ++k)
        {
            const __m256 delay = _mm256_max_ps (_mm256_add_ps (twos, _mm256_mul_ps (tapPhases[k], windows)), ones);
            const __m256 whole = _mm256_round_ps (delay, _MM_FROUND_TO_ZERO);
            const __m256 between = _mm256_cmp_ps (whole, delay, _CMP_LT_OQ);
            const __m256 fraction = _mm256_and_ps (between, _mm256_sub_ps (_mm256_add_ps (whole, ones), delay));
            alignas (32) std::int32_t wholes[8], steps[8];
            _mm256_store_si256 (reinterpret_cast<__m256i*> (wholes), _mm256_cvttps_epi32 (whole));
            _mm256_store_ps (reinterpret_cast<float*> (steps), between);
            alignas (32) float early[8], late[8];
            for (int lane = 0; lane < 8; ++lane)
            {
                // steps[lane] is -1 (all bits) where the tap lies between samples, else 0.
                const int i = start + j + lane + 1 - wholes[lane] + steps[lane];
                early[lane] = line[i & mask];
                late[lane] = line[(i + 1) & mask];
            }
            const __m256 e = _mm256_load_ps (early);
            taps[k] = _mm256_add_ps (e, _mm256_mul_ps (_mm256_sub_ps (_mm256_load_ps (late), e), fraction));
        }
        _mm256_storeu_ps (outputs + j, _mm256_add_ps (_mm256_mul_ps (weight, taps[0]),
                                                      _mm256_mul_ps (_mm256_sub_ps (ones, weight), taps[1])));
    }
    return j;
}

// GCC 12 takes the undefined source operand inside its own AVX-512 conversion intrinsics for an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// wideOutputs sixteen samples at a time where the processor has AVX-512: the same operations in the same order
// for each sample, the table and ring reads as gathers.
__attribute__ ((target ("avx512f"))) int sixteenWideOutputs (const float* line, int mask, int start, float window,
                                                             const float* phases, float* outputs, int count)
{
    const float* table = sinSquaredTable().values;
    const __m512 halves = _mm512_set1_ps (0.5f);
    const __m512 ones = _mm512_set1_ps (1.0f);
    const __m512 twos = _mm512_set1_ps (2.0f);
    const __m512 zeros = _mm512_setzero_ps();
    const __m512 windows = _mm512_set1_ps (window);
    const __m512 tableSize = _mm512_set1_ps ((float) UnitTable::size);
    const __m512 lastEntry = _mm512_set1_ps ((float) (UnitTable::size - 1));
    const __m512i oneStep = _mm512_set1_epi32 (1);
    const __m512i maskLanes = _mm512_set1_epi32 (mask);
    const __m512i laneOffsets = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    constexpr int truncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    int j = 0;
    for (; j + 16 <= count; j += 16)
    {
        const __m512 p = _mm512_loadu_ps (phases + j);
        const __mmask16 lower = _mm512_cmp_ps_mask (p, halves, _CMP_LT_OQ);
        const __m512 otherPhase = _mm512_mask_blend_ps (lower, _mm512_sub_ps (p, halves), _mm512_add_ps (p, halves));

        const __m512 position = _mm512_mul_ps (p, tableSize);
        const __m512 below = _mm512_min_ps (_mm512_max_ps (_mm512_roundscale_ps (position, truncate), zeros), lastEntry);
        const __m512i entries = _mm512_cvttps_epi32 (below);
        const __m512 a = _mm512_i32gather_ps (entries, table, 4);
        const __m512 b = _mm512_i32gather_ps (_mm512_add_epi32 (entries, oneStep), table, 4);
        const __m512 weight = _mm512_add_ps (a, _mm512_mul_ps (_mm512_sub_ps (b, a), _mm512_sub_ps (position, below)));

        // Each tap's write index, start + j + lane + 1, less the whole delay and one more where it lies between.
        const __m512i writeIndices = _mm512_add_epi32 (_mm512_set1_epi32 (start + j + 1), laneOffsets);
        __m512 taps[2];
        const __m512 tapPhases[2] = { p, otherPhase };
        for (int k = 0; k < 2; ++k)
        {
            const __m512 delay = _mm512_max_ps (_mm512_add_ps (twos, _mm512_mul_ps (tapPhases[k], windows)), ones);
            const __m512 whole = _mm512_roundscale_ps (delay, truncate);
            const __mmask16 between = _mm512_cmp_ps_mask (whole, delay, _CMP_LT_OQ);
            const __m512 fraction = _mm512_maskz_sub_ps (between, _mm512_add_ps (whole, ones), delay);
            __m512i i = _mm512_sub_epi32 (writeIndices, _mm512_cvttps_epi32 (whole));
            i = _mm512_mask_sub_epi32 (i, between, i, oneStep);
            const __m512 e = _mm512_i32gather_ps (_mm512_and_si512 (i, maskLanes), line, 4);
            const __m512 l = _mm512_i32gather_ps (_mm512_and_si512 (_mm512_add_epi32 (i, oneStep), maskLanes), line, 4);
            taps[k] = _mm512_add_ps (e, _mm512_mul_ps (_mm512_sub_ps (l, e), fraction));
        }
        _mm512_storeu_ps (outputs + j, _mm512_add_ps (_mm512_mul_ps (weight, taps[0]),
                                                      _mm512_mul_ps (_mm512_sub_ps (ones, weight), taps[1])));
    }
    return j;
}
#pragma GCC diagnostic pop

// The outputs of a stretch as wide as the processor and the switches allow: sixteen, then eight at a time; returns
// how many were given.
int manyOutputs (const float* line, int mask, int start, float window, const float* phases, float* outputs, int count)
{
    int done = 0;
    if (processorHasAvx512 && sixteenWideAllowed.load (std::memory_order_relaxed))
        done = sixteenWideOutputs (line, mask, start, window, phases, outputs, count);
    return done + wideOutputs (line, mask, start + done, window, phases + done, outputs + done, count - done);
}

// How many of the phases, from the first, give outputs peek knows: phases[j] is that of call first + j, known
// where its shorter tap lies at least first + j + 3 samples back (see peek). Four at a time, with the same
// operations as there.
int knownRun (const float* phases, int length, int first, float window)
{
    int j = 0;
    const __m128 halves = _mm_set1_ps (0.5f), ones = _mm_set1_ps (1.0f), twos = _mm_set1_ps (2.0f);
    const __m128 windows = _mm_set1_ps (window), fours = _mm_set1_ps (4.0f);
    __m128 needed = _mm_setr_ps ((float) (first + 3), (float) (first + 4), (float) (first + 5), (float) (first + 6));
    for (; j + 4 <= length; j += 4)
    {
        const __m128 q = _mm_loadu_ps (phases + j);
        const __m128 below = _mm_cmplt_ps (q, halves);
        const __m128 other = _mm_or_ps (_mm_and_ps (below, _mm_add_ps (q, halves)),
                                         _mm_andnot_ps (below, _mm_sub_ps (q, halves)));
        // min(other, q) and max(1, x) pick as std::min (q, other) and std::max (x, 1.0f) do, not-a-number included.
        const __m128 shortest = _mm_max_ps (ones, _mm_add_ps (twos, _mm_mul_ps (_mm_min_ps (other, q), windows)));
        const int known = _mm_movemask_ps (_mm_cmpge_ps (shortest, needed));
        if (known != 15)
            return j + __builtin_ctz ((unsigned) ~known);
        needed = _mm_add_ps (needed, fours);
    }
    for (; j < length; ++j)
    {
        const float q = phases[j];
        const float otherPhase = q < 0.5f ? q + 0.5f : q - 0.5f;
        if (! (std::max (2.0f + std::min (q, otherPhase) * window, 1.0f) >= (float) (first + j + 3)))
            return j;
    }
    return length;
}
#endif
} // namespace

// Out of line and with everything by value, so the phase stays in a register from step to step.
#if defined(__GNUC__)
__attribute__ ((noinline))
#endif
float OctaveShifter::sweepOn (float p, float step, bool wide, float* phases, int count)
{
    if (wide)
    {
        for (int j = 0; j < count; ++j)
        {
            p += step;
            p -= floorOf (p);
            if (phases != nullptr)
                phases[j] = p;
        }
        return p;
    }
    for (int j = 0; j < count; ++j)
    {
        p += step;
        if (p >= 1.0f)
            p -= 1.0f;
        else if (p < 0.0f)
            p -= -1.0f;
        if (phases != nullptr)
            phases[j] = p;
    }
    return p;
}

void OctaveShifter::allowWideOutputs (bool allowed)
{
#ifdef NIMBET_OCTAVE_SHIFTER_AVX
    wideOutputsAllowed.store (allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}

void OctaveShifter::allowSixteenWideOutputs (bool allowed)
{
#ifdef NIMBET_OCTAVE_SHIFTER_AVX
    sixteenWideAllowed.store (allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}

void OctaveShifter::prepare (float windowSamples, int minimumLength)
{
    window = std::max (windowSamples, 1.0f);
    phaseStep = sweep / window;
    wideStep = ! (std::abs (phaseStep) < 1.0f);
    line.allocate (minimumLength);
    phase = 0.0f;
}

void OctaveShifter::reset()
{
    line.clear();
    phase = 0.0f;
}

// Inlined into process: both taps per sample, on every shifter of every moon.
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline float OctaveShifter::read (int writeIndex, float delay) const
{
    // The tap sits at writeIndex - delay, delay >= 1. Its floor is writeIndex - ceil(delay), and the
    // fraction above it, ceil(delay) - delay, is a whole number of the delay's last-place units below
    // one, so a float holds it exactly: the same position and fraction as the exact difference.
    const int whole = (int) delay;
    const bool between = (float) whole < delay;
    const int i = writeIndex - whole - (between ? 1 : 0);
    const float fraction = between ? (float) (whole + 1) - delay : 0.0f;
    const float a = line.at (i);
    const float b = line.at (i + 1);
    return a + (b - a) * fraction;
}

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline float OctaveShifter::output (int writeIndex, float p) const
{
    const float otherPhase = p < 0.5f ? p + 0.5f : p - 0.5f;
    const float weight = sinSquared (p);
    const float tap1 = read (writeIndex, std::max (2.0f + p * window, 1.0f));
    const float tap2 = read (writeIndex, std::max (2.0f + otherPhase * window, 1.0f));
    return weight * tap1 + (1.0f - weight) * tap2;
}

float OctaveShifter::process (float input)
{
    if (! line.isAllocated())
        return 0.0f;
    line.at (line.writeIndex) = input;
    line.writeIndex = (line.writeIndex + 1) & line.mask;
    advance (phase);
    return output (line.writeIndex, phase);
}

void OctaveShifter::processBlock (const float* input, float* outputs, int n)
{
    constexpr int stretch = 64;
    // A tap of call j reads at most ceil(2 + window) + 1 samples behind its write index; the samples the
    // stretch writes after it must not wrap around onto those.
    if (! line.isAllocated() || ! ((float) line.size > window + (float) stretch + 8.0f))
    {
        for (int j = 0; j < n; ++j)
            outputs[j] = process (input[j]);
        return;
    }
    for (int first = 0; first < n; first += stretch)
    {
        const int count = std::min (stretch, n - first);
        const int start = line.writeIndex;
        for (int j = 0; j < count; ++j)
            line.at (start + j) = input[first + j];
        line.writeIndex = (start + count) & line.mask;
        float p = phase;
#ifdef NIMBET_OCTAVE_SHIFTER_AVX
        if (processorHasAvx && wideOutputsAllowed.load (std::memory_order_relaxed))
        {
            // The sweep's phases one after another (each step rounds on the last), then the outputs eight or sixteen
            // at once.
            float phases[stretch];
            phase = sweepOn (p, phaseStep, wideStep, phases, count);
            const int done = manyOutputs (line.buffer.data(), line.mask, start, window, phases, outputs + first, count);
            for (int j = done; j < count; ++j)
                outputs[first + j] = output ((start + j + 1) & line.mask, phases[j]);
            continue;
        }
#endif
        for (int j = 0; j < count; ++j)
        {
            advance (p);
            outputs[first + j] = output ((start + j + 1) & line.mask, p);
        }
        phase = p;
    }
}

int OctaveShifter::peek (float* outputs, int count) const
{
    if (! line.isAllocated())
    {
        std::fill (outputs, outputs + std::max (count, 0), 0.0f);
        return std::max (count, 0);
    }
    float p = phase;
    // Call j writes the sample j after the first; a tap `delay` back reads at most the sample
    // ceil(delay) - 2 before its own, which must come before the first call.
    const auto known = [this] (float q, int j) {
        const float otherPhase = q < 0.5f ? q + 0.5f : q - 0.5f;
        const float shortest = std::max (2.0f + std::min (q, otherPhase) * window, 1.0f);
        return shortest >= (float) (j + 3);
    };
#ifdef NIMBET_OCTAVE_SHIFTER_AVX
    if (processorHasAvx && wideOutputsAllowed.load (std::memory_order_relaxed))
    {
        // The phases as far as the outputs are known, then those outputs eight or sixteen at a time.
        constexpr int stretch = 64;
        for (int first = 0; first < count; first += stretch)
        {
            const int length = std::min (stretch, count - first);
            float phases[stretch];
            p = sweepOn (p, phaseStep, wideStep, phases, length);
            const int given = knownRun (phases, length, first, window);
            const int start = line.writeIndex + first;
            const int done = manyOutputs (line.buffer.data(), line.mask, start, window, phases, outputs + first, given);
            for (int j = done; j < given; ++j)
                outputs[first + j] = output ((start + j + 1) & line.mask, phases[j]);
            if (given < length)
                return first + given;
        }
        return count;
    }
#endif
    for (int j = 0; j < count; ++j)
    {
        advance (p);
        if (! known (p, j))
            return j;
        outputs[j] = output ((line.writeIndex + j + 1) & line.mask, p);
    }
    return count;
}

double OctaveShifter::lineEnergy() const
{
    // Only what a tap may still reach counts: a tap reads at most 2 + window samples back (the sweep phase
    // stays below 2), and one further for the interpolation; anything older is overwritten before a tap gets to it.
    if (! line.isAllocated())
        return 0.0;
    return lastWrittenSumOfSquares (line.buffer.data(), (unsigned) line.mask, (unsigned) line.writeIndex,
                                    (std::size_t) (2.0f * window) + 6);
}

void OctaveShifter::skipSilence (int n)
{
    if (! line.isAllocated() || n <= 0)
        return;
    line.writeIndex = (line.writeIndex + n) & line.mask;
    phase = sweepOn (phase, phaseStep, wideStep, nullptr, n);
}

void OctaveShifter::skipSilence (int n, RestClocks& alongside)
{
    if (! line.isAllocated() || n <= 0)
        return;
    if (wideStep || alongside.sweeps() >= 4)
    {
        skipSilence (n);
        return;
    }
    line.writeIndex = (line.writeIndex + n) & line.mask;
    alongside.add (SweepTurn { &phase, phaseStep });
}
} // namespace Nimbet
