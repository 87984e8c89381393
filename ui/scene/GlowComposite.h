// Gathers glow layers that are drawn one after the other into one image at the display's pixel density.
#pragma once

#include "GlowBlend.h"
#include "NimbetScene.h"

#include <initializer_list>

namespace NimbetUI
{
// Resamples each layer's lit part straight into a scratch image whose pixels are the destination's own,
// blending them in order, then hands the scratch to the graphics context as one untransformed image. A
// group of layers drawn in a row thus costs one plain image draw instead of one transformed draw per layer.
class GlowComposite
{
public:
    // Draws `layers` in order, each over the part of its image its last conversion touched.
    void draw(juce::Graphics& g, std::initializer_list<const NimbetScene::Layer*> layers);

private:
    // The part of a layer's image that is drawn, in scene coordinates; empty when there is nothing to draw.
    static juce::Rectangle<float> litArea(const NimbetScene::Layer& layer);

    void blendLayer(const NimbetScene::Layer& layer, juce::Rectangle<int> region, float density);

    juce::Image scratch;
    GlowBlend blender;
};
} // namespace NimbetUI
