// The input edge's repair of a block that failed the check.
#include "InputGuard.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
void InputGuard::repair(float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        samples[i] = std::isfinite(x) ? std::clamp(x, -limit, limit) : 0.0f;
    }
}
} // namespace Nimbet
