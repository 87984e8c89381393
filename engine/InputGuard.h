// The engine's input edge: samples that are not finite become silence, absurd levels are limited.
#pragma once

#include "SampleScan.h"

namespace Nimbet
{
// A faulty plug-in or host in front of this one can hand over NaN, an infinity or a finite but absurd value;
// any of these would enter the reverb, echo and resonator lines and their feedback would keep it there.
struct InputGuard
{
    // ±64 full scale (+36 dBFS). Float hosts pass signals above full scale between plug-ins, and a bus driven
    // 24 dB over (±16) still passes untouched, but nothing played reaches +36 dBFS. At that level every square,
    // feedback sum and resonance in the engine stays many orders of magnitude inside the float range.
    static constexpr float limit = 64.0f;

    // Leaves a block whose samples are all finite and within ±limit as it is: one vector pass over it is all
    // the work a normal signal costs. Otherwise sets each sample that is not finite to 0 and limits the others
    // to ±limit, and returns true.
    static bool process(float* samples, int numSamples)
    {
        if (allWithin(samples, numSamples, limit))
            return false;
        repair(samples, numSamples);
        return true;
    }

    static void repair(float* samples, int numSamples);
};
} // namespace Nimbet
