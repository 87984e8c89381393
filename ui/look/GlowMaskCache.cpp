// The controls' glow masks, made as a drop shadow makes them and kept for repeated paints.
#include "GlowMaskCache.h"

#include <algorithm>
#include <cstring>

namespace NimbetUI::look
{
GlowMaskCache& GlowMaskCache::shared()
{
    static GlowMaskCache cache;
    return cache;
}

std::uint64_t GlowMaskCache::shapeOf(const juce::Path& path)
{
    // FNV-1a over every element's kind and the exact bits of its points, and the winding rule.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
        {
            hash ^= (v >> (8 * i)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    const auto mixFloat = [&mix](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        mix(bits);
    };
    mix(path.isUsingNonZeroWinding() ? 1u : 0u);
    for (juce::Path::Iterator it(path); it.next();)
    {
        mix((std::uint32_t) it.elementType);
        for (float v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            mixFloat(v);
    }
    return hash;
}

void GlowMaskCache::draw(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius)
{
    // The area and the rendering below are the drop shadow's own steps.
    const auto area = path.getBounds().getSmallestIntegerContainer().expanded(radius + 1).getIntersection(
        g.getClipBounds().expanded(radius + 1));
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    const auto shape = shapeOf(path);
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.shape == shape && e.radius == radius && e.area == area;
    });

    if (found == entries.end())
    {
        juce::Image rendered(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics rg(rendered);
            rg.setColour(juce::Colours::white);
            rg.fillPath(path, juce::AffineTransform::translation((float) -area.getX(), (float) -area.getY()));
        }
        // The shadow's own blur, drawn in opaque white onto a clear one-channel image: its values unchanged.
        juce::Image mask(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics mg(mask);
            juce::DropShadow(juce::Colours::white, radius, {}).drawForImage(mg, rendered);
        }

        if (entries.size() >= capacity)
            entries.erase(std::min_element(entries.begin(), entries.end(),
                                           [](const Entry& a, const Entry& b) { return a.used < b.used; }));
        entries.push_back({ shape, radius, area, mask, 0 });
        found = entries.end() - 1;
    }

    found->used = ++clock;
    g.setColour(colour);
    g.drawImageAt(found->mask, area.getX(), area.getY(), true);
}
} // namespace NimbetUI::look
