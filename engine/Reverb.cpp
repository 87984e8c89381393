// Feedback-delay-network reverb: input all-pass diffusion, eight modulated damped lines, Hadamard feedback.
#include "Reverb.h"

#include "Filters.h"
#include "SumOfSquares.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <emmintrin.h>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define NIMBET_REVERB_AVX 1
#endif

namespace Nimbet
{
namespace
{
constexpr double referenceRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Line and all-pass lengths in samples at the reference rate.
constexpr int lineLengthsAtReference[Reverb::lineCount] = { 1447, 1811, 2143, 2531, 2957, 3389, 3907, 4523 };
constexpr int allPassLengthsAtReference[Reverb::allPassCount] = { 142, 107, 379, 277, 165, 130, 402, 300 };

constexpr float allPassCoefficient = 0.62f;
constexpr float inputScale = 0.35f;
constexpr float matrixScale = 0.35355338f; // 1 / sqrt 8 keeps the Hadamard feedback orthogonal
constexpr float outputScale = 0.45f;
constexpr double modulationDepthSeconds = 0.0012;
constexpr double oscillatorRates[4] = { 1.03, 1.29, 1.55, 1.81 };
constexpr double oscillatorPhases[4] = { 1.0, 3.0, 5.0, 7.0 };
constexpr int modulatedLines[4] = { 1, 3, 5, 7 };
constexpr int steadyLines[4] = { 0, 2, 4, 6 }; // the lines without modulation
constexpr int modulationPeriod = 16;
// The size scale runs over 0.55 .. 1; a glide covers that whole span in this time. Slow enough that the
// read positions move at under 3 % of the writing speed (the tail bends by less than half a semitone).
constexpr double fullGlideSeconds = 1.5;

// Clamps that send a NaN to the lower bound, so a bad control cannot poison the lines.
float atLeast(float v, float lo) { return v > lo ? v : lo; }
float unitClamp(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// One all-pass step on a line given by its buffer, mask and the running write position.
inline float processAllPass(float* buffer, unsigned mask, unsigned position, int length, float x)
{
    const float d = buffer[(position - (unsigned) length) & mask];
    const float w = x + allPassCoefficient * d;
    buffer[position & mask] = w;
    return d - allPassCoefficient * w;
}

// Reads `delay` samples behind the write position with linear interpolation.
inline float readFractional(const float* buffer, unsigned mask, unsigned position, float delay)
{
    const int whole = (int) delay;
    const float fraction = delay - (float) whole;
    if (fraction == 0.0f)
        return buffer[(position - (unsigned) whole) & mask];
    // Position - delay lies between (position - whole - 1) and (position - whole).
    const unsigned i = position - (unsigned) whole - 1u;
    const float a = buffer[i & mask];
    const float b = buffer[(i + 1u) & mask];
    return a + (b - a) * (1.0f - fraction);
}

// The Hadamard butterflies of spans 1 and 2 inside four lanes, in that order: a + b in the lower
// lane of each pair, a - b in the upper (adding the negated value is the same as subtracting).
inline __m128 butterfliesWithinFour(__m128 v)
{
    const __m128 negateOdd = _mm_castsi128_ps(_mm_set_epi32((int) 0x80000000, 0, (int) 0x80000000, 0));
    const __m128 negateHigh = _mm_castsi128_ps(_mm_set_epi32((int) 0x80000000, (int) 0x80000000, 0, 0));
    v = _mm_add_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0)),
                   _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1)), negateOdd));
    return _mm_add_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 1, 0)),
                      _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 3, 2)), negateHigh));
}
} // namespace

void Reverb::prepare(float sampleRate)
{
    rate = sampleRate;
    scaleStep = 0.45 / (fullGlideSeconds * rate);
    gainGlideUpdates = std::max(1, (int) (0.02f * rate / (float) modulationPeriod));
    stale = true;
    const double scale = (double) rate / referenceRate;
    for (int k = 0; k < lineCount; ++k)
    {
        baseLengths[k] = (float) (scale * lineLengthsAtReference[k]);
        lines[k].allocate((int) (baseLengths[k] * 1.6f) + 68);
        lineData[k] = lines[k].buffer.data();
        lineMasks[k] = (unsigned) lines[k].mask;
    }
    for (int k = 0; k < allPassCount; ++k)
    {
        allPassLengths[k] = (int) (scale * allPassLengthsAtReference[k]);
        allPasses[k].allocate(allPassLengths[k] + 8);
        allPassData[k] = allPasses[k].buffer.data();
        allPassMasks[k] = (unsigned) allPasses[k].mask;
    }
    // A stretch of processBlock is no longer than the shortest all-pass and the shortest read of a line.
    blockLimit = maximumBlock;
    for (int k = 0; k < allPassCount; ++k)
        blockLimit = std::min(blockLimit, allPassLengths[k]);
    for (int k = 0; k < lineCount; ++k)
        blockLimit = std::min(blockLimit, (int) (baseLengths[k] * 0.55f - modulationDepthSeconds * rate) - 2);
    blockLimit = std::max(blockLimit, 1);
    // The modulation clock runs at pi / rate per sample, so one update period turns oscillator i by
    // its rate multiplier × 16 pi / rate.
    for (int i = 0; i < 4; ++i)
    {
        const double turn = oscillatorRates[i] * modulationPeriod * pi / rate;
        turnCos[i] = std::cos(turn);
        turnSin[i] = std::sin(turn);
    }
    reset();
}

