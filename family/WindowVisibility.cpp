// Whether a component's window can be seen at all, so animations can stop drawing while it cannot.
#include "WindowVisibility.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <vector>
#endif

namespace tulo::windowvisibility
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
// A connection of its own to the display the framework draws on. The library is opened at run time, as
// the framework opens it, so nothing links against it; without it or without a display nothing can be told.
// A window that is mapped but fully covered is not told here: the window list (WindowList.h) works that out.
//
// Asked every frame, the server would be asked twice a frame (the window's map state, and its WM_STATE for
// the framework's minimised test). Instead the watch asks for the events that tell every change of those:
// the window's and every window it lies in being mapped, unmapped, reparented or destroyed, and the window's
// properties. A question reads what arrived on the connection without waiting for the server; only after
// such an event, or while the window was last found unseen, are the states asked again.
class MapStateWatch
{
public:
    MapStateWatch()
    {
        if (! library.open("libX11.so.6"))
            return;
        const auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(library.getFunction("XOpenDisplay"));
        bind(closeDisplay, "XCloseDisplay");
        bind(getAttributes, "XGetWindowAttributes");
        bind(internAtom, "XInternAtom");
        bind(queryTree, "XQueryTree");
        bind(freeData, "XFree");
        bind(selectInput, "XSelectInput");
        bind(eventsQueued, "XEventsQueued");
        bind(nextEvent, "XNextEvent");
        bind(setErrorHandler, "XSetErrorHandler");
        if (openDisplay == nullptr || ! allBound)
            return;
        display = openDisplay(nullptr);
        if (display != nullptr)
            stateAtom = internAtom(display, "WM_STATE", False);
    }

    ~MapStateWatch()
    {
        if (display != nullptr)
            closeDisplay(display);
    }

    // Whether the window is minimised (as `isMinimised`, the framework's own test, tells) or it or a window it
    // lies in is unmapped.
    bool isUnseen(void* nativeHandle, const std::function<bool()>& isMinimised)
    {
        const auto window = (Window) reinterpret_cast<juce::pointer_sized_uint>(nativeHandle);
        if (display == nullptr || window == 0)
            return isMinimised();

        // The framework's error handler may be replaced by a host's, or be the library's, which ends the
        // process: a window closed meanwhile must only make the answer "seen".
        errors = 0;
        own = display;
        previousHandler = setErrorHandler(countError);
        takeEvents();
        auto& watched = watchOf(window);
        // A window found unseen is asked again at every question, so it is found seen again at once: the
        // framework's own test goes first, and its round trip on the framework's connection also sends a map
        // request the framework may still hold.
        if (watched.stale || watched.unseen)
            refresh(watched, isMinimised());
        setErrorHandler(previousHandler);
        return watched.unseen;
    }

    // Whether the window system told that the pointer left the window (for another window, one lying over it
    // included, or outside) since it last entered it. False when it told nothing either way, as for a window
    // never asked about before or one made under a still pointer.
    bool pointerLeft(void* nativeHandle)
    {
        const auto window = (Window) reinterpret_cast<juce::pointer_sized_uint>(nativeHandle);
        if (display == nullptr || window == 0)
            return false;
        errors = 0;
        own = display;
        previousHandler = setErrorHandler(countError);
        takeEvents();
        setErrorHandler(previousHandler);
        for (const auto& watched : watching)
            if (watched.window == window)
                return watched.pointerLeft;
        return false;
    }

private:
    struct Watched
    {
        Window window = 0;
        std::vector<Window> chain; // the windows it lies in, up to the root's child
        bool unseen = false;       // minimised, or it or a window it lies in unmapped
        bool stale = true;         // the window system told a change since the last answer
        bool pointerLeft = false;  // the pointer was told to leave it since it last entered it
        juce::uint32 askedAt = 0; // the question's number, to let the least recently asked one go
    };

