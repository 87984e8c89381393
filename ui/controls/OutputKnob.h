// The output level control of the header row: its word, a small knob drawn from 0 dB, and the level.
#pragma once

#include "PaintCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace NimbetUI
{
class OutputKnob : public juce::Component
{
public:
    OutputKnob(juce::AudioProcessorValueTreeState& state, const char* parameterId);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    juce::RangedAudioParameter* const parameter;
    juce::ParameterAttachment attachment;

    // The word, knob and level, kept while the value, the size and the hover stay.
    look::PaintCache cache;

private:
    void paintFace(juce::Graphics& g);

    float dragStart = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutputKnob)
};
} // namespace NimbetUI