void Reverb::set(const Settings& s)
{
    if (! stale && s.decay == lastSettings.decay && s.brightness == lastSettings.brightness
        && s.size == lastSettings.size)
        return;

    const bool first = stale;
    lastSettings = s;
    stale = false;

    const double decay = atLeast(s.decay, 0.1f);
    targetScale = 0.55 + 0.45 * unitClamp(s.size);
    const float corner = 2500.0f + 11500.0f * unitClamp(s.brightness);
    const float coefficient = onePoleCoefficient(corner, rate);

    for (int k = 0; k < lineCount; ++k)
    {
        // Each line loses 60 dB per `decay` seconds of its own (unmodulated) length at the size asked for.
        const float length = (float) (baseLengths[k] * targetScale);
        gains[k] = (float) std::pow(10.0, -3.0 * length / (decay * rate));
        targetFeedbackGains[k] = matrixScale * gains[k];
        dampingCoefficients[k] = coefficient;
    }
    gainUpdatesLeft = first ? 0 : gainGlideUpdates;
    if (first)
        std::copy(std::begin(targetFeedbackGains), std::end(targetFeedbackGains), std::begin(feedbackGains));

    if (first)
        currentScale = targetScale;
    gliding = currentScale != targetScale;
    if (! gliding)
        applyScale();
}

void Reverb::applyScale()
{
    for (int k = 0; k < lineCount; ++k)
        lengths[k] = (float) (baseLengths[k] * currentScale);
    for (int k : steadyLines)
    {
        const float delay = atLeast(lengths[k], 1.0f);
        SteadyRead& read = steadyReads[k];
        read.whole = (int) delay;
        const float fraction = delay - (float) read.whole;
        read.between = fraction != 0.0f;
        read.weight = 1.0f - fraction;
    }
}

void Reverb::glide()
{
    const double remaining = targetScale - currentScale;
    if (std::fabs(remaining) <= scaleStep)
    {
        currentScale = targetScale;
        gliding = false;
        applyScale();
        return;
    }
    currentScale += remaining > 0.0 ? scaleStep : -scaleStep;
    for (int k = 0; k < lineCount; ++k)
        lengths[k] = (float) (baseLengths[k] * currentScale);
}

void Reverb::reset()
{
    for (auto& line : lines)
        line.clear();
    for (auto& allPassLine : allPasses)
        allPassLine.clear();
    for (float& state : dampingStates)
        state = 0.0f;
    writePosition = 0;
    // With the sound gone there is nothing to glide: the size and gains asked for apply at once.
    gainUpdatesLeft = 0;
    std::copy(std::begin(targetFeedbackGains), std::end(targetFeedbackGains), std::begin(feedbackGains));
    if (gliding)
    {
        currentScale = targetScale;
        gliding = false;
        applyScale();
    }

    countdown = 0;
    for (int k = 0; k < lineCount; ++k)
    {
        modulationOffsets[k] = 0.0f;
        modulationSteps[k] = 0.0f;
    }
    const double depth = modulationDepthSeconds * rate;
    for (int i = 0; i < 4; ++i)
    {
        modulationOffsets[modulatedLines[i]] = (float) (depth * std::sin(oscillatorPhases[i]));
        // The first update looks one period ahead of time 0.
        const double angle = oscillatorRates[i] * modulationPeriod * pi / rate + oscillatorPhases[i];
        phasorCos[i] = std::cos(angle);
        phasorSin[i] = std::sin(angle);
    }
}

