// The engine's way back after a block came out with a value that is not finite.
#include "Engine.h"

#include <cmath>

namespace Nimbet
{
namespace
{
void silenceNonFinite(std::vector<float>& samples)
{
    for (auto& x : samples)
        if (! std::isfinite(x))
            x = 0.0f;
}
} // namespace

// Every stage that carries sound from one sample to the next starts again from silence, as after reset; the
// poison guard fades the output in. What the player set up stays: held keys and the pedal (the freeze voices
// start again on them), the key found so far, the user sample and a frozen sound, of which only samples that are
// not finite are silenced. The analysis (pitch tracker, key detector) and the one-second ghost delay hear only
// the guarded input, so they cannot hold such a value.
void Engine::clearPoisonedSound()
{
    resetSoundStages();

    if (capture.frozen)
    {
        for (auto& buffer : capture.buffers)
            silenceNonFinite(buffer);
    }
    else
    {
        capture.reset();
    }

    toneState[0] = toneState[1] = 0.0f;
    grainLowCutState[0] = grainLowCutState[1] = 0.0f;
    highBandState = 0.0f;
    if (! std::isfinite(inputLevel))
        inputLevel = 0.0f;
    if (! std::isfinite(highLevel))
        highLevel = 0.0f;
    for (Smoothed* control : { &mix, &dryFeed, &toneLow, &toneHigh, &outputGain, &massive })
        if (! std::isfinite(control->current))
            control->current = control->target;
    silenceNonFinite(scope);
}
} // namespace Nimbet
