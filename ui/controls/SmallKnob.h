// A small labelled knob bound to one parameter, dragged vertically; the grains panel's control.
#pragma once

#include "PaintCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NimbetUI
{
class SmallKnob : public juce::Component
{
public:
    SmallKnob(juce::RangedAudioParameter& parameter, juce::String label);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    // Pixels of vertical travel that span the whole range, without and with Shift.
    static constexpr float travel = 160.0f;
    static constexpr float fineTravel = 800.0f;

    std::function<bool()> enabledWhen; // empty: always enabled; only changes the look
    juce::RangedAudioParameter& parameter;
    const juce::String label;
    juce::ParameterAttachment attachment;
    float dragStart = 0.0f;

    // The label, knob and value, kept while the value, the hover, the look of SPEED's state and the size stay.
    look::PaintCache cache;

private:
    void paintFace(juce::Graphics& g);
    bool isEnabledNow() const { return ! enabledWhen || enabledWhen(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SmallKnob)
};
} // namespace NimbetUI
