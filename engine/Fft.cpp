// The engine's radix-2 FFT: table building, the decimation-in-time butterflies and the real-input transforms.
#include "Fft.h"

#include <atomic>
#include <cmath>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define NIMBET_FFT_AVX 1
#endif

namespace Nimbet
{
namespace
{
std::atomic<bool> wideStepsAllowed { true };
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

#ifdef NIMBET_FFT_AVX
// Whether the processor (and the system) runs AVX instructions, asked once when the library loads.
const bool processorHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

#define NIMBET_FFT_WIDE __attribute__((target("avx")))

// The in-lane 4 × 4 transpose of four rows (in each 128-bit half separately); it is its own inverse.
NIMBET_FFT_WIDE inline void transposeFours(__m256& a, __m256& b, __m256& c, __m256& d)
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d);
    const __m256 t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t1, 0x44);
    b = _mm256_shuffle_ps(t0, t1, 0xEE);
    c = _mm256_shuffle_ps(t2, t3, 0x44);
    d = _mm256_shuffle_ps(t2, t3, 0xEE);
}

// splitStages with the same operations on every value, eight values (or, for the spans of 8, four) per step:
// the spans of 2 and 4 on eight groups of four at once, turned across by transposes; m at least 32.
NIMBET_FFT_WIDE void splitStagesWide(float* re, float* im, int m, const float* cosTable, const float* sinTable,
                                     bool sixteen)
{
    for (int s = 0; s < m; s += 32)
    {
        __m256 r0 = _mm256_loadu_ps(re + s), r1 = _mm256_loadu_ps(re + s + 8);
        __m256 r2 = _mm256_loadu_ps(re + s + 16), r3 = _mm256_loadu_ps(re + s + 24);
        __m256 i0 = _mm256_loadu_ps(im + s), i1 = _mm256_loadu_ps(im + s + 8);
        __m256 i2 = _mm256_loadu_ps(im + s + 16), i3 = _mm256_loadu_ps(im + s + 24);
        transposeFours(r0, r1, r2, r3); // r0 holds each group's first value, r1 its second, ...
        transposeFours(i0, i1, i2, i3);
        const __m256 a0r = _mm256_add_ps(r0, r1), a1r = _mm256_sub_ps(r0, r1);
        const __m256 a0i = _mm256_add_ps(i0, i1), a1i = _mm256_sub_ps(i0, i1);
        const __m256 a2r = _mm256_add_ps(r2, r3), a3r = _mm256_sub_ps(r2, r3);
        const __m256 a2i = _mm256_add_ps(i2, i3), a3i = _mm256_sub_ps(i2, i3);
        r0 = _mm256_add_ps(a0r, a2r);
        i0 = _mm256_add_ps(a0i, a2i);
        r2 = _mm256_sub_ps(a0r, a2r);
        i2 = _mm256_sub_ps(a0i, a2i);
        r1 = _mm256_add_ps(a1r, a3i);
        i1 = _mm256_sub_ps(a1i, a3r);
        r3 = _mm256_sub_ps(a1r, a3i);
        i3 = _mm256_add_ps(a1i, a3r);
        transposeFours(r0, r1, r2, r3);
        transposeFours(i0, i1, i2, i3);
        _mm256_storeu_ps(re + s, r0);
        _mm256_storeu_ps(re + s + 8, r1);
        _mm256_storeu_ps(re + s + 16, r2);
        _mm256_storeu_ps(re + s + 24, r3);
        _mm256_storeu_ps(im + s, i0);
        _mm256_storeu_ps(im + s + 8, i1);
        _mm256_storeu_ps(im + s + 16, i2);
        _mm256_storeu_ps(im + s + 24, i3);
    }
    {
        const __m128 wr = _mm_loadu_ps(cosTable + 4), wi = _mm_loadu_ps(sinTable + 4);
        for (int start = 0; start < m; start += 8)
        {
            float* ar = re + start;
            float* ai = im + start;
            const __m128 br = _mm_loadu_ps(ar + 4), bi = _mm_loadu_ps(ai + 4);
            const __m128 tr = _mm_sub_ps(_mm_mul_ps(br, wr), _mm_mul_ps(bi, wi));
            const __m128 ti = _mm_add_ps(_mm_mul_ps(br, wi), _mm_mul_ps(bi, wr));
            const __m128 xr = _mm_loadu_ps(ar), xi = _mm_loadu_ps(ai);
            _mm_storeu_ps(ar + 4, _mm_sub_ps(xr, tr));
            _mm_storeu_ps(ai + 4, _mm_sub_ps(xi, ti));
            _mm_storeu_ps(ar, _mm_add_ps(xr, tr));
            _mm_storeu_ps(ai, _mm_add_ps(xi, ti));
        }
    }
    for (int h = 8; h < m && ! (h >= 16 && sixteen); h <<= 1)
        for (int start = 0; start < m; start += 2 * h)
        {
            float* ar = re + start;
            float* ai = im + start;
            float* br = re + start + h;
            float* bi = im + start + h;
            for (int k = 0; k < h; k += 8)
            {
                const __m256 wr = _mm256_loadu_ps(cosTable + h + k), wi = _mm256_loadu_ps(sinTable + h + k);
                const __m256 xr = _mm256_loadu_ps(br + k), xi = _mm256_loadu_ps(bi + k);
                const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(xr, wr), _mm256_mul_ps(xi, wi));
                const __m256 ti = _mm256_add_ps(_mm256_mul_ps(xr, wi), _mm256_mul_ps(xi, wr));
                const __m256 yr = _mm256_loadu_ps(ar + k), yi = _mm256_loadu_ps(ai + k);
                _mm256_storeu_ps(br + k, _mm256_sub_ps(yr, tr));
                _mm256_storeu_ps(bi + k, _mm256_sub_ps(yi, ti));
                _mm256_storeu_ps(ar + k, _mm256_add_ps(yr, tr));
                _mm256_storeu_ps(ai + k, _mm256_add_ps(yi, ti));
            }
        }
}

