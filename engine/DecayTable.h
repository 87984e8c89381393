// The exp(-4x) decay of the octave grains' window, read from a table.
#pragma once

#include "UnitTable.h"

namespace Nimbet
{
// Entry i of the table: exp(-4·i/4096), worked out in double precision and held in single.
float decayEntry(int i);

// The table for i = 0..4096, built once, on first use: a function-local static is built exactly once, safely
// when two threads get here together.
inline const UnitTable& decayTable()
{
    static const UnitTable table(decayEntry);
    return table;
}

// exp(-4x) for 0 <= x <= 1, linearly interpolated from the table (within about 1e-7 of the exact value,
// as close as a float holds it). Inline: every octave grain reads one per sample.
inline float fourfoldDecay(float x)
{
    return decayTable().read(x);
}
} // namespace Nimbet
