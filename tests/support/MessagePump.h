// Runs the message loop from inside a test, for asynchronous dialogs and callbacks (no modal loops here).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <functional>

namespace juce
{
// JUCE's own one-step dispatcher of the Linux message loop; it has no public declaration.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace testing_support
{
// A bare X server (Xvfb without a window manager) knows none of the window-manager atoms, and JUCE then
// sets a window property with no name when a window (a dialog) goes on the desktop, which ends the
// process. Creating the atoms before JUCE opens its display avoids that. The connection stays open: an X
// server that loses its last client resets and forgets its atoms.
inline bool createWindowManagerAtoms()
{
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    const auto open = (OpenDisplay) dlsym(x11, "XOpenDisplay");
    const auto intern = (InternAtom) dlsym(x11, "XInternAtom");
    void* display = open != nullptr ? open(nullptr) : nullptr;
    if (display == nullptr || intern == nullptr)
        return false;
    // Kept where the leak checker of sanitizer builds can see it: the connection is meant to stay open.
    static void* const keptDisplay = display;
    juce::ignoreUnused(keptDisplay);
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        intern(display, name, 0);
    return true;
}

inline const bool windowManagerAtomsCreated = createWindowManagerAtoms();

// Dispatches messages until `done` holds or about `limitMs` have passed; returns `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    return done();
}

// Dispatches what is pending now (and what that posts) for a short while.
inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// The topmost modal alert window, or null.
inline juce::AlertWindow* topAlert()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(modal.getModalComponent(i)))
            return alert;
    return nullptr;
}

// Closes every modal alert window without an answer and lets their callbacks run.
inline void dismissAlerts()
{
    while (auto* alert = topAlert())
    {
        alert->exitModalState(0);
        pumpUntil([alert] { return topAlert() != alert; }, 1000);
    }
}
} // namespace testing_support
