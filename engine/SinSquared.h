// The sin² window, read from a table: shapes grains, shifter crossfades and the shimmer feedback.
#pragma once

#include "UnitTable.h"

namespace Nimbet
{
// Entry i of the table: sin²(π·i/4096) in single precision.
float sinSquaredEntry(int i);

// The table for i = 0..4096, built once, on first use: a function-local static is built exactly once, safely
// when two threads get here together.
inline const UnitTable& sinSquaredTable()
{
    static const UnitTable table(sinSquaredEntry);
    return table;
}

// sin²(π·x) for 0 <= x < 1, linearly interpolated from the table. Inline: grains call it per sample.
inline float sinSquared(float x)
{
    return sinSquaredTable().read(x);
}
} // namespace Nimbet
