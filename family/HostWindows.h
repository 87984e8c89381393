// Keeps an editor clickable while a host's panel window lies over it at the mouse position.
#pragma once

#include "PausableTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tulo::hostwindows
{
// Whether the component's window is a view-service window that another window covers at the mouse
// position. Only macOS has such windows; elsewhere the answer is always false.
bool isCovered(juce::Component& component);

// Every 50 ms: while the editor is covered, nudges its height by one pixel and back (posted), at most
// once every 500 ms. The cover test and the millisecond clock can be replaced (tests). With the plain cover
// test where no window can be covered so, the timer never runs.
class KeepClickable : private PausableTimer
{
public:
    using CoverTest = std::function<bool(juce::Component&)>;
    using Clock = std::function<juce::uint32()>;

    explicit KeepClickable(juce::Component& editor, CoverTest coverTest = {}, Clock clock = {});
    ~KeepClickable() override;

    // One tick of the watch, as the timer runs it.
    void tick() { timerCallback(); }

    // Stops the watch while nobody can see the editor, which then cannot be clicked anyway; resumed, it
    // looks at once.
    using PausableTimer::setPaused;
    using PausableTimer::isPaused;
    bool isWatching() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    juce::Component& editor;
    juce::uint32 lastNudge = 0;
    CoverTest covered;
    Clock now;

    JUCE_DECLARE_NON_COPYABLE(KeepClickable)
};
} // namespace tulo::hostwindows
