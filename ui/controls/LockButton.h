// The padlock beside the mix knob: closed on a faint disc while the mix is kept across presets.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace NimbetUI
{
class LockButton : public juce::Component
{
public:
    LockButton(juce::AudioProcessorValueTreeState& state, const char* parameterId);

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    juce::RangedAudioParameter* const parameter;
    juce::ParameterAttachment attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LockButton)
};
} // namespace NimbetUI
