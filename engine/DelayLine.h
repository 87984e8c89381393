// Power-of-two ring buffer shared by the reverb, the pitch shifters and the echo.
#pragma once

#include <algorithm>
#include <vector>

namespace Nimbet
{
struct DelayLine
{
    std::vector<float> buffer;
    int size = 1;
    int mask = 0;
    int writeIndex = 0;

    // Sizes the line to the smallest power of two holding at least minLength samples, cleared.
    void allocate(int minLength)
    {
        int n = 1;
        while (n < minLength)
            n <<= 1;
        buffer.assign((size_t) n, 0.0f);
        size = n;
        mask = n - 1;
        writeIndex = 0;
    }

    void clear()
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    bool isAllocated() const { return ! buffer.empty(); }

    float& at(int index) { return buffer[(size_t) (index & mask)]; }
    float at(int index) const { return buffer[(size_t) (index & mask)]; }
};

// Smallest power of two that is at least n (n >= 1).
inline int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace Nimbet
