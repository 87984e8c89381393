// The output edge's check, silence and fade.
#include "PoisonGuard.h"

#include "SampleScan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Nimbet
{
void PoisonGuard::prepare(float sampleRate)
{
    // At 48 kHz the fade is 960 samples, a step of 1/960; the floor of 1 keeps the step at most 1
    // when the product is tiny or 0.
    step = 1.0f / std::max(1.0f, fadeSeconds * sampleRate);
    gain = 1.0f;
}

bool PoisonGuard::process(float* left, float* right, int numSamples)
{
    const bool finite = allWithin(left, numSamples, FLT_MAX) && allWithin(right, numSamples, FLT_MAX);
    int end = numSamples;
    if (! finite)
    {
        end = 0;
        while (end < numSamples && std::isfinite(left[end]) && std::isfinite(right[end]))
            ++end;
        std::fill(left + end, left + numSamples, 0.0f);
        std::fill(right + end, right + numSamples, 0.0f);
    }
    if (gain < 1.0f)
        fade(left, right, end);
    // Comes after the fade, so the finite head keeps its present gain; the next block then starts
    // one step above zero.
    if (! finite)
        gain = 0.0f;
    return ! finite;
}

void PoisonGuard::fade(float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples && gain < 1.0f; ++i)
    {
        gain = std::min(1.0f, gain + step);
        left[i] *= gain;
        // One buffer passed for both sides must not be scaled twice.
        if (right != left)
            right[i] *= gain;
    }
}
} // namespace Nimbet
