// The sum of squares of a run of samples, in double with independent partial sums (for the engine's rest bound).
#pragma once

#include <cstddef>

namespace Nimbet
{
inline double sumOfSquares(const float* x, std::size_t n)
{
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        a += (double) x[i] * (double) x[i];
        b += (double) x[i + 1] * (double) x[i + 1];
        c += (double) x[i + 2] * (double) x[i + 2];
        d += (double) x[i + 3] * (double) x[i + 3];
    }
    for (; i < n; ++i)
        a += (double) x[i] * (double) x[i];
    return (a + b) + (c + d);
}

// The sum of squares of the last `count` samples written into a power-of-two ring (size mask + 1) whose next write
// goes to `next` (masked): what may still be read from it when no read reaches further back.
inline double lastWrittenSumOfSquares(const float* ring, unsigned mask, unsigned next, std::size_t count)
{
    const std::size_t size = (std::size_t) mask + 1;
    if (count >= size)
        return sumOfSquares(ring, size);
    const std::size_t end = next & mask;
    if (count <= end)
        return sumOfSquares(ring + (end - count), count);
    return sumOfSquares(ring, end) + sumOfSquares(ring + (size - (count - end)), count - end);
}
} // namespace Nimbet
