// The deep layer: the input an octave or two down, band-limited, through a reverb of its own, panned in time.
#pragma once

#include "IdleClocks.h"
#include "OctaveShifter.h"
#include "Reverb.h"

namespace Nimbet
{
class Deep
{
public:
    // Octave-down shifter: the line is read at half the writing speed.
    class OctaveDown
    {
    public:
        // The line holds at least int(2 × window) + 20 samples. Allocates.
        void prepare (float windowSamples) { shifter.prepare (windowSamples, (int) (2.0f * windowSamples) + 20); }

        // Zeroes the line and the sweep phase.
        void reset() { shifter.reset(); }

        // One sample in, the sample an octave lower out.
        float process (float input) { return shifter.process (input); }
        void processBlock (const float* input, float* outputs, int n) { shifter.processBlock (input, outputs, n); }

        float windowLength() const { return shifter.windowLength(); }
        int lineSize() const { return shifter.lineSize(); }

    private:
        OctaveShifter shifter { 0.5f };
    };

    // deepTail choices.
    enum Tail
    {
        shortTail = 0,
        longTail = 1,
        subTail = 2,
        rumbleTail = 3,
        twoOctavesTail = 4
    };

    // "Short", "Long", "Sub", "Rumble", "Two octaves"; the index is held to 0..4.
    static const char* tailName (int tail);

    // Stores the rate, sizes the shifters and the reverb, computes the filter coefficients and clears the
    // sound; the next `set` applies its amount and tail again. Allocates: only while no audio runs.
    void prepare (float sampleRate);

    // Clears the shifters, the reverb, the filter states, the rumble wobble and the level. The smoothed
    // amount and direct level, the oscillator phase, the pan gains and the tail in force stay.
    void reset();

    // Once per block. amount 0..1 (above 1 counts as 1; negative or non-finite as 0); tail a Tail (held to
    // 0..4); bpm the host tempo (a non-finite or non-positive one counts as the last valid tempo, 120
    // before any). A new tail while the layer sounds is crossfaded from the old one over
    // `crossfadeSeconds`; one asked for during a crossfade follows when it ends.
    void set (float amount, int tail, double bpm);

    static constexpr float crossfadeSeconds = 0.05f;

    // Once per sample with the mono input; adds the layer to outL and outR, at most 0.5 in magnitude to
    // each. While the smoothed amount and the level have both died away it adds nothing at all.
    void process (float input, float& outL, float& outR)
    {
        phase -= increment * (double) speed;
        if (phase < 0.0)
            phase += twoPi;

        amount += (amountTarget - amount) * amountCoefficient;
        direct += (directTarget - direct) * directCoefficient;

        // Idle: only the oscillator and the smoothers move, inline and cheap.
        if (amount <= 0.0005f && level < 1e-6f)
        {
            countdown = 0;
            return;
        }
        render (input, outL, outR);
    }

    // Whether the layer is idle and its smoothers stand still: then process only turns the oscillator, and
    // n calls of it (with any input) are idleClock turned by n samples.
    bool idleSettled() const
    {
        return amount + (amountTarget - amount) * amountCoefficient == amount
               && direct + (directTarget - direct) * directCoefficient == direct && amount <= 0.0005f && level < 1e-6f;
    }
    // The oscillator as skipIdle turns it; the caller turns it (turnClocks) for the samples it skips.
    ClockTurn idleClock()
    {
        countdown = 0;
        return { &phase, increment * (double) speed, false };
    }

    // n samples of process at once (any n), added to outL[0..n) and outR[0..n). While the layer cannot fall
    // idle within a stretch, the stretch renders its stages one after another (the reverb over the whole
    // stretch); the result is the same as n calls of process.
    void processBlock (const float* input, float* outL, float* outR, int n);

    // Multiplies the pan oscillator's step: the engine eases it toward 0.08 while the moon is hovered.
    float speed = 1.0f;

    // While set, the reverb is not run and its returns count as 0 (the sub layer behind Massive).
    bool dry = false;

    // Display values.
    float outputLevel() const { return level; }
    float oscillatorPhase() const { return (float) phase; }

    // Read access for tests.
    float smoothedAmount() const { return amount; }
    int tailInForce() const { return tail; }
    bool isCrossfading() const { return crossfading; }

private:
    struct LowPass
    {
        float coefficient = 1.0f;
        float state = 0.0f;
        float process (float x) { return state += (x - state) * coefficient; }
    };

