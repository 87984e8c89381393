// Capture grains: length, pitch, start inside the kept capture, pan and gain, and their rendering.
#include "CaptureGrains.h"

#include "Filters.h"
#include "GrainWindows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <atomic>
#include <immintrin.h>
#define NIMBET_CAPTURE_GRAINS_AVX 1
#endif

namespace Nimbet
{
namespace
{
    constexpr float halfPi = 1.57079632679489661923f;
}

bool startCaptureGrain(Grain& slot, bool octave, CaptureGrainKind kind, float voiceRatio, bool frozen,
                       const CaptureGrainControls& c, const CaptureView& capture, XorShift32& random)
{
    const float rate = c.rate;
    const float m = c.massive;

    const float seconds = octave ? 0.025f + 0.06f * random.uniform()
                                 : 0.12f + 0.12f * random.uniform() + 0.3f * c.bloom;
    const float length = seconds * rate;

    const float base = octave ? (random.uniform() < 0.55f ? 2.0f : 4.0f)
                              : (random.uniform() < 0.6f ? 1.0f : 2.0f);
    const float cents = (2.0f * random.uniform() - 1.0f) * (9.0f * m + 18.0f * c.swirl + 3.0f);
    float ratio = base * std::pow(2.0f, cents / 1200.0f);

    if (kind == CaptureGrainKind::freezeVoice)
    {
        ratio *= voiceRatio;
        if (ratio > 4.5f)
            return false;
    }

    const std::int64_t span = (std::int64_t) (length * ratio);

    std::int64_t start;
    if (frozen || kind == CaptureGrainKind::freezeVoice)
    {
        const std::int64_t f = capture.freezePosition;
        const std::int64_t window = std::min(f, (std::int64_t) (3.0f * rate));
        start = f - (std::int64_t) ((double) window * (double) random.uniform());
        if (start + span + 16 > f)
            start = f - span - 16;
    }
    else
    {
        start = capture.writeCount - span - (std::int64_t) (random.uniform() * (0.5f * c.swirl + 0.02f) * rate) - 16;
        // Released from a freeze, the ring holds the sound before it followed at once by the sound after it:
        // a grain that would read across that edge reads the stretch just before it instead.
        if (start < capture.joinPosition && start + span + 16 > capture.joinPosition)
            start = capture.joinPosition - span - 16;
    }

    // The grain may only read samples the ring still holds.
    if (start < 0 || capture.writeCount - start > (std::int64_t) capture.length - 16)
        return false;

    const float width = std::min(1.0f, 0.5f * m + (0.65f * c.swirl + 0.3f) * (octave ? 1.0f : 0.8f));
    const float p = 0.5f + (2.0f * random.uniform() - 1.0f) * 0.5f * width;

    const float gain = octave ? 0.6f
                              : 0.8f / std::sqrt(std::max(1.0f, (20.0f * c.bloom + 6.0f) * length / rate));

    float endAngle = p * halfPi;
    if (kind == CaptureGrainKind::free && octave && m > 0.45f)
    {
        // Octave grains of a massive sound travel across the image.
        const float w = smoothstep(std::clamp((m - 0.45f) / 0.55f, 0.0f, 1.0f));
        const float q = std::clamp(1.0f - p + (2.0f * random.uniform() - 1.0f) * 0.25f, 0.0f, 1.0f);
        endAngle = (p + (q - p) * w) * halfPi;
    }

    slot.active = true;
    slot.octave = octave;
    slot.version = versionForRatio(ratio);
    slot.position = (double) start;
    slot.step = ratio;
    slot.gain = gain;
    slot.panStartL = std::cos(p * halfPi);
    slot.panStartR = std::sin(p * halfPi);
    slot.panEndL = std::cos(endAngle);
    slot.panEndR = std::sin(endAngle);
    slot.phase = 0.0f;
    slot.length = length;
    slot.wrapBase = 0; // the first rendered sample finds it
    return true;
}

namespace
{
    // 2^k as a double, built from its bits, for -1022 <= k <= 1023 (a normal number). Multiplying by it is
    // exact, as std::ldexp is, but needs no library call in the per-grain path.
    inline double powerOfTwo(int k)
    {
        const std::uint64_t bits = (std::uint64_t) (k + 1023) << 52;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Whether m interpolated source samples of a forward grain can be read at once with exactly what m chained
    // additions would give: every position is then a multiple of the step's lowest bit small enough for a double
    // to hold it, so each addition is exact and position t is start + t·step (start measured from the ring
    // window's base); and no read crosses the ring's end. When they can, moves position and wrapBase past the
    // piece and gives start; else returns false, touching nothing.
    bool planPieceAtOnce(std::int64_t n, double step, int m, double& position, std::int64_t& wrapBase,
                         double& startInRing)
    {
        if (! (step > 0.0 && step < 1.0e6 && position >= 0.0 && position < 4.0e18))
            return false;
        // step = odd × 2^lowBit (a float has at most 24 significant bits). A positive float below 1e6 has a
        // frexp exponent from -148 to 20, so every power of two below stays a normal double. The exponent
        // is read from the bits, as frexp gives it for a normal double (a subnormal one takes the other path).
        std::uint64_t stepBits;
        std::memcpy(&stepBits, &step, sizeof stepBits);
        const int biased = (int) ((stepBits >> 52) & 0x7ff);
        if (biased == 0)
            return false;
        const int exponent = biased - 1022;
        const auto scaled = (std::uint64_t) (step * powerOfTwo(24 - exponent));
        if (scaled == 0)
            return false;
        const int lowBit = std::min(exponent - 24 + __builtin_ctzll(scaled), 0);
        const double last = position + (double) m * step;
        if (! (last < powerOfTwo(53 + lowBit)))
            return false;
        // position is at most last, so units is below 2^53: its truncation to an integer is exact, and for a
        // value not below 0 it is its floor.
        const double units = position * powerOfTwo(-lowBit);
        if (units != (double) (std::int64_t) units)
            return false;

        // The ring window the first read lands in, found exactly as the one-sample loop would find it.
        const auto whole = (std::int64_t) position;
        std::int64_t first = whole - wrapBase;
        std::int64_t base = wrapBase;
        if (first >= n || first < 0)
        {
            first = whole % n;
            base = whole - first;
        }
        const double start = position - (double) base;
        if (! (start + (double) (m - 1) * step + 1.0 < (double) n))
            return false;
        wrapBase = base;
        position = last;
        startInRing = start;
        return true;
    }

    // Reads the m interpolated source samples of a piece planned by planPieceAtOnce.
    void readPlannedPiece(const float* b, double start, double step, int m, float* source)
    {
        int t = 0;
#if defined(__SSE2__)
        const __m128d starts = _mm_set1_pd(start);
        const __m128d steps = _mm_set1_pd(step);
        for (; t + 4 <= m; t += 4)
        {
            const __m128d low = _mm_add_pd(starts, _mm_mul_pd(_mm_setr_pd((double) t, (double) (t + 1)), steps));
            const __m128d high = _mm_add_pd(starts, _mm_mul_pd(_mm_setr_pd((double) (t + 2), (double) (t + 3)), steps));
            const __m128i lowIndex = _mm_cvttpd_epi32(low);
            const __m128i highIndex = _mm_cvttpd_epi32(high);
            const __m128 fraction = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(low, _mm_cvtepi32_pd(lowIndex))),
                                                  _mm_cvtpd_ps(_mm_sub_pd(high, _mm_cvtepi32_pd(highIndex))));
            alignas(16) std::int32_t k[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_unpacklo_epi64(lowIndex, highIndex));
            const __m128 a = _mm_setr_ps(b[k[0]], b[k[1]], b[k[2]], b[k[3]]);
            const __m128 next = _mm_setr_ps(b[k[0] + 1], b[k[1] + 1], b[k[2] + 1], b[k[3] + 1]);
            _mm_store_ps(source + t, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(next, a), fraction)));
        }
