// A thin circle outline whose coverage is kept between paints, drawn as g.drawEllipse draws a circle.
#include "OutlineRing.h"

#include "ScenePaths.h"
#include "SoftwareRendererState.h"

namespace NimbetUI
{
void OutlineRing::draw(juce::Graphics& g, juce::Rectangle<float> area, float thickness, juce::Colour colour)
{
    g.setColour(colour);
    auto* state = scenePaths::vector() != scenePaths::Vector::plain ? softwareRendererState(g) : nullptr;
    if (state == nullptr || area.getWidth() != area.getHeight())
        return g.drawEllipse(area, thickness);
    if (state->clip == nullptr)
        return; // nothing of the context shows

    // The context's circle: the ring between two ellipses, filled even-odd.
    juce::Path ring;
    ring.addEllipse(area.expanded(thickness * 0.5f));
    ring.addEllipse(area.reduced(thickness * 0.5f));
    ring.setUsingNonZeroWinding(false);
    const auto transform = state->transform.getTransformWith({});
    const auto bounds = ring.getBoundsTransformed(transform).getSmallestIntegerContainer().expanded(1);
    // Coverage made over a clip that cuts the ring is flattened from the clip's edge on, so it can differ
    // from coverage made whole: there the context makes it as it always does.
    if (! state->clip->getClipBounds().contains(bounds))
        return g.fillPath(ring);

    if (! coverage || keptArea != area || keptThickness != thickness || keptTransform != transform)
    {
        coverage.emplace(bounds, ring, transform);
        keptArea = area;
        keptThickness = thickness;
        keptTransform = transform;
    }
    state->fillShape(*new SoftwareRendererState::EdgeTableRegionType(*coverage), false);
}
} // namespace NimbetUI
