// The scene view's panel for the user's own sound: title, waveform and the REC, GLIDE, GRAINS and CLEAR pills.
#pragma once

#include "KeptText.h"
#include "PluginProcessor.h"
#include "SamplePill.h"
#include "SampleWave.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NimbetUI
{
class SampleStrip : public juce::Component
{
public:
    using Wave = SampleWave;
    using Pill = SamplePill;

    explicit SampleStrip(NimbetProcessor& processor);

    // Refreshes the copies of the sample view, the recording state, "position", "swirl" and, given a
    // picture, the voices' playheads and levels; then repaints what changed: the whole strip when what it
    // shows changed, only the waveform when only the playheads moved, nothing otherwise.
    void update(const Nimbet::Engine::Picture* picture);

    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isLoaded() const { return ! view.peaks.empty(); }

    // The right-hand text of the title row: the sound's name, root note and length, or the empty-state line.
    static juce::String detailText(const NimbetProcessor::SampleView& view);
    // "x.x" seconds, as the recording texts show them.
    static juce::String secondsText(float seconds) { return juce::String(seconds, 1); }

    // The colour of everything that shows a recording.
    static inline const juce::Colour recordRed { 0xffe8685e };

    std::function<void(const juce::String&)> onError; // a stopped recording could not become the sound
    std::function<void()> onGrains;                    // the GRAINS pill was clicked
    std::function<bool()> grainsOpen;                  // whether the grains panel shows

    NimbetProcessor& processor;
    NimbetProcessor::SampleView view;
    Wave wave { *this };
    Pill recPill, glidePill, grainsPill, clearPill;
    bool recording = false;
    float recordedSeconds = 0.0f;
    float position = 0.25f;
    float swirl = 0.4f;
    float playheads[8] = {};
    float voiceLevels[8] = {};

private:
    // What the strip showed when it last asked for a repaint, and the playheads the waveform showed.
    look::PaintKey shownStrip, shownHeads;
    // The title row's two texts: the window repaints the strip with the scene round it, unchanged.
    KeptText titleText, detailLine;

    void toggleRecording();
    void toggleGlide();
    void clearSample();
    float rawValue(const char* id, float fallback) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SampleStrip)
};
} // namespace NimbetUI
