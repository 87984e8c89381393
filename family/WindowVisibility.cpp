// Whether a component's window can be seen at all, so animations can stop drawing while it cannot.
#include "WindowVisibility.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

namespace tulo::windowvisibility
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
// A connection of its own to the display the framework draws on. The library is opened at run time, as
// the framework opens it, so nothing links against it; without it or without a display nothing can be told.
// A window that is mapped but fully covered is not told here: the window list (WindowList.h) works that out.
class MapStateQuery
{
public:
    MapStateQuery()
    {
        if (! library.open("libX11.so.6"))
            return;
        const auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(library.getFunction("XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*)(Display*)>(library.getFunction("XCloseDisplay"));
        getAttributes = reinterpret_cast<Status (*)(Display*, Window, XWindowAttributes*)>(
            library.getFunction("XGetWindowAttributes"));
        if (openDisplay != nullptr && closeDisplay != nullptr && getAttributes != nullptr)
            display = openDisplay(nullptr);
    }

    ~MapStateQuery()
    {
        if (display != nullptr)
            closeDisplay(display);
    }

    // IsViewable means the window and every window it lies in are mapped.
    bool isViewable(void* nativeHandle)
    {
        if (display == nullptr || nativeHandle == nullptr)
            return true;
        XWindowAttributes attributes {};
        if (getAttributes(display, (Window) reinterpret_cast<juce::pointer_sized_uint>(nativeHandle), &attributes) == 0)
            return true;
        return attributes.map_state == IsViewable;
    }

private:
    juce::DynamicLibrary library;
    Display* display = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Status (*getAttributes)(Display*, Window, XWindowAttributes*) = nullptr;

    JUCE_DECLARE_NON_COPYABLE(MapStateQuery)
};

bool windowIsViewable(juce::ComponentPeer& peer)
{
    static MapStateQuery query;
    return query.isViewable(peer.getNativeHandle());
}
#else
// Elsewhere a minimised window is all the window system tells, and isShowing already knows it.
bool windowIsViewable(juce::ComponentPeer&)
{
    return true;
}
#endif
} // namespace

bool isInHiddenWindow(juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;
    // isShowing is false for a hidden component and for one whose window is minimised.
    return ! component.isShowing() || ! windowIsViewable(*peer);
}
} // namespace tulo::windowvisibility
