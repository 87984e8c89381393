// Grain windows: the plain sin² window, the percussive window of octave grains and the shaped sample-voice window.
#pragma once

#include "DecayTable.h"
#include "SinSquared.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
// Coefficients of sin(πy) = Σ c·y^(2k+1), the series to the 11th power: within 6e-8 for |y| <= 0.5.
namespace PlainWindowSeries
{
constexpr float c1 = 3.14159265358979f;
constexpr float c3 = -5.16771278004997f;
constexpr float c5 = 2.55016403987734f;
constexpr float c7 = -0.599264529320792f;
constexpr float c9 = 0.0821458866111282f;
constexpr float c11 = -0.00737043094571435f;
} // namespace PlainWindowSeries

// sin²(πx) for 0 <= x <= 1, from the series on the nearer half: within 4e-7 of the exact value, as close as
// the table, and four samples at a time take plain arithmetic in the same order instead of eight table reads.
// Inline: every grain reads one per sample.
inline float plainWindow(float x)
{
    using namespace PlainWindowSeries;
    const float y = std::min(x, 1.0f - x);
    const float y2 = y * y;
    const float s = y * (c1 + y2 * (c3 + y2 * (c5 + y2 * (c7 + y2 * (c9 + y2 * c11)))));
    return s * s;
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
    // Takes the block's grain shape; recomputes only when it changed (a NaN counts as changed) and
    // then returns true.
    bool set(float grainShape);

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
