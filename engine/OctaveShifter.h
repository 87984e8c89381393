// Delay-line pitch shifter: two taps half a window apart, crossfaded by sin², sweeping at a fixed read speed.
#pragma once

#include "DelayLine.h"

namespace Nimbet
{
class OctaveShifter
{
public:
    // readSpeed 2 plays the line back twice as fast as it is written (an octave up), 0.5 half as fast.
    explicit OctaveShifter (float readSpeed) : sweep (1.0f - readSpeed) {}

    // Allocates the line (at least minimumLength samples, a power of two), clears it and starts the sweep.
    void prepare (float windowSamples, int minimumLength);

    // Zeroes the line and restarts the sweep; keeps the window.
    void reset();

    // One sample in, one shifted sample out. Both taps read between 2 and 2 + window samples back.
    float process (float input);

    float windowLength() const { return window; }
    float sweepPhase() const { return phase; }
    int lineSize() const { return line.size; }

private:
    float read (float delay) const;

    DelayLine line;
    float window = 1.0f;
    float phase = 0.0f;
    const float sweep;
    float phaseStep = 0.0f; // sweep / window, the phase's advance per sample

};
} // namespace Nimbet