void Reverb::updateModulation()
{
    countdown = modulationPeriod;
    if (gainUpdatesLeft > 0)
    {
        --gainUpdatesLeft;
        for (int k = 0; k < lineCount; ++k)
            feedbackGains[k] = gainUpdatesLeft == 0 ? targetFeedbackGains[k]
                                                    : feedbackGains[k] + (targetFeedbackGains[k] - feedbackGains[k])
                                                                             / (float) (gainUpdatesLeft + 1);
    }
    const double depth = modulationDepthSeconds * rate;
    for (int i = 0; i < 4; ++i)
    {
        const int k = modulatedLines[i];
        const float target = (float) (depth * phasorSin[i]);
        modulationSteps[k] = (target - modulationOffsets[k]) / (float) modulationPeriod;

        const double c = phasorCos[i] * turnCos[i] - phasorSin[i] * turnSin[i];
        const double s = phasorSin[i] * turnCos[i] + phasorCos[i] * turnSin[i];
        // Pulls the phasor back onto the unit circle, so rounding cannot make it grow or shrink over hours.
        const double norm = 1.5 - 0.5 * (c * c + s * s);
        phasorCos[i] = c * norm;
        phasorSin[i] = s * norm;
    }
}

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void Reverb::feedbackStep(unsigned position, float injectLeft, float injectRight, float& outL, float& outR)
{
    // 2. Modulation: four slow sines, followed in straight 16-sample segments.
    if (countdown-- <= 1)
        updateModulation();

    // 3. Reads: the steady lines at their fixed positions, the modulated ones where their sines are.
    //    While the size glides, every line reads at its moving length.
    if (gliding)
        glide();
    alignas(16) float d[lineCount];
    if (gliding)
    {
        for (int k : steadyLines)
            d[k] = readFractional(lineData[k], lineMasks[k], position, atLeast(lengths[k], 1.0f));
    }
    else
    {
        for (int k : steadyLines)
        {
            const SteadyRead& read = steadyReads[k];
            const unsigned mask = lineMasks[k];
            const unsigned at = position - (unsigned) read.whole;
            const float b = lineData[k][at & mask];
            if (read.between)
            {
                const float a = lineData[k][(at - 1u) & mask];
                d[k] = a + (b - a) * read.weight;
            }
            else
                d[k] = b;
        }
    }
    for (int k : modulatedLines)
    {
        d[k] = readFractional(lineData[k], lineMasks[k], position, atLeast(lengths[k] + modulationOffsets[k], 1.0f));
        modulationOffsets[k] += modulationSteps[k];
    }

    // 4. Feedback through the Hadamard matrix (fast transform in natural order: spans 1, 2, 4), gain
    //    and damping per line, write.
    const __m128 low = butterfliesWithinFour(_mm_load_ps(d));
    const __m128 high = butterfliesWithinFour(_mm_load_ps(d + 4));
    const __m128 v[2] = { _mm_mul_ps(_mm_load_ps(feedbackGains), _mm_add_ps(low, high)),
                          _mm_mul_ps(_mm_load_ps(feedbackGains + 4), _mm_sub_ps(low, high)) };
    alignas(16) float written[lineCount];
    for (int h = 0; h < 2; ++h)
    {
        __m128 state = _mm_load_ps(dampingStates + 4 * h);
        state = _mm_add_ps(state, _mm_mul_ps(_mm_load_ps(dampingCoefficients + 4 * h), _mm_sub_ps(v[h], state)));
        _mm_store_ps(dampingStates + 4 * h, state);
        _mm_store_ps(written + 4 * h, _mm_add_ps(state, _mm_set1_ps(h == 0 ? injectLeft : injectRight)));
    }
    for (int k = 0; k < lineCount; ++k)
        lineData[k][position & lineMasks[k]] = written[k];

    // 5. Outputs from the values read this sample.
    outL = outputScale * (d[0] + 0.5f * d[1] - d[2] + d[4] - d[6]);
    outR = outputScale * (d[1] + 0.5f * d[2] - d[3] + d[5] - d[7]);
}

void Reverb::process(float inL, float inR, float& outL, float& outR)
{
    if (lineData[0] == nullptr)
    {
        outL = outR = 0.0f;
        return;
    }
    const unsigned position = writePosition;

    // 1. Input diffusion, four all-passes per channel.
    float left = inL;
    float right = inR;
    for (int k = 0; k < 4; ++k)
    {
        left = processAllPass(allPassData[k], allPassMasks[k], position, allPassLengths[k], left);
        right = processAllPass(allPassData[k + 4], allPassMasks[k + 4], position, allPassLengths[k + 4], right);
    }
    const float injectLeft = inputScale * left;
    const float injectRight = inputScale * right;

    feedbackStep(position, injectLeft, injectRight, outL, outR);
    writePosition = position + 1u;
}

