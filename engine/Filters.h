// Small filter helpers shared by the engine's stages: one-pole coefficients and the Butterworth section.
#pragma once

#include <algorithm>
#include <cmath>

namespace Nimbet
{
// One-pole smoothing coefficient for a corner frequency: 1 - exp(-2π·min(fc, 0.49·rate)/rate).
inline float onePoleCoefficient(float cornerHz, float rate)
{
    const double fc = std::min((double) cornerHz, 0.49 * (double) rate);
    return (float) (1.0 - std::exp(-2.0 * 3.14159265358979323846 * fc / (double) rate));
}

// One-pole coefficient for a time constant τ in seconds: 1 - exp(-1/(τ·rate)).
inline float timeConstantCoefficient(float tauSeconds, float rate)
{
    return (float) (1.0 - std::exp(-1.0 / ((double) tauSeconds * (double) rate)));
}

// The same, with τ held to at least one sample: 1 - exp(-1/max(τ·rate, 1)).
inline float timeConstantCoefficientAtLeastOneSample(float tauSeconds, float rate)
{
    return (float) (1.0 - std::exp(-1.0 / std::max((double) tauSeconds * (double) rate, 1.0)));
}

// A per-sample smoothing coefficient c that was chosen at 48 kHz, for another rate with the same time
// constant: 1 - (1 - c)^(48000 / rate). Exactly c at 48 kHz.
inline float coefficientAtRate(float coefficientAt48k, float rate)
{
    if (rate == 48000.0f || ! (rate > 0.0f))
        return coefficientAt48k;
    return (float) (1.0 - std::pow(1.0 - (double) coefficientAt48k, 48000.0 / (double) rate));
}

// Coefficients of a second-order Butterworth low-pass (Q = 1/1.4142, bilinear design).
struct ButterworthCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    // Corner held to 0.45 of the rate.
    static ButterworthCoefficients lowPass(float cornerHz, float rate)
    {
        const double fc = std::min((double) cornerHz, 0.45 * (double) rate);
        const double w = 2.0 * 3.14159265358979323846 * fc / (double) rate;
        const double alpha = std::sin(w) / 1.4142;
        const double a0 = 1.0 + alpha;
        const double c = std::cos(w);
        ButterworthCoefficients k;
        k.b0 = (float) ((1.0 - c) / 2.0 / a0);
        k.b1 = (float) ((1.0 - c) / a0);
        k.b2 = k.b0;
        k.a1 = (float) (-2.0 * c / a0);
        k.a2 = (float) ((1.0 - alpha) / a0);
        return k;
    }
};

// One second-order section's state in transposed direct form II.
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;

    float process(float x, const ButterworthCoefficients& k)
    {
        const float y = k.b0 * x + s1;
        s1 = k.b1 * x - k.a1 * y + s2;
        s2 = k.b2 * x - k.a2 * y;
        return y;
    }

    void reset() { s1 = s2 = 0.0f; }
};

// Soft saturation P(x) = x(x² + 27)/(9x² + 27) after clamping to ±3: unity slope at 0, 1 at ±3.
inline float softSaturate(float x)
{
    x = std::clamp(x, -3.0f, 3.0f);
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// smoothstep(x) = x²(3 - 2x) for x in 0..1.
inline float smoothstep(float x)
{
    return x * x * (3.0f - 2.0f * x);
}
} // namespace Nimbet
