// The engine's grain players together: free grains, freeze voices and sample voices with one random generator.
#pragma once

#include "CaptureGrains.h"
#include "FreeGrains.h"
#include "FreezeVoices.h"
#include "GrainInputs.h"
#include "GrainRecords.h"
#include "SampleVoices.h"
#include "XorShift32.h"

#include <cstdint>

namespace Nimbet
{
class SampleStore;

// Calls in the engine's order. Per block: takeOverSample (after the frozen sound is handled),
// updatePlay, setSampleVoiceControls, setGrainRates. Per sample: renderSampleVoices (added to the input
// pair), spawnFreeGrains, renderGrains (into the grain pair). Every draw comes from `random` in that order.
class Grains
{
public:
    XorShift32 random { XorShift32::grainSeed }; // randomState: seeded once, never reseeded
    std::int64_t voiceOrder = 0;                   // numbers voice starts across both voice arrays

    FreeGrains freeGrains;
    FreezeVoices freezeVoices;
    SampleVoices sampleVoices;

    // Rate-dependent coefficients of both voice kinds.
    void prepare(float rate);

    // Ends every grain and voice at once; the generator, the voice counter and the spawn countdowns run on.
    void reset();

    // --- per block -------------------------------------------------------------------------------------

    // Takes a rebuilt user sample over when its lock is free; on success every sample voice is released
    // fast and the voices no longer follow Play until it begins again. Returns whether it happened.
    bool takeOverSample(SampleStore& store);

    // Play transitions: freeze voices begin once when Play is on, the sound is frozen and no sample plays,
    // and are released fast otherwise; sample voices begin once when Play is on and a sample plays, and are
    // released fast when Play goes off or the sample is gone. heldVelocity has 128 entries, 0 for keys up.
    void updatePlay(bool play, bool frozen, const SampleView& sample, const float* heldVelocity,
                    const BaseNoteContext& baseNote);

    // Position, glide, note attack and release, and the grain controls of the sample voices.
    void setSampleVoiceControls(const GrainSettings& settings);

    // Grain rates and the controls capture grains are drawn from, fixed for the block.
    void setGrainRates(const GrainSettings& settings);

    // --- MIDI note-ons (the processor calls these before the block; the engine forwards them) -----------

    void startVoice(int note, float velocity);
    void startSampleVoice(int note, float velocity, const SampleView& sample);

    // Before the block's samples: while the sound stays frozen for the whole block (the capture buffers do
    // not move), the freeze voices are the only players drawing from the generator (no sample voice is
    // active and free grains do not start) and the capture is usable, the freeze voices work their samples
    // out ahead, a stretch at a time; the sound is the same.
    void beginBlock(int numSamples, bool frozen, const CaptureView& capture);

    // --- per sample ------------------------------------------------------------------------------------

    // Adds this sample of the sample voices to left/right (nothing while none is active).
    void renderSampleVoices(const SampleView& sample, float& left, float& right);

    // Starts free grains while no freeze voices run and the sound is frozen or the resonators ring.
    void spawnFreeGrains(const CaptureView& capture, bool frozen, float resonatorLevel);

    // Adds this sample of the free grains and then of the freeze voices to left/right.
    void renderGrains(const CaptureView& capture, float& left, float& right);

    // n samples of spawnFreeGrains and renderGrains in turn into left/right (set, not added), with the sound's
    // level at each sample in levels. While the capture is written (writes), the spawn of sample j sees it
    // written up to that sample: capture.writeCount = writtenBefore + j + 1, as it stays after the block.
    // Without freeze voices the samples between grain starts are handed out at once; the sound is the same.
    void renderBlock(CaptureView& capture, bool frozen, bool writes, std::int64_t writtenBefore,
                     const float* levels, float* left, float* right, int n);

    // --- called by the frozen-sound restore ------------------------------------------------------------

    void stopFreeGrains() { freeGrains.stopAll(); }
    void endFreezeVoices() { freezeVoices.end(); }

    // --- state the engine and the display read ---------------------------------------------------------

    bool freezeVoicesOn() const { return freezeVoices.on; }
    bool sampleVoicesByPlay() const { return sampleVoices.byPlay; }
    int activeMidiVoices() const { return freezeVoices.activeCount; }
    int activeSampleVoices() const { return sampleVoices.activeCount; }
    int baseNote() const { return freezeVoices.baseNote; }
    const CaptureGrainControls& captureControls() const { return controls; }

private:
    CaptureGrainControls controls;
};
} // namespace Nimbet
