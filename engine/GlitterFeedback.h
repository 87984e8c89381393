// Glitter feedback: the main reverb's high-passed output raised an octave and fed back into its inputs.
#pragma once

#include "OctaveShifter.h"

namespace Nimbet
{
class GlitterFeedback
{
public:
    static constexpr float windowSeconds = 0.08f;

    // 500 Hz high-pass, an 80 ms shifter window on a ring of at least (int)(0.2 × rate) + 4 samples,
    // cleared. Allocates: only while no audio runs.
    void prepare (float sampleRate);

    // Clears the ring, the filter state and the fed-back sample.
    void reset();

    // Once per block with the raw glitter and bloom values: level (0.5 + 0.5 bloom)(0.12 + 0.33 glitter),
    // 0.06 at both 0 and 0.45 at both 1. It never switches off. Non-finite values count as 0.
    void set (float glitter, float bloom);

    // Once per sample, right after the main reverb, with that reverb's output pair; returns the new
    // fed-back sample, which goes into both main-reverb inputs on the next sample.
    float process (float reverbL, float reverbR);

    // The sample to add to both main-reverb inputs now (0 after prepare and reset).
    float sample() const { return glitterSample; }

    // The samples to add to the main-reverb inputs from now on, as far as they are known before the reverb
    // renders them: samples[0] is sample(), samples[j] what process returns on its j-th call from now. At
    // least one; returns how many (up to count).
    int peek (float* samples, int count) const;
    // A call of process whose result peek gave as `known`.
    // Inline, as it runs once a sample in the engine's reverb loop.
    void processKnown (float reverbL, float reverbR, float known)
    {
        const float r = 0.5f * (reverbL + reverbR);
        highPassState += (r - highPassState) * highPassCoefficient;
        shifter.write (r - highPassState);
        glitterSample = known;
    }

    // Resting: the sum of squares of what it holds (ring, filter state, fed-back sample); emptying that; and
    // n samples of silence through the emptied feedback, as n calls of process with 0 would leave it.
    double heldEnergy() const
    {
        return shifter.lineEnergy() + (double) highPassState * highPassState + (double) glitterSample * glitterSample;
    }
    void clearSound()
    {
        shifter.clearLine();
        highPassState = 0.0f;
        glitterSample = 0.0f;
    }
    void skipSilence (int n) { shifter.skipSilence (n); }
    // The same, with the shifter's sweep among the caller's clocks, which the caller turns by n samples.
    void skipSilence (int n, RestClocks& alongside) { shifter.skipSilence (n, alongside); }

    float level() const { return gain; }
    int ringSize() const { return shifter.lineSize(); }

private:
    float highPassCoefficient = 1.0f;
    float highPassState = 0.0f;
    OctaveShifter shifter { 2.0f };
    float gain = 0.06f;
    float glitterSample = 0.0f;
};
} // namespace Nimbet
