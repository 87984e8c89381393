// A still image kept resampled to the display's pixel density, so each frame draws it as a plain copy.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI
{
// Drawing an image whose pixels are not the display's makes the graphics context resample it on every
// frame. For an image that does not change, the resampling is done once here and kept until the image,
// its place or the pixel density changes.
class DeviceImage
{
public:
    virtual ~DeviceImage() = default;

    // Draws `image` stretched over `area` with `quality`, as drawing it with the transform that maps its
    // pixels onto `area` would, only through a copy made for the context's pixel density.
    void draw(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
              juce::Graphics::ResamplingQuality quality);

protected:
    // Draws `kept` through `transform` straight into the context's pixels where it can; false where the
    // context must draw it.
    virtual bool blit(juce::Graphics& g, const juce::Image& kept, const juce::AffineTransform& transform);

private:
    juce::Image source; // held so its pixels cannot be replaced under the same identity
    juce::Image resampled;
    juce::Rectangle<float> resampledArea;
    float resampledDensity = 0.0f;
};
} // namespace NimbetUI
