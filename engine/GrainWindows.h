// Grain windows: the plain sin² window, the percussive window of octave grains and the shaped sample-voice window.
#pragma once

#include "DecayTable.h"
#include "SinSquared.h"

#include <cmath>

namespace Nimbet
{
// sin²(πx) from the shared table. Inline, like the percussive window: every grain reads one per sample.
inline float plainWindow(float x)
{
    return sinSquared(x);
}

// (1 - x)·exp(-4x) with a 4 ms linear onset: short bright octave grains.
inline float percussiveWindow(float x, float phase, float rate)
{
    // Past the onset the ratio is at least 1, so the division is needed only during it.
    const float onsetLength = 0.004f * rate;
    const float onset = phase < onsetLength ? phase / onsetLength : 1.0f;
    return (1.0f - x) * fourfoldDecay(x) * onset;
}

// The sample voices' window from the grain-shape control: 0.5 is sin²; above it the window thins to a
// power of sin²; below it becomes a flat top with sin² fades. windowGain keeps the mean power equal.
class ShapedWindow
{
public:
    // Takes the block's grain shape; recomputes only when it changed (a NaN counts as changed).
    void set(float grainShape);

    float at(float x) const;

    float windowGain() const { return gain; }
    float exponent() const { return power; }

    // Mean of the window over one grain, for the shape now set.
    float mean() const;

private:
    enum class Kind { plain, thin, hard };

    float lastShape = 0.5f;
    Kind kind = Kind::plain;
    float power = 1.0f;   // thin: sin²(πx)^power
    float fade = 0.5f;    // hard: fade fraction at each end
    float gain = 1.0f;
};
} // namespace Nimbet
