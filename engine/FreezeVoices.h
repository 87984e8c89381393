// The eight freeze voices: MIDI notes play the frozen sound as grains, transposed from a base note.
#pragma once

#include "CaptureGrains.h"

#include <array>
#include <cstdint>

namespace Nimbet
{
class FreezeVoices
{
public:
    static constexpr float voiceGain = 1.6f; // midiVoiceGain

    std::array<Voice, voicesPerArray> voices {};
    int activeCount = 0;  // activeMidiVoices
    bool on = false;      // freezeVoicesOn
    int baseNote = 60;

    float attackTime = 0.12f;  // voiceAttackTime, seconds
    float releaseTime = 0.5f;  // voiceReleaseTime, seconds
    float attackCoef = 0.01f;
    float releaseCoef = 0.01f;
    float killCoef = 0.01f;    // fast release, τ 0.03 s

    void prepare(float rate);

    // Ends every voice and clears its grains; flags, counts and the base note go back to rest.
    void reset();

    // Starts (or retriggers, or steals) a voice for the note at the given velocity (0..1).
    void start(int note, float velocity, std::int64_t& voiceOrder);

    // Freeze voices begin: base note from the context, then a voice for every held note.
    void begin(const BaseNoteContext& context, const float* heldVelocity, std::int64_t& voiceOrder);

    // Freeze voices end: every active voice is released and killed.
    void end();

    // One sample: spawning, rendering and envelopes of every active voice, added to left/right.
    void process(const CaptureGrainControls& controls, const CaptureView& capture, XorShift32& random,
                 float& left, float& right);

    // Before a block: allows the next numSamples samples to be worked out ahead, a stretch at a time, when the
    // caller knows nothing else draws from the generator and the capture buffers stay still during the block.
    void beginBlock(int numSamples, bool renderAheadAllowed);

    // True while the block's samples come from processAhead instead of process.
    bool rendersAhead() const { return aheadSamples > 0 || stretchCursor < stretchFill; }

    // The same sample process would give: the voices' countdowns, grain starts and envelopes still run
    // sample by sample in the same order, but each grain is rendered over a whole stretch at once.
    void processAhead(const CaptureGrainControls& controls, const CaptureView& capture, XorShift32& random,
                      float& left, float& right);

    // The base note: the frozen sound's note, else 60 + the lowest held chord pitch class or the key's root,
    // folded by octaves into 48..71.
    static int baseNoteFor(const BaseNoteContext& context);
    static int foldIntoBaseRange(int note);

private:
    static constexpr int stretchLength = 256;

    // Rendering ahead: each voice's grain sum and level for the samples of the current stretch.
    struct Ahead
    {
        alignas(16) float sumL[stretchLength];
        alignas(16) float sumR[stretchLength];
        float level[stretchLength];
        int activeUntil = 0;               // the voice adds its sum for stretch samples before this one
        int renderedTo[grainsPerVoice];    // stretch sample each grain is rendered up to
        int endsAt[grainsPerVoice];        // stretch sample after each grain's last one
    };
    std::array<Ahead, voicesPerArray> ahead {};
    // Every voice's sum times its level added in voice order to +0, for each sample of the stretch: what the
    // pair becomes when it comes in as +0.
    alignas(16) float mixL[stretchLength] = {};
    alignas(16) float mixR[stretchLength] = {};
    int aheadSamples = 0; // samples of the block not yet in a stretch
    int stretchFill = 0;
    int stretchCursor = 0;

    void startGrain(Voice& voice, bool octave, const CaptureGrainControls& controls, const CaptureView& capture,
                    XorShift32& random);
    void renderStretch(int count, const CaptureGrainControls& controls, const CaptureView& capture,
                       XorShift32& random);
    // Renders grain k of voice index vi up to stretch sample `until`.
    void renderGrainTo(int vi, int k, int until, const CaptureView& capture, float rate);
    // Fills level[0..) with the voice's envelope sample by sample until it fades (returns that sample; level is
    // filled up to it) or count samples have passed (returns count).
    int envelopeUntilFaded(Voice& v, float* level, int count) const;
    void startGrainAt(int vi, int t, bool octave, const CaptureGrainControls& controls, const CaptureView& capture,
                      XorShift32& random);
};
} // namespace Nimbet
