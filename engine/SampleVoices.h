// The eight sample voices: MIDI notes play the user sample as overlapping grains around a moving playhead.
#pragma once

#include "GrainInputs.h"
#include "GrainRecords.h"
#include "GrainWindows.h"
#include "XorShift32.h"

#include <array>
#include <cstdint>

namespace Nimbet
{
class SampleVoices
{
public:
    static constexpr float voiceGain = 1.4f; // sampleVoiceGain
    static constexpr float grainGain = 0.5f; // sampleGrainGain

    std::array<Voice, voicesPerArray> voices {};
    int activeCount = 0;        // activeSampleVoices
    bool byPlay = false;        // sampleVoicesByPlay: voices were started by Play and follow note-ons
    std::int64_t sampleClock = 0; // samples rendered while sample voices play

    // Controls kept from the last block (defaults as before any block).
    float position = 0.25f;
    bool glide = false;
    float attackCoef = 0.01f;
    float releaseCoef = 0.0001f;
    float killCoef = 0.01f;
    float lastAttackTime = 0.015f;
    float lastReleaseTime = 0.5f;
    ShapedWindow window;
    // The window before the last change of shape and when it changed: grains started before keep it to
    // their end, since switching the window under a sounding grain steps its level.
    ShapedWindow previousWindow;
    std::int64_t windowChangeClock = -(std::int64_t(1) << 40);

    void prepare(float rate);
    void reset();

    // Block step: position, glide, envelope times and the grain controls of this block.
    void setControls(const GrainSettings& settings);

    // Starts (or retriggers, or steals) a voice; nothing while the playing sample is empty.
    void start(int note, float velocity, const SampleView& sample, std::int64_t& voiceOrder);

    // Every active voice is released and killed.
    void releaseAllFast();

    // One sample of every active voice, added to left/right.
    void process(const SampleView& sample, XorShift32& random, float& left, float& right);

    // Where a grain of `span` samples starting near `start` begins so that it stays in phase with one
    // virtual cycle of the given period running at `ratio` since sampleClock 0; kept inside 0..maxStart.
    static double lockToPeriod(double start, double maxStart, std::int64_t clock, float ratio, float period);

private:
    float rate = 48000.0f;
    float swirl = 0.4f;
    float bloom = 0.6f;
    float grainSize = 1.0f;
    float grainReverse = 0.0f;
    float grainColour = 0.0f;
    float grainDrift = 0.0f;
    float glideSpeed = 1.0f;

    void startGrain(Voice& voice, float grainLength, const SampleView& sample, XorShift32& random);
    void movePlayhead(Voice& voice, float grainLength, const SampleView& sample) const;
    float renderGrains(Voice& voice, const SampleView& sample, float& sumR);
};
} // namespace Nimbet
