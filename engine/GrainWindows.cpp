// Grain windows and the shaped window's power-preserving gain.
#include "GrainWindows.h"

#include "SinSquared.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
bool ShapedWindow::set(float grainShape)
{
    // An unusable control falls back to the neutral shape rather than poisoning every grain.
    const float s = std::isfinite(grainShape) ? std::clamp(grainShape, 0.0f, 1.0f) : 0.5f;
    if (s == lastShape && ! std::isnan(grainShape))
        return false;
    lastShape = s;

    if (s == 0.5f)
    {
        kind = Kind::plain;
        power = 1.0f;
    }
    else if (s > 0.5f)
    {
        kind = Kind::thin;
        power = 1.0f + 12.0f * (s - 0.5f);
    }
    else
    {
        kind = Kind::hard;
        fade = 0.03f + 0.94f * s;
    }
    gain = kind == Kind::plain ? 1.0f : std::sqrt(0.5f / mean());
    return true;
}

float ShapedWindow::mean() const
{
    switch (kind)
    {
        case Kind::plain:
            return 0.5f;
        case Kind::thin:
        {
            // Mean of sin^(2p) over a period: Γ(p + 1/2) / (Γ(p + 1)·√π).
            const double p = power;
            return (float) std::exp(std::lgamma(p + 0.5) - std::lgamma(p + 1.0) - 0.5 * std::log(3.14159265358979323846));
        }
        case Kind::hard:
            return 1.0f - fade;
    }
    return 0.5f;
}

float ShapedWindow::at(float x) const
{
    switch (kind)
    {
        case Kind::plain:
            return sinSquared(x);
        case Kind::thin:
            return std::pow(sinSquared(x), power);
        case Kind::hard:
        {
            const float d = std::min(x, 1.0f - x);
            return d < fade ? sinSquared(d / (2.0f * fade)) : 1.0f;
        }
    }
    return 0.0f;
}
} // namespace Nimbet
