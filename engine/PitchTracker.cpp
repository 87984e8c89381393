// Monophonic pitch tracker: buffering, decimation and the two-stage period search.
#include "PitchTracker.h"

#include "Filters.h"
#include "SquaredDifferences.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
constexpr float dipThreshold = 0.2f;
constexpr float silenceLevel = 0.0008f;

// Copies `count` samples of a ring, newest first: out[i] = ring[newest - i] (indices wrapping).
void copyNewestFirst(const std::vector<float>& ring, int newest, int count, float* out)
{
    const int length = (int) ring.size();
    const int index = newest < 0 ? newest + length : newest;
    // Two plain runs: back from the newest to the ring's start, then back from its end.
    const float* const data = ring.data();
    const int first = std::min(count, index + 1);
    for (int i = 0; i < first; ++i)
        out[i] = data[index - i];
    for (int i = first; i < count; ++i)
        out[i] = data[length - 1 - (i - first)];
}
} // namespace

void PitchTracker::prepare(float sampleRate)
{
    rate = sampleRate > 0.0f ? sampleRate : 48000.0f;
    factor = (int) std::lrint(rate / 12000.0f);
    if (factor < 2)
        factor = 1;
    decimatedSampleRate = rate / (float) factor;
    windowLength = (int) (0.05f * decimatedSampleRate);
    maxLag = (int) (decimatedSampleRate / 70.0f);
    minLag = (int) (decimatedSampleRate / 1000.0f);
    hopLength = std::max(1, (int) (0.01f * rate));
    refineLength = (int) (0.03f * rate);

    decimatedRing.assign((size_t) (windowLength + maxLag + 8), 0.0f);
    frame.assign(decimatedRing.size(), 0.0f);
    difference.assign((size_t) (maxLag + 2), 0.0f);
    fullRing.assign((size_t) (refineLength + (maxLag + 4) * factor + 8), 0.0f);
    fullFrame.assign(fullRing.size(), 0.0f);

    const double corner = std::min(4500.0, 0.49 * (double) rate);
    lowPassCoefficient = (float) (1.0 - std::exp(-2.0 * 3.14159265358979323846 * corner / (double) rate));
    levelCoefficient = coefficientAtRate(0.0005f, rate);

    clear();
}

void PitchTracker::clear()
{
    std::fill(decimatedRing.begin(), decimatedRing.end(), 0.0f);
    std::fill(fullRing.begin(), fullRing.end(), 0.0f);
    decimatedIndex = 0;
    fullIndex = 0;
    decimationCounter = 0;
    lowPass1 = lowPass2 = 0.0f;
    lastPitch = 0.0f;
    lastConfidence = 0.0f;
    inputLevel = 0.0f;
    hopCountdown = hopLength;
}

bool PitchTracker::push(float x)
{
    if (! isPrepared())
        return false;

    fullRing[(size_t) fullIndex] = x;
    if (++fullIndex == (int) fullRing.size())
        fullIndex = 0;

    lowPass1 += lowPassCoefficient * (x - lowPass1);
    lowPass2 += lowPassCoefficient * (lowPass1 - lowPass2);

    inputLevel += (std::fabs(x) - inputLevel) * levelCoefficient;

    if (++decimationCounter >= factor)
    {
        decimationCounter = 0;
        decimatedRing[(size_t) decimatedIndex] = lowPass2;
        if (++decimatedIndex == (int) decimatedRing.size())
            decimatedIndex = 0;
    }

    if (hopCountdown-- <= 1)
    {
        hopCountdown = hopLength;
        analyse();
        return true;
    }
    return false;
}

void PitchTracker::pushBlock(const float* x, int n)
{
    if (! isPrepared())
        return;
    float* const full = fullRing.data();
    float* const decimated = decimatedRing.data();
    const int fullSize = (int) fullRing.size(), decimatedSize = (int) decimatedRing.size();
    while (n > 0)
    {
        // Up to and including the sample that completes the hop.
        const int run = std::min(n, std::max(hopCountdown, 1));
        float low1 = lowPass1, low2 = lowPass2, level = inputLevel;
        int fi = fullIndex, di = decimatedIndex, counter = decimationCounter;
        for (int j = 0; j < run; ++j)
        {
            const float v = x[j];
            full[fi] = v;
            if (++fi == fullSize)
                fi = 0;
            low1 += lowPassCoefficient * (v - low1);
            low2 += lowPassCoefficient * (low1 - low2);
            level += (std::fabs(v) - level) * levelCoefficient;
            if (++counter >= factor)
            {
                counter = 0;
                decimated[di] = low2;
                if (++di == decimatedSize)
                    di = 0;
            }
        }
        lowPass1 = low1, lowPass2 = low2, inputLevel = level;
        fullIndex = fi, decimatedIndex = di, decimationCounter = counter;
        x += run;
        n -= run;
        if (hopCountdown <= run)
        {
            hopCountdown = hopLength;
            analyse();
        }
        else
            hopCountdown -= run;
    }
}

bool PitchTracker::restsOnSilence() const
{
    return lowPass1 + lowPassCoefficient * (0.0f - lowPass1) == lowPass1
           && lowPass2 + lowPassCoefficient * (lowPass1 - lowPass2) == lowPass2
           && inputLevel + (0.0f - inputLevel) * levelCoefficient == inputLevel && inputLevel < silenceLevel;
}

