// A small cross that closes the panel it sits on when clicked.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NimbetUI
{
class CloseButton : public juce::Component
{
public:
    CloseButton();

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

    std::function<void()> onClick; // run on a click (a press that did not turn into a drag)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CloseButton)
};
} // namespace NimbetUI
