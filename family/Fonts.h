// The family's embedded typefaces (Inter, JetBrains Mono, Michroma) and their licence texts.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tulo::fonts
{
enum Weight
{
    regular = 0,
    medium = 1,
    semiBold = 2,
    bold = 3
};

// The one way the interface makes a font from a typeface: that face, `height` pixels high, nothing else set.
juce::Font fromTypeface(const juce::Typeface::Ptr& typeface, float height);

// Inter of the given weight; any value other than medium, semiBold or bold gives the regular face.
juce::Font sans(float size, Weight weight);

// JetBrains Mono, bold or regular.
juce::Font mono(float size, bool bold);

// Michroma, for product names and section titles.
juce::Font brand(float size);

// The Open Font License texts of Inter, JetBrains Mono, Michroma and Chakra Petch, in that order,
// each followed by two line feeds.
juce::String licences();
} // namespace tulo::fonts
