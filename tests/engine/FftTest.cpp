// The engine's radix-2 FFT measured against a direct DFT.
#include "Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using Complex = std::complex<float>;
constexpr double pi = 3.14159265358979323846;

// A xorshift generator, repeatable for a given seed. The seed must not be 0, because zero shifts
// and combines to zero for good; the callers add the size to a positive constant. The parameter is
// a copy, so the caller's seed does not change. Real and imaginary parts each lie in -1..1.
std::vector<Complex> randomSignal(int n, uint32_t seed)
{
    std::vector<Complex> x((size_t) n);
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return (float) ((double) seed / 4294967295.0 * 2.0 - 1.0);
    };
    for (auto& v : x)
    {
        const float re = next();
        v = { re, next() };
    }
    return x;
}

// Sums every product in double precision, as a reference for the float transforms. The sign is -1
// for forward and +1 for inverse, and neither is divided by n. The cost grows with the square of
// the size: 4096 points take about 16.8 million steps.
std::vector<std::complex<double>> directDft(const std::vector<Complex>& x, double sign)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (size_t j = 0; j < n; ++j)
        {
            // The remainder keeps the angle below one full turn, where sine and cosine lose less
            // precision. For j = k = 4095 and n = 4096 the product 16769025 reduces to 1.
            const double angle = sign * 2.0 * pi * (double) ((j * k) % n) / (double) n;
            sum += std::complex<double>(x[j]) * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

// Largest error relative to the largest value of the reference spectrum.
double relativeError(const std::vector<Complex>& got, const std::vector<std::complex<double>>& want)
{
    // The reference sets the number of bins, so the result must have at least as many. Dividing by
    // the overall peak keeps weak bins, where rounding is large beside the value, from deciding
    // the outcome. The reference must not be all zero, or this would be 0/0.
    double peak = 0.0, error = 0.0;
    for (size_t k = 0; k < want.size(); ++k)
    {
        peak = std::max(peak, std::abs(want[k]));
        error = std::max(error, std::abs(std::complex<double>(got[k]) - want[k]));
    }
    return error / peak;
}
} // namespace

TEST (Fft, ForwardAndInverseMatchTheDirectTransformAtEverySizeInUse)
{
    for (int n : { 2, 8, 64, 1024, 2048, 4096 })
    {
        SCOPED_TRACE (n);
        Nimbet::Fft fft;
        fft.prepare (n);
        ASSERT_EQ (fft.size(), n);

        // The transforms work in place, so each direction gets its own copy and the original stays
        // for the round trip.
        const auto x = randomSignal (n, 12345u + (uint32_t) n);

        auto forward = x;
        fft.forward (forward.data());
        EXPECT_LT (relativeError (forward, directDft (x, -1.0)), 2e-6);

        auto inverse = x;
        fft.inverse (inverse.data());
        EXPECT_LT (relativeError (inverse, directDft (x, +1.0)), 2e-6);

        // inverse(forward(x)) = N·x.
        fft.inverse (forward.data());
        // Neither direction scales, so the round trip is divided by n here. The limit is absolute,
        // which suits inputs within -1..1.
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, (double) std::abs (forward[(size_t) i] / (float) n - x[(size_t) i]));
        EXPECT_LT (worst, 1e-5);
    }
}

TEST (Fft, CosineLandsInItsTwoBinsWithHalfTheEnergyEach)
{
    // The cosine makes exactly 377 turns in 4096 samples, so nothing leaks into other bins. It is
    // the sum of two opposite rotations of half amplitude, which gives n/2 = 2048 in bin 377 and
    // in its mirror, 4096 - 377 = 3719.
    const int n = 4096, bin = 377;
    Nimbet::Fft fft;
    fft.prepare (n);
    std::vector<Complex> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = { (float) std::cos (2.0 * pi * bin * i / n), 0.0f };
    fft.forward (x.data());

    EXPECT_NEAR (std::abs (x[bin]), n / 2.0, 1e-2);
    EXPECT_NEAR (std::abs (x[n - bin]), n / 2.0, 1e-2);
    for (int k = 0; k < n; ++k)
    {
        if (k != bin && k != n - bin)
        {
            ASSERT_LT (std::abs (x[(size_t) k]), 1e-2) << "bin " << k;
        }
    }
}

