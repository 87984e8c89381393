// The header row's randomise button, drawn in the deck9 style; its owner sets the click.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace NimbetUI
{
class RandomButton : public juce::Button
{
public:
    RandomButton() : juce::Button("Randomise") {}

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RandomButton)
};
} // namespace NimbetUI
