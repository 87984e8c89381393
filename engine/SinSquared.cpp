// The sin² window table.
#include "SinSquared.h"

#include <cmath>

namespace Nimbet
{
SinSquaredTable::SinSquaredTable()
{
    // Single precision throughout, so the last entry is sin(π)² in float, not exactly 0.
    const float pi = 3.14159265358979323846f;
    for (int i = 0; i <= size; ++i)
    {
        const float s = std::sin ((float) i * pi / 4096.0f);
        values[i] = s * s;
    }
}
} // namespace Nimbet