namespace
{
// One all-pass over a stretch of samples in place. No read reaches a value the stretch writes (the all-pass is
// at least as long as the stretch), so the stretch splits into runs where neither the read nor the write
// wraps, and each run is a loop over contiguous samples with the same arithmetic per sample as processAllPass.
// Inlined into the plain and the AVX-512 version below, which differ only in how many samples a step takes.
__attribute__((always_inline)) inline void allPassRuns(float* buffer, unsigned mask, unsigned start, int length, float* x,
                                                       int count)
{
    for (int j = 0; j < count;)
    {
        const unsigned writeAt = (start + (unsigned) j) & mask;
        const unsigned readAt = (start + (unsigned) j - (unsigned) length) & mask;
        const int run = std::min(count - j, (int) (mask + 1u - std::max(writeAt, readAt)));
        const float* __restrict read = buffer + readAt;
        float* __restrict write = buffer + writeAt;
        float* __restrict values = x + j;
        for (int i = 0; i < run; ++i)
        {
            const float d = read[i];
            const float w = values[i] + allPassCoefficient * d;
            write[i] = w;
            values[i] = d - allPassCoefficient * w;
        }
        j += run;
    }
}

void allPassStretch(float* buffer, unsigned mask, unsigned start, int length, float* x, int count)
{
    allPassRuns(buffer, mask, start, length, x, count);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Sixteen samples a step where the processor has AVX-512.
__attribute__((target("avx512f"))) void allPassStretchSixteen(float* buffer, unsigned mask, unsigned start, int length,
                                                              float* x, int count)
{
    allPassRuns(buffer, mask, start, length, x, count);
}

const bool processorHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();
#endif

std::atomic<bool> sixteenWideAllPasses { true };

// The all-pass over a stretch, as wide as the processor and the switch allow.
void allPassStretchWidest(float* buffer, unsigned mask, unsigned start, int length, float* x, int count)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (processorHasAvx512 && sixteenWideAllPasses.load(std::memory_order_relaxed))
    {
        allPassStretchSixteen(buffer, mask, start, length, x, count);
        return;
    }
#endif
    allPassStretch(buffer, mask, start, length, x, count);
}
} // namespace

namespace
{
#ifdef NIMBET_REVERB_AVX
// Whether the processor (and the system) runs AVX instructions, asked once when the library loads.
const bool processorHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

// Each line's writes of a stretch from its rows (written[j][k] for line k at position start + j): eight samples at a
// time turned from rows into lines and stored as runs where they do not wrap. Returns the samples written.
__attribute__((target("avx"))) int writeLinesWide(float* const* lineData, const unsigned* lineMasks, unsigned start,
                                                 const float (*written)[Reverb::lineCount], int count)
{
    static_assert(Reverb::lineCount == 8, "eight lines to a register");
    int j = 0;
    for (; j + 8 <= count; j += 8)
    {
        __m256 row[8];
        for (int r = 0; r < 8; ++r)
            row[r] = _mm256_load_ps(written[j + r]);
        const __m256 t0 = _mm256_unpacklo_ps(row[0], row[1]), t1 = _mm256_unpackhi_ps(row[0], row[1]);
        const __m256 t2 = _mm256_unpacklo_ps(row[2], row[3]), t3 = _mm256_unpackhi_ps(row[2], row[3]);
        const __m256 t4 = _mm256_unpacklo_ps(row[4], row[5]), t5 = _mm256_unpackhi_ps(row[4], row[5]);
        const __m256 t6 = _mm256_unpacklo_ps(row[6], row[7]), t7 = _mm256_unpackhi_ps(row[6], row[7]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
        const __m256 line[8] = { _mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                                 _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                                 _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                                 _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31) };
        for (int k = 0; k < 8; ++k)
        {
            const unsigned mask = lineMasks[k];
            const unsigned at = (start + (unsigned) j) & mask;
            if (at + 8u <= mask + 1u)
                _mm256_storeu_ps(lineData[k] + at, line[k]);
            else
                for (int r = 0; r < 8; ++r)
                    lineData[k][(at + (unsigned) r) & mask] = written[j + r][k];
        }
    }
    return j;
}

// The modulated lines' reads of a stretch from their whole and fractional delays (row j, lane q for line q's read at
// position start + j), each as readFractional reads. A line whose whole delay holds over the stretch and whose reads
// do not wrap reads plain runs, eight samples at a time; the others read sample by sample. The rows come out as
// `modulated`.
__attribute__((target("avx"))) void readModulatedWide(const float* const* data, const unsigned* masks, unsigned start,
                                                     const int (*wholes)[4], const float (*fractions)[4], int count,
                                                     float (*modulated)[4])
{
    alignas(32) float columns[4][Reverb::maximumBlock];
    alignas(32) float fractionColumns[4][Reverb::maximumBlock];
    int turned = 0;
    for (; turned + 4 <= count; turned += 4)
    {
        __m128 r0 = _mm_load_ps(fractions[turned]), r1 = _mm_load_ps(fractions[turned + 1]);
        __m128 r2 = _mm_load_ps(fractions[turned + 2]), r3 = _mm_load_ps(fractions[turned + 3]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_store_ps(fractionColumns[0] + turned, r0);
        _mm_store_ps(fractionColumns[1] + turned, r1);
        _mm_store_ps(fractionColumns[2] + turned, r2);
        _mm_store_ps(fractionColumns[3] + turned, r3);
    }
    for (; turned < count; ++turned)
        for (int q = 0; q < 4; ++q)
            fractionColumns[q][turned] = fractions[turned][q];
    // Lanes whose whole delay is the same on every sample of the stretch.
    const __m128i firstWhole = _mm_load_si128(reinterpret_cast<const __m128i*>(wholes[0]));
    __m128i same = _mm_cmpeq_epi32(firstWhole, firstWhole);
    for (int j = 1; j < count; ++j)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(wholes[j])), firstWhole));
    const int steadyWholes = _mm_movemask_ps(_mm_castsi128_ps(same));

    const __m256 one = _mm256_set1_ps(1.0f);
    for (int q = 0; q < 4; ++q)
    {
        const int whole = wholes[0][q];
        const unsigned mask = masks[q];
        const unsigned at = start - (unsigned) whole;
        float* column = columns[q];
        const float* fraction = fractionColumns[q];
        int j = 0;
        if (((steadyWholes >> q) & 1) != 0 && ((at - 1u) & mask) + (unsigned) count <= mask)
        {
            const float* b = data[q] + (at & mask);
            for (; j + 8 <= count; j += 8)
            {
                const __m256 f = _mm256_load_ps(fraction + j);
                const __m256 vb = _mm256_loadu_ps(b + j), va = _mm256_loadu_ps(b + j - 1);
                const __m256 between = _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(vb, va), _mm256_sub_ps(one, f)));
                const __m256 onSample = _mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_EQ_OQ);
                _mm256_store_ps(column + j, _mm256_or_ps(_mm256_and_ps(onSample, vb), _mm256_andnot_ps(onSample, between)));
            }
        }
        for (; j < count; ++j)
        {
            const unsigned behind = start + (unsigned) j - (unsigned) wholes[j][q];
            const float b = data[q][behind & mask];
            const float a = data[q][(behind - 1u) & mask];
            column[j] = fraction[j] == 0.0f ? b : a + (b - a) * (1.0f - fraction[j]);
        }
    }
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        __m128 r0 = _mm_load_ps(columns[0] + j), r1 = _mm_load_ps(columns[1] + j);
        __m128 r2 = _mm_load_ps(columns[2] + j), r3 = _mm_load_ps(columns[3] + j);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_store_ps(modulated[j], r0);
        _mm_store_ps(modulated[j + 1], r1);
        _mm_store_ps(modulated[j + 2], r2);
        _mm_store_ps(modulated[j + 3], r3);
    }
    for (; j < count; ++j)
        for (int q = 0; q < 4; ++q)
            modulated[j][q] = columns[q][j];
}

