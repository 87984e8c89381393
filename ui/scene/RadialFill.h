// Fills an ellipse with the context's radial gradient as the software renderer does, its distances taken four at a time.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI
{
class KeptEllipse;
}

namespace NimbetUI::radialFill
{
// Does what g.fillEllipse(area) does with a radial gradient as the context's fill: the same edge table, clip,
// colour table and blending, pixel for pixel, only with each pixel's distance from the gradient's centre
// worked out four at a time. Where it cannot (another kind of context or fill, a target other than ARGB,
// no AVX2, or the plain paths chosen) it leaves the work to g.fillEllipse. An ellipse that stays where it is
// may keep its edge tables in `kept` from one fill to the next.
void fillEllipse(juce::Graphics& g, juce::Rectangle<float> area, KeptEllipse* kept = nullptr);

// The fast form alone: false, having drawn nothing, where it cannot.
bool fillEllipseFast(juce::Graphics& g, juce::Rectangle<float> area, KeptEllipse* kept = nullptr);
} // namespace NimbetUI::radialFill
