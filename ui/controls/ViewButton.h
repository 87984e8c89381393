// The footer's button that switches between the scene view and the pedal view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NimbetUI
{
class ViewButton : public juce::Component
{
public:
    ViewButton();

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onClick;
    bool showingPedal = false; // written by the owner each time it applies a view

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ViewButton)
};
} // namespace NimbetUI