TEST (Fft, SizesThatAreNotPowersOfTwoLeaveTheDataAlone)
{
    // The size 1 is refused along with the others, while 2 is accepted in the tests around this
    // one.
    for (int n : { 0, 1, 3, 1000 })
    {
        SCOPED_TRACE (n);
        Nimbet::Fft fft;
        fft.prepare (n);
        EXPECT_FALSE (fft.isPrepared());
        // Two values are enough because an unprepared transform must not touch its data. If one
        // ran at size 1000, it would go far past the end of these vectors.
        std::vector<Complex> x { { 1.0f, 2.0f }, { 3.0f, 4.0f } };
        const auto before = x;
        fft.forward (x.data());
        fft.inverse (x.data());
        EXPECT_EQ (x, before);

        std::vector<float> samples { 1.0f, 2.0f };
        fft.forwardReal (samples.data(), x.data());
        fft.inverseReal (x.data(), samples.data());
        EXPECT_EQ (x, before);
        EXPECT_EQ (samples, (std::vector<float> { 1.0f, 2.0f }));
    }
}

// The real-input transforms against the direct transform and against the full complex one.
TEST (Fft, RealTransformsMatchTheDirectAndTheComplexTransform)
{
    for (int n : { 2, 4, 8, 64, 1024, 2048 })
    {
        SCOPED_TRACE (n);
        Nimbet::Fft fft;
        fft.prepare (n);
        // The spectrum of a real signal is mirrored with conjugate values, so bins 0 to n/2 hold
        // all of it: 513 bins for 1024 samples.
        const int bins = n / 2 + 1;

        const auto noise = randomSignal (n, 777u + (uint32_t) n);
        std::vector<float> x ((size_t) n);
        std::vector<Complex> asComplex ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            x[(size_t) j] = noise[(size_t) j].real();
            asComplex[(size_t) j] = { x[(size_t) j], 0.0f };
        }

        std::vector<Complex> spectrum ((size_t) bins);
        fft.forwardReal (x.data(), spectrum.data());
        const auto direct = directDft (asComplex, -1.0);
        EXPECT_LT (relativeError (spectrum, { direct.begin(), direct.begin() + bins }), 2e-6);
        // Bins 0 and n/2 of a real signal have no imaginary part. The transform has to give
        // exactly zero there, not merely a small rounding error.
        EXPECT_EQ (spectrum[0].imag(), 0.0f);
        EXPECT_EQ (spectrum[(size_t) (n / 2)].imag(), 0.0f);

        auto full = asComplex;
        fft.forward (full.data());
        double peak = 0.0, difference = 0.0;
        for (int k = 0; k < bins; ++k)
        {
            peak = std::max (peak, (double) std::abs (full[(size_t) k]));
            difference = std::max (difference, (double) std::abs (full[(size_t) k] - spectrum[(size_t) k]));
        }
        EXPECT_LT (difference / peak, 2e-6);

        // A masked spectrum of the kind the drum guard makes: every bin scaled by its own real gain.
        std::vector<Complex> shaped = spectrum;
        std::vector<Complex> shapedFull ((size_t) n);
        for (int k = 0; k < bins; ++k)
        {
            // The gains run from 0 to 1 in tenths and jump from bin to bin: 0, 0.4, 0.8 and 0.1
            // for the first four. Bin 0 is therefore silenced.
            const float gain = (float) ((k * 37) % 11) / 10.0f;
            shaped[(size_t) k] *= gain;
            shapedFull[(size_t) k] = shaped[(size_t) k];
            // The direct transform needs all n bins, so the upper half is filled with conjugates,
            // which makes the result real. Bins 0 and n/2 are their own mirrors and are skipped;
            // at n = 2 there is nothing to fill.
            if (k > 0 && k < n / 2)
                shapedFull[(size_t) (n - k)] = std::conj (shaped[(size_t) k]);
        }
        std::vector<float> back ((size_t) n);
        fft.inverseReal (shaped.data(), back.data());
        const auto want = directDft (shapedFull, +1.0);
        double wantPeak = 0.0, error = 0.0;
        for (int j = 0; j < n; ++j)
        {
            wantPeak = std::max (wantPeak, std::abs (want[(size_t) j]));
            error = std::max (error, std::abs ((double) back[(size_t) j] - want[(size_t) j].real()));
        }
        EXPECT_LT (error / wantPeak, 2e-6);

        // inverseReal(forwardReal(x)) = N·x.
        fft.inverseReal (spectrum.data(), back.data());
        double worst = 0.0;
        for (int j = 0; j < n; ++j)
            worst = std::max (worst, (double) std::abs (back[(size_t) j] / (float) n - x[(size_t) j]));
        EXPECT_LT (worst, 1e-5);
    }
}

