// Counting the pixels of an image area that pass a test, for paint tests of every editor area.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace testing_support
{
inline int countPixels(const juce::Image& image, juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& test)
{
    int n = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test(image.getPixelAt(x, y)))
                ++n;
    return n;
}
} // namespace testing_support