// The Hadamard butterflies of spans 1 and 2 inside each four lanes of eight, as butterfliesWithinFour does in four.
__attribute__((target("avx"))) inline __m256 butterfliesWithinFours(__m256 v)
{
    const __m256 negateOdd = _mm256_castsi256_ps(_mm256_set_epi32((int) 0x80000000, 0, (int) 0x80000000, 0,
                                                                   (int) 0x80000000, 0, (int) 0x80000000, 0));
    const __m256 negateHigh = _mm256_castsi256_ps(_mm256_set_epi32((int) 0x80000000, (int) 0x80000000, 0, 0,
                                                                    (int) 0x80000000, (int) 0x80000000, 0, 0));
    v = _mm256_add_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0)),
                      _mm256_xor_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1)), negateOdd));
    return _mm256_add_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_xor_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 3, 2)), negateHigh));
}

// Step 4's feedback rows with all eight lines in one register: the same operations per line as the four-wide rows
// (the lower half holds lines 0 .. 3, the upper 4 .. 7; low + high below, low - high above).
__attribute__((target("avx"))) void feedbackWide(const float (*steady)[4], const float (*modulated)[4],
                                                const float (*gainSets)[Reverb::lineCount], const int* gainSetAt,
                                                int gainSetCount, float* dampingStates,
                                                const float* dampingCoefficients, const float* left, const float* right,
                                                float (*written)[Reverb::lineCount], int count)
{
    __m256 state = _mm256_loadu_ps(dampingStates);
    const __m256 coefficient = _mm256_loadu_ps(dampingCoefficients);
    __m256 gain = _mm256_setzero_ps();
    for (int j = 0, set = 0; j < count; ++j)
    {
        while (set < gainSetCount && gainSetAt[set] == j)
            gain = _mm256_load_ps(gainSets[set++]);
        const __m128 evens = _mm_load_ps(steady[j]), odds = _mm_load_ps(modulated[j]);
        const __m256 pairs = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(evens, odds)),
                                                  _mm_unpackhi_ps(evens, odds), 1);
        const __m256 halves = butterfliesWithinFours(pairs);          // low | high
        const __m256 swapped = _mm256_permute2f128_ps(halves, halves, 0x01); // high | low
        const __m256 mixed = _mm256_blend_ps(_mm256_add_ps(halves, swapped), _mm256_sub_ps(swapped, halves), 0xF0);
        const __m256 v = _mm256_mul_ps(gain, mixed);
        state = _mm256_add_ps(state, _mm256_mul_ps(coefficient, _mm256_sub_ps(v, state)));
        const __m256 input = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(inputScale * left[j])),
                                                  _mm_set1_ps(inputScale * right[j]), 1);
        _mm256_store_ps(written[j], _mm256_add_ps(state, input));
    }
    _mm256_storeu_ps(dampingStates, state);
}
#endif
} // namespace

