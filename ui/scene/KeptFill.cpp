// Filling a kept edge table without a copy where the renderer's clip would not change it.
#include "KeptFill.h"

namespace NimbetUI
{
namespace
{
using ClipRegions = juce::RenderingHelpers::ClipRegions<SoftwareRendererState>;

enum class Meets { whole, none, part };

Meets howClipMeets(const ClipRegions::Base& clip, juce::Rectangle<int> bounds)
{
    const auto* rectangles = dynamic_cast<const ClipRegions::RectangleListRegion*>(&clip);
    if (rectangles == nullptr)
        return clip.clipRegionIntersects(bounds) ? Meets::part : Meets::none;
    bool meets = false;
    for (const auto& r : rectangles->clip)
    {
        if (r.contains(bounds))
            return Meets::whole;
        meets = meets || r.intersects(bounds);
    }
    return meets ? Meets::part : Meets::none;
}
} // namespace

void fillKeptRegion(SoftwareRendererState& state, const KeptRegion& region)
{
    if (state.clip == nullptr)
        return;
    switch (howClipMeets(*state.clip, region.edgeTable.getMaximumBounds()))
    {
        case Meets::none:
            return;
        case Meets::whole:
            if (state.fillType.isColour())
            {
                region.fillAllWithColour(state, state.fillType.colour.getPixelARGB(), false);
                return;
            }
            break;
        case Meets::part:
            break;
    }
    state.fillShape(*new KeptRegion(region), false);
}
} // namespace NimbetUI
