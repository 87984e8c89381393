// Resonator drive: automatic gain, chord noise, the bank's run, make-up, chord boost and level follower.
#include "ResonatorDrive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Nimbet
{
void ResonatorDrive::reset()
{
    guardedEnvelope = 0.0f;
    inputEnvelope = 0.0f;
    autoGain = 0.0f;
    resonatorLevel = 0.0f;
}

void ResonatorDrive::set(float newNoiseTarget, float newBoostTarget, bool isFrozen)
{
    noiseTarget = newNoiseTarget;
    boostTarget = newBoostTarget;
    frozen = isFrozen;
}

void ResonatorDrive::process(float guarded, float highPassed, Resonators& bank, float& left, float& right)
{
    const auto follow = [](float& envelope, float v) {
        const float a = std::abs(v);
        envelope += (a - envelope) * (a > envelope ? 0.02f : 0.0003f);
    };
    follow(guardedEnvelope, guarded);
    follow(inputEnvelope, highPassed);

    const float level = std::max(0.25f * inputEnvelope, guardedEnvelope);
    const float gainTarget = level > 0.0005f ? std::min(6.0f, 0.08f / level) : 0.0f;
    autoGain += (gainTarget - autoGain) * 0.001f;
    const float excitation = frozen ? 0.0f : guarded * autoGain;

    noiseAmount += (noiseTarget - noiseAmount) * 0.0005f;
    float noise = 0.0f;
    if (noiseAmount > 0.0001f && ! frozen)
    {
        bank.noiseSeed = bank.noiseSeed * 1664525u + 1013904223u;
        const float white = (float) (std::int32_t) bank.noiseSeed * (1.0f / 2147483648.0f);
        noise = noiseAmount * white * 0.3f * std::min(1.0f, guardedEnvelope * autoGain * 12.0f);
    }

    float l = 0.0f, r = 0.0f;
    bank.process(excitation, noise, frozen, l, r);
    l *= 5.0f;
    r *= 5.0f;

    chordBoost += (boostTarget - chordBoost) * 0.0002f;
    if (std::abs(boostTarget - chordBoost) < 1e-5f)
        chordBoost = boostTarget;
    if (chordBoost != 1.0f)
    {
        l *= chordBoost;
        r *= chordBoost;
    }

    const float mono = std::abs(0.5f * (l + r));
    resonatorLevel += (mono - resonatorLevel) * (mono > resonatorLevel ? 0.01f : 0.0002f);
    left = l;
    right = r;
}
} // namespace Nimbet