#endif
        for (; t < m; ++t)
        {
            const double at = start + (double) t * step;
            const auto i = (std::int64_t) at;
            const float a = b[i];
            source[t] = a + (b[i + 1] - a) * (float) (at - (double) i);
        }
    }

    // Reads m interpolated source samples at once when planPieceAtOnce allows it; returns false, touching
    // nothing, when it does not.
    bool readPieceAtOnce(const float* b, std::int64_t n, double step, int m, double& position,
                         std::int64_t& wrapBase, float* source)
    {
        double start = 0.0;
        if (! planPieceAtOnce(n, step, m, position, wrapBase, start))
            return false;
        readPlannedPiece(b, start, step, m, source);
        return true;
    }

    // What one piece of a grain renders, for the eight-lane path.
    struct PieceShape
    {
        const float* buffer;
        double start, step;
        float phase0, length, rate, gain, panL, panR, travelL, travelR;
        bool octave, movingPan;
    };

    // One sample of a planned piece, the source read, window and pan exactly as the four-lane path and the
    // one-sample rendering work them out.
    inline void renderPlannedSample(const PieceShape& p, int t, float* outL, float* outR)
    {
        const double at = p.start + (double) t * p.step;
        const auto i = (std::int64_t) at;
        const float a = p.buffer[i];
        const float source = a + (p.buffer[i + 1] - a) * (float) (at - (double) i);
        const float phase = p.phase0 + (float) t;
        const float window = p.octave ? percussiveWindow(phase / p.length, phase, p.rate) : plainWindow(phase / p.length);
        const float v = window * source * p.gain;
        if (p.movingPan)
        {
            const float x = phase / p.length;
            outL[t] += v * (p.panL + x * p.travelL);
            outR[t] += v * (p.panR + x * p.travelR);
        }
        else
        {
            outL[t] += v * p.panL;
            outR[t] += v * p.panR;
        }
    }

