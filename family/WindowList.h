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

// A count that grows with every change the window system told that may alter an answer of isCovered given
// meanwhile (and with every answer that was not sure or was for another window, and at every call where it
// cannot tell): an answer holds while the count stays where it was just before the answer was asked for.
// Waits for nothing: it reads what the window system sent meanwhile.
juce::uint64 changesTold();

// Asks whether a component's window is covered at most once per interval, and then only if the window system
// told a change since, and keeps the answer between, so a frame loop can ask every frame for nothing. The
// clock (milliseconds), the test and the count of changes can be replaced; a replaced test without a count
// is asked once per interval.
class CoverWatch
{
public:
    using Clock = std::function<double()>;
    using Test = std::function<bool(void*)>;
    using Changes = std::function<juce::uint64()>;

    explicit CoverWatch(double intervalMs = 300.0, Clock clock = {}, Test test = {}, Changes changes = {});

    // The last answer for the component's window; asks again once the interval has passed since the
    // last look if a change was told, or at once for another window. False without a window.
    bool isCovered(juce::Component& component);

private:
    double interval;
    Clock now;
    Test test;
    Changes changes;
    void* window = nullptr;
    juce::uint64 toldAtAnswer = 0;
    double askedAt = 0.0;
    bool covered = false;
};
} // namespace tulo::windowlist
