// A kept edge table filled through the software renderer's own shape fill.
#include "KeptShape.h"

#include "ScenePaths.h"
#include "SoftwareRendererState.h"
#include "TableRoom.h"

#include <cmath>

namespace NimbetUI
{
bool KeptShape::used()
{
    return scenePaths::vector() != scenePaths::Vector::plain;
}

void KeptShape::fill(juce::Graphics& g, const juce::Path& path)
{
    if (g.getInternalContext().isClipEmpty() || path.isEmpty())
        return;
    auto* const state = used() ? softwareRendererState(g) : nullptr;
    if (state == nullptr)
    {
        g.fillPath(path);
        return;
    }
    if (state->clip == nullptr)
        return;

    // The transform the renderer's own path fill uses.
    const auto t = state->transform.getTransformWith(juce::AffineTransform());
    const bool same = table != nullptr && t.mat00 == keptTransform.mat00 && t.mat01 == keptTransform.mat01
                      && t.mat10 == keptTransform.mat10 && t.mat11 == keptTransform.mat11
                      && (&path == &keptPath || path == keptPath);
    const float dx = t.getTranslationX() - keptTransform.getTranslationX();
    const float dy = t.getTranslationY() - keptTransform.getTranslationY();
    const int sx = (int) std::lround(dx), sy = (int) std::lround(dy);
    if (same && std::abs(dx - (float) sx) < 1.0e-3f && std::abs(dy - (float) sy) < 1.0e-3f)
    {
        if (sx != 0 || sy != 0)
        {
            owed += juce::Point<int>(sx, sy);
            keptBounds.translate(sx, sy);
        }
        keptTransform = t;
    }
    else
    {
        if (&path != &keptPath)
        {
            keptPath = path;
            keyed = false;
        }
        keptTransform = t;
        keptBounds = path.getBoundsTransformed(t).getSmallestIntegerContainer();
        // A pixel of margin all round: the table holds the whole shape, never cut at its edge.
        table = new KeptRegion(keptBounds.expanded(1), path, t);
        owed = {};
        tableRoom::pack(table->edgeTable);
        ++buildCount;
    }

    // As the renderer's path fill: nothing where the shape's bounds miss the clip's.
    if (keptBounds.intersects(state->clip->getClipBounds()))
        fillKeptRegion(*state, *table, owed);
}

juce::Path discPath(juce::Rectangle<float> area)
{
    juce::Path p;
    p.addEllipse(area);
    return p;
}
} // namespace NimbetUI
