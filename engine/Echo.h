// The echo moon: a tempo-synced feedback delay panned by a slow oscillator, and its burst kind Unwind.
#pragma once

#include "DelayLine.h"
#include "IdleClocks.h"
#include "LinearGlide.h"

#include <cstdint>

namespace Nimbet
{
class Echo
{
public:
    static constexpr int maxTaps = 12;
    static constexpr int unwindChoice = 7;

    // Echo length in beats of an "echoTime" choice (held to 0..7); the "1 bar" choice gives 4 here,
    // the echo itself uses the host's bar length for it.
    static double timeBeats(int choice);

    // Display text of an "echoTime" choice; callers hold the index to 0..7.
    static const char* timeName(int choice);

    // Sizes both lines for the rate, sets the filters, clears the sound and forgets the settings.
    // Allocates: call only while no audio runs.
    void prepare(float sampleRate);

    // Clears both lines, the filter states and the activity; keeps the settings.
    void reset();

    // Once per block. `echo` is the amount (0 while the moon is off), `echoTime` the choice 0..7,
    // `massive` the block's massive value. A tempo or bar length that is not a finite positive
    // number is ignored in favour of the last valid one (120 bpm and 4 beats before any).
    void set(float echo, int echoTime, double bpm, double barBeats, float massive);

    // Speed factor of the pan oscillator (1 normally, lower while the moon is hovered).
    void setHoverFactor(float factor) { hoverFactor = factor; }

    // One sample of the mono input; adds the echo to the moon pair. While the echo is idle
    // (no send and its tail decayed) the pair is left exactly as it was.
    void process(float mono, float& moonL, float& moonR)
    {
        phase -= oscillatorStep * (double) hoverFactor;
        if (phase < 0.0)
            phase += twoPi;

        if (! isActive())
        {
            panCountdown = 0; // fresh pans on the first sample after waking
            return;
        }
        render(mono, moonL, moonR);
    }

    // n samples, each as `process` renders it. Only the echo itself makes it active, so once idle it stays idle
    // for the rest of the block and only the oscillator turns.
    void processBlock(const float* mono, float* moonL, float* moonR, int n)
    {
        if (rendersSteadily())
        {
            renderSteady(mono, moonL, moonR, n);
            return;
        }
        for (int j = 0; j < n; ++j)
        {
            if (! isActive())
            {
                double p = phase;
                for (; j < n; ++j)
                {
                    p -= oscillatorStep * (double) hoverFactor;
                    if (p < 0.0)
                        p += twoPi;
                }
                phase = p;
                panCountdown = 0;
                return;
            }
            process(mono[j], moonL[j], moonR[j]);
        }
    }

    // Idle (no send and its tail decayed): process then only turns the oscillator, and n calls of it are
    // idleClock turned by n samples.
    bool isIdle() const { return ! isActive(); }
    ClockTurn idleClock()
    {
        panCountdown = 0;
        return { &phase, oscillatorStep * (double) hoverFactor, false };
    }

    // Resting (the engine's silence gating) while the echo is on and Unwind neither sounds nor takes input:
    // the most its output could still add to the moon pair from what the line and its filters hold now (-1
    // where that is not known); emptying the line and the filters; and n samples of process with input +0 through the emptied
    // line, which moves only the clocks, the glides, the pans and the followers.
    bool mayRest() const
    {
        return send > idleSend && unwindSend <= idleSend && holdCounter <= 0 && ! unwindWriteGlide.moving()
               && unwindWriteGlide.value == 0.0f && unwindZeroRun >= unwindLine.size;
    }
    float heldBound() const;
    void clearSound();
    void skipSilence(int n);

    // Display values.
    float oscillatorPhase() const { return (float) phase; }
    float activity() const { return fastActivity; }
    int pulseCount() const { return pulses; }

    // Timing in force, in samples.
    float targetDelay() const { return targetDelaySamples; }
    float currentDelay() const { return currentDelaySamples; }
    int tapCount() const { return unwindTapCount; }
    float tapTime(int k) const { return tapTimes[k]; }
    float tapGain(int k) const { return tapGains[k]; }
    bool isUnwind() const { return unwindOn; }

private:
    static constexpr double twoPi = 6.283185307179586476925286766559;
    static constexpr float idleSend = 0.0005f;

