// Delay-line pitch shifter shared by the octave-up and octave-down stages and the glitter feedback.
#include "OctaveShifter.h"

#include "FastFloor.h"
#include "SinSquared.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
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
inline void OctaveShifter::advance (float& p) const
{
    // The tap whose phase wraps jumps by a whole window exactly where its sin² weight is 0.
    p += phaseStep;
    if (wideStep)
    {
        p -= floorOf (p);
        return;
    }
    // With a step below one the phase stays within [-1, 2), where floor(p) is 1, 0 or -1: the same
    // subtraction as above, found by comparing instead of converting (a shorter chain from sample to sample).
    if (p >= 1.0f)
        p -= 1.0f;
    else if (p < 0.0f)
        p -= -1.0f;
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
    for (int j = 0; j < count; ++j)
    {
        advance (p);
        const float otherPhase = p < 0.5f ? p + 0.5f : p - 0.5f;
        // Call j writes the sample j after the first; a tap `delay` back reads at most the sample
        // ceil(delay) - 2 before its own, which must come before the first call.
        const float shortest = std::max (2.0f + std::min (p, otherPhase) * window, 1.0f);
        if (! (shortest >= (float) (j + 3)))
            return j;
        outputs[j] = output ((line.writeIndex + j + 1) & line.mask, p);
    }
    return count;
}

void OctaveShifter::write (float input)
{
    if (! line.isAllocated())
        return;
    line.at (line.writeIndex) = input;
    line.writeIndex = (line.writeIndex + 1) & line.mask;
    advance (phase);
}
} // namespace Nimbet