void Reverb::allowSixteenWideAllPasses(bool allowed)
{
    sixteenWideAllPasses.store(allowed, std::memory_order_relaxed);
}

void Reverb::processBlock(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (lineData[0] == nullptr)
    {
        std::fill(outL, outL + std::max(n, 0), 0.0f);
        std::fill(outR, outR + std::max(n, 0), 0.0f);
        return;
    }
    for (int first = 0; first < n; first += blockLimit)
    {
        const int count = std::min(blockLimit, n - first);
        const unsigned start = writePosition;

        // 1. Input diffusion: each all-pass over the stretch in turn. Its reads lie further back than the
        //    stretch is long, so none of them sees a value this stretch writes.
        float left[maximumBlock], right[maximumBlock];
        std::copy(inL + first, inL + first + count, left);
        std::copy(inR + first, inR + first + count, right);
        for (int k = 0; k < 4; ++k)
        {
            allPassStretchWidest(allPassData[k], allPassMasks[k], start, allPassLengths[k], left, count);
            allPassStretchWidest(allPassData[k + 4], allPassMasks[k + 4], start, allPassLengths[k + 4], right, count);
        }

        // While the size glides every read moves sample by sample with the lengths: the plain steps.
        if (gliding)
        {
            for (int j = 0; j < count; ++j)
                feedbackStep(start + (unsigned) j, inputScale * left[j], inputScale * right[j], outL[first + j],
                             outR[first + j]);
            writePosition = start + (unsigned) count;
            continue;
        }

        // 2. - 3. Every line read lies further back than the stretch is long too, so all reads of the stretch
        //    come first, four values per sample for the steady lines (0, 2, 4, 6) and four for the modulated ones
        //    (1, 3, 5, 7). The steady lines read line by line; the modulated ones sample by sample as the
        //    modulation steps, and a feedback gain glide's new gains are kept for the samples from which they hold.
        alignas(16) float steady[maximumBlock][4];
        alignas(16) float modulated[maximumBlock][4];
        alignas(32) float gainSets[maximumBlock / modulationPeriod + 2][lineCount];
        int gainSetAt[maximumBlock / modulationPeriod + 2];
        int gainSetCount = 1;
        std::copy(std::begin(feedbackGains), std::end(feedbackGains), gainSets[0]);
        gainSetAt[0] = 0;
        for (int q = 0; q < 4; ++q)
        {
            const int k = steadyLines[q];
            const SteadyRead& read = steadyReads[k];
            const unsigned mask = lineMasks[k];
            const float* data = lineData[k];
            const unsigned at = start - (unsigned) read.whole;
            // Where the stretch's reads (one further back when between) do not wrap, they are one plain run.
            const bool plainRun = ((at - 1u) & mask) + (unsigned) count <= mask;
            float column[maximumBlock];
            if (read.between)
            {
                const float weight = read.weight;
                if (plainRun)
                {
                    const float* b = data + (at & mask);
                    for (int j = 0; j < count; ++j)
                        column[j] = b[j - 1] + (b[j] - b[j - 1]) * weight;
                }
                else
                    for (int j = 0; j < count; ++j)
                    {
                        const float b = data[(at + (unsigned) j) & mask];
                        const float a = data[(at + (unsigned) j - 1u) & mask];
                        column[j] = a + (b - a) * weight;
                    }
            }
            else
            {
                if (plainRun)
                    std::copy(data + (at & mask), data + (at & mask) + count, column);
                else
                    for (int j = 0; j < count; ++j)
                        column[j] = data[(at + (unsigned) j) & mask];
            }
            for (int j = 0; j < count; ++j)
                steady[j][q] = column[j];
        }
        {
            // The four modulated reads side by side, each lane as readFractional reads its line.
            const float* data[4];
            alignas(16) float lineLengths[4], offsets[4], steps[4];
            alignas(16) unsigned masks[4];
            for (int q = 0; q < 4; ++q)
            {
                const int k = modulatedLines[q];
                data[q] = lineData[k];
                lineLengths[q] = lengths[k];
                offsets[q] = modulationOffsets[k];
                steps[q] = modulationSteps[k];
                masks[q] = lineMasks[k];
            }
            // The reads' whole and fractional delays first, sample by sample as the modulation steps; then the reads.
            alignas(16) int wholes[maximumBlock][4];
            alignas(32) float fractions[maximumBlock][4];
            const __m128 lengthLanes = _mm_load_ps(lineLengths);
            const __m128i maskLanes = _mm_load_si128(reinterpret_cast<const __m128i*>(masks));
            const __m128 one = _mm_set1_ps(1.0f);
            __m128 offsetLanes = _mm_load_ps(offsets), stepLanes = _mm_load_ps(steps);
            for (int j = 0; j < count; ++j)
            {
                if (countdown-- <= 1)
                {
                    _mm_store_ps(offsets, offsetLanes);
                    for (int q = 0; q < 4; ++q)
                        modulationOffsets[modulatedLines[q]] = offsets[q];
                    const bool gainsMove = gainUpdatesLeft > 0;
                    updateModulation();
                    if (gainsMove)
                    {
                        std::copy(std::begin(feedbackGains), std::end(feedbackGains), gainSets[gainSetCount]);
                        gainSetAt[gainSetCount++] = j;
                    }
                    for (int q = 0; q < 4; ++q)
                        steps[q] = modulationSteps[modulatedLines[q]];
                    stepLanes = _mm_load_ps(steps);
                }
                // max(v, 1) is atLeast(v, 1), a NaN included; the truncation is the cast to int.
                const __m128 delay = _mm_max_ps(_mm_add_ps(lengthLanes, offsetLanes), one);
                const __m128i whole = _mm_cvttps_epi32(delay);
                _mm_store_si128(reinterpret_cast<__m128i*>(wholes[j]), whole);
                _mm_store_ps(fractions[j], _mm_sub_ps(delay, _mm_cvtepi32_ps(whole)));
                offsetLanes = _mm_add_ps(offsetLanes, stepLanes);
            }
            _mm_store_ps(offsets, offsetLanes);
            for (int q = 0; q < 4; ++q)
                modulationOffsets[modulatedLines[q]] = offsets[q];

#ifdef NIMBET_REVERB_AVX
            if (processorHasAvx)
                readModulatedWide(data, masks, start, wholes, fractions, count, modulated);
            else
#endif
                for (int j = 0; j < count; ++j)
                {
                    const __m128i whole = _mm_load_si128(reinterpret_cast<const __m128i*>(wholes[j]));
                    const __m128 fraction = _mm_load_ps(fractions[j]);
                    const __m128i behind = _mm_sub_epi32(_mm_set1_epi32((int) (start + (unsigned) j)), whole);
                    alignas(16) unsigned atB[4], atA[4];
                    _mm_store_si128(reinterpret_cast<__m128i*>(atB), _mm_and_si128(behind, maskLanes));
                    _mm_store_si128(reinterpret_cast<__m128i*>(atA),
                                    _mm_and_si128(_mm_sub_epi32(behind, _mm_set1_epi32(1)), maskLanes));
                    const __m128 b = _mm_setr_ps(data[0][atB[0]], data[1][atB[1]], data[2][atB[2]], data[3][atB[3]]);
                    const __m128 a = _mm_setr_ps(data[0][atA[0]], data[1][atA[1]], data[2][atA[2]], data[3][atA[3]]);
                    const __m128 between = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_sub_ps(one, fraction)));
                    const __m128 onSample = _mm_cmpeq_ps(fraction, _mm_setzero_ps());
                    _mm_store_ps(modulated[j], _mm_or_ps(_mm_and_ps(onSample, b), _mm_andnot_ps(onSample, between)));
                }
        }

        // 4. Feedback through the Hadamard matrix, gain and damping per line, row by row; then each line's
        //    writes over the stretch.
        alignas(32) float written[maximumBlock][lineCount];
