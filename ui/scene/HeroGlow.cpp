// The frame's shared values of the glow content, the layers' set-up and the order in which the groups fill them.
#include "HeroGlow.h"

#include <algorithm>

namespace NimbetUI::heroGlow
{
// Sets the glow layers' areas and cell scales, then has ten groups write light into them, each
// group reading the same Frame of mix dimming, colour and time.
Frame Frame::of(const NimbetScene& scene)
{
    Frame frame;
    frame.k = 0.65f * scene.in.mix + 0.35f;
    frame.colour = scene.colour;
    frame.time = scene.time;
    return frame;
}

RGB towardsWhite(RGB c, float f)
{
    // `f` is not clamped here; 0.12 takes a channel of 100 to 118.6.
    return { c.red + f * (255.0f - c.red), c.green + f * (255.0f - c.green), c.blue + f * (255.0f - c.blue) };
}

void setUpLayers(NimbetScene& scene, float fine)
{
    using Layer = NimbetScene::Layer;
    scene.haloLayer.setUp(fullArea, 0.5f, Layer::none);
    scene.bodyLayer.setUp(discArea, 0.5f, Layer::disc);
    scene.trailLayer.setUp(discArea, 0.5f, Layer::disc);
    scene.trailLayer.persistence = 0.8f;
    scene.sparkLayer.setUp(discArea, fine, Layer::disc);
    scene.frontLayer.setUp(fullArea, 0.5f, Layer::none);
    scene.moonFrontLayer.setUp(fullArea, fine, Layer::none);
    scene.moonBackLayer.setUp(fullArea, fine, Layer::none);
}

void fillLayers(NimbetScene& scene)
{
    const auto frame = Frame::of(scene);
    // Goes before any group that adds to the halo layer: it may overwrite the whole buffer and
    // keep the result as a base, which must hold only its own light.
    haloAndCorona(scene, frame);
    bodyAndWave(scene, frame);
    wisps(scene, frame);
    degreeSpirals(scene, frame);
    rays(scene, frame);
    core(scene, frame);
    echoRingAndFlows(scene, frame);
    innerMoons(scene, frame);
    heardNote(scene, frame);
    particles(scene, frame);
}
} // namespace NimbetUI::heroGlow
