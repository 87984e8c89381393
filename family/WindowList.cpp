// The window system's list of top-level windows, read to tell whether other windows cover a window completely.
#include "WindowList.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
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
        if (openDisplay == nullptr || ! allBound)
            return;

        // Without the shape extension a shaped window cannot be told from a plain one, so nothing covers.
        if (xext.open("libXext.so.6"))
        {
            const auto queryExtension = reinterpret_cast<Bool (*)(Display*, int*, int*)>(
                xext.getFunction("XShapeQueryExtension"));
            bind(shapeExtents, xext, "XShapeQueryExtents");
            display = openDisplay(nullptr);
            int eventBase = 0, errorBase = 0;
            if (display != nullptr && (queryExtension == nullptr || ! allBound || ! queryExtension(display, &eventBase, &errorBase)))
            {
                closeDisplay(display);
                display = nullptr;
            }
        }
    }

    ~WindowListQuery()
    {
        if (display != nullptr)
            closeDisplay(display);
    }

    bool isCovered(Window window)
    {
        if (display == nullptr || window == 0)
            return false;

        // The framework's own error handler may be replaced by a host's, or be the library's, which ends the
        // process: a window closed between two questions must only make this answer "seen".
        errors = 0;
        const auto previous = setErrorHandler(countError);
        const bool result = workOutCover(window) && errors == 0;
        setErrorHandler(previous);
        return result;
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

    static int countError(Display*, XErrorEvent*)
    {
        ++errors;
        return 0;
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

    bool workOutCover(Window window)
    {
        XWindowAttributes own {};
        if (getAttributes(display, window, &own) == 0)
            return false;
        const Window root = own.root;
        opacityAtom = internAtom(display, "_NET_WM_WINDOW_OPACITY", True);
        stateAtom = internAtom(display, "WM_STATE", True);

        // What of the window can be seen at all: its inside, clipped by every window it lies in and the screen.
        juce::Rectangle<int> visible;
        if (! insideOf(window, root, visible))
            return false;
        Window topLevel = window;
        for (int level = 0;; ++level)
        {
            Tree tree;
            if (level > 64 || ! readTree(topLevel, tree) || tree.parent == 0)
                return false;
            if (tree.parent == root)
                break;
            juce::Rectangle<int> parentArea;
            if (! insideOf(tree.parent, root, parentArea))
                return false;
            visible = visible.getIntersection(parentArea);
            topLevel = tree.parent;
        }
        XWindowAttributes screen {};
        if (getAttributes(display, root, &screen) == 0)
            return false;
        visible = visible.getIntersection({ 0, 0, screen.width, screen.height });
        if (visible.isEmpty())
            return false;

        Tree stack;
        if (! readTree(root, stack))
            return false;
        const auto position = std::find(stack.children.begin(), stack.children.end(), topLevel);
        if (position == stack.children.end())
            return false;

        std::vector<WindowAbove> above;
        for (auto it = position + 1; it != stack.children.end(); ++it)
        {
            XWindowAttributes attributes {};
            if (getAttributes(display, *it, &attributes) == 0)
                return false;
            if (attributes.map_state != IsViewable || attributes.c_class != InputOutput)
                continue;
            const int border = attributes.border_width;
            const juce::Rectangle<int> area(attributes.x, attributes.y, attributes.width + 2 * border,
                                            attributes.height + 2 * border);
            if (! area.intersects(visible))
                continue;
            const bool opaque = attributes.depth != 32 && ! isShaped(*it) && ! mayBeTranslucent(*it, 2);
            above.push_back({ area, opaque });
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

    JUCE_DECLARE_NON_COPYABLE(WindowListQuery)
};
#endif
} // namespace

bool isCovered(void* nativeHandle)
{
#if JUCE_LINUX || JUCE_BSD
    static WindowListQuery query;
    return query.isCovered((Window) reinterpret_cast<juce::pointer_sized_uint>(nativeHandle));
#else
    // Elsewhere the window system is not asked: a covered window counts as seen.
    juce::ignoreUnused(nativeHandle);
    return false;
#endif
}

CoverWatch::CoverWatch(double intervalMs, Clock clock, Test coverTest)
    : interval(intervalMs),
      now(clock ? std::move(clock) : Clock([] { return juce::Time::getMillisecondCounterHiRes(); })),
      test(coverTest ? std::move(coverTest) : Test(windowlist::isCovered))
{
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
        window = handle;
        askedAt = present;
        covered = test(handle);
    }
    return covered;
}
} // namespace tulo::windowlist
