// One pill button of the sample strip, driven by functions its owner fills in.
#pragma once

#include "PaintCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace NimbetUI
{
class SamplePill : public juce::Component
{
public:
    SamplePill();

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

    bool isOnNow() const { return isOn && isOn(); }
    bool isEnabledNow() const { return ! enabledWhen || enabledWhen(); }

    std::function<juce::String()> label;
    std::function<bool()> isOn;        // empty: off
    std::function<bool()> enabledWhen; // empty: enabled
    std::function<void()> onClick;
    bool showLed = true;               // pass the LED slot to the button drawing
    bool opensPanel = false;           // label with an upward chevron instead of the button's own label
    std::optional<juce::Colour> led;   // an LED of the pill's own colour, lit while on

    // The pill, kept while its text, state, hover and size stay.
    look::PaintCache cache;

private:
    void paintPill(juce::Graphics& g, const juce::String& text, bool on, bool enabled, bool hover);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SamplePill)
};
} // namespace NimbetUI
