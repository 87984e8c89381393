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

    // The base note: the frozen sound's note, else 60 + the lowest held chord pitch class or the key's root,
    // folded by octaves into 48..71.
    static int baseNoteFor(const BaseNoteContext& context);
    static int foldIntoBaseRange(int note);

private:
    void startGrain(Voice& voice, bool octave, const CaptureGrainControls& controls, const CaptureView& capture,
                    XorShift32& random);
};
} // namespace Nimbet
