// The records of the scene's moons: orbits, ring particles, the inner moons' state, wisps and ring styles.
#pragma once

#include "SceneColour.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace NimbetUI
{
// A moon's tilted ellipse around the nimbet centre, in scene pixels relative to that centre.
struct SceneOrbit
{
    float rx, ry;     // the ellipse's radii
    float cos, sin;   // cosine and sine of its tilt
    float size;       // the moon's drawing size

    // The point at orbit angle a, relative to the nimbet centre.
    juce::Point<float> pointAt(float a) const
    {
        const float x = rx * std::cos(a), y = ry * std::sin(a);
        return { x * cos - y * sin, x * sin + y * cos };
    }

    // Front (>= 0) or behind (< 0) the nimbet at orbit angle a.
    static float depthAt(float a) { return std::sin(a); }

    // The moon's drawn size at orbit angle a: nearer moons look bigger.
    float drawnSize(float a, float amountSize) const
    {
        return ((0.5f * std::sin(a) + 0.5f) * 0.22f + 0.82f) * size * amountSize;
    }
};

// A particle of the echo moon's ring. grow runs 0..1 while it travels out to the moon; the radii are in moon
// sizes; age counts from its launch into the ring.
struct SceneFlow
{
    float grow = 0.0f, growRate = 0.0f, sway = 0.0f, size = 0.0f, twinkle = 0.0f, twinklePhase = 0.0f;
    int degree = 0;
    float orbitAngle = 0.0f, orbitRadius = 0.0f, launchRadius = 1.0f, age = 0.0f, life = 0.0f;
};

// A particle of the shimmer, deep or ghost moon's ring; floats marks one that rises and fades late in life.
struct SceneRise
{
    float grow = 0.0f, growRate = 0.0f, sway = 0.0f, size = 0.0f, twinkle = 0.0f, twinklePhase = 0.0f;
    int degree = 0;
    float orbitAngle = 0.0f, age = 0.0f, life = 0.0f, orbitRadius = 0.0f, launchRadius = 1.0f;
    bool floats = false;
};

// The eased state and the ring particles of one of the shimmer, deep and ghost moons.
struct SceneInnerMoon
{
    std::vector<SceneRise> rises;
    float angle = 0.0f, presence = 0.0f, level = 0.0f, amountSize = 1.0f;
};

// A smoky wisp rising around the nimbet (velocities in pixels per second, negative y rises).
struct SceneWisp
{
    juce::Point<float> pos, vel;
    float length = 0.0f, growth = 0.0f, age = 0.0f, life = 0.0f, brightness = 0.0f, phase = 0.0f;
    SceneRGB colour;
    bool front = false;
};

// How a moon's ring lies and moves; mix, ringAlpha and riseAlpha are for painting only.
struct SceneRingStyle
{
    float squash, tiltCos, tiltSin, inner, outer, period;
    SceneRGB colour;
    float mix, ringAlpha, floatChance, sizeScale, riseAlpha, spawnScale;
};
} // namespace NimbetUI
