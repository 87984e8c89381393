// The ghost moon: one-second delay of the whole signal, switch crossfade, and backwards reverb swells into each onset.
#pragma once

#include "DelayLine.h"
#include "Reverb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Nimbet
{
class Ghost
{
public:
    static constexpr int slotCount = 6;

    // Display text of a "ghostSwell" choice; callers hold the index to 0..2.
    static const char* kindName(int choice);

    // Sizes the source and delay rings for the rate, prepares the ghost reverb, clears everything
    // and marks the swell settings as not yet applied. Allocates: call only while no audio runs.
    void prepare(float sampleRate);

    // Clears the ghost reverb, the source rings, the swell slots and the detector; the switch fade
    // returns to 1. The one-second delay rings are kept (see clearDelayRings).
    void reset();

    // Once per block: `ghost` is the amount (0 while the moon is off), `ghostSwell` the kind 0..2
    // (Short, Long, Dark), `ghostOn` the switch. A tempo that is not a finite positive number is
    // ignored in favour of the last valid one (120 bpm before any).
    void set(float ghost, int ghostSwell, bool ghostOn, double bpm);

    // Speed factor of the pan oscillator (1 normally, lower while the moon is hovered).
    void setHoverFactor(float factor) { hoverFactor = factor; }

    // One sample of the input pair, before anything else hears it. Writes the pair into the
    // one-second rings; while the ghost is in force the pair is replaced by the pair of exactly
    // delaySamples() earlier, and the swell output is computed for addOutput. While the ghost is
    // off and its switch settled only the rings are written, so switching it on plays the last
    // second at once instead of a second of silence that ends in an edge.
    void process(float& left, float& right)
    {
        outputLive = false;
        if (! isRunning())
        {
            zeroDelayRingsIfNeeded();
            writeDelayed(left, right);
            return;
        }
        run(left, right);
    }

    // While the ghost does not run: n samples of silence (+0) into the rings, as n calls of process write them.
    void writeSilence(int n)
    {
        outputLive = false;
        zeroDelayRingsIfNeeded();
        int j = 0;
        for (; j < n && ringFadeIn < 1.0f; ++j)
            writeDelayed(0.0f, 0.0f);
        // Faded in, a +0 is written as it is: runs of zeros up to the rings' ends. Once a ring's length of them
        // has gone in, every place holds a +0 and writing more changes nothing: only the positions move.
        const bool onlyZeros = zerosInRow > delayL.mask && zerosInRow > delayR.mask;
        for (DelayLine* ring : { &delayL, &delayR })
            for (int left = n - j; left > 0;)
            {
                const int run = std::min(left, ring->mask + 1 - ring->writeIndex);
                if (! onlyZeros)
                    std::fill(ring->buffer.begin() + ring->writeIndex, ring->buffer.begin() + ring->writeIndex + run,
                              0.0f);
                ring->writeIndex = (ring->writeIndex + run) & ring->mask;
                left -= run;
            }
        zerosInRow = std::min(zerosInRow + (n - j), std::numeric_limits<int>::max() / 2);
    }

    // n samples of process, switchFade and addOutput at once (any n): left and right are replaced as process
    // replaces them, fades[j] is the switch fade after sample j, and the swell is added to moonL[j], moonR[j].
    // While the ghost is in force and stays so, the stages run one after another (the reverb over a stretch);
    // the result is the same as the calls sample by sample.
    void processBlock(float* left, float* right, float* fades, float* moonL, float* moonR, int n);

    // Adds this sample's swell output to the moon pair; adds nothing while no swell can sound.
    void addOutput(float& moonL, float& moonR) const
    {
        if (! outputLive)
            return;
        moonL += outputL;
        moonR += outputR;
    }

    // Factor on the engine's whole output: dips to 0 over 8 ms around a switch of the delay.
    float switchFade() const { return fade; }

    // The one-second delay in samples: the sample rate truncated, the latency the host is told.
    int delaySamples() const { return delayLength; }

    // For the processor while bypassed: with the switch on the block passes through the delay
    // rings (each sample replaced by the one written delaySamples() earlier); with it off the block
    // is left alone and the ghost switched off. Either way the rings hold the latest second.
    void passBypassed(float* left, float* right, int numSamples, bool ghostOn);

    // Zeros the one-second rings (the processor's reset); what is written next fades in over 20 ms.
    void clearDelayRings();

    // Display values.
    float oscillatorPhase() const { return (float) phase; }
    float outputEnvelope() const { return envelope; }
    float displayAmount() const { return shownAmount; }

    // State in force, for the engine and tests.
    bool isRunning() const { return switchOn || inForce || fade < 1.0f; }
    bool isInForce() const { return inForce; }
    int activeSwells() const;
    int swellLength() const { return swellSamples; }

private:
    struct Slot
    {
        bool active = false;
        std::int64_t start = 0;
        int length = 0;
    };

    void zeroDelayRingsIfNeeded();
    float readDelayed(const DelayLine& ring) const { return ring.at(ring.writeIndex - delayLength); }
    void writeDelayed(float left, float right)
    {
        if (ringFadeIn < 1.0f)
        {
            ringFadeIn = std::min(1.0f, ringFadeIn + ringFadeStep);
            left *= ringFadeIn;
            right *= ringFadeIn;
        }
        zerosInRow = 0;
        delayL.at(delayL.writeIndex) = left;
        delayL.writeIndex = (delayL.writeIndex + 1) & delayL.mask;
        delayR.at(delayR.writeIndex) = right;
        delayR.writeIndex = (delayR.writeIndex + 1) & delayR.mask;
    }
    // The ghost itself while it runs: rings, switch fade, onsets and swells.
    void run(float& left, float& right);
    void detectOnset(float mono);
    // The onset detector's followers: the low-pass whose difference it follows, the fast and slow followers, and
    // whether the fast one was above the slow one's threshold.
    struct OnsetFollowers
    {
        float low, fast, slow;
        bool above;
    };
    // One sample of the followers; whether the detector rises on it. Only the rise counts: the tail of a click
    // refused as too close to the one before must not start a late swell once the 120 ms have passed.
    bool followOnset(OnsetFollowers& f, float mono) const
    {
        f.low += (mono - f.low) * onsetLowCoef;
        const float v = std::abs(mono - f.low);
        f.fast += (v - f.fast) * (v > f.fast ? fastAttack : fastRelease);
        f.slow += (v - f.slow) * (v > f.slow ? slowAttack : slowRelease);
        const bool above = f.fast > 0.004f && f.fast > 2.2f * f.slow + 0.001f;
        const bool rising = above && ! f.above;
        f.above = above;
        return rising;
    }
    // On a rise: a swell starts unless the last one started within 120 ms.
    void startSwellIfDue();
    // The part of run after the reverb: onsets, the source rings and the swells.
    void runSource(float mono, float inL, float inR, float rL, float rR);
    void runSwells();
    // The part of runSwells after the slots: the panned, saturated output and the envelope, for the sums of
    // a sample whose pan oscillator and smoothed amount are given.
    void finishSwells(float sumL, float sumR, double oscillator, float smoothedAmount);
    // Whether the swells run on every sample of the next `count` (the amount and its target stay clear of the
    // threshold) and the source rings are long enough to be written a stretch ahead of the swells' reads.
    bool swellsThroughout(int count) const;
    // runSource over a stretch that swellsThroughout allows: the onsets and source rings sample by sample,
    // then each slot's swell over the stretch, then the outputs; the swells are added to moonL and moonR.
    void runSourceStretch(const float* monos, const float* inputsL, const float* inputsR, const float* rL,
                          const float* rR, float* moonL, float* moonR, int count);

    float rate = 48000.0f;
    int delayLength = 48000;
    float hoverFactor = 1.0f;
    Reverb reverb;

    DelayLine sourceL, sourceR;
    int validLength = 0;

    float darkCoef = 1.0f;
    float darkL = 0.0f, darkR = 0.0f;

    float onsetLowCoef = 1.0f;
    float onsetLow = 0.0f;
    float amountCoef = 1.0f;
    float amount = 0.0f;
    float amountTarget = 0.0f;
    // The swell gain for the amount it was last computed for: once the amount has settled, the power
    // need not be taken again every sample. The NaN matches no amount, so the first swell computes it.
    float gainAmount = std::numeric_limits<float>::quiet_NaN();
    float gainForAmount = 0.0f;
    Slot slots[slotCount];
    float fast = 0.0f, slow = 0.0f;
    bool detectorAbove = false;
    float envelope = 0.0f;
    // The output envelope's per-sample coefficients (0.004 and 0.0001 at 48 kHz), the same times at any rate.
    float envelopeRise = 0.004f;
    float envelopeFall = 0.0001f;
    float fastAttack = 1.0f, fastRelease = 1.0f, slowAttack = 1.0f, slowRelease = 1.0f;
    std::int64_t clock = 0;
    std::int64_t lastOnset = -(std::int64_t(1) << 30);

    int swellKind = 1;
    int swellSamples = 0;
    // The pan oscillator steps by about 1e-6 radians a sample; in float that step rounds to nothing near
    // 2π (the orbit stalls at slow tempi or while hovered), so it runs in double.
    double oscillatorStep = 0.0;
    double phase = 0.0;
    bool swellApplied = false;
    double validBpm = 120.0;
    // The tempo and rate the oscillator's step was worked out for (none yet).
    double stepBpm = -1.0;
    float stepRate = -1.0f;

    DelayLine delayL, delayR;
    // The +0s writeSilence wrote into the rings in a row, with nothing else written since.
    int zerosInRow = 0;

    bool switchOn = false;
    bool inForce = false;
    bool ringsCleared = false;
    // What enters freshly zeroed rings fades in, so the delayed pair does not start with an edge a second later.
    float ringFadeIn = 1.0f;
    float ringFadeStep = 1.0f;
    float inputFadeIn = 1.0f;
    float fade = 1.0f;
    float fadeStep = 1.0f;
    float shownAmount = 0.0f;

    bool outputLive = false;
    float outputL = 0.0f, outputR = 0.0f;
};
} // namespace Nimbet
