// The bypass button of the header row: an LED that lights while the sound passes through untouched.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace NimbetUI
{
class BypassButton : public juce::Component
{
public:
    explicit BypassButton(juce::AudioProcessorValueTreeState& state);

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // The word "BYPASSED" on the scene's bypass veil.
    static inline const juce::Colour amber { 0xffffb54a };

    juce::RangedAudioParameter* const parameter;
    juce::ParameterAttachment attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BypassButton)
};
} // namespace NimbetUI
