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

    // The samples of the block to come: renders work that far ahead and no further (the capture is taken over
    // per block). Without it every sample is rendered as it is asked for.
    void beginBlock(int numSamples);

    // Adds one sample of every active grain to left/right. The grains are rendered a stretch of samples at a
    // time (a grain started within a stretch at once to its end); each sample is computed as a grain rendered
    // sample by sample computes it, and a grain keeps its slot until its last sample has been handed out.
    void render(const CaptureView& capture, float rate, float& left, float& right);

    // n calls of render at once, with no grain started between them: adds the samples to left[0..n) and
    // right[0..n) and gives back the slots of the grains that ended among them.
    void take(const CaptureView& capture, float rate, float* left, float* right, int n);

    void stopAll()
    {
        grains.fill(Grain {});
        for (auto& word : activeMask)
            word = 0;
        stretchCursor = stretchFill = 0;
        endingCount = 0;
    }
    // Resting, with no grain active: n samples handed out as render would hand them out (all silence).
    void skipSilence(int n);

    // Slots in use: grains still sounding, including one whose rendered samples are not all handed out.
    int activeCount() const;

private:
    static constexpr int stretchLength = 64;

    // Renders grain k into the stretch from `from` to the stretch's end, noting when it ends within it.
    void renderIntoStretch(int k, int from, const CaptureView& capture, float rate);
    void fillStretch(const CaptureView& capture, float rate);

    float stretchL[stretchLength] = {};
    float stretchR[stretchLength] = {};
    int stretchCursor = 0;   // the next sample to hand out
    int stretchFill = 0;     // samples rendered
    int blockLeft = 0;       // samples of the block not yet handed out
    // Grains whose last sample lies in the stretch: their slot and that sample's index.
    int endingSlot[poolSize] = {};
    int endingAt[poolSize] = {};
    int endingCount = 0;
};
} // namespace Nimbet
