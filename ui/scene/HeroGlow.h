// The scene's light written into the glow layers each frame: halo, body, wisps, spirals, rays, core, moons, particles.
#pragma once

#include "NimbetScene.h"

#include <algorithm>
#include <array>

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

// The scene's note colours for one frame, as NimbetScene::noteColour gives them for any degree (clamped to the
// scale), made once so a group's many dots need not work each one out again; optionally moved towards a colour.
class NoteColours
{
public:
    explicit NoteColours(const NimbetScene& scene) : last(std::max(1, std::clamp(scene.in.picture.scale.count, 0, 12)) - 1)
    {
        for (int d = 0; d <= last; ++d)
            colours[(size_t) d] = scene.noteColour(d);
    }

    // Each colour moved by `f` towards `c`, a + f * (c - a) per channel.
    NoteColours towards(RGB c, float f) const
    {
        NoteColours moved = *this;
        for (int d = 0; d <= last; ++d)
        {
            const auto a = colours[(size_t) d];
            moved.colours[(size_t) d] = { a.red + f * (c.red - a.red), a.green + f * (c.green - a.green),
                                          a.blue + f * (c.blue - a.blue) };
        }
        return moved;
    }

    RGB operator()(int degree) const { return colours[(size_t) std::clamp(degree, 0, last)]; }

private:
    std::array<RGB, 12> colours {};
    int last;
};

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
