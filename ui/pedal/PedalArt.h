// The pedal artwork's geometry in artwork pixels: knob centres, switch rectangles and the anchors of the
// switches' printed position words.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace NimbetUI::pedalArt
{
// The artwork's size; the view shows it at half size.
inline constexpr int width = 920;
inline constexpr int height = 1548;

// Knob centres in knob order: glitter, swirl, bloom, massive, moon amount, mix.
inline const std::array<juce::Point<float>, 6> knobs { { { 241.3f, 278.3f }, { 460.0f, 278.3f }, { 678.7f, 278.3f },
                                                         { 241.3f, 584.8f }, { 460.0f, 584.8f }, { 678.7f, 584.8f } } };

// MOON, NOTE and TAIL switch images: left, top, right, bottom.
inline constexpr int toggleRects[3][4] { { 163, 766, 432, 995 }, { 382, 766, 651, 995 }, { 601, 766, 869, 995 } };

// Top-left anchors of the position words, three per switch, positions 0, 1, 2 from the top.
inline const std::array<juce::Point<float>, 9> toggleLabels { {
    { 303.5f, 832.8f }, { 303.5f, 861.5f }, { 303.5f, 890.2f },
    { 522.1f, 832.8f }, { 522.1f, 861.5f }, { 522.1f, 890.2f },
    { 740.8f, 832.8f }, { 740.8f, 861.5f }, { 740.8f, 890.2f },
} };
} // namespace NimbetUI::pedalArt
