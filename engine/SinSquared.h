// The sin² window, read from a table: shapes grains, shifter crossfades and the shimmer feedback.
#pragma once

namespace Nimbet
{
// sin²(π·x) for 0 <= x < 1, linearly interpolated from a 4097-entry table built once.
float sinSquared(float x);
} // namespace Nimbet
