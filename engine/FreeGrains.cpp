// The free-grain pool: spawning at the block's rates and rendering.
#include "FreeGrains.h"

#include <algorithm>

namespace Nimbet
{
void FreeGrains::startGrain(bool octave, bool frozen, const CaptureGrainControls& controls, const CaptureView& capture,
                            XorShift32& random)
{
    constexpr int words = (int) (sizeof(activeMask) / sizeof(activeMask[0]));
    for (int w = 0; w < words; ++w)
    {
        const int first = w * 64;
        const int slots = std::min(64, poolSize - first);
        const std::uint64_t all = slots == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << slots) - 1;
        const std::uint64_t free = ~activeMask[w] & all;
        if (free == 0)
            continue;
        const int k = lowestBit(free);
        if (startCaptureGrain(grains[(std::size_t) (first + k)], octave, CaptureGrainKind::free, 1.0f, frozen,
                              controls, capture, random))
            activeMask[w] |= std::uint64_t(1) << k;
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
    constexpr int words = (int) (sizeof(activeMask) / sizeof(activeMask[0]));
    for (int w = 0; w < words; ++w)
    {
        // Slots in ascending order, as a scan of the pool would visit them.
        for (std::uint64_t bits = activeMask[w]; bits != 0; bits &= bits - 1)
        {
            const int k = lowestBit(bits);
            Grain& g = grains[(std::size_t) (w * 64 + k)];
            renderCaptureGrain(g, capture, rate, true, left, right);
            if (! g.active)
                activeMask[w] &= ~(std::uint64_t(1) << k);
        }
    }
}

int FreeGrains::activeCount() const
{
    int n = 0;
    for (const auto& g : grains)
        n += g.active ? 1 : 0;
    return n;
}
} // namespace Nimbet
