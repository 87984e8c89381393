// Exact floor for the audio path without a library call (the default x86-64 target has no rounding instruction).
#pragma once

#include <cstdint>

namespace Nimbet
{
// floor(v) for |v| < 2^63; equal to std::floor there, except that -0 gives +0.
inline double floorOf(double v)
{
    const double t = (double) (std::int64_t) v;
    return t > v ? t - 1.0 : t;
}

// floor(v) for |v| < 2^31; equal to std::floor there, except that -0 gives +0.
inline float floorOf(float v)
{
    const float t = (float) (std::int32_t) v;
    return t > v ? t - 1.0f : t;
}
} // namespace Nimbet
