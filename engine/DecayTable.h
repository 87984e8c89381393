// The exp(-4x) decay of the octave grains' window, read from a table.
#pragma once

namespace Nimbet
{
// exp(-4·i/4096) for i = 0..4096, built in double precision and held in single; built once, on first use.
struct DecayTable
{
    static constexpr int size = 4096;
    float values[size + 1];

    DecayTable();
};

// A function-local static is built exactly once, safely when two threads get here together.
inline const DecayTable& decayTable()
{
    static const DecayTable table;
    return table;
}

// exp(-4x) for 0 <= x <= 1, linearly interpolated from the table (within about 1e-7 of the exact value,
// as close as a float holds it). Inline: every octave grain reads one per sample.
inline float fourfoldDecay(float x)
{
    const float* t = decayTable().values;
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
