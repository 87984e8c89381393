// Gathers glow layers that are drawn one after the other into one image at the display's pixel density.
#pragma once

#include "GlowBlend.h"
#include "NimbetScene.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

namespace NimbetUI
{
// Resamples each layer's lit part to the destination's own pixels, blending the layers in order a row at a
// time, and hands the rows to a software context's pixels directly (through its clip, as its image draw
// would) or else as one untransformed scratch image. A group of layers drawn in a row thus costs one plain
// blend instead of one transformed draw per layer.
class GlowComposite
{
public:
    // Draws `layers` in order, each over the part of its image its last conversion touched.
    void draw(juce::Graphics& g, std::initializer_list<const NimbetScene::Layer*> layers);

private:
    // The part of a layer's image that is drawn, in scene coordinates; empty when there is nothing to draw.
    static juce::Rectangle<float> litArea(const NimbetScene::Layer& layer);

    static constexpr int maxLayers = 4;

    // One layer's prepared blend: the part of the group's region it covers and its source pixels.
    struct Part
    {
        juce::Rectangle<int> target;
        std::optional<juce::Image::BitmapData> source;
        GlowBlend blender;
        // The layer and axes it was last prepared for, and when it was last used.
        const NimbetScene::Layer* layer = nullptr;
        GlowBlend::Axis xAxis, yAxis;
        juce::uint32 used = 0;
    };

    // Prepares the blend of `layer` over `region` (device pixels at `density`) in a kept part none of this
    // draw's first `taken` layers has; nullptr when none of it shows.
    Part* prepare(const NimbetScene::Layer& layer, juce::Rectangle<int> region, float density, int taken);

    // The parts are kept from one draw to the next, one for each layer and place it is drawn at (its region
    // follows the repainted area), so a blend's tables stay while its geometry holds.
    static constexpr int keptParts = 16;
    std::array<Part, keptParts> kept;
    juce::uint32 draws = 0;
    // The parts of this draw's layers, in order.
    std::array<Part*, maxLayers> parts {};
    std::vector<juce::uint32> row;
    std::vector<juce::uint32> overlap; // a run of a row several layers reach, blended before it goes out
    juce::Image scratch; // where the context cannot take the rows directly
};
} // namespace NimbetUI
