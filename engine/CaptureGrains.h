// Starting and rendering grains that replay the capture buffers: shared by the free grains and the freeze voices.
#pragma once

#include "GrainInputs.h"
#include "GrainRecords.h"
#include "GrainWindows.h"
#include "XorShift32.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Nimbet
{
// The block's values a capture grain is drawn from.
struct CaptureGrainControls
{
    float rate = 48000.0f;
    float bloom = 0.6f;
    float swirl = 0.4f;
    float massive = 0.0f;     // clamped to 0..1
    float grainRate = 0.0f;   // normal grains per second
    float octaveRate = 0.0f;  // octave grains per second
};

enum class CaptureGrainKind
{
    free,       // replays the live capture (or the frozen stretch while frozen), pan may travel
    freezeVoice // always from the frozen stretch, transposed by the voice, pan fixed
};

// Draws one grain into slot. Returns false (slot left inactive) when the grain is dropped: too high for a
// voice, or its span would read before the oldest kept capture sample or past the newest.
bool startCaptureGrain(Grain& slot, bool octave, CaptureGrainKind kind, float voiceRatio, bool frozen,
                       const CaptureGrainControls& controls, const CaptureView& capture, XorShift32& random);

// Adds one sample of the grain to left/right and advances it; a moving pan glides from start to end pan.
// Inline: it runs for every active grain on every sample.
inline void renderCaptureGrain(Grain& g, const CaptureView& capture, float rate, bool movingPan, float& left,
                               float& right)
{
    const float x = g.phase / g.length;
    const float window = g.octave ? percussiveWindow(x, g.phase, rate) : plainWindow(x);

    // floor(position) without a library call, exact for any position a ring can hold.
    std::int64_t whole = (std::int64_t) g.position;
    if ((double) whole > g.position)
        --whole;
    // The ring index is whole modulo the ring length: wrapBase remembers the multiple last subtracted,
    // so the division runs only when the grain crosses the ring's end.
    const std::int64_t n = capture.length;
    std::int64_t i = whole - g.wrapBase;
    if (i >= n || i < 0)
    {
        i = whole % n;
        if (i < 0)
            i += n;
        g.wrapBase = whole - i;
    }
    const std::int64_t j = i + 1 == n ? 0 : i + 1;
    const float* b = capture.buffers[std::clamp(g.version, 0, 2)];
    const float a = b[i];
    const float s = a + (b[j] - a) * (float) (g.position - (double) whole);

    const float v = window * s * g.gain;
    if (movingPan)
    {
        left += v * (g.panStartL + x * (g.panEndL - g.panStartL));
        right += v * (g.panStartR + x * (g.panEndR - g.panStartR));
    }
    else
    {
        left += v * g.panStartL;
        right += v * g.panStartR;
    }

    g.position += (double) g.step;
    g.phase += 1.0f;
    if (g.phase >= g.length)
        g.active = false;
}

// Adds the next count samples of a grain into left[0..count) and right[0..count), computing each sample exactly
// as renderCaptureGrain does with the same movingPan (a freeze-voice grain keeps its start pan, a free grain's pan
// may travel); only the order in which a caller sums several grains differs. count must not pass the grain's end
// (samplesLeft); the grain is marked inactive when its last sample is rendered.
void renderCaptureGrainSpan(Grain& g, const CaptureView& capture, float rate, float* left, float* right, int count,
                            bool movingPan = false);

// Lets renderCaptureGrainSpan take its widest path the processor has, up to lanes (16, the default, 8 or 4), for
// tests that compare the paths.
void limitCaptureGrainLanes(int lanes);

// Samples the grain still renders: the first count after which its phase reaches its length (at least one,
// since a grain renders on the sample after it starts even when it is shorter than one sample).
inline int samplesLeft(const Grain& g)
{
    const double left = std::ceil((double) g.length - (double) g.phase);
    if (! (left < 1.0e9)) // a NaN or endless length: the grain outlives any block
        return 1000000000;
    return left < 1.0 ? 1 : (int) left;
}

// Index of the lowest set bit of a non-zero mask.
inline int lowestBit(std::uint64_t mask)
{
    return __builtin_ctzll(mask);
}

// Runs the two spawn countdowns of one player for one sample; start(octave) is called when one expires.
// Each countdown carries its remainder, so the mean rate is exact over time.
template <typename Start>
void runGrainCountdowns(float& grainCountdown, float& octaveCountdown, const CaptureGrainControls& controls,
                        XorShift32& random, Start&& start)
{
    if (controls.grainRate > 0.0f)
    {
        grainCountdown -= 1.0f;
        if (grainCountdown <= 0.0f)
        {
            start(false);
            grainCountdown += (0.5f + random.uniform()) * controls.rate / controls.grainRate;
        }
    }
    if (controls.octaveRate > 0.05f)
    {
        octaveCountdown -= 1.0f;
        if (octaveCountdown <= 0.0f)
        {
            start(true);
            octaveCountdown += (0.3f + 1.4f * random.uniform()) * controls.rate / controls.octaveRate;
        }
    }
}
} // namespace Nimbet
