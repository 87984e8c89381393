// A fixed translucent shape filled once into an image at the device's pixels, and copied from there.
#pragma once

#include "SoftwareBlit.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace NimbetUI
{
// A shape filled through a clip of many rectangles costs the renderer a cut of its whole edge table by every
// one of them. Filled once into an image whose pixels are the device's, at the same place within a device
// pixel, the shape is then a plain copy through any clip: the same coverage, blended over a clear pixel and
// then over the device's, within a level of filling it straight.
class DevicePathFill
{
public:
    // Fills `path` (the same shape on every call) with `colour` as g.fillPath would. Returns false, having
    // drawn nothing, where the context is not the software renderer or its transform rotates, skews or
    // mirrors, so the caller fills it directly.
    bool draw(juce::Graphics& g, const juce::Path& path, juce::Colour colour);

private:
    juce::Image filled;
    juce::AffineTransform madeWith; // user space to device pixels, where the image now lies
    juce::Point<int> placed;        // the image's first pixel in device pixels
    juce::Colour madeColour;
    // The image's lit (not clear) pixels by rows: row y's from litRowStarts[y]. A thin outline lights few of
    // its image's pixels, and only those are blended where the clip is made of rectangles.
    std::vector<int> litRowStarts;
    std::vector<softwareBlit::LitPixel> litPixels;
};
} // namespace NimbetUI
