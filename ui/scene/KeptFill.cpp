// Filling a kept edge table without a copy where the renderer's clip would not change it.
#include "KeptFill.h"

#include "SolidFill.h"
#include "TableRoom.h"

namespace NimbetUI
{
namespace
{
using ClipRegions = juce::RenderingHelpers::ClipRegions<SoftwareRendererState>;

using Meets = ClipMeets;
} // namespace

ClipMeets howClipMeets(const SoftwareRendererState& state, juce::Rectangle<int> bounds)
{
    if (state.clip == nullptr)
        return Meets::none;
    const auto& clip = *state.clip;
    const auto* rectangles = dynamic_cast<const ClipRegions::RectangleListRegion*>(&clip);
    if (rectangles == nullptr)
        return clip.clipRegionIntersects(bounds) ? Meets::part : Meets::none;
    // The clip's rectangles never overlap, so together they hold the bounds whole where the parts of the bounds
    // they cover add up to all of it.
    const juce::int64 whole = (juce::int64) bounds.getWidth() * bounds.getHeight();
    juce::int64 covered = 0;
    for (const auto& r : rectangles->clip)
    {
        const auto part = r.getIntersection(bounds);
        covered += (juce::int64) part.getWidth() * part.getHeight();
    }
    return covered == 0 ? Meets::none : covered == whole ? Meets::whole : Meets::part;
}

bool tableFits(juce::Rectangle<float> device, juce::Rectangle<int> clip)
{
    // An edge's column is its point's x in 256ths, rounded, between two flattened points of the path: within a
    // 256th of the bounds, and a second 256th covers the float rounding of the transformed points.
    return (double) device.getX() * 256.0 - 2.0 >= (double) clip.getX() * 256.0
           && (double) device.getRight() * 256.0 + 2.0 < (double) clip.getRight() * 256.0;
}

juce::Rectangle<int> pathTableArea(juce::Rectangle<int> clip, juce::Rectangle<int> path)
{
    const auto rows = clip.getVerticalRange().getIntersectionWith({ path.getY() - 1, path.getBottom() + 1 });
    return { clip.getX(), rows.getStart(), clip.getWidth(), rows.getLength() };
}

namespace
{
void fillMet(SoftwareRendererState& state, const KeptRegion& region, ClipMeets meets)
{
    switch (meets)
    {
        case Meets::none:
            return;
        case Meets::whole:
            if (state.fillType.isColour())
            {
                const auto colour = state.fillType.colour.getPixelARGB();
                if (! solidFill::fill(state, region.edgeTable, colour))
                    region.fillAllWithColour(state, colour, false);
                return;
            }
            break;
        case Meets::part:
            break;
    }
    // The copy the clip cuts, with the room a table of the renderer's own has for the edges a cut adds.
    auto* const copy = new KeptRegion(region);
    tableRoom::makeRoom(copy->edgeTable);
    if (! state.fillType.isColour())
    {
        state.fillShape(*copy, false);
        return;
    }
    // As fillShape does for a colour: the copy met with the clip, then filled.
    const ClipRegions::Base::Ptr shape = state.clip->applyClipTo(copy);
    if (shape == nullptr)
        return;
    const auto colour = state.fillType.colour.getPixelARGB();
    const auto* const table = dynamic_cast<const KeptRegion*>(shape.get());
    if (table == nullptr || ! solidFill::fill(state, table->edgeTable, colour))
        shape->fillAllWithColour(state, colour, false);
}
} // namespace

void fillKeptRegion(SoftwareRendererState& state, const KeptRegion& region)
{
    if (state.clip != nullptr)
        fillMet(state, region, howClipMeets(state, region.edgeTable.getMaximumBounds()));
}

void fillKeptRegion(SoftwareRendererState& state, KeptRegion& region, juce::Point<int>& owed)
{
    if (state.clip == nullptr)
        return;
    const auto meets = howClipMeets(state, region.edgeTable.getMaximumBounds() + owed);
    if (meets == Meets::none)
        return;
    if (! owed.isOrigin())
    {
        region.edgeTable.translate((float) owed.x, owed.y);
        owed = {};
    }
    fillMet(state, region, meets);
}
} // namespace NimbetUI
