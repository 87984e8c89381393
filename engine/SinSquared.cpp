// The sin² window table.
#include "SinSquared.h"

#include <cmath>

namespace Nimbet
{
float sinSquaredEntry(int i)
{
    // Single precision throughout, so the last entry is sin(π)² in float, not exactly 0.
    const float pi = 3.14159265358979323846f;
    const float s = std::sin((float) i * pi / 4096.0f);
    return s * s;
}
} // namespace Nimbet