    // The part of the layer that differs between tails, after the octave shifters: the tail's filters
    // and its reverb send. Two of them run side by side while one tail crossfades into another.
    struct Path
    {
        int tail = 0;
        float space = 0.0f; // reverb send
        LowPass highPass, low900a, low900b, low170a, low170b;

        // The layer's signal for this tail from the one-octave and two-octave shifted signals.
        float process (float oneOctave, float twoOctaves)
        {
            float s = tail == twoOctavesTail ? twoOctaves : oneOctave;
            s -= highPass.process (s);
            s = low900b.process (low900a.process (s));
            if (tail == subTail)
                s = 1.5f * low170b.process (low170a.process (s));
            return s;
        }
    };

    static constexpr double twoPi = 6.283185307179586476925286766559;

    void applyTail (int newTail);
    void startCrossfade (int newTail);
    // The rumble wobble for this sample (1 for the other tails); moves the wobble phases.
    float rumbleWobble();
    // The layer itself, once the oscillator and smoothers have moved and it is not idle.
    void render (float input, float& outL, float& outR);
    // The part of render before the reverb: the layer's signal, send, wobble and width for this sample.
    struct Shaped
    {
        float signal, space, wobble, width;
    };
    Shaped shape (float input);
    // shape from the shifted signals on: the tail's paths, the wobble and the crossfade.
    Shaped shapeShifted (float oneOctave, float twoOctaves);
    // The part of render after the reverb: pan, gains, the pair and the level.
    void finish (const Shaped& shaped, float rL, float rR, double oscillator, float smoothedAmount, float directLevel,
                 float& outL, float& outR);
    // The pan gains' step of one sample: new targets every 32 samples, ramped while the amount moves.
    void stepPanGains (float width, double oscillator, float smoothedAmount)
    {
        if (countdown-- <= 1)
            refreshPanGains (width, oscillator, smoothedAmount);
        if (gainSteps > 0)
        {
            --gainSteps;
            leftGain += leftStep;
            rightGain += rightStep;
        }
    }
    // stepPanGains' refresh every 32 samples: the new targets, and the ramp toward them while the amount moves.
    void refreshPanGains (float width, double oscillator, float smoothedAmount);
    // Whether the next `count` samples cannot fall idle (see Shimmer's).
    bool awakeFor (int count) const;

    float rate = 48000.0f;
    OctaveDown octaveA, octaveB;
    Reverb reverb;
    LowPass low1600a, low1600b;
    Path paths[2];
    int activePath = 0;       // the path of the tail in force; the other one fades out while crossfading
    bool crossfading = false;
    float crossfadePosition = 0.0f; // 0..1, the weight of the tail in force
    float crossfadeStep = 1.0f;
    int requestedTail = -1;   // a tail asked for during a crossfade, -1 none
    float amountCoefficient = 1.0f;
    float amount = 0.0f;
    float amountTarget = 0.0f;
    float directCoefficient = 1.0f;
    float direct = 0.0f;
    float directTarget = 0.0f;
    float level = 0.0f;
    // The level follower's per-sample coefficients (0.002 and 0.00005 at 48 kHz); its release decides
    // when the layer goes idle, so it keeps the same time at every rate.
    float levelAttack = 0.002f;
    float levelRelease = 0.00005f;
    // The pan oscillator steps by about 1e-6 radians a sample; in float that step would be rounded to a
    // few units of the phase's last place (the cycle running up to 40 % off) or lost entirely while hovered.
    double increment = 0.0;
    double phase = 4.2;
    int tail = 0;
    // The rumble wobble runs on two wrapped phases in double precision, so it keeps its speed however
    // long the tail plays (a clock counted up in float seconds slows down and stops after 512 s).
    double rumblePhaseFast = 0.0;
    double rumblePhaseSlow = 0.0;
    double rumbleStepFast = 0.0;
    double rumbleStepSlow = 0.0;
    bool tailApplied = false;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float leftStep = 0.0f;
    float rightStep = 0.0f;
    int gainSteps = 0;
    float lastAmount = -1.0f;
    int countdown = 0;
    double validBpm = 120.0;
    // The tempo and rate the increment was worked out for (none yet).
    double incrementBpm = -1.0;
    float incrementRate = -1.0f;
};
} // namespace Nimbet
