// Capture grains: length, pitch, start inside the kept capture, pan and gain, and their rendering.
#include "CaptureGrains.h"

#include "Filters.h"
#include "GrainWindows.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
    constexpr float halfPi = 1.57079632679489661923f;
}

bool startCaptureGrain(Grain& slot, bool octave, CaptureGrainKind kind, float voiceRatio, bool frozen,
                       const CaptureGrainControls& c, const CaptureView& capture, XorShift32& random)
{
    const float rate = c.rate;
    const float m = c.massive;

    const float seconds = octave ? 0.025f + 0.06f * random.uniform()
                                 : 0.12f + 0.12f * random.uniform() + 0.3f * c.bloom;
    const float length = seconds * rate;

    const float base = octave ? (random.uniform() < 0.55f ? 2.0f : 4.0f)
                              : (random.uniform() < 0.6f ? 1.0f : 2.0f);
    const float cents = (2.0f * random.uniform() - 1.0f) * (9.0f * m + 18.0f * c.swirl + 3.0f);
    float ratio = base * std::pow(2.0f, cents / 1200.0f);

    if (kind == CaptureGrainKind::freezeVoice)
    {
        ratio *= voiceRatio;
        if (ratio > 4.5f)
            return false;
    }

    const std::int64_t span = (std::int64_t) (length * ratio);

    std::int64_t start;
    if (frozen || kind == CaptureGrainKind::freezeVoice)
    {
        const std::int64_t f = capture.freezePosition;
        const std::int64_t window = std::min(f, (std::int64_t) (3.0f * rate));
        start = f - (std::int64_t) ((double) window * (double) random.uniform());
        if (start + span + 16 > f)
            start = f - span - 16;
    }
    else
    {
        start = capture.writeCount - span - (std::int64_t) (random.uniform() * (0.5f * c.swirl + 0.02f) * rate) - 16;
    }

    // The grain may only read samples the ring still holds.
    if (start < 0 || capture.writeCount - start > (std::int64_t) capture.length - 16)
        return false;

    const float width = std::min(1.0f, 0.5f * m + (0.65f * c.swirl + 0.3f) * (octave ? 1.0f : 0.8f));
    const float p = 0.5f + (2.0f * random.uniform() - 1.0f) * 0.5f * width;

    const float gain = octave ? 0.6f
                              : 0.8f / std::sqrt(std::max(1.0f, (20.0f * c.bloom + 6.0f) * length / rate));

    float endAngle = p * halfPi;
    if (kind == CaptureGrainKind::free && octave && m > 0.45f)
    {
        // Octave grains of a massive sound travel across the image.
        const float w = smoothstep(std::clamp((m - 0.45f) / 0.55f, 0.0f, 1.0f));
        const float q = std::clamp(1.0f - p + (2.0f * random.uniform() - 1.0f) * 0.25f, 0.0f, 1.0f);
        endAngle = (p + (q - p) * w) * halfPi;
    }

    slot.active = true;
    slot.octave = octave;
    slot.version = versionForRatio(ratio);
    slot.position = (double) start;
    slot.step = ratio;
    slot.gain = gain;
    slot.panStartL = std::cos(p * halfPi);
    slot.panStartR = std::sin(p * halfPi);
    slot.panEndL = std::cos(endAngle);
    slot.panEndR = std::sin(endAngle);
    slot.phase = 0.0f;
    slot.length = length;
    slot.wrapBase = 0; // the first rendered sample finds it
    return true;
}
} // namespace Nimbet
