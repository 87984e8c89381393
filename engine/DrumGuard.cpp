// Drum guard: high-pass, spectral harmonic/percussive separation with overlap-add, Drums In crossfade.
#include "DrumGuard.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
// Replaces oldValue by newValue in an ascending list of n values, keeping it ascending.
void replaceSorted(float* list, int n, float oldValue, float newValue)
{
    int at = (int) (std::lower_bound(list, list + n, oldValue) - list);
    if (at >= n)
        at = n - 1; // cannot happen while the list holds oldValue; stays in bounds regardless

    if (newValue > oldValue)
    {
        while (at + 1 < n && list[at + 1] < newValue)
        {
            list[at] = list[at + 1];
            ++at;
        }
    }
    else
    {
        while (at > 0 && list[at - 1] > newValue)
        {
            list[at] = list[at - 1];
            --at;
        }
    }
    list[at] = newValue;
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
    magnitudes.assign((size_t) bins, 0.0f);
    spectrum.assign((size_t) fftSize, {});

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
        inputWrite = (inputWrite + 1) % fftSize;

        s = outputRing[(size_t) outputRead];
        outputRing[(size_t) outputRead] = 0.0f;
        outputRead = (outputRead + 1) % (2 * fftSize);

        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            analyseFrame();
        }
    }

    drumsMix += (drumsTarget - drumsMix) * 0.0005f;
    return s + (h - s) * drumsMix;
}

void DrumGuard::analyseFrame()
{
    const int n = fftSize;
    for (int j = 0; j < n; ++j)
        spectrum[(size_t) j] = { inputRing[(size_t) ((inputWrite + j) % n)] * window[(size_t) j], 0.0f };
    fft.forward(spectrum.data());

    // Harmonic estimate: each bin's median over the last frames, from a list kept sorted.
    const int slot = (int) (frameCounter % historyFrames);
    for (int k = 0; k < bins; ++k)
    {
        const float a = std::abs(spectrum[(size_t) k]);
        magnitudes[(size_t) k] = a;
        float& stored = magnitudeHistory[(size_t) (k * historyFrames + slot)];
        replaceSorted(&sortedHistory[(size_t) (k * historyFrames)], historyFrames, stored, a);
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
            replaceSorted(across, percussiveSpan, magnitudes[(size_t) clampedBin(k - 1 - half)],
                          magnitudes[(size_t) clampedBin(k + half)]);

        const float hk = harmonic[(size_t) k];
        const float pk = 1.5f * across[half];
        const float denominator = hk * hk + pk * pk;
        const float gain = denominator > 1e-20f ? hk * hk / denominator : 0.0f;
        spectrum[(size_t) k] *= gain;
        if (k > 0 && k < n / 2)
            spectrum[(size_t) (n - k)] *= gain;
    }

    fft.inverse(spectrum.data());
    const float scale = 0.5f / (float) n;
    const int outLength = 2 * n;
    for (int j = 0; j < n; ++j)
        outputRing[(size_t) ((outputRead + j) % outLength)] += spectrum[(size_t) j].real() * window[(size_t) j] * scale;
}
} // namespace Nimbet
