// A fixed translucent shape filled once into an image at the device's pixels, and copied from there.
#include "DevicePathFill.h"

#include "ScenePaths.h"
#include "SoftwareBlit.h"
#include "SoftwareRendererState.h"

#include <cmath>

namespace NimbetUI
{
bool DevicePathFill::draw(juce::Graphics& g, const juce::Path& path, juce::Colour colour)
{
    auto* const state = softwareRendererState(g);
    if (state == nullptr)
        return false;
    const auto& transform = state->transform;
    const auto device = transform.isOnlyTranslated ? juce::AffineTransform::translation(transform.offset.toFloat())
                                                   : transform.complexTransform;
    if (device.mat01 != 0.0f || device.mat10 != 0.0f || ! (device.mat00 > 0.0f) || ! (device.mat11 > 0.0f))
        return false;
    if (state->clip == nullptr)
        return true; // nothing of the context shows

    // A window paints each repaint into an image of its own size, so the device's origin moves by whole
    // pixels from one paint to the next: the image moves with it rather than being filled again.
    const float dx = device.getTranslationX() - madeWith.getTranslationX();
    const float dy = device.getTranslationY() - madeWith.getTranslationY();
    const juce::Point<int> shift { juce::roundToInt(dx), juce::roundToInt(dy) };
    const bool moved = filled.isValid() && colour == madeColour && device.mat00 == madeWith.mat00
                       && device.mat11 == madeWith.mat11 && std::abs(dx - (float) shift.x) < 1.0e-3f
                       && std::abs(dy - (float) shift.y) < 1.0e-3f;
    if (moved)
    {
        madeWith = madeWith.translated((float) shift.x, (float) shift.y);
        placed += shift;
    }
    else
    {
        const auto box = path.getBounds().transformedBy(device).getSmallestIntegerContainer().expanded(1);
        if (box.isEmpty())
            return true;
        madeWith = device;
        madeColour = colour;
        placed = box.getPosition();
        filled = juce::Image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics fill(filled);
        fill.addTransform(device.translated((float) -box.getX(), (float) -box.getY()));
        fill.setColour(colour);
        fill.fillPath(path);

        const juce::Image::BitmapData pixels(filled, juce::Image::BitmapData::readOnly);
        litRowStarts.assign((size_t) pixels.height + 1, 0);
        litPixels.clear();
        for (int y = 0; y < pixels.height; ++y)
        {
            const auto* row = reinterpret_cast<const juce::uint32*>(pixels.getLinePointer(y));
            for (int x = 0; x < pixels.width; ++x)
                if (row[x] != 0)
                    litPixels.push_back({ x, row[x] });
            litRowStarts[(size_t) y + 1] = (int) litPixels.size();
        }
    }

    const juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.setColour(juce::Colours::black); // the image's own pixels, at full opacity
    const auto at = juce::AffineTransform::translation((float) placed.x, (float) placed.y).followedBy(device.inverted());
    if (! softwareBlit::drawSparse(g, filled, litRowStarts, litPixels, at) && ! softwareBlit::draw(g, filled, at))
        g.drawImageTransformed(filled, at);
    return true;
}
} // namespace NimbetUI