#ifdef NIMBET_REVERB_AVX
        if (processorHasAvx)
            feedbackWide(steady, modulated, gainSets, gainSetAt, gainSetCount, dampingStates, dampingCoefficients, left,
                         right, written, count);
        else
#endif
        {
            __m128 stateLow = _mm_load_ps(dampingStates), stateHigh = _mm_load_ps(dampingStates + 4);
            const __m128 coefficientLow = _mm_load_ps(dampingCoefficients);
            const __m128 coefficientHigh = _mm_load_ps(dampingCoefficients + 4);
            __m128 gainLow = _mm_setzero_ps(), gainHigh = _mm_setzero_ps();
            for (int j = 0, set = 0; j < count; ++j)
            {
                while (set < gainSetCount && gainSetAt[set] == j)
                {
                    gainLow = _mm_load_ps(gainSets[set]);
                    gainHigh = _mm_load_ps(gainSets[set] + 4);
                    ++set;
                }
                const __m128 evens = _mm_load_ps(steady[j]), odds = _mm_load_ps(modulated[j]);
                const __m128 low = butterfliesWithinFour(_mm_unpacklo_ps(evens, odds));
                const __m128 high = butterfliesWithinFour(_mm_unpackhi_ps(evens, odds));
                const __m128 vLow = _mm_mul_ps(gainLow, _mm_add_ps(low, high));
                const __m128 vHigh = _mm_mul_ps(gainHigh, _mm_sub_ps(low, high));
                stateLow = _mm_add_ps(stateLow, _mm_mul_ps(coefficientLow, _mm_sub_ps(vLow, stateLow)));
                stateHigh = _mm_add_ps(stateHigh, _mm_mul_ps(coefficientHigh, _mm_sub_ps(vHigh, stateHigh)));
                _mm_store_ps(written[j], _mm_add_ps(stateLow, _mm_set1_ps(inputScale * left[j])));
                _mm_store_ps(written[j] + 4, _mm_add_ps(stateHigh, _mm_set1_ps(inputScale * right[j])));
            }
            _mm_store_ps(dampingStates, stateLow);
            _mm_store_ps(dampingStates + 4, stateHigh);
        }
        int written8 = 0;