#ifdef NIMBET_CAPTURE_GRAINS_AVX
    // Two 64-bit pairs, b[i], b[i + 1] then b[j], b[j + 1], in one register (loads of any alignment).
    inline __m128 loadPairs(const float* b, std::int32_t i, std::int32_t j)
    {
        const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(b + i));
        return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(b + j));
    }

    // Whether the processor (and the system) runs AVX instructions, asked once when the library loads.
    const bool processorHasAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();

    // And whether it runs the 512-bit AVX-512 foundation instructions.
    const bool processorHasAvx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();

    std::atomic<int> laneLimit { 16 };

    // The widest pass the processor has and the tests allow: 16, 8 or 4 lanes.
    int spanLanes()
    {
        const int limit = laneLimit.load(std::memory_order_relaxed);
        if (processorHasAvx512 && limit >= 16)
            return 16;
        return processorHasAvx && limit >= 8 ? 8 : 4;
    }

    // A planned piece eight samples at a time in one pass: source, window, gain and pan with the same operations
    // in the same order as the four-lane passes (and so as the one-sample rendering), the leftover samples one
    // at a time.
    __attribute__((target("avx"))) void renderPlannedPieceWide(const PieceShape& p, int m, float* outL, float* outR)
    {
        const float* b = p.buffer;
        const __m256d starts = _mm256_set1_pd(p.start);
        const __m256d steps = _mm256_set1_pd(p.step);
        const __m256 lengths = _mm256_set1_ps(p.length);
        const __m256 ones = _mm256_set1_ps(1.0f);
        const __m256 offsets = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
        const __m256 gains = _mm256_set1_ps(p.gain);
        const __m256 pansL = _mm256_set1_ps(p.panL);
        const __m256 pansR = _mm256_set1_ps(p.panR);
        const __m256 travelsL = _mm256_set1_ps(p.travelL);
        const __m256 travelsR = _mm256_set1_ps(p.travelR);
        const float* decay = decayTable().values;
        const __m256 onsetLengths = _mm256_set1_ps(0.004f * p.rate);
        const __m256 tableSize = _mm256_set1_ps(4096.0f);
        const __m128i last = _mm_set1_epi32(4095);
        const __m128i zero = _mm_setzero_si128();
        // Held in locals: the stores to the pair could otherwise alias the shape and reload them every step.
        const bool octave = p.octave, movingPan = p.movingPan;
        const float phase0 = p.phase0;

        // Every position start + t·step of a planned piece is a double held exactly, so each is also the last
        // one plus eight steps: the positions move on by one exact addition per eight samples.
        const __m256d eightSteps = _mm256_mul_pd(_mm256_set1_pd(8.0), steps);
        __m256d low = _mm256_add_pd(starts, _mm256_mul_pd(_mm256_setr_pd(0.0, 1.0, 2.0, 3.0), steps));
        __m256d high = _mm256_add_pd(starts, _mm256_mul_pd(_mm256_setr_pd(4.0, 5.0, 6.0, 7.0), steps));
        int t = 0;
        for (; t + 8 <= m; t += 8, low = _mm256_add_pd(low, eightSteps), high = _mm256_add_pd(high, eightSteps))
        {
            // Source: positions in double, the ring index truncated, the fraction in float.
            const __m128i lowIndex = _mm256_cvttpd_epi32(low);
            const __m128i highIndex = _mm256_cvttpd_epi32(high);
            const __m256 fraction = _mm256_insertf128_ps(
                _mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_sub_pd(low, _mm256_cvtepi32_pd(lowIndex)))),
                _mm256_cvtpd_ps(_mm256_sub_pd(high, _mm256_cvtepi32_pd(highIndex))), 1);
            alignas(16) std::int32_t k[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(k), lowIndex);
            _mm_store_si128(reinterpret_cast<__m128i*>(k + 4), highIndex);
            // Each read takes a sample and the one after it as one 64-bit pair; lanes 0-1 and 4-5 share one
            // register, 2-3 and 6-7 another, and one in-lane shuffle each parts them into a and next.
            const __m256 first = _mm256_insertf128_ps(_mm256_castps128_ps256(loadPairs(b, k[0], k[1])),
                                                      loadPairs(b, k[4], k[5]), 1);
            const __m256 second = _mm256_insertf128_ps(_mm256_castps128_ps256(loadPairs(b, k[2], k[3])),
                                                       loadPairs(b, k[6], k[7]), 1);
            const __m256 a = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 next = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
            const __m256 source = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(next, a), fraction));

            // Window.
            const __m256 phase = _mm256_add_ps(_mm256_set1_ps(phase0 + (float) t), offsets);
            const __m256 x = _mm256_div_ps(phase, lengths);
            __m256 window;
            if (octave)
            {
                const __m256 at = _mm256_mul_ps(x, tableSize);
                const __m256i wholeAt = _mm256_cvttps_epi32(at);
                __m128i halves[2] = { _mm256_castsi256_si128(wholeAt), _mm256_extractf128_si256(wholeAt, 1) };
                for (auto& index : halves)
                {
                    const __m128i above = _mm_cmpgt_epi32(index, last);
                    index = _mm_or_si128(_mm_andnot_si128(above, index), _mm_and_si128(above, last));
                    index = _mm_andnot_si128(_mm_cmplt_epi32(index, zero), index);
                }
                alignas(16) std::int32_t d[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(d), halves[0]);
                _mm_store_si128(reinterpret_cast<__m128i*>(d + 4), halves[1]);
                const __m256 lo = _mm256_setr_ps(decay[d[0]], decay[d[1]], decay[d[2]], decay[d[3]], decay[d[4]],
                                                 decay[d[5]], decay[d[6]], decay[d[7]]);
                const __m256 hi = _mm256_setr_ps(decay[d[0] + 1], decay[d[1] + 1], decay[d[2] + 1], decay[d[3] + 1],
                                                 decay[d[4] + 1], decay[d[5] + 1], decay[d[6] + 1], decay[d[7] + 1]);
                const __m256i index = _mm256_insertf128_si256(_mm256_castsi128_si256(halves[0]), halves[1], 1);
                const __m256 tableFraction = _mm256_sub_ps(at, _mm256_cvtepi32_ps(index));
                const __m256 fall = _mm256_add_ps(lo, _mm256_mul_ps(_mm256_sub_ps(hi, lo), tableFraction));
                const __m256 inOnset = _mm256_cmp_ps(phase, onsetLengths, _CMP_LT_OQ);
                const __m256 onset = _mm256_or_ps(_mm256_and_ps(inOnset, _mm256_div_ps(phase, onsetLengths)),
                                                  _mm256_andnot_ps(inOnset, ones));
                window = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(ones, x), fall), onset);
            }
            else
            {
                using namespace PlainWindowSeries;
                const __m256 y = _mm256_min_ps(_mm256_sub_ps(ones, x), x); // std::min(x, 1 - x)
                const __m256 y2 = _mm256_mul_ps(y, y);
                __m256 s = _mm256_add_ps(_mm256_set1_ps(c9), _mm256_mul_ps(y2, _mm256_set1_ps(c11)));
                s = _mm256_add_ps(_mm256_set1_ps(c7), _mm256_mul_ps(y2, s));
                s = _mm256_add_ps(_mm256_set1_ps(c5), _mm256_mul_ps(y2, s));
                s = _mm256_add_ps(_mm256_set1_ps(c3), _mm256_mul_ps(y2, s));
                s = _mm256_add_ps(_mm256_set1_ps(c1), _mm256_mul_ps(y2, s));
                const __m256 sine = _mm256_mul_ps(y, s);
                window = _mm256_mul_ps(sine, sine);
            }

            // Gain and pan, added to the pair.
            const __m256 v = _mm256_mul_ps(_mm256_mul_ps(window, source), gains);
            __m256 gainL = pansL, gainR = pansR;
            if (movingPan)
            {
                gainL = _mm256_add_ps(pansL, _mm256_mul_ps(x, travelsL));
                gainR = _mm256_add_ps(pansR, _mm256_mul_ps(x, travelsR));
            }
            _mm256_storeu_ps(outL + t, _mm256_add_ps(_mm256_loadu_ps(outL + t), _mm256_mul_ps(v, gainL)));
            _mm256_storeu_ps(outR + t, _mm256_add_ps(_mm256_loadu_ps(outR + t), _mm256_mul_ps(v, gainR)));
        }
        for (; t < m; ++t)
            renderPlannedSample(p, t, outL, outR);
    }

    // GCC 12's AVX-512 conversions start from a deliberately undefined register and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

    // Four 128-bit quarters as one register.
    __attribute__((target("avx512f"))) inline __m512 quarters(__m128 q0, __m128 q1, __m128 q2, __m128 q3)
    {
        const __m512 lowHalf = _mm512_insertf32x4(_mm512_castps128_ps512(q0), q1, 1);
        return _mm512_insertf32x4(_mm512_insertf32x4(lowHalf, q2, 2), q3, 3);
    }

    // values[k[l]] into a and values[k[l] + 1] into next for each of the sixteen lanes l: pairs of lanes in the
    // four 128-bit quarters of two registers, parted by one in-quarter shuffle each.
    __attribute__((target("avx512f"))) inline void loadSixteenPairs(const float* values, const std::int32_t* k,
                                                                     __m512& a, __m512& next)
    {
        const __m512 first = quarters(loadPairs(values, k[0], k[1]), loadPairs(values, k[4], k[5]),
                                      loadPairs(values, k[8], k[9]), loadPairs(values, k[12], k[13]));
        const __m512 second = quarters(loadPairs(values, k[2], k[3]), loadPairs(values, k[6], k[7]),
                                       loadPairs(values, k[10], k[11]), loadPairs(values, k[14], k[15]));
        a = _mm512_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        next = _mm512_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
    }

    // Two halves of eight floats as one register of sixteen.
    __attribute__((target("avx512f"))) inline __m512 joinHalves(__m256 low, __m256 high)
    {
        return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
    }

    // A planned piece sixteen samples at a time: every lane works out exactly what the eight-lane pass (and the
    // one-sample rendering) does, the last samples through the eight-lane pass.
    __attribute__((target("avx512f"))) void renderPlannedPieceWidest(const PieceShape& p, int m, float* outL,
                                                                     float* outR)
    {
        const float* b = p.buffer;
        const __m512d steps = _mm512_set1_pd(p.step);
        const __m512d sixteenSteps = _mm512_mul_pd(_mm512_set1_pd(16.0), steps);
        const __m512d starts = _mm512_set1_pd(p.start);
        __m512d low = _mm512_add_pd(starts, _mm512_mul_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), steps));
        __m512d high = _mm512_add_pd(starts, _mm512_mul_pd(_mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15), steps));
        const __m512 lengths = _mm512_set1_ps(p.length);
        const __m512 ones = _mm512_set1_ps(1.0f);
        const __m512 offsets = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m512 gains = _mm512_set1_ps(p.gain);
        const __m512 pansL = _mm512_set1_ps(p.panL);
        const __m512 pansR = _mm512_set1_ps(p.panR);
        const __m512 travelsL = _mm512_set1_ps(p.travelL);
        const __m512 travelsR = _mm512_set1_ps(p.travelR);
        const float* decay = decayTable().values;
        const __m512 onsetLengths = _mm512_set1_ps(0.004f * p.rate);
        const __m512 tableSize = _mm512_set1_ps(4096.0f);
        const __m512i last = _mm512_set1_epi32(4095);
        const __m512i zero = _mm512_setzero_si512();
        const bool octave = p.octave, movingPan = p.movingPan;
        const float phase0 = p.phase0;

        int t = 0;
        for (; t + 16 <= m; t += 16, low = _mm512_add_pd(low, sixteenSteps), high = _mm512_add_pd(high, sixteenSteps))
        {
            // Source: positions in double, the ring index truncated, the fraction in float.
            const __m256i lowIndex = _mm512_cvttpd_epi32(low);
            const __m256i highIndex = _mm512_cvttpd_epi32(high);
            const __m512 fraction = joinHalves(_mm512_cvtpd_ps(_mm512_sub_pd(low, _mm512_cvtepi32_pd(lowIndex))),
                                               _mm512_cvtpd_ps(_mm512_sub_pd(high, _mm512_cvtepi32_pd(highIndex))));
            alignas(32) std::int32_t k[16];
            _mm256_store_si256(reinterpret_cast<__m256i*>(k), lowIndex);
            _mm256_store_si256(reinterpret_cast<__m256i*>(k + 8), highIndex);
            __m512 a, next;
            loadSixteenPairs(b, k, a, next);
            const __m512 source = _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(next, a), fraction));

            // Window.
            const __m512 phase = _mm512_add_ps(_mm512_set1_ps(phase0 + (float) t), offsets);
            const __m512 x = _mm512_div_ps(phase, lengths);
            __m512 window;
            if (octave)
            {
                const __m512 at = _mm512_mul_ps(x, tableSize);
                // Clamped to the table as the narrower passes clamp it: above the end to its end, below 0 to 0.
                const __m512i index = _mm512_max_epi32(_mm512_min_epi32(_mm512_cvttps_epi32(at), last), zero);
                alignas(64) std::int32_t d[16];
                _mm512_store_si512(d, index);
                __m512 lo, hi;
                loadSixteenPairs(decay, d, lo, hi);
                const __m512 tableFraction = _mm512_sub_ps(at, _mm512_cvtepi32_ps(index));
                const __m512 fall = _mm512_add_ps(lo, _mm512_mul_ps(_mm512_sub_ps(hi, lo), tableFraction));
                const __mmask16 inOnset = _mm512_cmp_ps_mask(phase, onsetLengths, _CMP_LT_OQ);
                const __m512 onset = _mm512_mask_div_ps(ones, inOnset, phase, onsetLengths);
                window = _mm512_mul_ps(_mm512_mul_ps(_mm512_sub_ps(ones, x), fall), onset);
            }
            else
            {
                using namespace PlainWindowSeries;
                const __m512 y = _mm512_min_ps(_mm512_sub_ps(ones, x), x); // std::min(x, 1 - x)
                const __m512 y2 = _mm512_mul_ps(y, y);
                __m512 s = _mm512_add_ps(_mm512_set1_ps(c9), _mm512_mul_ps(y2, _mm512_set1_ps(c11)));
                s = _mm512_add_ps(_mm512_set1_ps(c7), _mm512_mul_ps(y2, s));
                s = _mm512_add_ps(_mm512_set1_ps(c5), _mm512_mul_ps(y2, s));
                s = _mm512_add_ps(_mm512_set1_ps(c3), _mm512_mul_ps(y2, s));
                s = _mm512_add_ps(_mm512_set1_ps(c1), _mm512_mul_ps(y2, s));
                const __m512 sine = _mm512_mul_ps(y, s);
                window = _mm512_mul_ps(sine, sine);
            }

            // Gain and pan, added to the pair.
            const __m512 v = _mm512_mul_ps(_mm512_mul_ps(window, source), gains);
            __m512 gainL = pansL, gainR = pansR;
            if (movingPan)
            {
                gainL = _mm512_add_ps(pansL, _mm512_mul_ps(x, travelsL));
                gainR = _mm512_add_ps(pansR, _mm512_mul_ps(x, travelsR));
            }
            _mm512_storeu_ps(outL + t, _mm512_add_ps(_mm512_loadu_ps(outL + t), _mm512_mul_ps(v, gainL)));
            _mm512_storeu_ps(outR + t, _mm512_add_ps(_mm512_loadu_ps(outR + t), _mm512_mul_ps(v, gainR)));
        }
        if (t < m)
        {
            // The rest of the piece starts t samples on; its positions are the same exact doubles.
            PieceShape rest = p;
            rest.start = p.start + (double) t * p.step;
            rest.phase0 = phase0 + (float) t;
            renderPlannedPieceWide(rest, m - t, outL + t, outR + t);
        }
    }
