// The maker's block wordmark, drawn in one colour at a given height.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tulo::family
{
// Draws the block wordmark scaled to the height of `area` and starting at its left edge, the lettering
// centred vertically in it (the block reaches a little beyond it). The width of `area` is not used.
void drawWordmark(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
} // namespace tulo::family
