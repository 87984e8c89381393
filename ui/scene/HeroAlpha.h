// A colour given an alpha the way the scene's painting counts it: none at or below 0, full at or above 1.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI
{
inline juce::Colour withSceneAlpha(juce::Colour c, float a)
{
    if (! (a > 0.0f))
        return c.withAlpha((juce::uint8) 0);
    if (a >= 1.0f)
        return c.withAlpha((juce::uint8) 255);
    return c.withAlpha((juce::uint8) juce::roundToInt(255.0f * a));
}
} // namespace NimbetUI