#pragma GCC diagnostic pop
#endif
} // namespace

void limitCaptureGrainLanes(int lanes)
{
#ifdef NIMBET_CAPTURE_GRAINS_AVX
    laneLimit.store(lanes, std::memory_order_relaxed);
#else
    (void) lanes;
#endif
}

void renderCaptureGrainSpan(Grain& g, const CaptureView& capture, float rate, float* left, float* right, int count,
                            bool movingPan)
{
    if (count <= 0)
        return;
    // Phases are whole numbers held in floats; past 2^24 they stop counting exactly, so such a grain takes the
    // one-sample path, which repeats the float additions themselves.
    constexpr float exactCount = 16777216.0f;
    if (! (g.length <= exactCount) || g.phase + (float) count > exactCount)
    {
        for (int t = 0; t < count && g.active; ++t)
            renderCaptureGrain(g, capture, rate, movingPan, left[t], right[t]);
        return;
    }

    const float* b = capture.buffers[std::clamp(g.version, 0, 2)];
    const std::int64_t n = capture.length;
    const double step = (double) g.step;
    const float gain = g.gain;
    const float panL = g.panStartL;
    const float panR = g.panStartR;
    const float length = g.length;
    double position = g.position;
    std::int64_t wrapBase = g.wrapBase;

    constexpr int piece = 64;
    alignas(16) float source[piece];
    alignas(16) float window[piece];
#ifdef NIMBET_CAPTURE_GRAINS_AVX
    const int lanes = spanLanes();
    // A span that reads no further than the ring's end, with every position exact, is planned once as a whole.
    double spanStart = 0.0;
    if (lanes > 4 && planPieceAtOnce(n, step, count, position, wrapBase, spanStart))
    {
        const PieceShape shape { b, spanStart, step, g.phase, length, rate, gain, panL, panR,
                                 g.panEndL - panL, g.panEndR - panR, g.octave, movingPan };
        if (lanes == 16)
            renderPlannedPieceWidest(shape, count, left, right);
        else
            renderPlannedPieceWide(shape, count, left, right);
        g.position = position;
        g.wrapBase = wrapBase;
        g.phase += (float) count;
        if (g.phase >= g.length)
            g.active = false;
        return;
    }
#endif

    for (int done = 0; done < count; done += piece)
    {
        const int m = std::min(piece, count - done);
        const float phase0 = g.phase + (float) done;
#ifdef NIMBET_CAPTURE_GRAINS_AVX
        double start = 0.0;
        if (lanes > 4 && planPieceAtOnce(n, step, m, position, wrapBase, start))
        {
            const PieceShape shape { b, start, step, phase0, length, rate, gain, panL, panR,
                                     g.panEndL - panL, g.panEndR - panR, g.octave, movingPan };
            if (lanes == 16)
                renderPlannedPieceWidest(shape, m, left + done, right + done);
            else
                renderPlannedPieceWide(shape, m, left + done, right + done);
            continue;
        }
#endif

        if (! readPieceAtOnce(b, n, step, m, position, wrapBase, source))
        {
            // The read position is a chain of double additions, taken one sample at a time.
            for (int t = 0; t < m; ++t)
            {
                std::int64_t whole = (std::int64_t) position;
                if ((double) whole > position)
                    --whole;
                std::int64_t i = whole - wrapBase;
                if (i >= n || i < 0)
                {
                    i = whole % n;
                    if (i < 0)
                        i += n;
                    wrapBase = whole - i;
                }
                const std::int64_t j = i + 1 == n ? 0 : i + 1;
                const float a = b[i];
                source[t] = a + (b[j] - a) * (float) (position - (double) whole);
                position += step;
            }
        }

        int t = 0;
        if (g.octave)
        {
#if defined(__SSE2__)
            // percussiveWindow four at a time: the same operations in the same order.
            const float* decay = decayTable().values;
            const __m128 lengths = _mm_set1_ps(length);
            const __m128 onsetLengths = _mm_set1_ps(0.004f * rate);
            const __m128 ones = _mm_set1_ps(1.0f);
            const __m128 steps = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
            const __m128 tableSize = _mm_set1_ps(4096.0f);
            const __m128i last = _mm_set1_epi32(4095);
            const __m128i zero = _mm_setzero_si128();
            for (; t + 4 <= m; t += 4)
            {
                const __m128 phase = _mm_add_ps(_mm_set1_ps(phase0 + (float) t), steps);
                const __m128 x = _mm_div_ps(phase, lengths);
                const __m128 at = _mm_mul_ps(x, tableSize);
                __m128i index = _mm_cvttps_epi32(at);
                const __m128i above = _mm_cmpgt_epi32(index, last);
                index = _mm_or_si128(_mm_andnot_si128(above, index), _mm_and_si128(above, last));
                index = _mm_andnot_si128(_mm_cmplt_epi32(index, zero), index);
                alignas(16) std::int32_t k[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
                const __m128 lo = _mm_setr_ps(decay[k[0]], decay[k[1]], decay[k[2]], decay[k[3]]);
                const __m128 hi = _mm_setr_ps(decay[k[0] + 1], decay[k[1] + 1], decay[k[2] + 1], decay[k[3] + 1]);
                const __m128 fraction = _mm_sub_ps(at, _mm_cvtepi32_ps(index));
                const __m128 fall = _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), fraction));
                const __m128 inOnset = _mm_cmplt_ps(phase, onsetLengths);
                const __m128 onset = _mm_or_ps(_mm_and_ps(inOnset, _mm_div_ps(phase, onsetLengths)),
                                               _mm_andnot_ps(inOnset, ones));
                _mm_store_ps(window + t, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(ones, x), fall), onset));
            }
