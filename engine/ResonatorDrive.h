// Resonator drive: levels the guarded input into the bank's excitation, adds chord noise, boosts the bank.
#pragma once

#include "Resonators.h"

namespace Nimbet
{
// Between the drum guard and the resonator bank: an automatic gain that levels the excitation,
// noise that excites the held chord's notes, and after the bank the ×5 make-up and the chord boost.
class ResonatorDrive
{
public:
    // Clears the envelopes, the automatic gain and the bank follower; the chord smoothing stays.
    void reset();

    // Per block: the noise amount while a chord is held, the chord boost target, and freeze.
    void set(float noiseTarget, float boostTarget, bool isFrozen);

    // One sample: guarded is the drum-guarded signal, highPassed the high-passed input.
    // Writes the bank's output pair after make-up and chord boost.
    void process(float guarded, float highPassed, Resonators& bank, float& left, float& right);

    float chordBoost = 1.0f;
    float resonatorLevel = 0.0f; // follower of the bank's mono output

private:
    float guardedEnvelope = 0.0f;
    float inputEnvelope = 0.0f;
    float autoGain = 0.0f;
    float noiseAmount = 0.0f;
    float noiseTarget = 0.0f;
    float boostTarget = 1.0f;
    bool frozen = false;
};
} // namespace Nimbet