void PitchTracker::skipSilence(int n)
{
    if (! isPrepared() || n <= 0)
        return;
    // Each ring takes its value from its index on, once round at most: two runs up to and from its end.
    const auto fillRing = [](std::vector<float>& ring, int index, long long count, float value) {
        const long long size = (long long) ring.size();
        const long long total = std::min(count, size);
        const long long first = std::min(total, size - index);
        std::fill(ring.begin() + index, ring.begin() + index + first, value);
        std::fill(ring.begin(), ring.begin() + (total - first), value);
    };
    const int fullSize = (int) fullRing.size();
    fillRing(fullRing, fullIndex, n, 0.0f);
    fullIndex = (int) ((fullIndex + (long long) n) % fullSize);
    const int decimatedSize = (int) decimatedRing.size();
    const long long ticks = (decimationCounter + (long long) n) / factor;
    decimationCounter = (int) ((decimationCounter + (long long) n) % factor);
    fillRing(decimatedRing, decimatedIndex, ticks, lowPass2);
    decimatedIndex = (int) ((decimatedIndex + ticks) % decimatedSize);
    // The countdown reaches 1 and restarts at hopLength; an analysis of a level below silence only clears
    // the confidence.
    if (hopCountdown > n)
        hopCountdown -= n;
    else
    {
        hopCountdown = hopLength - (n - hopCountdown) % hopLength;
        lastConfidence = 0.0f;
    }
}

void PitchTracker::analyse()
{
    if (! isPrepared())
        return;

    if (inputLevel < silenceLevel)
    {
        lastConfidence = 0.0f;
        return;
    }

    // Newest first.
    const int frameLength = windowLength + maxLag + 1;
    copyNewestFirst(decimatedRing, decimatedIndex - 1, frameLength, frame.data());

    // Difference function, one lag beyond the range so the dip's right neighbour always holds a real value,
    // with the cumulative-mean normalisation. Lags are worked out in groups of four and normalised in order
    // only as far as the search below reads them: each lag's sum stands on its own, and the normalisation of a
    // lag depends only on the lags before it, so the values read are those of the whole function.
    const int lastLag = maxLag + 1;
    difference[0] = 1.0f;
    int normalised = 0;
    double runningSum = 0.0;
    const auto normaliseThrough = [&](int lag) {
        while (normalised < lag)
        {
            const int t = normalised + 1;
            double sums[4];
            int count = 1;
            if (t + 3 <= lastLag)
            {
                squaredDifferenceSumsOfFour(frame.data(), frame.data() + t, windowLength, sums);
                count = 4;
            }
            else
                sums[0] = squaredDifferenceSum(frame.data(), frame.data() + t, windowLength);
            for (int k = 0; k < count; ++k)
            {
                const float raw = (float) sums[k];
                runningSum += raw;
                difference[(size_t) (t + k)] = runningSum > 0.0 ? (float) (raw * (t + k) / runningSum) : 1.0f;
            }
            normalised += count;
        }
    };
    const auto normalisedAt = [&](int lag) {
        normaliseThrough(lag);
        return difference[(size_t) lag];
    };

    const int t0 = std::max(minLag, 2);
    if (t0 >= maxLag)
    {
        lastConfidence = 0.0f;
        return;
    }

    int t = t0;
    while (t <= maxLag && ! (normalisedAt(t) < dipThreshold))
        ++t;
    if (t > maxLag)
    {
        lastConfidence = 0.0f;
        return;
    }
    while (t + 1 < maxLag && normalisedAt(t + 1) < difference[(size_t) t])
        ++t;
    normaliseThrough(t + 1);

    // Coarse period from a parabola through the dip.
    const float l = difference[(size_t) (t - 1)];
    const float m = difference[(size_t) t];
    const float o = difference[(size_t) (t + 1)];
    const float den = l - 2.0f * m + o;
    float offset = std::fabs(den) > 1e-9f ? 0.5f * (l - o) / den : 0.0f;
    offset = std::clamp(offset, -0.5f, 0.5f);
    double frequency = decimatedSampleRate / ((double) t + offset);

    // Fine search of the period on the full-rate signal around the coarse estimate.
    const double period = (double) rate / frequency;
    const int p = std::max((int) std::floor(period), 4);
    const int first = p - 2;
    const int last = std::min((int) std::ceil(period) + 2, (maxLag + 3) * factor);
    if (last >= first)
    {
        const int searched = std::min(last, first + maximumFineLags - 1);
        // The newest refineLength + searched samples, newest first; the ring holds more than that.
        copyNewestFirst(fullRing, fullIndex - 1, std::min(refineLength + searched, (int) fullFrame.size()),
                        fullFrame.data());
        int lag = first;
        for (; lag + 3 <= searched; lag += 4)
            squaredDifferenceSumsOfFour(fullFrame.data(), fullFrame.data() + lag, refineLength,
                                        &fineErrors[(size_t) (lag - first)]);
        for (; lag <= searched; ++lag)
            fineErrors[(size_t) (lag - first)] = squaredDifferenceSum(fullFrame.data(), fullFrame.data() + lag,
                                                                      refineLength);
        int best = first;
        for (lag = first; lag <= searched; ++lag)
            if (fineErrors[(size_t) (lag - first)] < fineErrors[(size_t) (best - first)])
                best = lag;

        if (first < best && best < searched)
        {
            const double before = fineErrors[(size_t) (best - 1 - first)];
            const double at = fineErrors[(size_t) (best - first)];
            const double after = fineErrors[(size_t) (best + 1 - first)];
            const double curve = before - 2.0 * at + after;
            double fineOffset = std::fabs(curve) > 1e-12 ? 0.5 * (before - after) / curve : 0.0;
            fineOffset = std::clamp(fineOffset, -0.5, 0.5);
            frequency = (double) rate / ((double) best + fineOffset);
        }
    }

    lastPitch = (float) (69.0 + 12.0 * std::log2(frequency / 440.0));
    lastConfidence = std::clamp(1.0f - m / dipThreshold, 0.0f, 1.0f);
}
} // namespace Nimbet
