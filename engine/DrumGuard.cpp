// Drum guard: high-pass, spectral harmonic/percussive separation with overlap-add, Drums In crossfade.
#include "DrumGuard.h"

#include "Filters.h"
#include "SortedLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nimbet
{
namespace
{
constexpr float silenceLevel = 1.0e-15f;

std::atomic<bool> wideStepsAllowed { true };
std::atomic<bool> sixteenWideAllowed { true };

#if NIMBET_SORTED_LANES_AVX
__attribute__((target("avx"))) void nextHarmonicMediansEight(const float* history, std::size_t stride, float* medians,
                                                             int count)
{
    for (int k = 0; k + 8 <= count; k += 8)
        _mm256_storeu_ps(medians + k,
                         nextMediansEight<DrumGuard::historyFrames>(history + k, stride, _mm256_loadu_ps(medians + k)));
}

// GCC 12 takes the undefined source operand inside its own AVX-512 intrinsics for an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void nextHarmonicMediansSixteen(const float* history, std::size_t stride,
                                                                  float* medians, int count)
{
    for (int k = 0; k + 16 <= count; k += 16)
        _mm512_storeu_ps(medians + k, nextMediansSixteen<DrumGuard::historyFrames>(history + k, stride,
                                                                                   _mm512_loadu_ps(medians + k)));
}
#pragma GCC diagnostic pop

// The percussive medians with `lanes` windows sliding at once, each over its own stretch of `stretch` bins. Row r of
// `rows` holds, in lane j, the bin j · stretch + r - span / 2 (clamped to the bins), so each lane's window at step t
// is rows t .. t + span - 1: one row leaves and one enters per step, and each median moves on from the last. Each
// lane's first median is its first window's middle value in sorted order, found without branches. The medians go to
// `out`, row t for step t.
void percussiveRows(const float* magnitudes, int bins, int lanes, int stretch, float* rows)
{
    constexpr int half = DrumGuard::percussiveSpan / 2;
    for (int lane = 0; lane < lanes; ++lane)
        for (int r = 0; r < stretch + DrumGuard::percussiveSpan - 1; ++r)
            rows[r * lanes + lane] = magnitudes[std::clamp(lane * stretch + r - half, 0, bins - 1)];
}

void scatterPercussive(const float* out, int lanes, int stretch, float* percussive, int bins)
{
    for (int lane = 0; lane < lanes; ++lane)
        for (int t = 0; t < stretch && lane * stretch + t < bins; ++t)
            percussive[lane * stretch + t] = out[t * lanes + lane];
}

__attribute__((target("avx"))) void slideMediansEight(const float* magnitudes, float* percussive, int bins, float* rows,
                                                     float* out)
{
    constexpr int lanes = 8;
    const int stretch = (bins + lanes - 1) / lanes;
    constexpr int span = DrumGuard::percussiveSpan;
    percussiveRows(magnitudes, bins, lanes, stretch, rows);
    // Each lane's first window sorted by a network of exchanges (n passes of odd-even transposition sort n values).
    __m256 window[span];
    for (int i = 0; i < span; ++i)
        window[i] = _mm256_loadu_ps(rows + i * lanes);
    for (int pass = 0; pass < span; ++pass)
        for (int i = pass % 2; i + 1 < span; i += 2)
        {
            const __m256 low = _mm256_min_ps(window[i], window[i + 1]);
            window[i + 1] = _mm256_max_ps(window[i], window[i + 1]);
            window[i] = low;
        }
    __m256 median = window[span / 2];
    _mm256_storeu_ps(out, median);
    for (int t = 1; t < stretch; ++t)
    {
        median = nextMediansEight<DrumGuard::percussiveSpan>(rows + t * lanes, lanes, median);
        _mm256_storeu_ps(out + t * lanes, median);
    }
    scatterPercussive(out, lanes, stretch, percussive, bins);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void slideMediansSixteen(const float* magnitudes, float* percussive, int bins,
                                                            float* rows, float* out)
{
    constexpr int lanes = 16;
    constexpr int span = DrumGuard::percussiveSpan;
    const int stretch = (bins + lanes - 1) / lanes;
    // The rows as percussiveRows lays them out, each gathered at once: lane j of row r from bin j · stretch + r - span / 2.
    const __m512i firstBins = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                 _mm512_set1_epi32(stretch));
    const __m512i lowest = _mm512_setzero_si512(), highest = _mm512_set1_epi32(bins - 1);
    for (int r = 0; r < stretch + span - 1; ++r)
    {
        const __m512i bin = _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(firstBins, _mm512_set1_epi32(r - span / 2)),
                                                              lowest),
                                             highest);
        _mm512_storeu_ps(rows + r * lanes, _mm512_i32gather_ps(bin, magnitudes, 4));
    }
    __m512 window[span];
    for (int i = 0; i < span; ++i)
        window[i] = _mm512_loadu_ps(rows + i * lanes);
    for (int pass = 0; pass < span; ++pass)
        for (int i = pass % 2; i + 1 < span; i += 2)
        {
            const __m512 low = _mm512_min_ps(window[i], window[i + 1]);
            window[i + 1] = _mm512_max_ps(window[i], window[i + 1]);
            window[i] = low;
        }
    __m512 median = window[span / 2];
    _mm512_storeu_ps(out, median);
    for (int t = 1; t < stretch; ++t)
    {
        median = nextMediansSixteen<span>(rows + t * lanes, lanes, median);
        _mm512_storeu_ps(out + t * lanes, median);
    }
    // Back to the bins sixteen at a time: bin k is step k mod stretch of lane k / stretch, both moved on per chunk
    // (a chunk crosses at most one lane's end while the stretch is at least sixteen bins).
    int k = 0;
    if (stretch >= lanes)
    {
        const __m512i stretchLanes = _mm512_set1_epi32(stretch), one = _mm512_set1_epi32(1);
        __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        __m512i lane = _mm512_setzero_si512();
        for (; k + lanes <= bins; k += lanes)
        {
            const __m512i at = _mm512_add_epi32(_mm512_slli_epi32(step, 4), lane);
            _mm512_storeu_ps(percussive + k, _mm512_i32gather_ps(at, out, 4));
            step = _mm512_add_epi32(step, _mm512_set1_epi32(lanes));
            const __mmask16 crossed = _mm512_cmpge_epi32_mask(step, stretchLanes);
            step = _mm512_mask_sub_epi32(step, crossed, step, stretchLanes);
            lane = _mm512_mask_add_epi32(lane, crossed, lane, one);
        }
    }
    for (; k < bins; ++k)
        percussive[k] = out[(k % stretch) * lanes + k / stretch];
}
#pragma GCC diagnostic pop
#endif