TEST (Fft, InverseRealUsesOnlyTheRealPartsOfTheEndBins)
{
    const int n = 16;
    Nimbet::Fft fft;
    fft.prepare (n);
    std::vector<Complex> spectrum ((size_t) (n / 2 + 1), Complex { 0.0f, 0.0f });
    spectrum[0] = { 2.0f, 5.0f };
    spectrum[(size_t) (n / 2)] = { 1.0f, -3.0f };
    std::vector<float> x ((size_t) n);
    fft.inverseReal (spectrum.data(), x.data());
    // Unscaled, bin 0 adds 2 to each sample and bin 8 adds 1 with alternating sign, so the samples
    // go 3, 1, 3, 1. The imaginary parts 5 and -3 must leave no trace.
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR (x[(size_t) j], 2.0f + (j % 2 == 0 ? 1.0f : -1.0f), 1e-6f) << j;
}

// The real transforms' wide steps (eight values at a time, or sixteen from the spans of 16 on) do the same operations
// on every value as the plain ones: bit for bit the same spectra and signals, at sizes below, at and above the
// smallest the wide steps take, the end bins' imaginary parts included.
TEST (Fft, WideAndPlainRealTransformsAreIdentical)
{
    for (int n : { 32, 64, 128, 512, 1024, 2048, 4096 })
    {
        SCOPED_TRACE (n);
        const int bins = n / 2 + 1;
        const auto noise = randomSignal (n, 4242u + (uint32_t) n);
        std::vector<float> x ((size_t) n);
        // Each seventh sample is a thousand times smaller, so values of very different size meet
        // in the sums and a changed order of operations is more likely to change the rounding.
        for (int j = 0; j < n; ++j)
            x[(size_t) j] = noise[(size_t) j].real() * (j % 7 == 0 ? 1e-3f : 1.0f);
        std::vector<Complex> shaped ((size_t) bins);
        // These bins are not the transform of a real signal: the last one keeps an imaginary part,
        // at n = 32 with a factor of 9.
        for (int k = 0; k < bins; ++k)
            shaped[(size_t) k] = noise[(size_t) k] * (float) ((k * 37) % 11);

        // The switch is static and so shared by all transforms. It is set before prepare and put
        // back to true before returning, so that other tests keep the wide steps. The spectrum and
        // both signals are joined into one list, 98 floats at n = 32.
        const auto transform = [&] (bool wide) {
            Nimbet::Fft::allowWideSteps (wide);
            Nimbet::Fft fft;
            fft.prepare (n);
            std::vector<Complex> spectrum ((size_t) bins);
            fft.forwardReal (x.data(), spectrum.data());
            std::vector<float> back ((size_t) n), shapedBack ((size_t) n);
            fft.inverseReal (spectrum.data(), back.data());
            fft.inverseReal (shaped.data(), shapedBack.data());
            Nimbet::Fft::allowWideSteps (true);
            std::vector<float> all;
            for (const Complex& v : spectrum)
            {
                all.push_back (v.real());
                all.push_back (v.imag());
            }
            all.insert (all.end(), back.begin(), back.end());
            all.insert (all.end(), shapedBack.begin(), shapedBack.end());
            return all;
        };
        const auto plain = transform (false);
        // The plain result is computed once and serves both widths. With sixteen switched off, the
        // wide run is left with steps of eight.
        for (bool sixteen : { true, false })
        {
            Nimbet::Fft::allowSixteenWideSteps (sixteen);
            const auto wide = transform (true);
            Nimbet::Fft::allowSixteenWideSteps (true);
            ASSERT_EQ (wide.size(), plain.size());
            int differing = 0;
            // The bits are compared, so even 0.0f against -0.0f counts. Counting instead of
            // stopping at the first shows how widespread a mismatch is.
            for (size_t i = 0; i < wide.size(); ++i)
                differing += std::memcmp (&wide[i], &plain[i], sizeof (float)) != 0 ? 1 : 0;
            EXPECT_EQ (differing, 0) << (sixteen ? "sixteen" : "eight");
        }
    }
}
