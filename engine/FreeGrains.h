// The free grains: a fixed pool of 96 grains that replay the capture buffers as a cloud.
#pragma once

#include "CaptureGrains.h"

#include <array>
#include <cstdint>

namespace Nimbet
{
class FreeGrains
{
public:
    static constexpr int poolSize = 96;

    std::array<Grain, poolSize> grains {};
    float grainCountdown = 0.0f;       // samples until the next normal grain
    float octaveGrainCountdown = 0.0f; // samples until the next octave grain
    // Bit k of word k / 64 set while grains[k] is active: rendering and slot search skip idle slots.
    std::uint64_t activeMask[(poolSize + 63) / 64] = {};

    // Starts one grain in the lowest free slot; with every slot busy nothing happens and nothing is drawn.
    void startGrain(bool octave, bool frozen, const CaptureGrainControls& controls, const CaptureView& capture,
                    XorShift32& random);

    // One sample of spawning at the block's rates.
    void spawn(bool frozen, const CaptureGrainControls& controls, const CaptureView& capture, XorShift32& random);

    // Adds one sample of every active grain to left/right.
    void render(const CaptureView& capture, float rate, float& left, float& right);

    void stopAll()
    {
        grains.fill(Grain {});
        for (auto& word : activeMask)
            word = 0;
    }
    int activeCount() const;
};
} // namespace Nimbet