    template <typename Function>
    void bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(library.getFunction(name));
        allBound = allBound && function != nullptr;
    }

    // Errors of this connection are counted; those of another (the framework's own test runs meanwhile)
    // go to the handler that was there before.
    static int countError(Display* on, XErrorEvent* error)
    {
        if (on != own)
            return previousHandler != nullptr ? previousHandler(on, error) : 0;
        ++errors;
        return 0;
    }

    // Whatever the server told since the last question; nothing here waits for it.
    void takeEvents()
    {
        while (eventsQueued(display, QueuedAfterReading) > 0)
        {
            XEvent event {};
            nextEvent(display, &event);
            switch (event.type)
            {
                case MapNotify:
                case UnmapNotify:
                case ReparentNotify:
                    for (auto& watched : watching)
                        watched.stale = true;
                    break;
                case DestroyNotify:
                    for (auto& watched : watching)
                        watched.stale = true;
                    watching.erase(std::remove_if(watching.begin(), watching.end(),
                                                  [&](const Watched& w) { return w.window == event.xdestroywindow.window; }),
                                   watching.end());
                    break;
                case PropertyNotify:
                    if (event.xproperty.atom == stateAtom)
                        for (auto& watched : watching)
                            if (watched.window == event.xproperty.window)
                                watched.stale = true;
                    break;
                case EnterNotify:
                case LeaveNotify:
                {
                    // A grab moves no pointer; a leave into a window inside this one stays in it.
                    const auto& crossing = event.xcrossing;
                    if (crossing.mode == NotifyGrab || (event.type == LeaveNotify && crossing.detail == NotifyInferior))
                        break;
                    for (auto& watched : watching)
                        if (watched.window == crossing.window)
                            watched.pointerLeft = event.type == LeaveNotify;
                    break;
                }
                default:
                    break;
            }
        }
    }

    Watched& watchOf(Window window)
    {
        ++questions;
        for (auto& watched : watching)
            if (watched.window == window)
            {
                watched.askedAt = questions;
                return watched;
            }

        // A few windows at most ask (an editor or two); the one asked least recently makes room.
        if (watching.size() >= 8)
        {
            auto oldest = std::min_element(watching.begin(), watching.end(),
                                           [](const Watched& a, const Watched& b) { return a.askedAt < b.askedAt; });
            stopWatching(*oldest, {}, true);
            watching.erase(oldest);
        }
        watching.push_back({});
        watching.back().window = window;
        watching.back().askedAt = questions;
        return watching.back();
    }

    bool selectedElsewhere(Window window, const Watched& except) const
    {
        for (const auto& watched : watching)
            if (&watched != &except
                && (watched.window == window || std::find(watched.chain.begin(), watched.chain.end(), window) != watched.chain.end()))
                return true;
        return false;
    }

    // Takes back the events asked for on the windows the watched one lay in but not in `keep` (and on the
    // window itself with `itself`), unless another watched window still needs them.
    void stopWatching(const Watched& watched, const std::vector<Window>& keep, bool itself)
    {
        for (const auto window : watched.chain)
            if (std::find(keep.begin(), keep.end(), window) == keep.end() && ! selectedElsewhere(window, watched))
                selectInput(display, window, NoEventMask);
        if (itself && ! selectedElsewhere(watched.window, watched))
            selectInput(display, watched.window, NoEventMask);
    }

    // Asks for the events first, then for the map state: a change after the question comes as an event.
    void refresh(Watched& watched, bool minimised)
    {
        ++asked;
        watched.stale = false;
        watched.unseen = minimised;
        selectInput(display, watched.window, StructureNotifyMask | PropertyChangeMask | EnterWindowMask | LeaveWindowMask);

        std::vector<Window> chain;
        bool chainKnown = false;
        for (Window window = watched.window; chain.size() <= 64;)
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (queryTree(display, window, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                freeData(children);
            if (parent == 0 || parent == root)
            {
                chainKnown = true;
                break;
            }
            chain.push_back(parent);
            window = parent;
        }
        for (const auto window : chain)
            if (std::find(watched.chain.begin(), watched.chain.end(), window) == watched.chain.end())
                selectInput(display, window, StructureNotifyMask);
        stopWatching(watched, chain, false);
        watched.chain = std::move(chain);

        XWindowAttributes attributes {};
        const bool read = getAttributes(display, watched.window, &attributes) != 0;
        if (! chainKnown || ! read || errors != 0)
        {
            // The map state cannot be told: asked again at the next question.
            watched.stale = true;
            return;
        }
        // IsViewable means the window and every window it lies in are mapped.
        watched.unseen = minimised || attributes.map_state != IsViewable;
    }

    juce::DynamicLibrary library;
    Display* display = nullptr;
    bool allBound = true;
    Atom stateAtom = 0;
    std::vector<Watched> watching;
    juce::uint32 questions = 0;
    static inline int errors = 0;
    static inline Display* own = nullptr;
    static inline XErrorHandler previousHandler = nullptr;

    int (*closeDisplay)(Display*) = nullptr;
    Status (*getAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    Status (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*freeData)(void*) = nullptr;
    int (*selectInput)(Display*, Window, long) = nullptr;
    int (*eventsQueued)(Display*, int) = nullptr;
    int (*nextEvent)(Display*, XEvent*) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;

public:
    // How many times the window system was asked.
    juce::uint64 asked = 0;

    JUCE_DECLARE_NON_COPYABLE(MapStateWatch)
};

MapStateWatch& watch()
{
    static MapStateWatch theWatch;
    return theWatch;
}

// Whether the window manager minimised the window, or the window or one it lies in is unmapped.
bool windowIsUnseen(juce::ComponentPeer& peer)
{
    return watch().isUnseen(peer.getNativeHandle(), [&peer] { return peer.isMinimised(); });
}
#else
// Elsewhere a minimised window is all the window system tells.
juce::uint64 asked = 0;

bool windowIsUnseen(juce::ComponentPeer& peer)
{
    ++asked;
    return peer.isMinimised();
}
#endif
} // namespace

bool isInHiddenWindow(juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;
    // The component or a parent hidden, as isShowing tells it; the window's own state from the watch, which
    // asks the window system only after a change.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return true;
    return windowIsUnseen(*peer);
}

bool isShown(juce::Component& component)
{
    return component.getPeer() != nullptr && ! isInHiddenWindow(component);
}

bool pointerLeftWindow(juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    return peer != nullptr && watch().pointerLeft(peer->getNativeHandle());
#else
    juce::ignoreUnused(component);
    return false;
#endif
}

juce::uint64 timesAsked()
{
#if JUCE_LINUX || JUCE_BSD
    return watch().asked;
#else
    return asked;
#endif
}
} // namespace tulo::windowvisibility