#if NIMBET_SORTED_LANES_SSE2
struct SlideFour
{
    static constexpr int lanes = 4;
    void operator()(float* across, const float* leaving, const float* entering) const
    {
        replaceSortedFour<DrumGuard::percussiveSpan>(across, lanes, _mm_load_ps(leaving), _mm_load_ps(entering));
    }
};
#endif

// The percussive medians with Slide::lanes windows sliding at once, each over its own stretch of the bins; each
// starts from its first bin's neighbours in ascending order, the same values the one window would hold there.
// The padding past the last bin takes values no one reads.
template <typename Slide>
void slideWindows(const float* magnitudes, float* percussive, int bins)
{
    constexpr int lanes = Slide::lanes;
    constexpr int span = DrumGuard::percussiveSpan;
    constexpr int half = span / 2;
    const auto clampedBin = [bins](int j) { return std::clamp(j, 0, bins - 1); };
    const int stretch = (bins + lanes - 1) / lanes;
    alignas(32) float across[span * lanes];
    for (int lane = 0; lane < lanes; ++lane)
    {
        float window[span];
        for (int i = 0; i < span; ++i)
            window[i] = magnitudes[clampedBin(lane * stretch + i - half)];
        std::sort(window, window + span);
        for (int i = 0; i < span; ++i)
            across[i * lanes + lane] = window[i];
    }
    const Slide slide;
    for (int t = 0; t < stretch; ++t)
    {
        if (t > 0)
        {
            alignas(32) float leaving[lanes], entering[lanes];
            for (int lane = 0; lane < lanes; ++lane)
            {
                const int k = lane * stretch + t;
                leaving[lane] = magnitudes[clampedBin(k - 1 - half)];
                entering[lane] = magnitudes[clampedBin(k + half)];
            }
            slide(across, leaving, entering);
        }
        for (int lane = 0; lane < lanes; ++lane)
            percussive[lane * stretch + t] = across[half * lanes + lane];
    }
}

