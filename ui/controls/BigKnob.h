// A large parameter knob: arc and body, name, glowing value and an optional clickable caption.
#pragma once

#include "PaintCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NimbetUI
{
class BigKnob : public juce::Component
{
public:
    BigKnob(juce::AudioProcessorValueTreeState& state, const char* parameterId, const juce::String& name,
            const juce::String& caption);

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    static constexpr int height = 136;
    static constexpr int captionTop = 114; // presses at or below this y go to the caption

    std::function<void()> onCaptionClick; // when set, the caption is drawn and a press on it runs this
    bool bipolar = false;                 // the value arc grows from the middle of the sweep
    bool large = false;                   // the bigger layout
    juce::String name;
    juce::String caption;

    juce::RangedAudioParameter* const parameter;
    juce::ParameterAttachment attachment;

    // The knob's face, name, value and caption, kept while none of them, the size or the hover changes.
    look::PaintCache cache;

private:
    void paintFace(juce::Graphics& g);

    float dragStart = 0.0f;
    bool captionPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BigKnob)
};
} // namespace NimbetUI
