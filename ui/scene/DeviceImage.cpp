// A still image kept resampled to the display's pixel density, so each frame draws it as a plain copy.
#include "DeviceImage.h"

#include "SoftwareBlit.h"

#include <cmath>

namespace NimbetUI
{
void DeviceImage::draw(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                       juce::Graphics::ResamplingQuality quality)
{
    if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0 || area.isEmpty()
        || g.getClipBounds().isEmpty())
        return;

    const float density = juce::jlimit(0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int width = juce::roundToInt(area.getWidth() * density), height = juce::roundToInt(area.getHeight() * density);

    const juce::Graphics::ScopedSaveState state(g);
    if (width <= 0 || height <= 0 || (width == image.getWidth() && height == image.getHeight()))
    {
        // Its pixels already are the display's (or too small to matter): drawn as it is, straight into the
        // software renderer's pixels where it lands on them one to one.
        g.setImageResamplingQuality(quality);
        const auto transform = juce::AffineTransform::scale(area.getWidth() / (float) image.getWidth(),
                                                            area.getHeight() / (float) image.getHeight())
                                   .translated(area.getPosition());
        if (! blit(g, image, transform))
            g.drawImageTransformed(image, transform);
        return;
    }

    // The copy starts on a whole device pixel and carries the area's fraction of a pixel in its content, so
    // the image lands where a transformed draw would put it.
    const float left = std::floor(area.getX() * density), top = std::floor(area.getY() * density);
    const float shiftX = area.getX() * density - left, shiftY = area.getY() * density - top;
    if (! (source == image) || resampledArea != area || resampledDensity != density || ! resampled.isValid())
    {
        source = image;
        resampledArea = area;
        resampledDensity = density;
        resampled = juce::Image(juce::Image::ARGB, (int) std::ceil(area.getWidth() * density + shiftX),
                                (int) std::ceil(area.getHeight() * density + shiftY), true);
        juce::Graphics rg(resampled);
        rg.setImageResamplingQuality(quality);
        rg.drawImageTransformed(image, juce::AffineTransform::scale(area.getWidth() * density / (float) image.getWidth(),
                                                                    area.getHeight() * density / (float) image.getHeight())
                                           .translated(shiftX, shiftY));
    }

    // The copy's pixels land on the display's, so the context copies it without resampling.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    const auto transform = juce::AffineTransform::scale(1.0f / density).translated(left / density, top / density);
    if (! blit(g, resampled, transform))
        g.drawImageTransformed(resampled, transform);
}

bool DeviceImage::blit(juce::Graphics& g, const juce::Image& kept, const juce::AffineTransform& transform)
{
    return softwareBlit::draw(g, kept, transform);
}
} // namespace NimbetUI