// magnitudes[k] = |spectrum[k]| for k < count, each as sqrt(re * re + im * im) in single precision.
void magnitudesOf(const std::complex<float>* spectrum, float* magnitudes, int count)
{
    int k = 0;
#if defined(__SSE2__)
    const float* values = reinterpret_cast<const float*>(spectrum);
    for (; k + 4 <= count; k += 4)
    {
        const __m128 first = _mm_loadu_ps(values + 2 * k);      // re0 im0 re1 im1
        const __m128 second = _mm_loadu_ps(values + 2 * k + 4); // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(magnitudes + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    }
#endif
    for (; k < count; ++k)
    {
        const float re = spectrum[k].real(), im = spectrum[k].imag();
        magnitudes[k] = std::sqrt(re * re + im * im);
    }
}

// Scales each bin by its share of harmonic energy, h² / (h² + (1.5 p)²), or by 0 where both are next to nothing.
void applyHarmonicMask(std::complex<float>* spectrum, const float* harmonic, const float* percussive, int count)
{
    int k = 0;
#if defined(__SSE2__)
    float* values = reinterpret_cast<float*>(spectrum);
    const __m128 weight = _mm_set1_ps(1.5f);
    const __m128 floor = _mm_set1_ps(1e-20f);
    for (; k + 4 <= count; k += 4)
    {
        const __m128 h = _mm_loadu_ps(harmonic + k);
        const __m128 p = _mm_mul_ps(weight, _mm_loadu_ps(percussive + k));
        const __m128 hh = _mm_mul_ps(h, h);
        const __m128 denominator = _mm_add_ps(hh, _mm_mul_ps(p, p));
        const __m128 gain = _mm_and_ps(_mm_cmpgt_ps(denominator, floor), _mm_div_ps(hh, denominator));
        const __m128 low = _mm_unpacklo_ps(gain, gain);  // g0 g0 g1 g1
        const __m128 high = _mm_unpackhi_ps(gain, gain); // g2 g2 g3 g3
        _mm_storeu_ps(values + 2 * k, _mm_mul_ps(_mm_loadu_ps(values + 2 * k), low));
        _mm_storeu_ps(values + 2 * k + 4, _mm_mul_ps(_mm_loadu_ps(values + 2 * k + 4), high));
    }
#endif
    for (; k < count; ++k)
    {
        const float hk = harmonic[k];
        const float pk = 1.5f * percussive[k];
        const float denominator = hk * hk + pk * pk;
        const float gain = denominator > 1e-20f ? hk * hk / denominator : 0.0f;
        spectrum[k] *= gain;
    }
}
} // namespace

void DrumGuard::prepare(float sampleRate)
{
    highPassCoef = onePoleCoefficient(90.0f, sampleRate);

    fftSize = sampleRate > 70000.0f ? 2048 : 1024;
    hop = fftSize / 4;
    bins = fftSize / 2 + 1;
    binStride = (bins + lanesAtMost - 1) / lanesAtMost * lanesAtMost;
    fft.prepare(fftSize);

    inputRing.assign((size_t) fftSize, 0.0f);
    outputRing.assign((size_t) (2 * fftSize), 0.0f);
    magnitudeHistory.assign((size_t) (binStride * historyFrames), 0.0f);
    harmonic.assign((size_t) binStride, 0.0f);
    percussive.assign((size_t) binStride, 0.0f);
    magnitudes.assign((size_t) binStride, 0.0f);
    // Room for the widest percussive layout: eight or sixteen lanes, each a stretch of bins and a window's overhang.
    acrossRows.assign((size_t) ((bins / 8 + 1 + percussiveSpan) * 16), 0.0f);
    acrossMedians.assign((size_t) ((bins / 8 + 1) * 16), 0.0f);
    frame.assign((size_t) fftSize, 0.0f);
    spectrum.assign((size_t) bins, {});

    window.resize((size_t) fftSize);
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int j = 0; j < fftSize; ++j)
        window[(size_t) j] = (float) std::sqrt(0.5 - 0.5 * std::cos(twoPi * j / fftSize));

    reset();
}

