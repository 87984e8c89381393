// The window system's list of top-level windows, read to tell whether other windows cover a window completely.
#include "WindowList.h"

#include <algorithm>
#include <map>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace tulo::windowlist
{
bool covers(juce::Rectangle<int> visibleArea, const std::vector<WindowAbove>& above)
{
    if (visibleArea.isEmpty())
        return false;

    juce::RectangleList<int> uncovered(visibleArea);
    for (const auto& window : above)
    {
        if (! window.opaque)
            continue;
        uncovered.subtract(window.area);
        if (uncovered.isEmpty())
            return true;
    }
    return false;
}

namespace
{
#if JUCE_LINUX || JUCE_BSD
// A connection of its own to the display the framework draws on, with the library opened at run time as the
// framework opens it, so nothing links against it. The server tells whether a window is covered only through
// VisibilityNotify, which never comes for windows a compositing manager redirects; the stacking order of the
// root's children is there for every window, so the cover is worked out from it.
//
// Working it out takes a dozen round trips, so it is not done again while the server has told no change that
// could alter the answer. Every window the answer was read from is asked for the events that tell its changes
// before it is read (a change after the read then comes as an event): the root's children being stacked,
// moved, mapped, made or destroyed; the windows the window lies in being moved or reparented; the properties,
// shape and children of each window above that was looked into.
class WindowListQuery
{
public:
    WindowListQuery()
    {
        if (! x11.open("libX11.so.6"))
            return;
        const auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(x11.getFunction("XOpenDisplay"));
        bind(closeDisplay, x11, "XCloseDisplay");
        bind(queryTree, x11, "XQueryTree");
        bind(freeData, x11, "XFree");
        bind(getAttributes, x11, "XGetWindowAttributes");
        bind(translate, x11, "XTranslateCoordinates");
        bind(getProperty, x11, "XGetWindowProperty");
        bind(internAtom, x11, "XInternAtom");
        bind(setErrorHandler, x11, "XSetErrorHandler");
        bind(selectInput, x11, "XSelectInput");
        bind(eventsQueued, x11, "XEventsQueued");
        bind(nextEvent, x11, "XNextEvent");
        bind(flush, x11, "XFlush");
        bind(queryExtension, x11, "XQueryExtension");
        if (openDisplay == nullptr || ! allBound)
            return;

        // Without the shape extension a shaped window cannot be told from a plain one, so nothing covers.
        if (xext.open("libXext.so.6"))
        {
            const auto queryShape = reinterpret_cast<Bool (*)(Display*, int*, int*)>(
                xext.getFunction("XShapeQueryExtension"));
            bind(shapeExtents, xext, "XShapeQueryExtents");
            bind(shapeSelectInput, xext, "XShapeSelectInput");
            display = openDisplay(nullptr);
            int eventBase = 0, errorBase = 0;
            if (display != nullptr && (queryShape == nullptr || ! allBound || ! queryShape(display, &eventBase, &errorBase)))
            {
                closeDisplay(display);
                display = nullptr;
            }
            int firstEvent = 0, firstError = 0;
            if (display != nullptr)
            {
                queryExtension(display, "SHAPE", &shapeOpcode, &firstEvent, &firstError);
                // Made if not there yet, so a change of either property is told by its name.
                opacityAtom = internAtom(display, "_NET_WM_WINDOW_OPACITY", False);
                stateAtom = internAtom(display, "WM_STATE", False);
            }
        }
    }

    ~WindowListQuery()
    {
        // Closing reads what the server still sends, among it the errors of events asked of windows gone.
        if (display != nullptr)
        {
            const auto previous = setErrorHandler(countError);
            closeDisplay(display);
            setErrorHandler(previous);
        }
    }

    bool isCovered(Window window)
    {
        if (display == nullptr || window == 0)
            return false;

        // The framework's own error handler may be replaced by a host's, or be the library's, which ends the
        // process: a window closed between two questions must only make this answer "seen".
        errors = 0;
        const auto previous = setErrorHandler(countError);
        takeEvents();
        // The windows watched for this answer no longer tell the changes of the answer for another window.
        if (answered != 0 && window != answered)
            ++changes;
        answered = window;
        watching.clear();
        shapeWatching.clear();
        areas.clear();
        answerRoot = answerTopLevel = 0;
        answerVisible = {};
        const auto cover = workOutCover(window);
        stopWatchingTheRest();
        if (! cover.has_value() || errors != 0)
            ++changes; // not sure: asked again next time
        setErrorHandler(previous);
        return cover.value_or(false) && errors == 0;
    }

    // How many changes that may alter an answer the server told so far (any window's); an answer stays true
    // while this stays where it was just before the answer was asked for. Reads what arrived on the
    // connection without waiting for the server.
    juce::uint64 changesTold()
    {
        if (display == nullptr)
            return ++changes; // nothing can be told
        errors = 0;
        const auto previous = setErrorHandler(countError);
        takeEvents();
        if (errors != 0)
            ++changes;
        setErrorHandler(previous);
        return changes;
    }

private:
    struct Tree
    {
        Window parent = 0;
        std::vector<Window> children; // bottom to top
    };

    template <typename Function>
    void bind(Function& function, juce::DynamicLibrary& library, const char* name)
    {
        function = reinterpret_cast<Function>(library.getFunction(name));
        allBound = allBound && function != nullptr;
    }

    // Asking for a window's events fails only when the window is gone meanwhile, which its parent's events
    // tell; such errors do not make an answer unsure.
    static int countError(Display*, XErrorEvent* error)
    {
        const bool selecting = error->request_code == X_ChangeWindowAttributes
                               || (shapeOpcode != 0 && error->request_code == shapeOpcode && error->minor_code == shapeSelectRequest);
        if (! selecting)
            ++errors;
        return 0;
    }

    // Whatever the server told since the last look.
    void takeEvents()
    {
        while (eventsQueued(display, QueuedAfterReading) > 0)
        {
            XEvent event {};
            nextEvent(display, &event);
            if (mayAlterTheAnswer(event))
                ++changes;
        }
    }

    // Of the properties only the two read matter. Every other event of the windows the window lies in and of
    // those above it that were looked into may alter the answer. Of the root's children (every top-level
    // window on the screen, so a busy desktop tells many) only those of the window's own top-level window and
    // of windows that touch what can be seen of it can; a window not known to lie above it lies below it (the
    // windows above were all read, or made since), and one above past those that already cover it cannot
    // uncover it.
    bool mayAlterTheAnswer(const XEvent& event)
    {
        if (event.type == PropertyNotify)
            return event.xproperty.atom == opacityAtom || event.xproperty.atom == stateAtom;
        if (event.xany.window != answerRoot)
            return true;

        const auto touches = [this](Window w) {
            const auto known = areas.find(w);
            return known != areas.end() && known->second.intersects(answerVisible);
        };
        switch (event.type)
        {
            case ConfigureNotify:
            {
                const auto& configure = event.xconfigure;
                if (configure.window == answerRoot || configure.window == answerTopLevel)
                    return true;
                const juce::Rectangle<int> area(configure.x, configure.y, configure.width + 2 * configure.border_width,
                                                configure.height + 2 * configure.border_width);
                const bool touched = touches(configure.window);
                areas[configure.window] = area;
                return touched || area.intersects(answerVisible);
            }
            case CreateNotify:
            {
                // Made unmapped, on top: only its mapping can matter.
                const auto& create = event.xcreatewindow;
                areas[create.window] = { create.x, create.y, create.width + 2 * create.border_width,
                                         create.height + 2 * create.border_width };
                return false;
            }
            case MapNotify:
                return event.xmap.window == answerTopLevel || touches(event.xmap.window);
            case UnmapNotify:
                return event.xunmap.window == answerTopLevel || touches(event.xunmap.window);
            case DestroyNotify:
            {
                const bool touched = event.xdestroywindow.window == answerTopLevel || touches(event.xdestroywindow.window);
                areas.erase(event.xdestroywindow.window);
                return touched;
            }
            case ReparentNotify:
                // A window that comes to the root is not known; one that leaves it matters where it lay.
                return event.xreparent.window == answerTopLevel || event.xreparent.parent == answerRoot
                       || touches(event.xreparent.window);
            default:
                return true;
        }
    }

    // Asks for the window's events (adding to what this answer asked of it already) before it is read.
    void watch(Window window, long mask)
    {
        for (auto& entry : watching)
            if (entry.first == window)
            {
                if ((entry.second | mask) != entry.second)
                {
                    entry.second |= mask;
                    selectInput(display, window, entry.second);
                }
                return;
            }
        watching.emplace_back(window, mask);
        if (std::find(watched.begin(), watched.end(), watching.back()) == watched.end())
            selectInput(display, window, mask);
    }

    void watchShape(Window window)
    {
        if (std::find(shapeWatching.begin(), shapeWatching.end(), window) != shapeWatching.end())
            return;
        shapeWatching.push_back(window);
        if (std::find(shapeWatched.begin(), shapeWatched.end(), window) == shapeWatched.end())
            shapeSelectInput(display, window, shapeNotifyMask);
    }

    // Takes back the events of the windows the last answer was read from but this one was not.
    void stopWatchingTheRest()
    {
        for (const auto& old : watched)
            if (std::none_of(watching.begin(), watching.end(), [&](const auto& w) { return w.first == old.first; }))
                selectInput(display, old.first, NoEventMask);
        for (const auto old : shapeWatched)
            if (std::find(shapeWatching.begin(), shapeWatching.end(), old) == shapeWatching.end())
                shapeSelectInput(display, old, 0);
        watched = watching;
        shapeWatched = shapeWatching;
        flush(display);
    }

    bool readTree(Window window, Tree& tree)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (queryTree(display, window, &root, &parent, &children, &count) == 0)
            return false;
        tree.parent = parent;
        tree.children.assign(children, children + (children != nullptr ? count : 0u));
        if (children != nullptr)
            freeData(children);
        return true;
    }

    // The window's inside (border excluded) in root coordinates.
    bool insideOf(Window window, Window root, juce::Rectangle<int>& area)
    {
        XWindowAttributes attributes {};
        int x = 0, y = 0;
        Window child = 0;
        if (getAttributes(display, window, &attributes) == 0 || translate(display, window, root, 0, 0, &x, &y, &child) == 0)
            return false;
        area = { x, y, attributes.width, attributes.height };
        return true;
    }

    // The 32-bit cardinal a property holds, if it holds one.
    bool readCardinal(Window window, Atom property, unsigned long& value)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (getProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) != Success)
        {
            ++errors; // a property that cannot be read makes the whole answer "seen"
            return false;
        }
        const bool found = data != nullptr && format == 32 && items >= 1;
        if (found)
            value = *reinterpret_cast<unsigned long*>(data); // format 32 comes as longs
        if (data != nullptr)
            freeData(data);
        return found;
    }

    bool hasProperty(Window window, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (getProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data) != Success)
        {
            ++errors; // a property that cannot be read makes the whole answer "seen"
            return true;
        }
        if (data != nullptr)
            freeData(data);
        return type != 0;
    }

    // Whether the window or the client window inside a window manager's frame (the one with WM_STATE, at
    // most two levels down) asks for less than full opacity or is 32-bit, or anything about it cannot be read.
    bool mayBeTranslucent(Window window, int levels)
    {
        if (opacityAtom != 0)
        {
            unsigned long opacity = 0;
            if (readCardinal(window, opacityAtom, opacity) && (opacity & 0xffffffffUL) != 0xffffffffUL)
                return true;
        }
        if (levels == 0 || (stateAtom != 0 && hasProperty(window, stateAtom)))
            return false;

        Tree tree;
        if (! readTree(window, tree))
            return true;
        for (const auto child : tree.children)
        {
            XWindowAttributes attributes {};
            if (getAttributes(display, child, &attributes) == 0)
                return true;
            if (attributes.map_state != IsViewable || attributes.c_class != InputOutput)
                continue;
            watch(child, PropertyChangeMask | SubstructureNotifyMask);
            if (attributes.depth == 32 || mayBeTranslucent(child, levels - 1))
                return true;
        }
        return false;
    }

    bool isShaped(Window window)
    {
        Bool boundingShaped = False, clipShaped = False;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0;
        if (shapeExtents(display, window, &boundingShaped, &x, &y, &width, &height, &clipShaped, &x, &y, &width, &height) == 0)
            return true;
        return boundingShaped != False;
    }

    // The cover, or nothing when it cannot be told.
    std::optional<bool> workOutCover(Window window)
    {
        watch(window, StructureNotifyMask);
        XWindowAttributes own {};
        if (getAttributes(display, window, &own) == 0)
            return {};
        const Window root = own.root;
        watch(root, StructureNotifyMask | SubstructureNotifyMask);
        answerRoot = root;

        // The windows it lies in, up to the root's child, each watched before it is read.
        std::vector<Window> chain;
        Window topLevel = window;
        for (int level = 0;; ++level)
        {
            Tree tree;
            if (level > 64 || ! readTree(topLevel, tree) || tree.parent == 0)
                return {};
            if (tree.parent == root)
                break;
            watch(tree.parent, StructureNotifyMask);
            chain.push_back(tree.parent);
            topLevel = tree.parent;
        }
        answerTopLevel = topLevel;

        // What of the window can be seen at all: its inside, clipped by every window it lies in and the screen.
        juce::Rectangle<int> visible;
        if (! insideOf(window, root, visible))
            return {};
        for (const auto parent : chain)
        {
            juce::Rectangle<int> parentArea;
            if (! insideOf(parent, root, parentArea))
                return {};
            visible = visible.getIntersection(parentArea);
        }
        XWindowAttributes screen {};
        if (getAttributes(display, root, &screen) == 0)
            return {};
        visible = visible.getIntersection({ 0, 0, screen.width, screen.height });
        answerVisible = visible;
        if (visible.isEmpty())
            return false;

        Tree stack;
        if (! readTree(root, stack))
            return {};
        const auto position = std::find(stack.children.begin(), stack.children.end(), topLevel);
        if (position == stack.children.end())
            return {};

        std::vector<WindowAbove> above;
        for (auto it = position + 1; it != stack.children.end(); ++it)
        {
            XWindowAttributes attributes {};
            if (getAttributes(display, *it, &attributes) == 0)
                return {};
            const int border = attributes.border_width;
            const juce::Rectangle<int> area(attributes.x, attributes.y, attributes.width + 2 * border,
                                            attributes.height + 2 * border);
            areas[*it] = area;
            if (attributes.map_state != IsViewable || attributes.c_class != InputOutput)
                continue;
            if (! area.intersects(visible))
                continue;
            watch(*it, PropertyChangeMask | SubstructureNotifyMask);
            watchShape(*it);
            const bool opaque = attributes.depth != 32 && ! isShaped(*it) && ! mayBeTranslucent(*it, 2);
            above.push_back({ area, opaque });
            // The windows further up can only add to a cover, so their changes cannot alter this answer.
            if (opaque && covers(visible, above))
                return true;
        }
        return false;
    }

    juce::DynamicLibrary x11, xext;
    Display* display = nullptr;
    bool allBound = true;
    Atom opacityAtom = 0, stateAtom = 0;
    static inline int errors = 0;
    static inline int shapeOpcode = 0;
    static constexpr int shapeSelectRequest = 6; // the shape extension's SelectInput
    static constexpr long shapeNotifyMask = 1L;

    Window answered = 0;     // the window of the last answer
    // What the last answer was read from: the root, the window's top-level window, what of the window can be
    // seen, and where the top-level windows above it lay (as read, or as told since).
    Window answerRoot = 0, answerTopLevel = 0;
    juce::Rectangle<int> answerVisible;
    std::map<Window, juce::Rectangle<int>> areas;
    juce::uint64 changes = 0; // changes told, answers not sure and answers for another window, so far
    // The windows the last answer was read from and the events asked of each; those of the answer being made.
    std::vector<std::pair<Window, long>> watched, watching;
    std::vector<Window> shapeWatched, shapeWatching;

    int (*closeDisplay)(Display*) = nullptr;
    Status (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*freeData)(void*) = nullptr;
    Status (*getAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    Bool (*translate)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*getProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                       unsigned char**) = nullptr;
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    Status (*shapeExtents)(Display*, Window, Bool*, int*, int*, unsigned int*, unsigned int*, Bool*, int*, int*,
                           unsigned int*, unsigned int*) = nullptr;
    void (*shapeSelectInput)(Display*, Window, unsigned long) = nullptr;
    int (*selectInput)(Display*, Window, long) = nullptr;
    int (*eventsQueued)(Display*, int) = nullptr;
    int (*nextEvent)(Display*, XEvent*) = nullptr;
    int (*flush)(Display*) = nullptr;
    Bool (*queryExtension)(Display*, const char*, int*, int*, int*) = nullptr;

    JUCE_DECLARE_NON_COPYABLE(WindowListQuery)
};
#endif
} // namespace

