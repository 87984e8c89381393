// The moons' light: the echo ring with its flows, and each inner moon's ring with its rises.
#include "HeroGlow.h"

#include "GlowRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace NimbetUI
{
namespace
{
using RGB = NimbetScene::RGB;

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr RGB white { 255.0f, 255.0f, 255.0f };
// Moons whose presence is this low are gone from the scene: nothing of them is stamped.
constexpr float absent = 0.01f;

float smoothStep(float s) { return s * s * (3.0f - 2.0f * s); }

RGB mixed(RGB a, RGB b, float f)
{
    return { a.red + f * (b.red - a.red), a.green + f * (b.green - a.green), a.blue + f * (b.blue - a.blue) };
}

// The moon a particle belongs to and how it lies: its drawn size, its offset from the centre, its orbit
// angle, the tilt and squash of the ring the particle circles on and how much that ring shrinks with age.
struct MoonFrame
{
    float size;
    juce::Point<float> offset;
    float angle;
    float tiltCos, tiltSin, squash, shrink;
    bool floating;
    float alphaFactor;
};

// What every particle of a moon shares in a frame, worked out once with the same steps each would take: the sine
// of the orbit angle, and the path out from the centre (its direction, the moon's near edge and the curve's
// control point).
struct MoonPath
{
    float angleSine;
    juce::Point<float> dir, nearEdge, control;
};

MoonPath pathOf(const MoonFrame& moon)
{
    const float distance = std::max(1.0f, moon.offset.getDistanceFromOrigin());
    const juce::Point<float> dir { moon.offset.x / distance, moon.offset.y / distance };
    const auto nearEdge = moon.offset - dir * (0.6f * moon.size);
    return { std::sin(moon.angle), dir, nearEdge, { 0.5f * nearEdge.x, 0.5f * nearEdge.y - (0.12f * distance + 49.0f) } };
}

// A flow or a rise: it travels from the nimbet's centre out to the moon's near edge, then circles the moon.
template <typename MoonParticle>
void stampMoonParticle(NimbetScene& scene, const MoonParticle& particle, const MoonFrame& moon, const MoonPath& path,
                       RGB colour)
{
    const float s = moon.size;
    const auto pos0 = moon.offset;
    juce::Point<float> position;
    float depth, fadeIn;
    if (particle.grow < 1.0f)
    {
        const float grow = particle.grow;
        const float sway = std::sin(pi * grow) * particle.sway;
        const auto dir = path.dir;
        const auto onCurve = path.control * (2.0f * (1.0f - grow) * grow) + path.nearEdge * (grow * grow);
        position = onCurve + juce::Point<float>(-dir.y, dir.x) * sway;
        depth = path.angleSine * grow;
        fadeIn = 0.25f + 0.75f * smoothStep(std::min(1.0f, grow / 0.3f));
    }
    else
    {
        const float ratio = particle.life > 0.0f ? particle.age / particle.life : 1.0f;
        const float settle = smoothStep(std::min(1.0f, particle.age / 1.8f));
        const float rad = (particle.launchRadius + (particle.orbitRadius - particle.launchRadius) * settle) * s
                          * (1.0f - moon.shrink * ratio);
        const float psi = particle.orbitAngle;
        const float x = std::cos(psi) * rad, y = moon.squash * std::sin(psi) * rad;
        position = pos0 + juce::Point<float>(moon.tiltCos * x - moon.tiltSin * y, moon.tiltSin * x + moon.tiltCos * y);
        fadeIn = (0.7f * (0.5f * std::sin(psi) + 0.5f) + 0.3f) * std::min(1.0f, 2.5f * (1.0f - ratio));
        depth = 0.25f * std::sin(psi) + path.angleSine;
        if (moon.floating && particle.age > 2.5f)
        {
            const float lifted = particle.life > 2.5f
                                     ? std::clamp((particle.age - 2.5f) / (particle.life - 2.5f), 0.0f, 1.0f)
                                     : 1.0f;
            position.y -= 2.2f * s * lifted * lifted;
            fadeIn *= 1.0f - lifted;
        }
    }

    const float tw = 0.4f * std::sin(scene.time * particle.twinkle + particle.twinklePhase) + 0.6f;
    const float behind = std::clamp(-depth, 0.0f, 1.0f);
    const float alpha = std::min(1.0f, (1.0f - 0.45f * behind) * fadeIn * tw * moon.alphaFactor);
    if (! (alpha > 0.002f))
        return;
    const float sz = (3.0f * tw + 4.0f) * particle.size * (1.0f - 0.25f * behind);
    auto& layer = depth < 0.0f ? scene.moonBackLayer : scene.moonFrontLayer;
    layer.stampPair({ position.x, position.y, 0.5f * sz, colour, 0.9f * alpha },
                    { position.x, position.y, std::max(0.8f, 0.12f * sz), white, alpha });
}

// The cosines and sines of a ring's `count` evenly spaced angles, i / count * 2 pi: the same every frame, so
// made once, with the same steps as each frame would take.
template <size_t count>
struct RingAngles
{
    std::array<float, count> cosines, sines;

    RingAngles()
    {
        for (size_t i = 0; i < count; ++i)
        {
            const float phi = (float) (int) i / (float) (int) count * twoPi;
            cosines[i] = std::cos(phi);
            sines[i] = std::sin(phi);
        }
    }
};

// Front when the dot lies on the near half of the ring, seen from the moon's depth (given by its angle's sine).
bool behindRing(float phiSine, float moonAngleSine) { return 0.25f * phiSine + moonAngleSine < 0.0f; }
} // namespace

void NimbetScene::drawInnerMoon(const InnerMoon& moon, const Orbit& orbit, float k, RGB sceneColour,
                                const RingStyle& style)
{
    if (! (moon.presence > absent))
        return;
    const float a = moon.angle;
    const float size = orbit.drawnSize(a, moon.amountSize);
    const auto offset = orbit.pointAt(a);
    const auto ringColour = mixed(sceneColour, style.colour, style.mix);

    const float mid = 0.5f * (style.inner + style.outer) * size;
    const float dotRadius = ((style.outer - style.inner) * 0.16f + 0.16f) * size;
    const float ringAlpha = (0.022f * moon.level + 0.016f) * moon.presence * k * style.ringAlpha;
    {
        // Each side's dots handed over in runs.
        GlowRun back(moonBackLayer), front(moonFrontLayer);
        static const RingAngles<40> angles;
        const float aSine = std::sin(a);
        for (int i = 0; i < 40; ++i)
        {
            const float cosine = angles.cosines[(size_t) i], sine = angles.sines[(size_t) i];
            const float x = cosine * mid, y = style.squash * sine * mid;
            (behindRing(sine, aSine) ? back : front)
                .add(offset.x + style.tiltCos * x - style.tiltSin * y, offset.y + style.tiltSin * x + style.tiltCos * y,
                     dotRadius, ringColour, ringAlpha * (0.65f * (0.5f * sine + 0.5f) + 0.35f));
        }
    }

    MoonFrame frame { size, offset, a, style.tiltCos, style.tiltSin, style.squash, 0.1f, false,
                      k * moon.presence * style.riseAlpha * (0.55f * moon.level + 0.45f) };
    const auto path = pathOf(frame);
    const auto riseColours = heroGlow::NoteColours(*this).towards(style.colour, style.mix);
    for (const auto& rise : moon.rises)
    {
        frame.floating = rise.floats;
        stampMoonParticle(*this, rise, frame, path, riseColours(rise.degree));
    }
}

namespace heroGlow
{
void echoRingAndFlows(NimbetScene& scene, const Frame& frame)
{
    if (! (scene.echoPresence > absent))
        return;
    const float a = scene.echoAngle;
    const float size = NimbetScene::echoOrbit.drawnSize(a, scene.echoSize);
    const auto offset = NimbetScene::echoOrbit.pointAt(a);
    const float ringAlpha = (0.014f * scene.echoLevel + 0.01f) * scene.echoPresence * frame.k;
    {
        // Each side's dots handed over in runs.
        GlowRun back(scene.moonBackLayer), front(scene.moonFrontLayer);
        static const RingAngles<72> angles;
        const float aSine = std::sin(a);
        for (int i = 0; i < 72; ++i)
        {
            const float cosine = angles.cosines[(size_t) i], sine = angles.sines[(size_t) i];
            const float x = 1.9f * size * cosine, y = 0.3f * 1.9f * size * sine;
            (behindRing(sine, aSine) ? back : front)
                .add(offset.x + 0.956f * x - 0.292f * y, offset.y + 0.292f * x + 0.956f * y, 0.45f * size, frame.colour,
                     ringAlpha * (0.65f * (0.5f * sine + 0.5f) + 0.35f));
        }
    }

    const MoonFrame moon { size, offset, a, 0.956f, 0.292f, 0.3f, 0.12f, false,
                           frame.k * scene.echoPresence * (0.55f * scene.echoLevel + 0.45f) };
    const auto path = pathOf(moon);
    const NoteColours notes(scene);
    for (const auto& flow : scene.flows)
        stampMoonParticle(scene, flow, moon, path, notes(flow.degree));
}

void innerMoons(NimbetScene& scene, const Frame& frame)
{
    scene.drawInnerMoon(scene.shimmerMoon, NimbetScene::shimmerOrbit, frame.k, frame.colour, NimbetScene::shimmerRing);
    scene.drawInnerMoon(scene.deepMoon, NimbetScene::deepOrbit, frame.k, frame.colour, NimbetScene::deepRing);
    scene.drawInnerMoon(scene.ghostMoon, NimbetScene::ghostOrbit, frame.k, frame.colour, NimbetScene::ghostRing);
}
} // namespace heroGlow
} // namespace NimbetUI
