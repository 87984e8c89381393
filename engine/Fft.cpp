// The engine's radix-2 FFT: table building, the decimation-in-time butterflies and the real-input transforms.
#include "Fft.h"

#include <cmath>

namespace Nimbet
{
namespace
{
// One run of h butterflies, a[k] ± w[k]·b[k], on values kept as separate real and imaginary parts.
void butterflyRun(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                  const float* __restrict wr, const float* __restrict wi, int h)
{
    for (int k = 0; k < h; ++k)
    {
        const float tr = br[k] * wr[k] - bi[k] * wi[k];
        const float ti = br[k] * wi[k] + bi[k] * wr[k];
        br[k] = ar[k] - tr;
        bi[k] = ai[k] - ti;
        ar[k] += tr;
        ai[k] += ti;
    }
}

// Butterfly stages over m values already in bit-reversed order, real and imaginary parts in two arrays.
// The spans of 2 and 4 run as one pass: their factors are 1 and -i, so they need no multiplies.
// Called with the two arrays exchanged it computes the inverse transform.
void splitStages(float* re, float* im, int m, const float* cosTable, const float* sinTable)
{
    int h = 1;
    if (m >= 4)
    {
        for (int s = 0; s < m; s += 4)
        {
            const float a0r = re[s] + re[s + 1], a1r = re[s] - re[s + 1];
            const float a0i = im[s] + im[s + 1], a1i = im[s] - im[s + 1];
            const float a2r = re[s + 2] + re[s + 3], a3r = re[s + 2] - re[s + 3];
            const float a2i = im[s + 2] + im[s + 3], a3i = im[s + 2] - im[s + 3];
            re[s] = a0r + a2r;
            im[s] = a0i + a2i;
            re[s + 2] = a0r - a2r;
            im[s + 2] = a0i - a2i;
            re[s + 1] = a1r + a3i;
            im[s + 1] = a1i - a3r;
            re[s + 3] = a1r - a3i;
            im[s + 3] = a1i + a3r;
        }
        h = 4;
    }
    else if (m == 2)
    {
        const float r = re[1], i = im[1];
        re[1] = re[0] - r;
        im[1] = im[0] - i;
        re[0] += r;
        im[0] += i;
        return;
    }

    for (; h < m; h <<= 1)
        for (int start = 0; start < m; start += 2 * h)
            butterflyRun(re + start, im + start, re + start + h, im + start + h, cosTable + h, sinTable + h, h);
}

// One run of h butterflies on interleaved complex values (real, imaginary, real, ...).
void interleavedButterflyRun(float* __restrict a, float* __restrict b, const float* __restrict wr,
                             const float* __restrict wi, int h)
{
    for (int k = 0; k < h; ++k)
    {
        const float tr = b[2 * k] * wr[k] - b[2 * k + 1] * wi[k];
        const float ti = b[2 * k] * wi[k] + b[2 * k + 1] * wr[k];
        b[2 * k] = a[2 * k] - tr;
        b[2 * k + 1] = a[2 * k + 1] - ti;
        a[2 * k] += tr;
        a[2 * k + 1] += ti;
    }
}

// The same stages over n interleaved complex values (real, imaginary, real, ...).
void interleavedStages(float* d, int n, const float* cosTable, const float* sinTable)
{
    int h = 1;
    if (n >= 4)
    {
        for (float* v = d; v < d + 2 * n; v += 8)
        {
            const float a0r = v[0] + v[2], a1r = v[0] - v[2];
            const float a0i = v[1] + v[3], a1i = v[1] - v[3];
            const float a2r = v[4] + v[6], a3r = v[4] - v[6];
            const float a2i = v[5] + v[7], a3i = v[5] - v[7];
            v[0] = a0r + a2r;
            v[1] = a0i + a2i;
            v[4] = a0r - a2r;
            v[5] = a0i - a2i;
            v[2] = a1r + a3i;
            v[3] = a1i - a3r;
            v[6] = a1r - a3i;
            v[7] = a1i + a3r;
        }
        h = 4;
    }
    else
    {
        const float r = d[2], i = d[3];
        d[2] = d[0] - r;
        d[3] = d[1] - i;
        d[0] += r;
        d[1] += i;
        return;
    }

    for (; h < n; h <<= 1)
        for (int start = 0; start < n; start += 2 * h)
            interleavedButterflyRun(d + 2 * start, d + 2 * (start + h), cosTable + h, sinTable + h, h);
}

int bitReversed(int i, int bits)
{
    int reversed = 0;
    for (int b = 0; b < bits; ++b)
        if (i & (1 << b))
            reversed |= 1 << (bits - 1 - b);
    return reversed;
}
} // namespace

void Fft::prepare(int newSize)
{
    bitReversalPairs.clear();
    twiddles.clear();
    stageCos.clear();
    stageSin.clear();
    halfReversed.clear();
    workRe.clear();
    workIm.clear();
    n = 0;

    if (newSize < 2 || (newSize & (newSize - 1)) != 0)
        return;

    int bits = 0;
    while ((1 << bits) < newSize)
        ++bits;

    for (int i = 0; i < newSize; ++i)
    {
        const int reversed = bitReversed(i, bits);
        if (i < reversed)
            bitReversalPairs.emplace_back(i, reversed);
    }

    // Computed in double so that large sizes keep full float accuracy in every factor.
    twiddles.resize((size_t) (newSize / 2));
    const double step = -2.0 * 3.14159265358979323846 / (double) newSize;
    for (int k = 0; k < newSize / 2; ++k)
        twiddles[(size_t) k] = { (float) std::cos(step * k), (float) std::sin(step * k) };

    stageCos.assign((size_t) newSize, 0.0f);
    stageSin.assign((size_t) newSize, 0.0f);
    for (int h = 1; h < newSize; h <<= 1)
    {
        const int stride = newSize / (2 * h);
        for (int k = 0; k < h; ++k)
        {
            stageCos[(size_t) (h + k)] = twiddles[(size_t) (k * stride)].real();
            stageSin[(size_t) (h + k)] = twiddles[(size_t) (k * stride)].imag();
        }
    }

    const int half = newSize / 2;
    halfReversed.resize((size_t) half);
    for (int i = 0; i < half; ++i)
        halfReversed[(size_t) i] = bitReversed(i, bits - 1);
    workRe.assign((size_t) half, 0.0f);
    workIm.assign((size_t) half, 0.0f);

    n = newSize;
}

void Fft::forward(std::complex<float>* data) const
{
    if (n == 0 || data == nullptr)
        return;

    for (const auto& [i, j] : bitReversalPairs)
        std::swap(data[i], data[j]);

    // std::complex<float> is laid out as two floats, real part first.
    interleavedStages(reinterpret_cast<float*>(data), n, stageCos.data(), stageSin.data());
}

void Fft::inverse(std::complex<float>* data) const
{
    if (n == 0 || data == nullptr)
        return;

    float* values = reinterpret_cast<float*>(data);
    for (int i = 1; i < 2 * n; i += 2)
        values[i] = -values[i];
    forward(data);
    for (int i = 1; i < 2 * n; i += 2)
        values[i] = -values[i];
}

// With z[j] = x[2j] + i·x[2j+1] and Z its half-size transform, the even and odd halves are
// E[k] = (Z[k] + conj Z[M-k]) / 2 and O[k] = (Z[k] - conj Z[M-k]) / 2i, and X[k] = E[k] + e^(-2πik/N)·O[k].
void Fft::forwardReal(const float* input, std::complex<float>* spectrum)
{
    if (n == 0 || input == nullptr || spectrum == nullptr)
        return;

    const int m = n / 2;
    float* re = workRe.data();
    float* im = workIm.data();
    for (int j = 0; j < m; ++j)
    {
        const int at = halfReversed[(size_t) j];
        re[at] = input[2 * j];
        im[at] = input[2 * j + 1];
    }
    splitStages(re, im, m, stageCos.data(), stageSin.data());

    spectrum[0] = { re[0] + im[0], 0.0f };
    spectrum[m] = { re[0] - im[0], 0.0f };
    for (int k = 1; k < m; ++k)
    {
        const float ar = re[k], ai = im[k], br = re[m - k], bi = im[m - k];
        const float evenR = 0.5f * (ar + br), evenI = 0.5f * (ai - bi);
        const float oddR = 0.5f * (ai + bi), oddI = 0.5f * (br - ar);
        const float wr = twiddles[(size_t) k].real(), wi = twiddles[(size_t) k].imag();
        spectrum[k] = { evenR + (wr * oddR - wi * oddI), evenI + (wr * oddI + wi * oddR) };
    }
}

// The reverse of forwardReal: Z[k] = E[k] + i·O[k] with E[k] = X[k] + conj X[M-k] and
// O[k] = (X[k] - conj X[M-k])·e^(+2πik/N), then the half-size inverse gives x[2j] + i·x[2j+1].
void Fft::inverseReal(const std::complex<float>* spectrum, float* output)
{
    if (n == 0 || spectrum == nullptr || output == nullptr)
        return;

    const int m = n / 2;
    float* re = workRe.data();
    float* im = workIm.data();
    for (int k = 0; k < m; ++k)
    {
        const float ar = spectrum[k].real(), ai = k == 0 ? 0.0f : spectrum[k].imag();
        const float br = spectrum[m - k].real(), bi = k == 0 ? 0.0f : -spectrum[m - k].imag();
        const float evenR = ar + br, evenI = ai + bi;
        const float diffR = ar - br, diffI = ai - bi;
        const float wr = twiddles[(size_t) k].real(), wi = twiddles[(size_t) k].imag();
        const float oddR = diffR * wr + diffI * wi, oddI = diffI * wr - diffR * wi;
        const int at = halfReversed[(size_t) k];
        re[at] = evenR - oddI;
        im[at] = evenI + oddR;
    }
    // Exchanging real and imaginary parts around a forward transform makes it the inverse one.
    splitStages(im, re, m, stageCos.data(), stageSin.data());

    for (int j = 0; j < m; ++j)
    {
        output[2 * j] = re[j];
        output[2 * j + 1] = im[j];
    }
}
} // namespace Nimbet
