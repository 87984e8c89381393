// Delay-line pitch shifter: two taps half a window apart, crossfaded by sin², sweeping at a fixed read speed.
#pragma once

#include "DelayLine.h"
#include "FastFloor.h"
#include "IdleClocks.h"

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

    // n calls of process at once (any n; input and output may be the same array): where the line is long
    // enough, the stretch is written first and both taps of every sample read after, which gives the same
    // outputs since no tap reaches a sample written after its own.
    void processBlock (const float* input, float* outputs, int n);

    // Lets processBlock work out its outputs eight at a time where the processor has AVX (the default), or
    // keeps it to one at a time, for tests that compare the two.
    static void allowWideOutputs (bool allowed);
    // Lets the wide outputs go sixteen at a time where the processor has AVX-512 (the default) in place of eight;
    // both give identical results; turning it off is for tests that check that.
    static void allowSixteenWideOutputs (bool allowed);

    // The outputs of the next calls of process, given before their inputs: as many of them (up to count) as
    // read only samples written before the first of those calls. Returns how many were given.
    int peek (float* outputs, int count) const;
    // A call of process whose output peek gave: the input is written and the sweep moves on.
    void write (float input)
    {
        if (! line.isAllocated())
            return;
        line.at (line.writeIndex) = input;
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        advance (phase);
    }

    // Resting: the sum of squares the line holds; emptying it (the sweep and write index stay); n samples of
    // silence into an emptied line, exactly as n calls of process with input 0 would leave it.
    double lineEnergy() const;
    void clearLine() { std::fill (line.buffer.begin(), line.buffer.end(), 0.0f); }
    void skipSilence (int n);
    // The same, with the sweep handed to the caller's clocks to turn (n samples of it) where its step is below one.
    void skipSilence (int n, RestClocks& alongside);

    float windowLength() const { return window; }
    float sweepPhase() const { return phase; }
    int lineSize() const { return line.size; }

private:
    // The tap `delay` samples behind the given write index.
    float read (int writeIndex, float delay) const;
    // The sweep's step of one sample (inline: it runs for every sample of every shifter).
    void advance (float& p) const
    {
        // The tap whose phase wraps jumps by a whole window exactly where its sin² weight is 0.
        p += phaseStep;
        if (wideStep)
        {
            p -= floorOf (p);
            return;
        }
        // With a step below one the phase stays within [-1, 2), where floor(p) is 1, 0 or -1: the same
        // subtraction as above, found by comparing instead of converting (a shorter chain from sample to sample).
        if (p >= 1.0f)
            p -= 1.0f;
        else if (p < 0.0f)
            p -= -1.0f;
    }
    // The sweep's next `count` phases from p, each step rounding on the last as advance does, into phases (where
    // that is not null); returns the last.
    static float sweepOn (float p, float step, bool wide, float* phases, int count);
    // The output for a sweep phase with the taps measured from the given write index.
    float output (int writeIndex, float p) const;

    DelayLine line;
    float window = 1.0f;
    float phase = 0.0f;
    const float sweep;
    float phaseStep = 0.0f; // sweep / window, the phase's advance per sample
    bool wideStep = false;  // |phaseStep| of one or more: the phase may leave [-1, 2) before its wrap

};
} // namespace Nimbet
