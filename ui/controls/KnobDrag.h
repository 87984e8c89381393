// The distance rule every dragged knob shares: 200 px cover the whole range, 1000 px with Shift.
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace NimbetUI::knobDrag
{
// The normalised value after a vertical drag of `pixelsDown` (downwards positive) from a press at `start`.
// The distance is taken to whole pixels, halves to even; dragging up raises the value; held to 0..1.
inline float valueAfter(float start, float pixelsDown, bool fine)
{
    static constexpr float divisors[] = { 1000.0f, 200.0f };
    const float dy = std::nearbyint(pixelsDown);
    return juce::jlimit(0.0f, 1.0f, start - dy / divisors[fine ? 0 : 1]);
}
} // namespace NimbetUI::knobDrag
