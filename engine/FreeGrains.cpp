// The free-grain pool: spawning at the block's rates and rendering.
#include "FreeGrains.h"

#include <algorithm>

namespace Nimbet
{
void FreeGrains::startGrain(bool octave, bool frozen, const CaptureGrainControls& controls, const CaptureView& capture,
                            XorShift32& random)
{
    constexpr int words = (int) (sizeof(activeMask) / sizeof(activeMask[0]));
    for (int w = 0; w < words; ++w)
    {
        const int first = w * 64;
        const int slots = std::min(64, poolSize - first);
        const std::uint64_t all = slots == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << slots) - 1;
        const std::uint64_t free = ~activeMask[w] & all;
        if (free == 0)
            continue;
        const int k = lowestBit(free);
        if (startCaptureGrain(grains[(std::size_t) (first + k)], octave, CaptureGrainKind::free, 1.0f, frozen,
                              controls, capture, random))
        {
            activeMask[w] |= std::uint64_t(1) << k;
            // Within a rendered stretch the new grain joins it from this sample on.
            if (stretchCursor < stretchFill)
                renderIntoStretch(first + k, stretchCursor, capture, controls.rate);
        }
        return;
    }
}

void FreeGrains::spawn(bool frozen, const CaptureGrainControls& controls, const CaptureView& capture, XorShift32& random)
{
    runGrainCountdowns(grainCountdown, octaveGrainCountdown, controls, random,
                       [&](bool octave) { startGrain(octave, frozen, controls, capture, random); });
}

void FreeGrains::beginBlock(int numSamples)
{
    blockLeft = std::max(numSamples, 0);
}

void FreeGrains::renderIntoStretch(int k, int from, const CaptureView& capture, float rate)
{
    Grain& g = grains[(std::size_t) k];
    const int count = std::min(stretchFill - from, samplesLeft(g));
    renderCaptureGrainSpan(g, capture, rate, stretchL + from, stretchR + from, count, true);
    if (! g.active)
    {
        endingSlot[endingCount] = k;
        endingAt[endingCount] = from + count - 1;
        ++endingCount;
    }
}

void FreeGrains::fillStretch(const CaptureView& capture, float rate)
{
    stretchFill = std::clamp(blockLeft, 1, stretchLength);
    stretchCursor = 0;
    endingCount = 0;
    std::fill(stretchL, stretchL + stretchFill, 0.0f);
    std::fill(stretchR, stretchR + stretchFill, 0.0f);

    constexpr int words = (int) (sizeof(activeMask) / sizeof(activeMask[0]));
    for (int w = 0; w < words; ++w)
        // Slots in ascending order, as a scan of the pool would visit them.
        for (std::uint64_t bits = activeMask[w]; bits != 0; bits &= bits - 1)
            renderIntoStretch(w * 64 + lowestBit(bits), 0, capture, rate);
}

void FreeGrains::render(const CaptureView& capture, float rate, float& left, float& right)
{
    if (stretchCursor >= stretchFill)
        fillStretch(capture, rate);

    const int t = stretchCursor++;
    left += stretchL[t];
    right += stretchR[t];
    blockLeft = std::max(blockLeft - 1, 0);

    // A grain whose last sample this was gives its slot back, as it would after rendering that sample.
    for (int e = 0; e < endingCount; ++e)
        if (endingAt[e] == t)
        {
            const int k = endingSlot[e];
            activeMask[k / 64] &= ~(std::uint64_t(1) << (k % 64));
        }
}

void FreeGrains::take(const CaptureView& capture, float rate, float* left, float* right, int n)
{
    for (int j = 0; j < n;)
    {
        if (stretchCursor >= stretchFill)
            fillStretch(capture, rate);
        const int from = stretchCursor;
        const int run = std::min(n - j, stretchFill - from);
        for (int t = 0; t < run; ++t)
        {
            left[j + t] += stretchL[from + t];
            right[j + t] += stretchR[from + t];
        }
        stretchCursor += run;
        blockLeft = std::max(blockLeft - run, 0);
        j += run;

        // Nothing starts within the run, so a slot given back at its end is given back as early as any look.
        for (int e = 0; e < endingCount; ++e)
            if (endingAt[e] >= from && endingAt[e] < stretchCursor)
            {
                const int k = endingSlot[e];
                activeMask[k / 64] &= ~(std::uint64_t(1) << (k % 64));
            }
    }
}

void FreeGrains::skipSilence(int n)
{
    // A sample at a time as rendering moves them, taken a stretch's rest at once.
    for (int j = 0; j < n;)
    {
        if (stretchCursor >= stretchFill)
        {
            stretchFill = std::clamp(blockLeft, 1, stretchLength);
            stretchCursor = 0;
            endingCount = 0;
            std::fill(stretchL, stretchL + stretchFill, 0.0f);
            std::fill(stretchR, stretchR + stretchFill, 0.0f);
        }
        const int run = std::min(n - j, stretchFill - stretchCursor);
        stretchCursor += run;
        blockLeft = std::max(blockLeft - run, 0);
        j += run;
    }
}

int FreeGrains::activeCount() const
{
    int n = 0;
    for (const auto word : activeMask)
        n += __builtin_popcountll(word);
    return n;
}
} // namespace Nimbet
