// The kept edge tables of an ellipse, one per recent device place.
#include "KeptEllipse.h"

#include "TableRoom.h"

namespace NimbetUI
{
KeptEllipse::Placed KeptEllipse::tableFor(juce::Rectangle<float> area, const juce::AffineTransform& transform)
{
    for (const auto& p : placements)
        if (p.table != nullptr && p.area == area && p.transform == transform)
            return { p.table.get(), p.device };

    auto& p = placements[next];
    next = (next + 1) % placements.size();
    juce::Path path;
    path.addEllipse(area);
    p.area = area;
    p.transform = transform;
    p.device = path.getBoundsTransformed(transform);
    // A pixel of margin all round: the table holds the whole ellipse, never cut at its edge.
    p.table = new KeptRegion(p.device.getSmallestIntegerContainer().expanded(1), path, transform);
    tableRoom::pack(p.table->edgeTable);
    ++buildCount;
    return { p.table.get(), p.device };
}
} // namespace NimbetUI