// The spans from 16 on with sixteen values per step where the processor has AVX-512: the same butterflies.
__attribute__((target("avx512f"))) void spansSixteenWide(float* re, float* im, int m, const float* cosTable,
                                                         const float* sinTable)
{
    for (int h = 16; h < m; h <<= 1)
        for (int start = 0; start < m; start += 2 * h)
        {
            float* ar = re + start;
            float* ai = im + start;
            float* br = re + start + h;
            float* bi = im + start + h;
            for (int k = 0; k < h; k += 16)
            {
                const __m512 wr = _mm512_loadu_ps(cosTable + h + k), wi = _mm512_loadu_ps(sinTable + h + k);
                const __m512 xr = _mm512_loadu_ps(br + k), xi = _mm512_loadu_ps(bi + k);
                const __m512 tr = _mm512_sub_ps(_mm512_mul_ps(xr, wr), _mm512_mul_ps(xi, wi));
                const __m512 ti = _mm512_add_ps(_mm512_mul_ps(xr, wi), _mm512_mul_ps(xi, wr));
                const __m512 yr = _mm512_loadu_ps(ar + k), yi = _mm512_loadu_ps(ai + k);
                _mm512_storeu_ps(br + k, _mm512_sub_ps(yr, tr));
                _mm512_storeu_ps(bi + k, _mm512_sub_ps(yi, ti));
                _mm512_storeu_ps(ar + k, _mm512_add_ps(yr, tr));
                _mm512_storeu_ps(ai + k, _mm512_add_ps(yi, ti));
            }
        }
}

const bool processorHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();
std::atomic<bool> sixteenWideAllowed { true };

// The butterflies, eight values per step, and from the spans of 16 on sixteen where the processor allows.
void splitStagesWidest(float* re, float* im, int m, const float* cosTable, const float* sinTable)
{
    const bool sixteen = processorHasAvx512 && sixteenWideAllowed.load(std::memory_order_relaxed);
    splitStagesWide(re, im, m, cosTable, sinTable, sixteen);
    if (sixteen)
        spansSixteenWide(re, im, m, cosTable, sinTable);
}

// Eight values in reverse order.
NIMBET_FFT_WIDE inline __m256 reversed(__m256 v)
{
    const __m256 inLanes = _mm256_permute_ps(v, 0x1B);
    return _mm256_permute2f128_ps(inLanes, inLanes, 0x01);
}

