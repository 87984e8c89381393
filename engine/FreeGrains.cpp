// The free-grain pool: spawning at the block's rates and rendering.
#include "FreeGrains.h"

namespace Nimbet
{
void FreeGrains::startGrain(bool octave, bool frozen, const CaptureGrainControls& controls, const CaptureView& capture,
                            XorShift32& random)
{
    for (auto& slot : grains)
        if (! slot.active)
        {
            startCaptureGrain(slot, octave, CaptureGrainKind::free, 1.0f, frozen, controls, capture, random);
            return;
        }
}

void FreeGrains::spawn(bool frozen, const CaptureGrainControls& controls, const CaptureView& capture, XorShift32& random)
{
    runGrainCountdowns(grainCountdown, octaveGrainCountdown, controls, random,
                       [&](bool octave) { startGrain(octave, frozen, controls, capture, random); });
}

void FreeGrains::render(const CaptureView& capture, float rate, float& left, float& right)
{
    for (auto& g : grains)
        if (g.active)
            renderCaptureGrain(g, capture, rate, true, left, right);
}

int FreeGrains::activeCount() const
{
    int n = 0;
    for (const auto& g : grains)
        n += g.active ? 1 : 0;
    return n;
}
} // namespace Nimbet