void DrumGuard::reset()
{
    highPassState = 0.0f;
    std::fill(inputRing.begin(), inputRing.end(), 0.0f);
    std::fill(outputRing.begin(), outputRing.end(), 0.0f);
    std::fill(magnitudeHistory.begin(), magnitudeHistory.end(), 0.0f);
    std::fill(harmonic.begin(), harmonic.end(), 0.0f);
    inputWrite = 0;
    outputRead = 0;
    outputLive = 0;
    hopCounter = 0;
    frameCounter = 0;
    quietSamples = 0;
    silentFrames = 0;
}

float DrumGuard::process(float mono, float& highPassed)
{
    highPassState += (mono - highPassState) * highPassCoef;
    const float h = mono - highPassState;
    highPassed = h;

    float s = 0.0f;
    if (fftSize > 0)
    {
        inputRing[(size_t) inputWrite] = h;
        if (++inputWrite == fftSize)
            inputWrite = 0;

        s = outputRing[(size_t) outputRead];
        outputRing[(size_t) outputRead] = 0.0f;
        if (++outputRead == 2 * fftSize)
            outputRead = 0;
        outputLive = std::max(outputLive - 1, 0);

        // After sound the high-pass never quite reaches zero (its last step is too small for single precision),
        // so silence is what lies 300 dB below full scale.
        quietSamples = std::abs(h) < silenceLevel ? std::min(quietSamples + 1, fftSize) : 0;

        if (++hopCounter >= hop)
            endHop();
    }

    drumsMix += (drumsTarget - drumsMix) * 0.0005f;
    return s + (h - s) * drumsMix;
}

bool DrumGuard::restsOnSilence(bool outputRingKnownEmpty, float& highPassed) const
{
    highPassed = 0.0f - highPassState;
    if (fftSize <= 0 || highPassState + (0.0f - highPassState) * highPassCoef != highPassState
        || quietSamples < fftSize || silentFrames < historyFrames || ! (std::abs(highPassed) < silenceLevel)
        || (highPassed != 0.0f && (drumsMix != 0.0f || drumsTarget != 0.0f)))
        return false;
    if (outputRingKnownEmpty)
        return true;
    // Only the live entries can hold anything but zero: from the read index on, wrapping once.
    const auto zeros = [](const float* from, int count) {
        return std::all_of(from, from + count, [](float v) { return v == 0.0f; });
    };
    const int beforeWrap = std::min(outputLive, 2 * fftSize - outputRead);
    return zeros(outputRing.data() + outputRead, beforeWrap) && zeros(outputRing.data(), outputLive - beforeWrap);
}

void DrumGuard::skipSilence(int n)
{
    if (n <= 0)
        return;
    if (highPassState + (0.0f - highPassState) * highPassCoef == highPassState
        && drumsMix + (drumsTarget - drumsMix) * 0.0005f == drumsMix)
    {
        // Nothing moves but the positions: the input ring takes the same high-passed value each sample (it
        // holds a frame, so it is written at most once round).
        const float h = 0.0f - highPassState;
        const int total = std::min(n, fftSize), first = std::min(total, fftSize - inputWrite);
        std::fill(inputRing.begin() + inputWrite, inputRing.begin() + inputWrite + first, h);
        std::fill(inputRing.begin(), inputRing.begin() + (total - first), h);
        inputWrite = (int) ((inputWrite + (std::int64_t) n) % fftSize);
        outputRead = (int) ((outputRead + (std::int64_t) n) % (2 * fftSize));
        outputLive = (int) std::max<std::int64_t>(outputLive - (std::int64_t) n, 0);
        const std::int64_t hops = (hopCounter + (std::int64_t) n) / hop;
        hopCounter = (int) ((hopCounter + (std::int64_t) n) % hop);
        frameCounter += hops;
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        highPassState += (0.0f - highPassState) * highPassCoef;
        inputRing[(size_t) inputWrite] = 0.0f - highPassState;
        if (++inputWrite == fftSize)
            inputWrite = 0;
        if (++outputRead == 2 * fftSize)
            outputRead = 0;
        outputLive = std::max(outputLive - 1, 0);
        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            ++frameCounter;
        }
        drumsMix += (drumsTarget - drumsMix) * 0.0005f;
    }
}

