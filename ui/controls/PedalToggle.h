// A transparent hit area over one of the pedal's three-way switches: a click on a word picks that position,
// a click elsewhere moves the lever one position down.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NimbetUI
{
class PedalToggle : public juce::Component
{
public:
    PedalToggle(int switchIndex, std::function<int()> currentPosition, std::function<void(int)> choosePosition);

    void mouseDown(const juce::MouseEvent& e) override;

    int switchIndex = 0;                        // 0 MOON, 1 NOTE, 2 TAIL
    std::function<int()> currentPosition;       // the position shown, 0..2 from the top
    std::function<void(int)> choosePosition;    // runs with the position the user chose
    int shownPosition = -1;                     // kept by the owner's frame

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PedalToggle)
};
} // namespace NimbetUI
