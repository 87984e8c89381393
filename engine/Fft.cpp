// The engine's radix-2 complex FFT: table building and the decimation-in-time butterflies.
#include "Fft.h"

#include <cmath>

namespace Nimbet
{
void Fft::prepare(int newSize)
{
    bitReversalPairs.clear();
    twiddles.clear();
    n = 0;

    if (newSize < 2 || (newSize & (newSize - 1)) != 0)
        return;

    int bits = 0;
    while ((1 << bits) < newSize)
        ++bits;

    for (int i = 0; i < newSize; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                reversed |= 1 << (bits - 1 - b);
        if (i < reversed)
            bitReversalPairs.emplace_back(i, reversed);
    }

    // Computed in double so that large sizes keep full float accuracy in every factor.
    twiddles.resize((size_t) (newSize / 2));
    const double step = -2.0 * 3.14159265358979323846 / (double) newSize;
    for (int k = 0; k < newSize / 2; ++k)
        twiddles[(size_t) k] = { (float) std::cos(step * k), (float) std::sin(step * k) };

    n = newSize;
}

void Fft::forward(std::complex<float>* data) const
{
    if (n == 0 || data == nullptr)
        return;

    for (const auto& [i, j] : bitReversalPairs)
        std::swap(data[i], data[j]);

    for (int length = 2; length <= n; length <<= 1)
    {
        const int half = length / 2;
        const int twiddleStride = n / length;
        for (int start = 0; start < n; start += length)
        {
            for (int k = 0; k < half; ++k)
            {
                const std::complex<float> w = twiddles[(size_t) (k * twiddleStride)];
                std::complex<float>& a = data[start + k];
                std::complex<float>& b = data[start + k + half];
                // Written out so no library complex multiply (with its NaN/inf checks) sits in the loop.
                const float tr = b.real() * w.real() - b.imag() * w.imag();
                const float ti = b.real() * w.imag() + b.imag() * w.real();
                const std::complex<float> t { tr, ti };
                b = a - t;
                a += t;
            }
        }
    }
}

void Fft::inverse(std::complex<float>* data) const
{
    if (n == 0 || data == nullptr)
        return;

    for (int i = 0; i < n; ++i)
        data[i] = std::conj(data[i]);
    forward(data);
    for (int i = 0; i < n; ++i)
        data[i] = std::conj(data[i]);
}
} // namespace Nimbet
