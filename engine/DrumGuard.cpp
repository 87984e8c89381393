// Drum guard: high-pass, spectral harmonic/percussive separation with overlap-add, Drums In crossfade.
#include "DrumGuard.h"

#include "Filters.h"

#include <algorithm>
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
    fft.prepare(fftSize);

    inputRing.assign((size_t) fftSize, 0.0f);
    outputRing.assign((size_t) (2 * fftSize), 0.0f);
    magnitudeHistory.assign((size_t) (bins * historyFrames), 0.0f);
    sortedHistory.assign((size_t) (bins * historyFrames), 0.0f);
    harmonic.assign((size_t) bins, 0.0f);
    percussive.assign((size_t) bins, 0.0f);
    magnitudes.assign((size_t) bins, 0.0f);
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
    std::fill(sortedHistory.begin(), sortedHistory.end(), 0.0f);
    std::fill(harmonic.begin(), harmonic.end(), 0.0f);
    inputWrite = 0;
    outputRead = 0;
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

        // After sound the high-pass never quite reaches zero (its last step is too small for single precision),
        // so silence is what lies 300 dB below full scale.
        quietSamples = std::abs(h) < silenceLevel ? std::min(quietSamples + 1, fftSize) : 0;

        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            // A frame of silence gives (next to) zero magnitudes and adds (next to) nothing back; once the
            // history holds only such frames, the frame is skipped and only its slot in the history moves on.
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
    }

    drumsMix += (drumsTarget - drumsMix) * 0.0005f;
    return s + (h - s) * drumsMix;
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

    // Harmonic estimate: each bin's median over the last frames, from a list kept sorted.
    const int slot = (int) (frameCounter % historyFrames);
    for (int k = 0; k < bins; ++k)
    {
        const float a = magnitudes[(size_t) k];
        float& stored = magnitudeHistory[(size_t) (k * historyFrames + slot)];
        replaceSorted<historyFrames>(&sortedHistory[(size_t) (k * historyFrames)], stored, a);
        stored = a;
        harmonic[(size_t) k] = sortedHistory[(size_t) (k * historyFrames + historyFrames / 2)];
    }
    ++frameCounter;

    // Percussive estimate: the median across neighbouring bins, a window sliding one bin at a time.
    const int half = percussiveSpan / 2;
    const auto clampedBin = [this](int j) { return std::clamp(j, 0, bins - 1); };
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

    // Bin N - k, the conjugate of bin k, takes the same gain without being stored.
    applyHarmonicMask(spectrum.data(), harmonic.data(), percussive.data(), bins);

    fft.inverseReal(spectrum.data(), frame.data());
    const float scale = 0.5f / (float) n;

    // Overlap-add from the read index on, wrapping once at the end of the ring.
    const int outLength = 2 * n;
    const int beforeWrap = std::min(n, outLength - outputRead);
    float* out = outputRing.data() + outputRead;
    for (int j = 0; j < beforeWrap; ++j)
        out[j] += frame[(size_t) j] * window[(size_t) j] * scale;
    for (int j = beforeWrap; j < n; ++j)
        outputRing[(size_t) (j - beforeWrap)] += frame[(size_t) j] * window[(size_t) j] * scale;
}
} // namespace Nimbet
