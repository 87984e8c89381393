// A value that glides in a straight line to each new target over a fixed time and lands on it exactly.
#pragma once

#include <algorithm>

namespace Nimbet
{
// Once a glide ends the value equals the target bit for bit, so a settled control renders exactly as an
// unsmoothed one would; only the transition changes.
struct LinearGlide
{
    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;
    int length = 1;

    void prepare(float rate, float seconds) { length = std::max(1, (int) (seconds * rate)); }

    // Takes the value at once, ending any glide.
    void jumpTo(float v)
    {
        value = target = v;
        remaining = 0;
    }

    // Starts a glide from the present value; the same target again changes nothing.
    void setTarget(float t)
    {
        if (t == target)
            return;
        target = t;
        glideFrom(value);
    }

    // Starts a glide to the present target from another value.
    void glideFrom(float v)
    {
        value = v;
        remaining = length;
        step = (target - value) / (float) length;
    }

    bool moving() const { return remaining > 0; }

    float next()
    {
        if (remaining > 0)
            value = --remaining == 0 ? target : value + step;
        return value;
    }
};
} // namespace Nimbet
