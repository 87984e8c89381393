// The shimmer's octave-up shifter: a 70 ms window read at twice the writing speed.
#pragma once

#include "OctaveShifter.h"

namespace Nimbet
{
namespace Shimmer
{
class OctaveUp
{
public:
    static constexpr float windowSeconds = 0.07f;

    // Window 0.07 × rate; the line holds at least int(2 × window) + 20 samples. Allocates.
    void prepare (float sampleRate);

    // Zeroes the line and the sweep phase.
    void reset();

    // One sample in, the sample an octave higher out.
    float process (float input) { return shifter.process (input); }

    // n calls of process at once (see OctaveShifter).
    void processBlock (const float* input, float* outputs, int n) { shifter.processBlock (input, outputs, n); }

    // The shifter's outputs given ahead of their inputs, and the calls whose outputs were given (see OctaveShifter).
    int peek (float* outputs, int count) const { return shifter.peek (outputs, count); }
    void write (float input) { shifter.write (input); }

    float windowLength() const { return shifter.windowLength(); }
    float sweepPhase() const { return shifter.sweepPhase(); }
    int lineSize() const { return shifter.lineSize(); }
    // Resting: what the line holds, squared and summed; emptying it; n calls of process with 0 on an empty line.
    double lineEnergy() const { return shifter.lineEnergy(); }
    void clearLine() { shifter.clearLine(); }
    void skipSilence (int n) { shifter.skipSilence (n); }

private:
    OctaveShifter shifter { 2.0f };
};
} // namespace Shimmer
} // namespace Nimbet
