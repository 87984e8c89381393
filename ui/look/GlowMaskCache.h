// The blurred masks of the controls' glows, kept while the shape, the blur radius and the area they cover stay.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace NimbetUI::look
{
// A glow is a drop shadow without offset: the shape filled into a one-channel image over the area the glow can
// reach inside the clip, blurred, and drawn through the colour. The blur is most of the cost and depends only
// on the shape, the radius and that area, so the blurred image is kept for the next paint that asks for the
// same one; the picture stays the one the drop shadow draws.
class GlowMaskCache
{
public:
    // Draws `path`'s glow of `radius` in `colour` as juce::DropShadow(colour, radius, {}).drawForPath(g, path)
    // does, from a kept mask where one matches.
    void draw(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius);

    // The one cache the message thread's painting shares.
    static GlowMaskCache& shared();

    static constexpr size_t capacity = 96;
    size_t size() const { return entries.size(); }

private:
    struct Entry
    {
        std::uint64_t shape = 0;
        int radius = 0;
        juce::Rectangle<int> area;
        juce::Image mask;
        std::uint64_t used = 0;
    };

    static std::uint64_t shapeOf(const juce::Path& path);

    std::vector<Entry> entries;
    std::uint64_t clock = 0;
};
} // namespace NimbetUI::look