// Eight complex values from interleaved storage into their real and imaginary parts, and back.
NIMBET_FFT_WIDE inline void deinterleave(const float* values, __m256& re, __m256& im)
{
    const __m256 v0 = _mm256_loadu_ps(values), v1 = _mm256_loadu_ps(values + 8);
    const __m256 low = _mm256_permute2f128_ps(v0, v1, 0x20), high = _mm256_permute2f128_ps(v0, v1, 0x31);
    re = _mm256_shuffle_ps(low, high, 0x88);
    im = _mm256_shuffle_ps(low, high, 0xDD);
}

NIMBET_FFT_WIDE inline void interleave(__m256 re, __m256 im, float* values)
{
    const __m256 low = _mm256_unpacklo_ps(re, im), high = _mm256_unpackhi_ps(re, im);
    _mm256_storeu_ps(values, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(values + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

// forwardReal's bins 1 .. m - 1 from the half-size transform, eight at a time where they fit; returns the first bin
// left for the plain loop. wr, wi are e^(-2πik/N) for k < m.
NIMBET_FFT_WIDE int unfoldWide(const float* re, const float* im, const float* wrTable, const float* wiTable, int m,
                               float* spectrum)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    int k = 1;
    for (; k + 8 <= m; k += 8)
    {
        const __m256 ar = _mm256_loadu_ps(re + k), ai = _mm256_loadu_ps(im + k);
        const __m256 br = reversed(_mm256_loadu_ps(re + m - k - 7)), bi = reversed(_mm256_loadu_ps(im + m - k - 7));
        const __m256 evenR = _mm256_mul_ps(half, _mm256_add_ps(ar, br)), evenI = _mm256_mul_ps(half, _mm256_sub_ps(ai, bi));
        const __m256 oddR = _mm256_mul_ps(half, _mm256_add_ps(ai, bi)), oddI = _mm256_mul_ps(half, _mm256_sub_ps(br, ar));
        const __m256 wr = _mm256_loadu_ps(wrTable + k), wi = _mm256_loadu_ps(wiTable + k);
        const __m256 outR = _mm256_add_ps(evenR, _mm256_sub_ps(_mm256_mul_ps(wr, oddR), _mm256_mul_ps(wi, oddI)));
        const __m256 outI = _mm256_add_ps(evenI, _mm256_add_ps(_mm256_mul_ps(wr, oddI), _mm256_mul_ps(wi, oddR)));
        interleave(outR, outI, spectrum + 2 * k);
    }
    return k;
}

// inverseReal's folded values for k = 1 .. m - 1 in order (not yet bit-reversed), eight at a time where they fit;
// returns the first k left for the plain loop.
NIMBET_FFT_WIDE int foldWide(const float* spectrum, const float* wrTable, const float* wiTable, int m, float* foldRe,
                             float* foldIm)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    int k = 1;
    for (; k + 8 <= m; k += 8)
    {
        __m256 ar, ai, br, bi;
        deinterleave(spectrum + 2 * k, ar, ai);
        deinterleave(spectrum + 2 * (m - k - 7), br, bi);
        br = reversed(br);
        bi = _mm256_xor_ps(reversed(bi), sign);
        const __m256 evenR = _mm256_add_ps(ar, br), evenI = _mm256_add_ps(ai, bi);
        const __m256 diffR = _mm256_sub_ps(ar, br), diffI = _mm256_sub_ps(ai, bi);
        const __m256 wr = _mm256_loadu_ps(wrTable + k), wi = _mm256_loadu_ps(wiTable + k);
        const __m256 oddR = _mm256_add_ps(_mm256_mul_ps(diffR, wr), _mm256_mul_ps(diffI, wi));
        const __m256 oddI = _mm256_sub_ps(_mm256_mul_ps(diffI, wr), _mm256_mul_ps(diffR, wi));
        _mm256_storeu_ps(foldRe + k, _mm256_sub_ps(evenR, oddI));
        _mm256_storeu_ps(foldIm + k, _mm256_add_ps(evenI, oddR));
    }
    return k;
}

// inverseReal's output: the real and imaginary parts interleaved, eight complex values at a time.
NIMBET_FFT_WIDE void interleaveWide(const float* re, const float* im, int m, float* output)
{
    for (int j = 0; j < m; j += 8)
        interleave(_mm256_loadu_ps(re + j), _mm256_loadu_ps(im + j), output + 2 * j);
}
#undef NIMBET_FFT_WIDE
#endif

bool wideSteps(int m)
{
#ifdef NIMBET_FFT_AVX
    return m >= 32 && processorHasAvx && wideStepsAllowed.load(std::memory_order_relaxed);
#else
    (void) m;
    return false;
#endif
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
    foldedRe.clear();
    foldedIm.clear();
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
    foldedRe.assign((size_t) half, 0.0f);
    foldedIm.assign((size_t) half, 0.0f);

    n = newSize;
}

void Fft::allowWideSteps(bool allowed)
{
    wideStepsAllowed.store(allowed, std::memory_order_relaxed);
}

void Fft::allowSixteenWideSteps(bool allowed)
{
#ifdef NIMBET_FFT_AVX
    sixteenWideAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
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
    int k = 1;
#ifdef NIMBET_FFT_AVX
    if (wideSteps(m))
    {
        splitStagesWidest(re, im, m, stageCos.data(), stageSin.data());
        k = unfoldWide(re, im, stageCos.data() + m, stageSin.data() + m, m, reinterpret_cast<float*>(spectrum));
    }
    else
#endif
        splitStages(re, im, m, stageCos.data(), stageSin.data());

    spectrum[0] = { re[0] + im[0], 0.0f };
    spectrum[m] = { re[0] - im[0], 0.0f };
    for (; k < m; ++k)
    {
        const float ar = re[k], ai = im[k], br = re[m - k], bi = im[m - k];
        const float evenR = 0.5f * (ar + br), evenI = 0.5f * (ai - bi);
        const float oddR = 0.5f * (ai + bi), oddI = 0.5f * (br - ar);
        const float wr = twiddles[(size_t) k].real(), wi = twiddles[(size_t) k].imag();
        spectrum[k] = { evenR + (wr * oddR - wi * oddI), evenI + (wr * oddI + wi * oddR) };
    }
}

void Fft::inverseFold(const std::complex<float>* spectrum, int k)
{
    const int m = n / 2;
    const float ar = spectrum[k].real(), ai = k == 0 ? 0.0f : spectrum[k].imag();
    const float br = spectrum[m - k].real(), bi = k == 0 ? 0.0f : -spectrum[m - k].imag();
    const float evenR = ar + br, evenI = ai + bi;
    const float diffR = ar - br, diffI = ai - bi;
    const float wr = twiddles[(size_t) k].real(), wi = twiddles[(size_t) k].imag();
    const float oddR = diffR * wr + diffI * wi, oddI = diffI * wr - diffR * wi;
    const int at = halfReversed[(size_t) k];
    workRe[(size_t) at] = evenR - oddI;
    workIm[(size_t) at] = evenI + oddR;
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
    int k = 0;
#ifdef NIMBET_FFT_AVX
    if (wideSteps(m))
    {
        // The folded values in order first, then each to its bit-reversed place; bin 0 and the last few below.
        float* foldRe = foldedRe.data();
        float* foldIm = foldedIm.data();
        const int end = foldWide(reinterpret_cast<const float*>(spectrum), stageCos.data() + m, stageSin.data() + m, m,
                                 foldRe, foldIm);
        for (int j = 1; j < end; ++j)
        {
            const int at = halfReversed[(size_t) j];
            re[at] = foldRe[j];
            im[at] = foldIm[j];
        }
        inverseFold(spectrum, 0);
        for (k = end; k < m; ++k)
            inverseFold(spectrum, k);
        splitStagesWidest(im, re, m, stageCos.data(), stageSin.data());
        interleaveWide(re, im, m, output);
        return;
    }
#endif
    for (; k < m; ++k)
        inverseFold(spectrum, k);
    // Exchanging real and imaginary parts around a forward transform makes it the inverse one.
    splitStages(im, re, m, stageCos.data(), stageSin.data());

    for (int j = 0; j < m; ++j)
    {
        output[2 * j] = re[j];
        output[2 * j + 1] = im[j];
    }
}

} // namespace Nimbet
