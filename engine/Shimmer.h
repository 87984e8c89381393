// The shimmer moon: the input raised one or two octaves into a reverb of its own that feeds itself an octave up.
#pragma once

#include "IdleClocks.h"
#include "OctaveUp.h"
#include "Reverb.h"

namespace Nimbet
{
namespace Shimmer
{
// shimmerHeight choices: 0 "1 octave", 1 "2 octaves", 2 "Climb".
enum Height
{
    oneOctave = 0,
    twoOctaves = 1,
    climb = 2
};

class Moon
{
public:
    // Sizes the shifters and the reverb for the rate, sets the reverb once to {7 s, 0.85, 0.9} and clears
    // the sound. The next `set` recomputes its settings. Allocates: only while no audio runs.
    void prepare (float sampleRate);

    // Clears the shifters, the reverb, the filter states, the feedback and the envelope; keeps the settings
    // and the smoothed amount.
    void reset();

    // Once per block. amount is the raw shimmer amount (held to 0..1, a non-finite one counts as 0);
    // height a Height (held to 0..2); bpm the host tempo (a non-finite or non-positive one counts as the
    // last valid tempo, 120 before any); massive the block's massive value M, which widens the pan swing.
    void set (float amount, int height, double bpm, float massive);

    // Once per sample with the mono input; adds the panned shimmer to the moon pair. While the smoothed
    // amount and the output envelope have both died away it adds nothing at all.
    void process (float input, float& moonL, float& moonR)
    {
        phase += step * (double) hoverFactor;
        if (phase > twoPi)
            phase -= twoPi;

        amount += (targetAmount - amount) * amountCoefficient;

        // Idle: only the oscillator and the smoother move, inline and cheap.
        if (amount <= 0.0005f && envelope < 1e-6f)
        {
            panCountdown = 0;
            // Going idle empties the shifters and the reverb once: resumed later, their old contents would
            // meet the new input in an edge (and the old tail would come back).
            if (! asleep)
            {
                reset();
                asleep = true;
            }
            return;
        }
        asleep = false;
        render (input, moonL, moonR);
    }

    // Whether the moon sleeps idle with its smoother standing still: then process only turns the oscillator,
    // and n calls of it (with any input) are idleClock turned by n samples.
    bool idleSettled() const
    {
        return asleep && amount + (targetAmount - amount) * amountCoefficient == amount && amount <= 0.0005f
               && envelope < 1e-6f;
    }
    ClockTurn idleClock()
    {
        panCountdown = 0;
        return { &phase, step * (double) hoverFactor, true };
    }

    // Resting (the engine's silence gating) while the moon is on and far from idle: the most its output could
    // still reach from what it holds now (-1 where that is not known); emptying its lines, reverb and filters;
    // and n samples of process with input 0 through the emptied moon, which moves only the oscillator, the
    // smoother, the pans, the envelope and the positions of the shifters and the reverb.
    bool mayRest() const { return ! asleep && amount > 0.001f && targetAmount > 0.001f; }
    float heldBound() const;
    void clearSound();
    void skipSilence (int n);

    // n samples of process at once (any n): the mono inputs, and the moon pair the shimmer is added to. While
    // the moon cannot fall idle within a stretch, the stretch renders its stages one after another (the reverb
    // over the whole stretch, its feedback taken from the shifter's outputs known ahead); the result is the
    // same as n calls of process.
    void processBlock (const float* input, float* moonL, float* moonR, int n);

    // Multiplies the pan oscillator's step: eased toward 0.08 while the moon is hovered, else 1.
    float hoverFactor = 1.0f;

    // Display values.
    float displayAmount() const { return lastAmount < 0.0f ? 0.0f : lastAmount; }
    float oscillatorPhase() const { return (float) phase; }
    float outputEnvelope() const { return envelope; }

    // Read access for tests.
    float smoothedAmount() const { return amount; }

private:
    static constexpr double twoPi = 6.283185307179586476925286766559;

    // The shimmer itself, once the oscillator and smoother have moved and it is not idle.
    void render (float input, float& moonL, float& moonR);
    // Whether the next `count` samples cannot fall idle: the amount and its target stay clear of the idle
    // threshold, or the envelope cannot decay below it in that time.
    bool awakeFor (int count) const;
    // count (at most 64) samples that cannot fall idle, stage by stage.
    void renderStretch (const float* input, float* moonL, float* moonR, int count);

    struct LowPass
    {
        float coefficient = 1.0f;
        float state = 0.0f;
        float process (float x) { return state += (x - state) * coefficient; }
    };

    float massiveValue = 0.0f;
    float rate = 48000.0f;
    OctaveUp first, second, third;
    Reverb reverb;
    LowPass input300, feedback600, outputL9000, outputR9000;
    float amountCoefficient = 1.0f;
    float amount = 0.0f;
    float targetAmount = 0.0f;
    float feedback = 0.0f;
    float feedbackSample = 0.0f;
    float envelope = 0.0f;
    // The pan oscillator steps by about 3e-6 radians a sample; in float that step would be rounded to a
    // few units of the phase's last place (the cycle running off by up to 10 %) or lost while hovered.
    double step = 0.0;
    double phase = 0.0;
    bool twoOctavesUp = false;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float lastAmount = -1.0f;
    int panCountdown = 0;
    bool asleep = false;
    int lastHeight = 0;
    double lastBpm = 0.0;
    double validBpm = 120.0;
};
} // namespace Shimmer
} // namespace Nimbet
