// Whether a component's window can be seen at all, so animations can stop drawing while it cannot.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tulo::windowvisibility
{
// True when the component lies in a window that nobody can see: the component or a parent is hidden, the
// window is minimised, or (on X11) the window or one it lies in (a host's, a window manager's frame) is
// unmapped. False without a window, where nothing reaches the screen anyway and only pictures painted off
// screen are made, and false when the window system cannot tell.
// On X11 the window system is asked again only after it told a change, so asking every frame costs next to
// nothing.
bool isInHiddenWindow(juce::Component& component);

// Whether the component shows in a window: as Component::isShowing (false without a window), and false in
// an unmapped window too; told as above rather than asked of the window system each time.
bool isShown(juce::Component& component);

// Whether the window system told that the pointer left the component's window since it last entered it: for
// another window (another program's lying over it included, which the framework does not tell apart from the
// window itself) or outside. False when nothing was told either way. The window is watched from the first
// answer of isInHiddenWindow or isShown for it on; read as they are, without waiting for the window system.
bool pointerLeftWindow(juce::Component& component);

// How many answers above asked the window system (tests).
juce::uint64 timesAsked();
} // namespace tulo::windowvisibility