void DrumGuard::processBlock(const float* mono, float* guarded, float* highPassed, int n)
{
    if (fftSize <= 0)
    {
        for (int j = 0; j < n; ++j)
            guarded[j] = process(mono[j], highPassed[j]);
        return;
    }
    // In runs that end at the next frame at the latest: each part over the run before the next, the rings as copies.
    for (int first = 0; first < n;)
    {
        const int run = std::min({ n - first, hop - hopCounter, maximumRun });
        float s[maximumRun];
        for (int j = 0; j < run;)
        {
            const int part = std::min(run - j, 2 * fftSize - outputRead);
            float* out = outputRing.data() + outputRead;
            std::copy(out, out + part, s + j);
            std::fill(out, out + part, 0.0f);
            outputRead += part;
            if (outputRead == 2 * fftSize)
                outputRead = 0;
            j += part;
        }
        outputLive = std::max(outputLive - run, 0);

        // The high-pass, the silence count and the crossfade in one loop, so their recurrences overlap.
        float* h = highPassed + first;
        float state = highPassState;
        float mix = drumsMix;
        int quiet = quietSamples;
        for (int j = 0; j < run; ++j)
        {
            const float x = mono[first + j];
            state += (x - state) * highPassCoef;
            const float v = x - state;
            h[j] = v;
            quiet = std::abs(v) < silenceLevel ? std::min(quiet + 1, fftSize) : 0;
            mix += (drumsTarget - mix) * 0.0005f;
            guarded[first + j] = s[j] + (v - s[j]) * mix;
        }
        highPassState = state;
        drumsMix = mix;
        quietSamples = quiet;

        for (int j = 0; j < run;)
        {
            const int part = std::min(run - j, fftSize - inputWrite);
            std::copy(h + j, h + j + part, inputRing.begin() + inputWrite);
            inputWrite += part;
            if (inputWrite == fftSize)
                inputWrite = 0;
            j += part;
        }

        hopCounter += run;
        if (hopCounter >= hop)
            endHop();
        first += run;
    }
}

void DrumGuard::endHop()
{
    hopCounter = 0;
    // A frame of silence gives (next to) zero magnitudes and adds (next to) nothing back; once the history holds
    // only such frames, the frame is skipped and only its slot in the history moves on.
    const bool silentFrame = quietSamples >= fftSize;
    if (silentFrame && silentFrames >= historyFrames)
    {
        ++frameCounter;
    }
    else
    {
        analyseFrame();
        silentFrames = silentFrame ? std::min(silentFrames + 1, historyFrames) : 0;
    }
}

void DrumGuard::allowWideSteps(bool allowed)
{
    wideStepsAllowed.store(allowed, std::memory_order_relaxed);
}

void DrumGuard::allowSixteenWideSteps(bool allowed)
{
    sixteenWideAllowed.store(allowed, std::memory_order_relaxed);
}

