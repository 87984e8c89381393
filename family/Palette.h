// The colour set an editor fills once and hands to all family chrome by constant reference.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tulo::family
{
struct Palette
{
    juce::Colour background;  // the editor's background; the chrome itself does not paint with it
    juce::Colour panel;       // panel fills (the About card)
    juce::Colour edge;        // edges, dividers, the help strip's line
    juce::Colour text;        // primary text, wordmark, hovered chevrons
    juce::Colour dim;         // secondary text, idle chevrons, the size percentage
    juce::Colour accent;      // the boxed pill's label, the tagline, hover accents
    juce::Colour button;      // fill of the boxed pill and the info button
    juce::Colour buttonHover; // the same fills under the mouse
    float cornerRadius = 4.0f; // corner radius of the boxed pill; negative means half its height
};
} // namespace tulo::family
