// Resonator drive: automatic gain, chord noise, the bank's run, make-up, chord boost and level follower.
#include "ResonatorDrive.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Nimbet
{
void ResonatorDrive::prepare(float sampleRate)
{
    envelopeAttack = coefficientAtRate(0.02f, sampleRate);
    envelopeRelease = coefficientAtRate(0.0003f, sampleRate);
    gainCoefficient = coefficientAtRate(0.001f, sampleRate);
    noiseCoefficient = coefficientAtRate(0.0005f, sampleRate);
    boostCoefficient = coefficientAtRate(0.0002f, sampleRate);
    levelAttack = coefficientAtRate(0.01f, sampleRate);
    levelRelease = coefficientAtRate(0.0002f, sampleRate);
}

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

// exciteBlock repeats these steps on locals, down to the order of the multiplications; change both
// together or process and processBlock stop giving the same samples.
inline void ResonatorDrive::excite(float guarded, float highPassed, Resonators& bank, float& excitation, float& noise)
{
    const auto follow = [this](float& envelope, float v) {
        const float a = std::abs(v);
        envelope += (a - envelope) * (a > envelope ? envelopeAttack : envelopeRelease);
    };
    follow(guardedEnvelope, guarded);
    follow(inputEnvelope, highPassed);

    // A quarter of the unguarded input keeps a floor under the level when the drum guard ducks the
    // signal. With guarded at 0.02 and input at 0.2 the level is 0.05 and the gain target 1.6, not
    // the 4 that the ducked signal alone would ask for.
    const float level = std::max(0.25f * inputEnvelope, guardedEnvelope);
    // The target brings the level to 0.08, with at most six times gain, reached below a level of
    // about 0.0133. At 0.0005 or less it is 0, which also avoids a division by zero and lets the
    // gain sink in silence.
    const float gainTarget = level > 0.0005f ? std::min(6.0f, 0.08f / level) : 0.0f;
    autoGain += (gainTarget - autoGain) * gainCoefficient;
    excitation = frozen ? 0.0f : guarded * autoGain;

    noiseAmount += (noiseTarget - noiseAmount) * noiseCoefficient;
    noise = 0.0f;
    if (noiseAmount > 0.0001f && ! frozen)
    {
        // Unsigned arithmetic wraps modulo 2^32, and the signed reading divided by 2^31 gives -1
        // up to 1. The seed advances only on samples that make noise, so adding or skipping one
        // shifts the whole later sequence.
        bank.noiseSeed = bank.noiseSeed * 1664525u + 1013904223u;
        const float white = (float) (std::int32_t) bank.noiseSeed * (1.0f / 2147483648.0f);
        // Noise follows the levelled input: at a settled product of 0.08 the last factor is 0.96,
        // and it falls to 0 with the input, so a held chord adds no noise in silence.
        noise = noiseAmount * white * 0.3f * std::min(1.0f, guardedEnvelope * autoGain * 12.0f);
    }
}

inline void ResonatorDrive::finish(float& l, float& r)
{
    l *= 5.0f;
    r *= 5.0f;

    chordBoost += (boostTarget - chordBoost) * boostCoefficient;
    // The exponential approach slows as it nears its target; the snap ends it at exact equality,
    // which restsOnSilence tests and which lets a boost of 1 skip the multiplications.
    if (std::abs(boostTarget - chordBoost) < 1e-5f)
        chordBoost = boostTarget;
    if (chordBoost != 1.0f)
    {
        l *= chordBoost;
        r *= chordBoost;
    }

    const float mono = std::abs(0.5f * (l + r));
    resonatorLevel += (mono - resonatorLevel) * (mono > resonatorLevel ? levelAttack : levelRelease);
}

void ResonatorDrive::process(float guarded, float highPassed, Resonators& bank, float& left, float& right)
{
    float excitation = 0.0f, noise = 0.0f;
    excite(guarded, highPassed, bank, excitation, noise);
    float l = 0.0f, r = 0.0f;
    bank.process(excitation, noise, frozen, l, r);
    finish(l, r);
    left = l;
    right = r;
}

// Equality is exact, with no tolerance: a follower that would still move by one rounding step
// makes this false, so skipping the drive changes no later sample.
bool ResonatorDrive::restsOnSilence(const Resonators& bank, float highPassed) const
{
    // Each follower and smoother below takes one step with the input of silence; none may move.
    const auto still = [](float value, float next) { return next == value; };
    const auto follow = [](float envelope, float a, float attack, float release) {
        return envelope + (a - envelope) * (a > envelope ? attack : release);
    };
    if (! still(guardedEnvelope, follow(guardedEnvelope, 0.0f, envelopeAttack, envelopeRelease))
        || ! still(inputEnvelope, follow(inputEnvelope, std::abs(highPassed), envelopeAttack, envelopeRelease))
        || ! still(resonatorLevel, follow(resonatorLevel, 0.0f, levelAttack, levelRelease)))
        return false;
    // The envelopes were just found not to move, so this level is the one the next sample would
    // see.
    const float level = std::max(0.25f * inputEnvelope, guardedEnvelope);
    const float gainTarget = level > 0.0005f ? std::min(6.0f, 0.08f / level) : 0.0f;
    if (! still(autoGain, autoGain + (gainTarget - autoGain) * gainCoefficient)
        || ! still(noiseAmount, noiseAmount + (noiseTarget - noiseAmount) * noiseCoefficient)
        || (noiseAmount > 0.0001f && ! frozen) || chordBoost != boostTarget)
        return false;
    return bank.staysSilent(frozen);
}

// n may not exceed blockLength, the size of the two stack arrays; processBlock cuts longer runs.
// left and right may be the input arrays themselves, since the inputs are read out before the bank
// writes.
void ResonatorDrive::exciteBlock(const float* guarded, const float* highPassed, Resonators& bank, float* left,
                                 float* right, int n)
{
    // Nothing of the bank's run feeds the excitation: the excitation of every sample first, its state held in
    // locals, then the bank over them all.
    float excitation[Resonators::blockLength], noise[Resonators::blockLength];
    float guardedFollower = guardedEnvelope, inputFollower = inputEnvelope, gain = autoGain;
    float noiseLevel = noiseAmount;
    std::uint32_t seed = bank.noiseSeed;
    for (int i = 0; i < n; ++i)
    {
        const float g = guarded[i];
        const float a = std::abs(g);
        guardedFollower += (a - guardedFollower) * (a > guardedFollower ? envelopeAttack : envelopeRelease);
        const float b = std::abs(highPassed[i]);
        inputFollower += (b - inputFollower) * (b > inputFollower ? envelopeAttack : envelopeRelease);

        const float level = std::max(0.25f * inputFollower, guardedFollower);
        const float gainTarget = level > 0.0005f ? std::min(6.0f, 0.08f / level) : 0.0f;
        gain += (gainTarget - gain) * gainCoefficient;
        excitation[i] = frozen ? 0.0f : g * gain;

        noiseLevel += (noiseTarget - noiseLevel) * noiseCoefficient;
        noise[i] = 0.0f;
        if (noiseLevel > 0.0001f && ! frozen)
        {
            seed = seed * 1664525u + 1013904223u;
            const float white = (float) (std::int32_t) seed * (1.0f / 2147483648.0f);
            noise[i] = noiseLevel * white * 0.3f * std::min(1.0f, guardedFollower * gain * 12.0f);
        }
    }
    guardedEnvelope = guardedFollower, inputEnvelope = inputFollower, autoGain = gain;
    noiseAmount = noiseLevel;
    bank.noiseSeed = seed;
    bank.processBlock(excitation, noise, frozen, left, right, n);
}

void ResonatorDrive::processBlock(const float* guarded, const float* highPassed, Resonators& bank, float* left,
                                  float* right, float* levels, int n)
{
    // Nothing of the excitation feeds the finish: each part may run over all the samples before the next.
    for (int start = 0; start < n; start += Resonators::blockLength)
    {
        const int count = std::min(Resonators::blockLength, n - start);
        exciteBlock(guarded + start, highPassed + start, bank, left + start, right + start, count);
        // The Finisher copies the drive's boost and level, so each run needs a fresh one, and
        // commit must follow its last step or the run's movement is lost.
        Finisher finisher(*this);
        for (int i = 0; i < count; ++i)
            levels[start + i] = finisher.step(left[start + i], right[start + i]);
        finisher.commit(*this);
    }
}
} // namespace Nimbet