#endif
            for (; t < m; ++t)
            {
                const float phase = phase0 + (float) t;
                window[t] = percussiveWindow(phase / length, phase, rate);
            }
        }
#if defined(__SSE2__)
        else
        {
            // plainWindow four at a time: the same operations in the same order.
            using namespace PlainWindowSeries;
            const __m128 lengths = _mm_set1_ps(length);
            const __m128 steps = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
            const __m128 ones = _mm_set1_ps(1.0f);
            for (; t + 4 <= m; t += 4)
            {
                const __m128 phase = _mm_add_ps(_mm_set1_ps(phase0 + (float) t), steps);
                const __m128 x = _mm_div_ps(phase, lengths);
                const __m128 y = _mm_min_ps(_mm_sub_ps(ones, x), x); // std::min(x, 1 - x)
                const __m128 y2 = _mm_mul_ps(y, y);
                __m128 p = _mm_add_ps(_mm_set1_ps(c9), _mm_mul_ps(y2, _mm_set1_ps(c11)));
                p = _mm_add_ps(_mm_set1_ps(c7), _mm_mul_ps(y2, p));
                p = _mm_add_ps(_mm_set1_ps(c5), _mm_mul_ps(y2, p));
                p = _mm_add_ps(_mm_set1_ps(c3), _mm_mul_ps(y2, p));
                p = _mm_add_ps(_mm_set1_ps(c1), _mm_mul_ps(y2, p));
                const __m128 sine = _mm_mul_ps(y, p);
                _mm_store_ps(window + t, _mm_mul_ps(sine, sine));
            }
        }
