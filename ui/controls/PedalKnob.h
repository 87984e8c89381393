// A transparent, round hit area that turns one parameter of the pedal view by vertical drags.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace NimbetUI
{
class PedalKnob : public juce::Component
{
public:
    PedalKnob() = default;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;

    std::function<void()> onGrab;                                // runs first on every press
    std::function<juce::RangedAudioParameter*()> findParameter;  // asked anew at every press and frame
    std::function<void()> repaintArt;                            // asks the owner to redraw the knob

    juce::RangedAudioParameter* dragging = nullptr;        // the parameter of the open gesture
    juce::RangedAudioParameter* shownParameter = nullptr;  // kept by the owner's frame
    float dragStart = 0.0f;                                // normalised value at the press
    float shownValue = -1.0f;                              // kept by the owner's frame

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PedalKnob)
};
} // namespace NimbetUI
