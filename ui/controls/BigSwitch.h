// A large on/off switch on its own panel: its name, a ring that glows when on, a knob with an icon, the state word.
#pragma once

#include "PaintCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace NimbetUI
{
class BigSwitch : public juce::Component
{
public:
    BigSwitch(juce::AudioProcessorValueTreeState& state, const char* parameterId, const juce::String& label,
              juce::Path icon);

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    juce::String label;
    juce::Path icon; // any units: scaled to fit the knob when drawn

    juce::RangedAudioParameter* const parameter;
    juce::ParameterAttachment attachment;

    // The whole switch, kept while the state, the hover, the size, the label and the icon stay.
    look::PaintCache cache;

private:
    void paintFace(juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BigSwitch)
};
} // namespace NimbetUI