#ifdef NIMBET_REVERB_AVX
        if (processorHasAvx)
            written8 = writeLinesWide(lineData, lineMasks, start, written, count);
#endif
        for (int k = 0; k < lineCount; ++k)
        {
            float* data = lineData[k];
            const unsigned mask = lineMasks[k];
            for (int j = written8; j < count;)
            {
                const unsigned at = (start + (unsigned) j) & mask;
                const int run = std::min(count - j, (int) (mask + 1u - at));
                for (int r = 0; r < run; ++r)
                    data[at + (unsigned) r] = written[j + r][k];
                j += run;
            }
        }

        // 5. Outputs from the values read.
        for (int j = 0; j < count; ++j)
        {
            const float* e = steady[j]; // lines 0, 2, 4, 6
            const float* o = modulated[j]; // lines 1, 3, 5, 7
            outL[first + j] = outputScale * (e[0] + 0.5f * o[0] - e[1] + e[2] - e[3]);
            outR[first + j] = outputScale * (o[0] + 0.5f * e[1] - o[1] + o[2] - o[3]);
        }
        writePosition = start + (unsigned) count;
    }
}

double Reverb::heldEnergy() const
{
    // Only what a read may still reach counts: a line is read at most its base length (the size scale is at
    // most 1, and a glide moves the reads back more slowly than the writes move on) plus the modulation depth
    // behind the write, and one sample further for the interpolation; an all-pass exactly its length behind.
    // Anything older is overwritten before any read gets to it. Two samples more stand for rounding.
    if (lineData[0] == nullptr)
        return 0.0;
    const double depth = modulationDepthSeconds * rate;
    double sum = 0.0;
    for (int k = 0; k < lineCount; ++k)
        sum += lastWrittenSumOfSquares(lineData[k], lineMasks[k], writePosition,
                                       (std::size_t) ((double) baseLengths[k] + depth) + 4);
    for (int k = 0; k < allPassCount; ++k)
        sum += lastWrittenSumOfSquares(allPassData[k], allPassMasks[k], writePosition,
                                       (std::size_t) allPassLengths[k] + 2);
    for (const float v : dampingStates)
        sum += (double) v * (double) v;
    return sum;
}

void Reverb::clearSound()
{
    for (auto& line : lines)
        std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
    for (auto& allPassLine : allPasses)
        std::fill(allPassLine.buffer.begin(), allPassLine.buffer.end(), 0.0f);
    for (float& state : dampingStates)
        state = 0.0f;
}

void Reverb::skipSilence(int n)
{
    RestClocks none;
    skipSilence(n, none);
}

void Reverb::skipSilence(int n, RestClocks& alongside)
{
    // Steps 2 and 3 of feedbackStep without the lines: what moves with time alone. Between modulation updates
    // (and while the size stands) each offset steps on by itself, one line after another: a stretch runs from an
    // update (whose own sample steps with the new steps) up to the next, beside the caller's clocks.
    for (int j = 0; j < n;)
    {
        if (gliding)
        {
            if (countdown-- <= 1)
                updateModulation();
            glide();
            for (int k : modulatedLines)
                modulationOffsets[k] += modulationSteps[k];
            alongside.run(1);
            ++j;
            continue;
        }
        int run;
        if (countdown <= 1)
        {
            updateModulation();
            run = 1 + std::min(n - j - 1, countdown - 1);
            countdown -= run - 1;
        }
        else
        {
            run = std::min(n - j, countdown - 1);
            countdown -= run;
        }
        float lanes[4], steps[4];
        for (int q = 0; q < 4; ++q)
        {
            lanes[q] = modulationOffsets[modulatedLines[q]];
            steps[q] = modulationSteps[modulatedLines[q]];
        }
        alongside.run(run, lanes, steps);
        for (int q = 0; q < 4; ++q)
            modulationOffsets[modulatedLines[q]] = lanes[q];
        j += run;
    }
    writePosition += (unsigned) std::max(n, 0);
}
} // namespace Nimbet