    bool isActive() const
    {
        return send > idleSend || unwindSend > idleSend || fastActivity >= 1e-6f || sendGlide.value > idleSend;
    }
    // The echo itself, once the oscillator has moved and the echo is not idle.
    void render(float mono, float& moonL, float& moonR);
    // Whether every sample of a stretch renders with the send on (so the echo stays active) and Unwind silent,
    // its line all +0 and taking no input (so of Unwind only the line's write position moves).
    bool rendersSteadily() const
    {
        return send > idleSend && unwindSend <= idleSend && holdCounter <= 0 && ! unwindWriteGlide.moving()
               && unwindWriteGlide.value == 0.0f && unwindZeroRun >= unwindLine.size && line.isAllocated();
    }
    // n samples of process while rendersSteadily holds, the same steps in the same order with the state in locals.
    void renderSteady(const float* mono, float* moonL, float* moonR, int n);
    // Whether, beyond rendersSteadily, nothing but the filters, the followers, the oscillator and the pans moves
    // over n samples, and no tap of them reads a sample written within them.
    bool settledFor(int n) const;
    // renderSteady while settledFor holds, in passes over the stretch.
    void renderSettled(const float* mono, float* moonL, float* moonR, int n);
    void updatePans();
    float runUnwind(float mono, float& outL, float& outR);

    float rate = 48000.0f;
    float massive = 0.0f;
    float hoverFactor = 1.0f;

    DelayLine line;
    DelayLine unwindLine;

    float delayCoef = 1.0f;
    float currentDelaySamples = 0.0f;
    float targetDelaySamples = 0.0f;
    bool delayInitialised = false;

    float bandHighCoef = 1.0f; // 4200 Hz
    float bandLowCoef = 1.0f;  // 160 Hz
    float bandHigh = 0.0f;
    float bandLow = 0.0f;

    float send = 0.0f;
    float feedback = 0.18f;
    // The pan oscillator steps by about 1e-6 radians a sample (1e-7 while hovered); in float that step
    // rounds to nothing near 2π and the orbit would stall, so it runs in double.
    double oscillatorStep = 0.0;
    double phase = 0.0;
    float lastSend = 0.0f;
    float gainL = 0.0f, gainR = 0.0f;
    float panAL = 0.0f, panAR = 0.0f, panBL = 0.0f, panBR = 0.0f;
    int panCountdown = 0;

    float cachedAmount = -1.0f;
    int cachedTime = -1;
    double cachedBpm = 0.0;
    double cachedBarBeats = 0.0;
    double validBpm = 120.0;
    double validBarBeats = 4.0;

    float unwindSend = 0.0f;
    bool unwindOn = false;
    float tapTimes[maxTaps] = {};
    float tapGains[maxTaps] = {};
    float tapGainsNow[maxTaps] = {}; // the gains in force, gliding to tapGains when the amount changes
    int tapGlideLeft = 0;
    int unwindTapCount = 0;
    int holdCounter = 0;
    float lastUnwind = 0.0f;
    float unwindCoef = 1.0f; // the 160 Hz corner, shared high-pass of both channels
    float unwindState = 0.0f;
    int unwindZeroRun = 0; // +0 writes in a row into the Unwind line, counted up to its size

    // The transitions of the controls above: what a line records must not step, or the repeats play
    // the step back. Each glide lands on its control exactly, so the settled echo is unchanged.
    static constexpr float glideSeconds = 0.02f;
    bool glidesSet = false;
    LinearGlide sendGlide;       // the echo line's input gain
    LinearGlide feedbackGlide;
    LinearGlide massiveGlide;    // the smear tap's position and mix, the pan widths
    LinearGlide unwindWriteGlide; // 1 while Unwind takes input, else 0
    LinearGlide unwindAmpGlide;
    LinearGlide echoAmpScale;    // glides from the amplitude before a change to the one after it (1)
    float appliedAmp = 0.0f;

    float fastActivity = 0.0f;
    float slowActivity = 0.0f;
    // Activity followers' per-sample coefficients (0.01 and 0.0004 at 48 kHz), the same times at any rate.
    float fastActivityCoef = 0.01f;
    float slowActivityCoef = 0.0004f;
    std::int64_t sinceLastPulse = 1000000000;
    int pulses = 0;
};
} // namespace Nimbet
