// Signal measures for the moon tests: tone magnitudes, the dominant frequency, RMS and test signals.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace MoonMeasures
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<double> hannWindowed (const std::vector<float>& signal)
{
    const size_t n = signal.size();
    std::vector<double> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = (0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n)) * signal[i];
    return out;
}

// Magnitude of one frequency in an already windowed block (Goertzel).
inline double goertzelMagnitude (const std::vector<double>& windowed, double frequency, double rate)
{
    const double w = 2.0 * pi * frequency / rate;
    const double k = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (double x : windowed)
    {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return std::sqrt (std::max (power, 0.0)) / (double) windowed.size();
}

// Magnitude of one frequency in a Hann-windowed block.
inline double toneMagnitude (const std::vector<float>& signal, double frequency, double rate)
{
    return goertzelMagnitude (hannWindowed (signal), frequency, rate);
}

// The frequency between low and high (scanned in steps of stepHz) with the largest magnitude.
inline double dominantFrequency (const std::vector<float>& signal, double rate, double low = 40.0,
                                 double high = 6000.0, double stepHz = 2.0)
{
    const auto windowed = hannWindowed (signal);
    double best = low, bestMagnitude = -1.0;
    for (double f = low; f <= high; f += stepHz)
    {
        const double m = goertzelMagnitude (windowed, f, rate);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    return best;
}

// Share of the energy between 40 Hz and 6 kHz that lies within ± relativeHalfWidth of centre.
inline double bandShare (const std::vector<float>& signal, double rate, double centre, double relativeHalfWidth)
{
    const auto windowed = hannWindowed (signal);
    double total = 0.0, band = 0.0;
    for (double f = 40.0; f <= 6000.0; f += 2.0)
    {
        const double m = goertzelMagnitude (windowed, f, rate);
        total += m * m;
        if (std::abs (f - centre) <= relativeHalfWidth * centre)
            band += m * m;
    }
    return total > 0.0 ? band / total : 0.0;
}

inline double rms (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (sum / (double) n) : 0.0;
}

inline float sine (double frequency, double rate, int64_t index, float amplitude)
{
    return amplitude * (float) std::sin (2.0 * pi * frequency * (double) index / rate);
}

// Deterministic white noise in -1..1.
struct Noise
{
    uint32_t state = 2463534242u;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) ((double) state / 2147483647.5 - 1.0);
    }
};
} // namespace MoonMeasures
