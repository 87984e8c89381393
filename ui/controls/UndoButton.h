// The header row's undo button, drawn in the deck9 style; its owner sets the click and the enabled state.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace NimbetUI
{
class UndoButton : public juce::Button
{
public:
    UndoButton() : juce::Button("Undo") {}

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UndoButton)
};
} // namespace NimbetUI
