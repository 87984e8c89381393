// The scene view's model: key colour, glow, presence and spin, the particles, rays, moon rings, wisps and glow layers.
#pragma once

#include "EnginePicture.h"
#include "GlowLayer.h"
#include "SceneColour.h"
#include "SceneMoonRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <random>
#include <vector>

namespace NimbetUI
{
// Positions are scene-view pixels relative to the nimbet centre (634, 262), x right, y down; angles in
// radians. Every random draw comes from one generator seeded 2310, so the same inputs replay the same scene.
class NimbetScene
{
public:
    using RGB = SceneRGB;
    using Orbit = SceneOrbit;
    using Flow = SceneFlow;
    using Rise = SceneRise;
    using InnerMoon = SceneInnerMoon;
    using Wisp = SceneWisp;
    using RingStyle = SceneRingStyle;
    using Layer = GlowLayer;

    static constexpr float nimbetRadius = 196.0f;
    static constexpr int maxParticles = 2000;
    static constexpr int maxFlows = 900;
    static constexpr int maxRises = 1000;
    static constexpr int maxWisps = 160;

    static constexpr Orbit echoOrbit { 382.2f, 70.56f, 0.978f, -0.208f, 43.12f };
    static constexpr Orbit shimmerOrbit { 313.6f, 98.0f, 0.985f, 0.174f, 31.36f };
    static constexpr Orbit deepOrbit { 431.2f, 50.96f, 0.995f, -0.1f, 50.96f };
    static constexpr Orbit ghostOrbit { 258.72f, 129.36f, 0.94f, -0.34f, 25.48f };

    static constexpr RingStyle shimmerRing { 0.55f, 0.82f, -0.57f, 1.55f, 1.85f, 7.0f, { 255.0f, 214.0f, 140.0f },
                                             0.75f, 0.9f, 0.25f, 1.0f, 1.0f, 1.0f };
    static constexpr RingStyle deepRing { 0.16f, 0.995f, -0.1f, 1.35f, 2.6f, -20.0f, { 104.0f, 100.0f, 255.0f },
                                          0.75f, 2.4f, 0.0f, 0.8f, 0.95f, 1.7f };
    static constexpr RingStyle ghostRing { 0.42f, 0.94f, 0.34f, 1.4f, 2.4f, -9.0f, { 214.0f, 205.0f, 250.0f },
                                           0.8f, 2.0f, 0.35f, 0.7f, 0.7f, 0.8f };

    // One frame's input: the engine's picture after the stall fade, a few plain parameter values and the
    // scene view's scope data (the rings and mix only travel on to painting).
    struct Input
    {
        Nimbet::EnginePicture picture;
        float glitter = 0.6f, swirl = 0.4f, bloom = 0.6f, mix = 0.4f;
        float massive = 0.0f;
        float scopeRing[192] = {}, scopeRingOld[192] = {}, scopeRingOlder[192] = {};
        float massiveAmount = 0.0f;
        float scopeLevel = 0.0f;
        bool freeze = false;
        std::optional<juce::Point<int>> pointer;  // the mouse relative to the nimbet centre; empty when away
    };

    struct Particle
    {
        bool flying = true;
        bool glint = false;
        float settle = 0.0f;
        float jitter = 0.0f;
        juce::Point<float> pos;
        float depth = 1.0f;
        float radius = 0.0f;
        float angle = 0.0f;
        float lift = 0.0f;
        float fade = 0.0f;
        int degree = 0;
        float age = 0.0f;
        float life = 0.0f;
        float size = 0.0f;
        float twinkle = 0.0f;
        float phase = 0.0f;
        float speed = 1.0f;
        juce::Point<float> flightFrom, flightTo;
        float flight = 0.0f;
        float flightTime = 0.5f;
    };

    // A ray from the centre; painting draws it along `angle`, shifted by bend.x and lengthened by bend.y.
    struct Ray
    {
        float phase = 0.0f, rate = 0.0f, rate2 = 0.0f, base = 0.0f;
        float angle = 0.0f;
        float level = 0.0f;
        juce::Point<float> bend;
    };

    NimbetScene();

    // One frame: colour, level, dominant degree, focus, glow, pulse, presence, spin, spawning, the particle
    // walk and the rays, then the echo moon, its flows, the three inner moons and the wisps.
    void update(const Input& input, float dt);

    // Appends one flying particle leaving the note ring at scale degree `degree` (the caller keeps the cap).
    void spawn(int degree);

    // A scale degree drawn with the weights of the picture's levels; `dominant` when all is quiet.
    int pickDegree();

    // The colour of a scale degree by its interval above the root, so a degree keeps its colour in every key.
    RGB noteColour(int degree) const;

    // One frame of a moon's ring: eases its presence, level and size, spawns rises and turns them.
    void updateInnerMoon(InnerMoon& moon, const Orbit& orbit, float angle, float amount, float moonLevel, float dt,
                         const RingStyle& style);

    // Stamps an inner moon's ring and its rises into the moon layers, dimmed by k and tinted from `colour`.
    void drawInnerMoon(const InnerMoon& moon, const Orbit& orbit, float k, RGB colour, const RingStyle& style);

    std::mt19937 rng { 2310 };
    std::uniform_real_distribution<float> unit { 0.0f, 1.0f };
    Input in;
    std::vector<Particle> particles;
    std::vector<Wisp> wisps;
    std::vector<Flow> flows;
    InnerMoon shimmerMoon, deepMoon, ghostMoon;
    float echoSize = 1.0f, echoAngle = 0.0f, echoPresence = 0.0f, echoLevel = 0.0f;
    std::array<Ray, 8> rays;
    RGB colour { 120.0f, 120.0f, 160.0f };
    bool colourSet = false;
    float time = 0.0f;
    float level = 0.0f;
    float focus = 0.0f;
    float glow = 0.0f;
    float pulse = 0.0f;
    float presence = 0.0f;
    float spinRate = 0.0f;
    float spin = 0.0f;
    float frozenFocus = 0.3f;
    int dominant = 0;
    bool frozenLatched = false;
    Layer haloLayer, bodyLayer, trailLayer, sparkLayer, frontLayer, moonFrontLayer, moonBackLayer;

private:
    float draw() { return unit(rng); }
    int scaleCount() const;

    void updateColour(float dt);
    void updateParticles(float dt, bool holdStill, float drift);
    void spawnFor(int degree, float n);
    void updateRays(float dt);
    void updateEcho(float dt);
    void updateFlows(float dt);
    void updateWisps(float dt);
};
} // namespace NimbetUI
