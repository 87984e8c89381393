// The engine's own in-place radix-2 complex FFT with its bit-reversal pairs and twiddles precomputed per size.
#pragma once

#include <complex>
#include <utility>
#include <vector>

namespace Nimbet
{
class Fft
{
public:
    // Builds the tables for a power-of-two size (at least 2); the only call that allocates.
    // Any other size leaves the transform unprepared, and an unprepared transform does nothing.
    void prepare(int newSize);

    int size() const { return n; }
    bool isPrepared() const { return n > 0; }

    // X[k] = Σ x[j]·e^(-2πi·jk/N) in place over size() values; no scaling.
    void forward(std::complex<float>* data) const;

    // x[j] = Σ X[k]·e^(+2πi·jk/N) in place (conjugate, forward, conjugate); no 1/N scaling.
    void inverse(std::complex<float>* data) const;

private:
    int n = 0;
    std::vector<std::pair<int, int>> bitReversalPairs; // index pairs (i < j) swapped before the butterflies
    std::vector<std::complex<float>> twiddles;         // e^(-2πi·k/N) for k = 0 .. N/2 - 1
};
} // namespace Nimbet