#if JUCE_LINUX || JUCE_BSD
namespace
{
WindowListQuery& query()
{
    static WindowListQuery theQuery;
    return theQuery;
}
} // namespace
#endif

bool isCovered(void* nativeHandle)
{
#if JUCE_LINUX || JUCE_BSD
    return query().isCovered((Window) reinterpret_cast<juce::pointer_sized_uint>(nativeHandle));
#else
    // Elsewhere the window system is not asked: a covered window counts as seen.
    juce::ignoreUnused(nativeHandle);
    return false;
#endif
}

juce::uint64 changesTold()
{
#if JUCE_LINUX || JUCE_BSD
    return query().changesTold();
#else
    static juce::uint64 changes = 0;
    return ++changes;
#endif
}

CoverWatch::CoverWatch(double intervalMs, Clock clock, Test coverTest, Changes changesTest)
    : interval(intervalMs),
      now(clock ? std::move(clock) : Clock([] { return juce::Time::getMillisecondCounterHiRes(); })),
      changes(std::move(changesTest))
{
    if (! changes)
        changes = coverTest ? Changes([count = juce::uint64 {}]() mutable { return ++count; }) : Changes(windowlist::changesTold);
    test = coverTest ? std::move(coverTest) : Test(windowlist::isCovered);
}

bool CoverWatch::isCovered(juce::Component& component)
{
    auto* peer = component.getPeer();
    void* handle = peer != nullptr ? peer->getNativeHandle() : nullptr;
    if (handle == nullptr)
    {
        window = nullptr;
        covered = false;
        return false;
    }

    const double present = now();
    if (handle != window || present - askedAt >= interval || present < askedAt)
    {
        const auto told = changes();
        const bool again = handle != window || told != toldAtAnswer;
        window = handle;
        askedAt = present;
        if (again)
        {
            covered = test(handle);
            toldAtAnswer = told;
        }
    }
    return covered;
}
} // namespace tulo::windowlist
