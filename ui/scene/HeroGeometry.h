// The scene view's fixed geometry: the nimbet, the note ring and its help zones, the bottom row and the
// placement of a moon on its tilted orbit.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace NimbetUI::heroGeometry
{
inline constexpr float centreX = 634.0f;
inline constexpr float centreY = 262.0f;
inline constexpr float nimbetRadius = 196.0f;
inline constexpr float noteRingRadius = 213.0f;
inline constexpr float noteHitRadius = 14.0f;
inline constexpr float ringHoverInner = 168.0f;
inline constexpr float ringHoverOuter = 243.0f;

inline constexpr int rowLeft = 344;
inline constexpr int rowCellWidth = 116;
inline constexpr int rowCellHeight = 32;
inline constexpr int rowCells = 5;

inline juce::Point<float> centre() { return { centreX, centreY }; }

// The box the floor glow under the nimbet is drawn within: its ellipse, squashed to 0.42 of its height,
// spans x 536..732 and y 365.9..448.2.
inline juce::Rectangle<int> floorGlowArea() { return { 535, 364, 199, 86 }; }

// The centre of note dot `pitchClass` (0 at 12 o'clock, clockwise).
juce::Point<float> notePosition(int pitchClass);

// The 24 x 24 help zone round note dot `pitchClass`.
juce::Rectangle<int> noteZone(int pitchClass);

// The bottom row's top edge for a scene view of height `height`: 490 at 540, -2 below 48.
float rowTop(int height);

// The bottom-row cell 0..4 (echo, shimmer, deep, ghost, freeze) holding the point, else -1.
int rowCellAt(juce::Point<float> point, float top);

// Where a moon is drawn and how: the position on its orbit, its depth (in front when >= 0), the drawn
// size and alpha. A moon whose alpha is below 0.02 is hidden: neither drawn nor hit.
struct MoonPlacement
{
    juce::Point<float> position;
    float depth = 0.0f;
    float depth01 = 0.5f;
    float size = 0.0f;
    float alpha = 0.0f;

    bool hidden() const { return ! (alpha >= 0.02f); }
    // The circle a click or hover finds the moon in.
    float hitRadius() const { return std::max(22.0f, 1.25f * size); }
};

// The placement on an orbit {rx, ry, cos, sin, size} of a moon at angle `angle` with its presence,
// level and size factor.
template <typename Orbit>
MoonPlacement placeMoon(const Orbit& orbit, float angle, float presence, float level, float sizeFactor)
{
    MoonPlacement m;
    const float x = orbit.rx * std::cos(angle);
    const float y = orbit.ry * std::sin(angle);
    m.position = { centreX + orbit.cos * x - orbit.sin * y, centreY + orbit.sin * x + orbit.cos * y };
    m.depth = std::sin(angle);
    m.depth01 = 0.5f * m.depth + 0.5f;
    m.size = (0.22f * m.depth01 + 0.82f) * orbit.size * sizeFactor;
    m.alpha = (0.36f * level + 0.3f) * presence;
    return m;
}
} // namespace NimbetUI::heroGeometry
