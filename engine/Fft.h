// The engine's own radix-2 FFT: in-place complex transforms and real-input ones through a half-size transform.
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

    // The forward transform of size() real samples, computed as one half-size complex transform:
    // writes bins 0 .. size()/2 (the others are their conjugates, X[N-k] = conj X[k]).
    // Bins 0 and size()/2 come out with an imaginary part of exactly 0.
    void forwardReal(const float* input, std::complex<float>* spectrum);

    // The real part of the inverse transform of a conjugate-symmetric spectrum, given by its
    // bins 0 .. size()/2 (only the real parts of bins 0 and size()/2 count): size() samples,
    // x[j] = Σ X[k]·e^(+2πi·jk/N) over all N bins; no 1/N scaling.
    void inverseReal(const std::complex<float>* spectrum, float* output);

    // Whether the real transforms may take eight values per step where the processor has AVX (and the size is at
    // least 64): the same operations on every value, so both ways give identical results; turning it off is for
    // checking exactly that.
    static void allowWideSteps(bool allowed);
    // Whether the wide steps may take sixteen values at once from the spans of 16 on where the processor has AVX-512;
    // identical results either way; turning it off is for checking that.
    static void allowSixteenWideSteps(bool allowed);

private:
    // inverseReal's step before the butterflies for bin k: its folded value to its bit-reversed place.
    void inverseFold(const std::complex<float>* spectrum, int k);

    int n = 0;
    std::vector<std::pair<int, int>> bitReversalPairs; // index pairs (i < j) swapped before the butterflies
    std::vector<std::complex<float>> twiddles;         // e^(-2πi·k/N) for k = 0 .. N/2 - 1

    // The butterflies spanning 2h values use e^(-2πi·k/(2h)), k < h, stored at [h + k]: every
    // stage reads its factors one after another. The same values as `twiddles`, gathered per stage.
    std::vector<float> stageCos, stageSin;

    // The real transforms: the bit-reversed position of each index of the half-size transform,
    // and its working values as separate real and imaginary parts.
    std::vector<int> halfReversed;
    std::vector<float> workRe, workIm;
    // The wide inverse's folded values in bin order, before they go to their bit-reversed places.
    std::vector<float> foldedRe, foldedIm;
};
} // namespace Nimbet