#endif
        for (; t < m; ++t)
            window[t] = plainWindow((phase0 + (float) t) / length);

        float* outL = left + done;
        float* outR = right + done;
        if (movingPan)
        {
            // The pan glides from start to end over the grain, x = phase / length as the window has it.
            const float travelL = g.panEndL - panL, travelR = g.panEndR - panR;
            for (t = 0; t < m; ++t)
            {
                const float x = (phase0 + (float) t) / length;
                const float v = window[t] * source[t] * gain;
                outL[t] += v * (panL + x * travelL);
                outR[t] += v * (panR + x * travelR);
            }
            continue;
        }
        t = 0;
#if defined(__SSE2__)
        const __m128 gains = _mm_set1_ps(gain);
        const __m128 pansL = _mm_set1_ps(panL);
        const __m128 pansR = _mm_set1_ps(panR);
        for (; t + 4 <= m; t += 4)
        {
            const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_load_ps(window + t), _mm_load_ps(source + t)), gains);
            _mm_storeu_ps(outL + t, _mm_add_ps(_mm_loadu_ps(outL + t), _mm_mul_ps(v, pansL)));
            _mm_storeu_ps(outR + t, _mm_add_ps(_mm_loadu_ps(outR + t), _mm_mul_ps(v, pansR)));
        }
#endif
        for (; t < m; ++t)
        {
            const float v = window[t] * source[t] * gain;
            outL[t] += v * panL;
            outR[t] += v * panR;
        }
    }

    g.position = position;
    g.wrapBase = wrapBase;
    g.phase += (float) count;
    if (g.phase >= g.length)
        g.active = false;
}
} // namespace Nimbet
