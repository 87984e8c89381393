// Duck: envelope follower of the input and the gain it asks of the wet signal.
#include "Duck.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
void Duck::prepare(float sampleRate)
{
    attackCoef = timeConstantCoefficient(0.005f, sampleRate);
    releaseCoef = timeConstantCoefficient(0.12f, sampleRate);
    fallCoef = timeConstantCoefficient(0.025f, sampleRate);
    riseCoef = timeConstantCoefficient(0.45f, sampleRate);
    reset();
}

void Duck::reset()
{
    envelope = 0.0f;
    duckGain = 1.0f;
}

void Duck::set(float amount)
{
    // std::clamp keeps a NaN; treat it as no ducking.
    depthDb = amount > 0.0f ? 20.0f * std::min(amount, 1.0f) : 0.0f;
}

bool Duck::settledOnSilence() const
{
    // process(±0) with the target at 1: the envelope is at or below the level where the duck starts.
    return envelope + (0.0f - envelope) * (0.0f > envelope ? attackCoef : releaseCoef) == envelope
           && ! (depthDb > 0.0f && envelope > 0.0079f)
           && duckGain + (1.0f - duckGain) * (duckGain <= 1.0f ? riseCoef : fallCoef) == duckGain;
}

float Duck::process(float mono)
{
    float gain;
    processBlock(&mono, &gain, 1);
    return gain;
}

float Duck::targetFor(float follower) const
{
    const float u = std::clamp((20.0f * std::log10(follower) + 42.0f) / 24.0f, 0.0f, 1.0f);
    return std::pow(10.0f, -depthDb * u / 20.0f);
}

void Duck::processBlock(const float* mono, float* gains, int n)
{
    Stepper stepper(*this);
    for (int j = 0; j < n; ++j)
        gains[j] = stepper.step(mono[j]);
    stepper.commit(*this);
}
} // namespace Nimbet
