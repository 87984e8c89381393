// The shimmer moon.
#include "Shimmer.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace Shimmer
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr float halfPi = 1.57079632679489661923f;

float unitOrZero (float v)
{
    return v >= 0.0f ? std::min (v, 1.0f) : 0.0f; // NaN fails the test and gives 0
}
} // namespace

void Moon::prepare (float sampleRate)
{
    rate = sampleRate;
    lastAmount = -1.0f;

    first.prepare (rate);
    second.prepare (rate);
    third.prepare (rate);

    reverb.prepare (rate);
    reverb.set ({ 7.0f, 0.85f, 0.9f });

    input300.coefficient = onePoleCoefficient (300.0f, rate);
    feedback600.coefficient = onePoleCoefficient (600.0f, rate);
    outputL9000.coefficient = onePoleCoefficient (9000.0f, rate);
    outputR9000.coefficient = outputL9000.coefficient;
    amountCoefficient = timeConstantCoefficientAtLeastOneSample (0.1f, rate);

    reset();
}

void Moon::reset()
{
    first.reset();
    second.reset();
    third.reset();
    reverb.reset();
    input300.state = 0.0f;
    feedback600.state = 0.0f;
    outputL9000.state = 0.0f;
    outputR9000.state = 0.0f;
    feedbackSample = 0.0f;
    envelope = 0.0f;
    panCountdown = 0;
}

void Moon::set (float amountValue, int height, double bpm, float massive)
{
    massiveValue = unitOrZero (massive);

    // A missing tempo must not reach the oscillator: a NaN step would stick in its phase for good.
    if (std::isfinite (bpm) && bpm > 0.0)
        validBpm = bpm;
    bpm = validBpm;

    const float a = unitOrZero (amountValue);
    const int h = std::clamp (height, (int) oneOctave, (int) climb);
    if (a == lastAmount && h == lastHeight && bpm == lastBpm)
        return;

    lastAmount = a;
    lastHeight = h;
    lastBpm = bpm;

    targetAmount = std::pow (a, 2.5f);
    feedback = h == climb ? 0.55f : 0.25f + 0.3f * targetAmount;
    twoOctavesUp = h == twoOctaves;
    const double period = bpm < 30.0 ? 192.0 : 96.0 * 60.0 / std::min (bpm, 300.0);
    step = twoPi / ((double) rate * period);
}

void Moon::render (float input, float& moonL, float& moonR)
{
    const float x = std::min (1.0f, 400.0f * amount) * (input - input300.process (input));
    float y = first.process (x);
    if (twoOctavesUp)
        y = second.process (y);
    y += feedbackSample;

    float rL = 0.0f, rR = 0.0f;
    reverb.process (y, y, rL, rR);

    const float r = 0.5f * (rL + rR);
    feedbackSample = third.process (r - feedback600.process (r)) * feedback;

    const float oL = outputL9000.process (rL);
    const float oR = outputR9000.process (rR);

    if (panCountdown-- <= 1)
    {
        panCountdown = 32;
        const float p = 0.5f + (float) std::cos (phase) * (0.32f + 0.14f * massiveValue);
        const float g = std::pow (std::max (0.0f, amount), 0.8f) * 1.8f * 1.41f;
        leftGain = g * std::cos (p * halfPi);
        rightGain = g * std::sin (p * halfPi);
    }

    const float pannedL = oL * leftGain;
    const float pannedR = oR * rightGain;
    moonL += pannedL;
    moonR += pannedR;

    const float v = 0.5f * (std::abs (pannedL) + std::abs (pannedR));
    envelope += (v - envelope) * (v > envelope ? 0.002f : 0.00005f);
}
} // namespace Shimmer
} // namespace Nimbet