void DrumGuard::updateHarmonic(bool wide)
{
    // Harmonic estimate: each bin's median over the last frames. The new frame takes the oldest one's slot; the
    // wide steps move each median on from the last, the plain one sorts the bin's frames. The padding bins past
    // the last one hold zeros throughout.
    const int slot = (int) (frameCounter % historyFrames);
    const auto stride = (std::size_t) binStride;
    std::copy(magnitudes.begin(), magnitudes.end(), magnitudeHistory.begin() + (std::ptrdiff_t) ((std::size_t) slot * stride));
    const float* history = magnitudeHistory.data();
    if (wide)
    {
        int k = 0;
#if NIMBET_SORTED_LANES_AVX
        if (sortedLanesHaveAvx512() && sixteenWideAllowed.load(std::memory_order_relaxed))
        {
            k = binStride / 16 * 16;
            nextHarmonicMediansSixteen(history, stride, harmonic.data(), k);
        }
        if (sortedLanesHaveAvx())
        {
            nextHarmonicMediansEight(history + k, stride, harmonic.data() + k, binStride - k);
            k = binStride;
        }
#endif
        for (; k < bins; ++k)
            harmonic[(size_t) k] = nextMedian<historyFrames>(history + k, stride, harmonic[(size_t) k]);
    }
    else
    {
        for (int k = 0; k < bins; ++k)
        {
            float list[historyFrames];
            for (int i = 0; i < historyFrames; ++i)
                list[i] = history[(std::size_t) i * stride + (std::size_t) k];
            std::sort(list, list + historyFrames);
            harmonic[(size_t) k] = list[historyFrames / 2];
        }
    }
    ++frameCounter;
}

void DrumGuard::updatePercussive(bool wide)
{
    // Percussive estimate: the median across neighbouring bins, a window sliding one bin at a time.
    const int half = percussiveSpan / 2;
    const auto clampedBin = [this](int j) { return std::clamp(j, 0, bins - 1); };
#if NIMBET_SORTED_LANES_AVX
    if (wide && sortedLanesHaveAvx512() && sixteenWideAllowed.load(std::memory_order_relaxed))
    {
        slideMediansSixteen(magnitudes.data(), percussive.data(), bins, acrossRows.data(), acrossMedians.data());
        return;
    }
    if (wide && sortedLanesHaveAvx())
    {
        slideMediansEight(magnitudes.data(), percussive.data(), bins, acrossRows.data(), acrossMedians.data());
        return;
    }
#endif
#if NIMBET_SORTED_LANES_SSE2
    if (wide)
    {
        slideWindows<SlideFour>(magnitudes.data(), percussive.data(), bins);
        return;
    }
#endif
    float across[percussiveSpan];
    for (int i = 0; i < percussiveSpan; ++i)
        across[i] = magnitudes[(size_t) clampedBin(i - half)];
    std::sort(across, across + percussiveSpan);

    for (int k = 0; k < bins; ++k)
    {
        if (k > 0)
            replaceSorted<percussiveSpan>(across, magnitudes[(size_t) clampedBin(k - 1 - half)],
                                          magnitudes[(size_t) clampedBin(k + half)]);

        percussive[(size_t) k] = across[half];
    }
}

void DrumGuard::analyseFrame()
{
    const int n = fftSize;

    // Oldest sample first: the ring from the write index to its end, then from its start.
    const int older = n - inputWrite;
    for (int j = 0; j < older; ++j)
        frame[(size_t) j] = inputRing[(size_t) (inputWrite + j)] * window[(size_t) j];
    for (int j = older; j < n; ++j)
        frame[(size_t) j] = inputRing[(size_t) (j - older)] * window[(size_t) j];

    // The frame is real, so bins 0 .. N/2 are the whole spectrum; the rest mirror them.
    fft.forwardReal(frame.data(), spectrum.data());

    magnitudesOf(spectrum.data(), magnitudes.data(), bins);

    const bool wide = wideStepsAllowed.load(std::memory_order_relaxed);
    updateHarmonic(wide);
    updatePercussive(wide);

    // Bin N - k, the conjugate of bin k, takes the same gain without being stored.
    applyHarmonicMask(spectrum.data(), harmonic.data(), percussive.data(), bins);

    fft.inverseReal(spectrum.data(), frame.data());
    const float scale = 0.5f / (float) n;

    // Overlap-add from the read index on, wrapping once at the end of the ring; what earlier frames left lies
    // within the same span.
    outputLive = n;
    const int outLength = 2 * n;
    const int beforeWrap = std::min(n, outLength - outputRead);
    float* out = outputRing.data() + outputRead;
    for (int j = 0; j < beforeWrap; ++j)
        out[j] += frame[(size_t) j] * window[(size_t) j] * scale;
    for (int j = beforeWrap; j < n; ++j)
        outputRing[(size_t) (j - beforeWrap)] += frame[(size_t) j] * window[(size_t) j] * scale;
}
} // namespace Nimbet
