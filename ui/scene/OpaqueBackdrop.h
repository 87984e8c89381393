// A still picture that hides what lies under it, kept at the display's pixel density and copied onto the
// device pixels instead of blended.
#pragma once

#include "DeviceImage.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace NimbetUI
{
// Draws like DeviceImage (the image stretched over an area with the low resampling quality, through a copy
// made once for the context's pixel density), for a picture whose pixels are mostly opaque: source-over of an
// opaque pixel only replaces the one under it, so where the clip covers a pixel fully and the kept pixel is
// opaque, the row is copied as it is; every other pixel is blended as the context would blend it. The result
// is the context's, byte for byte.
class OpaqueBackdrop : public DeviceImage
{
public:
    void draw(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
    {
        DeviceImage::draw(g, image, area, juce::Graphics::lowResamplingQuality);
    }

protected:
    // Copies `kept` where it lands one to one on the device's pixels; false where the context must draw it.
    bool blit(juce::Graphics& g, const juce::Image& kept, const juce::AffineTransform& transform) override;

private:
    juce::Image measured;                    // the image whose opaque runs are held
    std::vector<std::pair<int, int>> opaque; // per row of `measured`: its longest run of opaque pixels [first, end)
};
} // namespace NimbetUI
