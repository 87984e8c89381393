// The scene's light written into the glow layers each frame: halo, body, wisps, spirals, rays, core, moons, particles.
#pragma once

#include "NimbetScene.h"

namespace NimbetUI::heroGlow
{
using RGB = NimbetScene::RGB;

// What every group of one frame shares: the mix dimming k, the scene colour and the scene time.
struct Frame
{
    float k = 1.0f;     // 0.65 * mix + 0.35: a drier mix dims the light down to 35 %
    RGB colour;         // the scene colour, 0..255 per channel
    float time = 0.0f;  // seconds

    static Frame of(const NimbetScene& scene);
};

// The colour moved towards white by `f` (0 keeps it, 1 gives white).
RGB towardsWhite(RGB c, float f);

// The layers' areas in scene units relative to the nimbet centre.
inline const juce::Rectangle<float> fullArea { -634.0f, -262.0f, 1268.0f, 540.0f };
inline const juce::Rectangle<float> discArea { -226.0f, -226.0f, 452.0f, 502.0f };

// Sets the seven layers up for display scale `fine` (1 or 2); a no-op while nothing changed.
void setUpLayers(NimbetScene& scene, float fine);

// Fills every layer for this frame, in the order the groups add up.
void fillLayers(NimbetScene& scene);

// The groups, in their order. The first two write whole layers directly through cached per-cell tables.
void haloAndCorona(NimbetScene& scene, const Frame& frame);
void bodyAndWave(NimbetScene& scene, const Frame& frame);
void wisps(NimbetScene& scene, const Frame& frame);
void degreeSpirals(NimbetScene& scene, const Frame& frame);
void rays(NimbetScene& scene, const Frame& frame);
void core(NimbetScene& scene, const Frame& frame);
void echoRingAndFlows(NimbetScene& scene, const Frame& frame);
void innerMoons(NimbetScene& scene, const Frame& frame);
void heardNote(NimbetScene& scene, const Frame& frame);
void particles(NimbetScene& scene, const Frame& frame);
} // namespace NimbetUI::heroGlow
