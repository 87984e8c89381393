// The sin² window table and its interpolated read.
#include "SinSquared.h"

#include <array>
#include <cmath>

namespace Nimbet
{
namespace
{
    struct SinSquaredTable
    {
        std::array<float, 4097> values {};

        SinSquaredTable()
        {
            // Single precision throughout, so the last entry is sin(π)² in float, not exactly 0.
            const float pi = 3.14159265358979323846f;
            for (int i = 0; i <= 4096; ++i)
            {
                const float s = std::sin ((float) i * pi / 4096.0f);
                values[(size_t) i] = s * s;
            }
        }
    };

    // A function-local static is built exactly once, safely when two threads get here together.
    const SinSquaredTable& table()
    {
        static const SinSquaredTable t;
        return t;
    }
} // namespace

float sinSquared(float x)
{
    const auto& t = table().values;
    const float position = x * 4096.0f;
    int i = (int) position;
    if (i < 0)
        i = 0;
    if (i > 4095)
        i = 4095;
    const float a = t[(size_t) i];
    const float b = t[(size_t) i + 1];
    return a + (b - a) * (position - (float) i);
}
} // namespace Nimbet
