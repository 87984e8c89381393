// A thin circle outline whose coverage is kept between paints, drawn as g.drawEllipse draws a circle.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace NimbetUI
{
// The scene draws the nimbet's outline at the same place and scale on every paint. A context's circle is two
// ellipses filled even-odd, flattened into coverage each time; here the coverage under the paint's transform
// is made once and filled again while the circle and the transform hold. Where the clip does not hold the
// whole circle, or the context is not the software renderer, the context draws it itself, so the pixels are
// the context's own either way.
class OutlineRing
{
public:
    // As g.setColour(colour); g.drawEllipse(area, thickness), for a circle (`area` square).
    void draw(juce::Graphics& g, juce::Rectangle<float> area, float thickness, juce::Colour colour);

private:
    std::optional<juce::EdgeTable> coverage;
    juce::Rectangle<float> keptArea;
    float keptThickness = 0.0f;
    juce::AffineTransform keptTransform;
};
} // namespace NimbetUI
