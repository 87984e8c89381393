// The window system's list of top-level windows, read to tell whether other windows cover a window completely.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tulo::windowlist
{
// A top-level window stacked above the one that holds ours, as the list reads it: its outer area (border
// included) in screen pixels and whether it certainly draws every pixel of that area.
struct WindowAbove
{
    juce::Rectangle<int> area;
    bool opaque = false; // mapped, InputOutput, not shaped, not 32-bit and not made translucent
};

// Whether the opaque windows above, together, cover every pixel of the visible area. An empty visible
// area is not covered: nothing says the window cannot be seen.
bool covers(juce::Rectangle<int> visibleArea, const std::vector<WindowAbove>& above);

// Whether the window behind the native handle (on X11 a Window id) is fully covered by other top-level
// windows stacked above its own top-level window. Asks the window system on a connection of its own;
// false where it cannot tell (no X11, no display, a window gone meanwhile, any error).
bool isCovered(void* nativeHandle);

// Asks whether a component's window is covered at most once per interval and keeps the answer between,
// so a frame loop can ask every frame for nothing. The clock (milliseconds) and the test can be replaced.
class CoverWatch
{
public:
    using Clock = std::function<double()>;
    using Test = std::function<bool(void*)>;

    explicit CoverWatch(double intervalMs = 300.0, Clock clock = {}, Test test = {});

    // The last answer for the component's window; asks again once the interval has passed since the
    // last question, or at once for another window. False without a window.
    bool isCovered(juce::Component& component);

private:
    double interval;
    Clock now;
    Test test;
    void* window = nullptr;
    double askedAt = 0.0;
    bool covered = false;
};
} // namespace tulo::windowlist
