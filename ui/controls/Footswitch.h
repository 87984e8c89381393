// A transparent, round hit area over one of the pedal's footswitches; it reports presses and how long
// each was held.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NimbetUI
{
class Footswitch : public juce::Component
{
public:
    Footswitch();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;

    std::function<void()> onPress;
    std::function<void(double)> onRelease;  // receives the seconds the switch was held
    bool isDown = false;                    // the owner draws the pressed image while true
    double pressedAt = 0.0;                 // millisecond counter at the last press

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Footswitch)
};
} // namespace NimbetUI
