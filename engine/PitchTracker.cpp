// Monophonic pitch tracker: buffering, decimation and the two-stage period search.
#include "PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
constexpr float dipThreshold = 0.2f;
constexpr float silenceLevel = 0.0008f;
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

    const double corner = std::min(4500.0, 0.49 * (double) rate);
    lowPassCoefficient = (float) (1.0 - std::exp(-2.0 * 3.14159265358979323846 * corner / (double) rate));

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
    fullIndex = (fullIndex + 1) % (int) fullRing.size();

    lowPass1 += lowPassCoefficient * (x - lowPass1);
    lowPass2 += lowPassCoefficient * (lowPass1 - lowPass2);

    inputLevel += (std::fabs(x) - inputLevel) * 0.0005f;

    if (++decimationCounter >= factor)
    {
        decimationCounter = 0;
        decimatedRing[(size_t) decimatedIndex] = lowPass2;
        decimatedIndex = (decimatedIndex + 1) % (int) decimatedRing.size();
    }

    if (hopCountdown-- <= 1)
    {
        hopCountdown = hopLength;
        analyse();
        return true;
    }
    return false;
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
    const int ringLength = (int) decimatedRing.size();
    const int frameLength = windowLength + maxLag + 1;
    for (int i = 0; i < frameLength; ++i)
        frame[(size_t) i] = decimatedRing[(size_t) (((decimatedIndex - 1 - i) % ringLength + ringLength) % ringLength)];

    // Difference function, one lag beyond the range so the dip's right neighbour always holds a real value.
    const int lastLag = maxLag + 1;
    for (int t = 1; t <= lastLag; ++t)
    {
        double sum = 0.0;
        for (int j = 0; j < windowLength; ++j)
        {
            const float diff = frame[(size_t) j] - frame[(size_t) (j + t)];
            sum += (double) diff * diff;
        }
        difference[(size_t) t] = (float) sum;
    }
    difference[0] = 1.0f;

    // Cumulative-mean normalisation.
    double runningSum = 0.0;
    for (int t = 1; t <= lastLag; ++t)
    {
        runningSum += difference[(size_t) t];
        difference[(size_t) t] = runningSum > 0.0 ? (float) (difference[(size_t) t] * t / runningSum) : 1.0f;
    }

    const int t0 = std::max(minLag, 2);
    if (t0 >= maxLag)
    {
        lastConfidence = 0.0f;
        return;
    }

    int t = t0;
    while (t <= maxLag && ! (difference[(size_t) t] < dipThreshold))
        ++t;
    if (t > maxLag)
    {
        lastConfidence = 0.0f;
        return;
    }
    while (t + 1 < maxLag && difference[(size_t) (t + 1)] < difference[(size_t) t])
        ++t;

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
        const int fullLength = (int) fullRing.size();
        const int newest = fullIndex - 1;
        auto sample = [&](int back) {
            return fullRing[(size_t) (((newest - back) % fullLength + fullLength) % fullLength)];
        };

        const int searched = std::min(last, first + maximumFineLags - 1);
        int best = first;
        for (int lag = first; lag <= searched; ++lag)
        {
            double sum = 0.0;
            for (int k = 0; k < refineLength; ++k)
            {
                const float diff = sample(k) - sample(k + lag);
                sum += (double) diff * diff;
            }
            fineErrors[(size_t) (lag - first)] = sum;
            if (sum < fineErrors[(size_t) (best - first)])
                best = lag;
        }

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
