// The sin² window, read from a table: shapes grains, shifter crossfades and the shimmer feedback.
#pragma once

namespace Nimbet
{
// sin²(π·i/4096) for i = 0..4096, in single precision; built once, on first use.
struct SinSquaredTable
{
    static constexpr int size = 4096;
    float values[size + 1];

    SinSquaredTable();
};

// A function-local static is built exactly once, safely when two threads get here together.
inline const SinSquaredTable& sinSquaredTable()
{
    static const SinSquaredTable table;
    return table;
}

// sin²(π·x) for 0 <= x < 1, linearly interpolated from the table. Inline: grains call it per sample.
inline float sinSquared(float x)
{
    const float* t = sinSquaredTable().values;
    const float position = x * 4096.0f;
    int i = (int) position;
    if (i < 0)
        i = 0;
    if (i > 4095)
        i = 4095;
    const float a = t[i];
    const float b = t[i + 1];
    return a + (b - a) * (position - (float) i);
}
} // namespace Nimbet
