// Gathers glow layers that are drawn one after the other into one image at the display's pixel density.
#include "GlowComposite.h"

#include "HeroGeometry.h"
#include "SoftwareBlit.h"

#include <cmath>
#include <cstring>

namespace NimbetUI
{
juce::Rectangle<float> GlowComposite::litArea(const NimbetScene::Layer& layer)
{
    const auto& box = layer.lastDirty;
    if (box.maxX < box.minX || box.maxY < box.minY || ! layer.image.isValid() || ! (layer.scale > 0.0f))
        return {};

    // The lit box and two pixels round it, where the smoothing of its edge pixels fades out.
    const int iw = layer.image.getWidth(), ih = layer.image.getHeight();
    const int x0 = std::max(box.minX - 2, 0), y0 = std::max(box.minY - 2, 0);
    const int x1 = std::min(box.maxX + 2, iw - 1), y1 = std::min(box.maxY + 2, ih - 1);
    if (x1 < x0 || y1 < y0)
        return {};

    const float left = layer.area.getX() + heroGeometry::centreX;
    const float top = layer.area.getY() + heroGeometry::centreY;
    return { (float) x0 / layer.scale + left, (float) y0 / layer.scale + top, (float) (x1 - x0 + 1) / layer.scale,
             (float) (y1 - y0 + 1) / layer.scale };
}

void GlowComposite::draw(juce::Graphics& g, std::initializer_list<const NimbetScene::Layer*> layers)
{
    const auto clip = g.getClipBounds().toFloat();
    if (clip.isEmpty())
        return;

    juce::Rectangle<float> lit;
    for (const auto* layer : layers)
        lit = lit.getUnion(litArea(*layer));
    lit = lit.getIntersection(clip);
    if (lit.isEmpty())
        return;

    // The scratch's pixels are the device's, so handing it over is a plain copy with blending.
    const float density = juce::jlimit(0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int x0 = (int) std::floor(lit.getX() * density), y0 = (int) std::floor(lit.getY() * density);
    const int x1 = (int) std::ceil(lit.getRight() * density), y1 = (int) std::ceil(lit.getBottom() * density);
    const juce::Rectangle<int> region { x0, y0, x1 - x0, y1 - y0 };
    if (region.isEmpty())
        return;

    if (! scratch.isValid() || scratch.getWidth() < region.getWidth() || scratch.getHeight() < region.getHeight())
        scratch = juce::Image(juce::Image::ARGB, std::max(region.getWidth(), scratch.isValid() ? scratch.getWidth() : 0),
                              std::max(region.getHeight(), scratch.isValid() ? scratch.getHeight() : 0), true);
    else
    {
        // Cleared row by row: the graphics context's clear would run the region through its fill machinery.
        const juce::Image::BitmapData pixels(scratch, 0, 0, region.getWidth(), region.getHeight(),
                                             juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < region.getHeight(); ++y)
            std::memset(pixels.getLinePointer(y), 0, (size_t) region.getWidth() * (size_t) pixels.pixelStride);
    }

    for (const auto* layer : layers)
        blendLayer(*layer, region, density);

    const juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    const auto image = scratch.getClippedImage({ region.getWidth(), region.getHeight() });
    const auto transform
        = juce::AffineTransform::scale(1.0f / density).translated((float) x0 / density, (float) y0 / density);
    if (! softwareBlit::draw(g, image, transform))
        g.drawImageTransformed(image, transform);
}

void GlowComposite::blendLayer(const NimbetScene::Layer& layer, juce::Rectangle<int> region, float density)
{
    const auto area = litArea(layer);
    if (area.isEmpty())
        return;

    // Device pixels whose centres fall inside the layer's lit part, relative to the scratch.
    const int first = (int) std::ceil(area.getX() * density - 0.5f), last = (int) std::ceil(area.getRight() * density - 0.5f);
    const int top = (int) std::ceil(area.getY() * density - 0.5f), bottom = (int) std::ceil(area.getBottom() * density - 0.5f);
    const auto target = juce::Rectangle<int>(first, top, last - first, bottom - top).getIntersection(region)
                            - region.getPosition();
    if (target.isEmpty())
        return;

    const float left = layer.area.getX() + heroGeometry::centreX;
    const float upper = layer.area.getY() + heroGeometry::centreY;
    const GlowBlend::Axis xAxis { (((float) region.getX() + 0.5f) / density - left) * layer.scale - 0.5f,
                                  layer.scale / density };
    const GlowBlend::Axis yAxis { (((float) region.getY() + 0.5f) / density - upper) * layer.scale - 0.5f,
                                  layer.scale / density };

    const juce::Image::BitmapData source(layer.image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest(scratch, 0, 0, region.getWidth(), region.getHeight(),
                                       juce::Image::BitmapData::readWrite);
    blender.blend(source, dest, target, xAxis, yAxis);
}
} // namespace NimbetUI
