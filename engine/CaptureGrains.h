// Starting and rendering grains that replay the capture buffers: shared by the free grains and the freeze voices.
#pragma once

#include "GrainInputs.h"
#include "GrainRecords.h"
#include "XorShift32.h"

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
void renderCaptureGrain(Grain& grain, const CaptureView& capture, float rate, bool movingPan, float& left, float& right);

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
