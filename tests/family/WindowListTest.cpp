// The window list's cover: the union of the opaque windows above must take every visible pixel, and the
// watch asks the window system at most once per interval.
#include "FamilyTestSupport.h"
#include "MessagePump.h" // the window-manager atoms a bare display lacks, made before a window goes on the desktop
#include "WindowList.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <optional>

using tulo::windowlist::WindowAbove;

TEST(WindowList, CoveredOnlyWhenOpaqueWindowsTakeEveryVisiblePixel)
{
    const juce::Rectangle<int> visible(100, 50, 400, 300);
    const auto opaque = [](juce::Rectangle<int> r) { return WindowAbove { r, true }; };

    const struct
    {
        const char* what;
        juce::Rectangle<int> visible;
        std::vector<WindowAbove> above;
        bool covered;
    } cases[] = {
        { "nothing above", visible, {}, false },
        { "exactly its area", visible, { opaque(visible) }, true },
        { "a larger window", visible, { opaque(visible.expanded(30)) }, true },
        { "one pixel column short", visible, { opaque(visible.withTrimmedRight(1)) }, false },
        { "two halves", visible, { opaque(visible.withWidth(200)), opaque(visible.withTrimmedLeft(200)) }, true },
        { "two halves a pixel apart", visible,
          { opaque(visible.withWidth(200)), opaque(visible.withTrimmedLeft(201)) }, false },
        { "four overlapping quarters and more", visible,
          { opaque({ 90, 40, 220, 170 }), opaque({ 290, 40, 220, 170 }), opaque({ 90, 200, 220, 160 }),
            opaque({ 300, 190, 210, 170 }), opaque({ 0, 0, 10, 10 }) },
          true },
        { "a translucent window over all", visible, { { visible.expanded(5), false } }, false },
        { "a translucent half with an opaque half", visible,
          { { visible.withWidth(200), false }, opaque(visible.withTrimmedLeft(200)) }, false },
        { "nothing to see", {}, { opaque(visible) }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(tulo::windowlist::covers(c.visible, c.above), c.covered) << c.what;
}

TEST(WindowList, TheWatchAsksOncePerIntervalAndAtOnceForAnotherWindow)
{
    double now = 5000.0;
    int asked = 0;
    bool answer = true;
    tulo::windowlist::CoverWatch watch(300.0, [&] { return now; }, [&](void*) {
        ++asked;
        return answer;
    });

    juce::Component first, second;
    EXPECT_FALSE(watch.isCovered(first)) << "a component without a window";
    EXPECT_EQ(asked, 0);

    first.setBounds(0, 0, 200, 100);
    first.addToDesktop(0);
    second.setBounds(300, 0, 200, 100);
    second.addToDesktop(0);

    EXPECT_TRUE(watch.isCovered(first));
    EXPECT_EQ(asked, 1);
    answer = false;
    now += 299.0;
    EXPECT_TRUE(watch.isCovered(first)) << "the kept answer";
    EXPECT_EQ(asked, 1);
    now += 1.0;
    EXPECT_FALSE(watch.isCovered(first));
    EXPECT_EQ(asked, 2);

    answer = true;
    EXPECT_TRUE(watch.isCovered(second)) << "another window is asked about at once";
    EXPECT_EQ(asked, 3);

    now -= 1000.0; // a clock that went back asks again rather than wait
    EXPECT_TRUE(watch.isCovered(second));
    EXPECT_EQ(asked, 4);

    second.removeFromDesktop();
    EXPECT_FALSE(watch.isCovered(second));
    first.removeFromDesktop();
}

namespace
{
// Sets a property on a window the way another program would, on a display connection of the test's own.
class OtherProgram
{
public:
    OtherProgram()
    {
        library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto open = (void* (*) (const char*)) dlsym(library, "XOpenDisplay");
        intern = (unsigned long (*)(void*, const char*, int)) dlsym(library, "XInternAtom");
        change = (int (*)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int))
            dlsym(library, "XChangeProperty");
        remove = (int (*)(void*, unsigned long, unsigned long)) dlsym(library, "XDeleteProperty");
        sync = (int (*)(void*, int)) dlsym(library, "XSync");
        if (open != nullptr && intern != nullptr && change != nullptr && remove != nullptr && sync != nullptr)
            display = open(nullptr);
    }

    bool ready() const { return display != nullptr; }

    // What a compositing manager reads to draw a window translucent; none to draw it opaque again.
    void setOpacity(juce::Component& window, std::optional<unsigned long> opacity)
    {
        const auto id = (unsigned long) reinterpret_cast<juce::pointer_sized_uint>(window.getPeer()->getNativeHandle());
        const auto property = intern(display, "_NET_WM_WINDOW_OPACITY", 0);
        if (opacity.has_value())
        {
            const long value = (long) *opacity;
            change(display, id, property, 6 /* XA_CARDINAL */, 32, 0 /* PropModeReplace */, (const unsigned char*) &value, 1);
        }
        else
        {
            remove(display, id, property);
        }
        sync(display, 0);
    }

private:
    // Kept open to the end: an X server that loses its last client resets.
    void* library = nullptr;
    void* display = nullptr;
    unsigned long (*intern)(void*, const char*, int) = nullptr;
    int (*change)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int) = nullptr;
    int (*remove)(void*, unsigned long, unsigned long) = nullptr;
    int (*sync)(void*, int) = nullptr;
};

struct PlainWindow : juce::Component
{
    explicit PlainWindow(juce::Rectangle<int> area)
    {
        setOpaque(true);
        setBounds(area);
        addToDesktop(0);
        setVisible(true);
        familytest::pumpMessages(80);
    }
    ~PlainWindow() override { removeFromDesktop(); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkred); }
};
} // namespace

TEST(WindowList, TheWatchAsksAgainOnlyAfterTheWindowSystemToldWhatMayChangeTheAnswer)
{
    OtherProgram other;
    // The windows of tests run meanwhile on the same display go elsewhere on the screen.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    PlainWindow editor(screen.withTrimmedLeft(screen.getWidth() - 320).withTrimmedTop(screen.getHeight() - 220).reduced(10));
    if (editor.getPeer() == nullptr || ! other.ready())
        GTEST_SKIP() << "no display";

    double now = 0.0;
    int asked = 0;
    tulo::windowlist::CoverWatch watch(
        300.0, [&] { return now; },
        [&](void* window) {
            ++asked;
            return tulo::windowlist::isCovered(window);
        },
        tulo::windowlist::changesTold);
    const auto look = [&] {
        familytest::pumpMessages(30);
        now += 300.0;
        return watch.isCovered(editor);
    };

    EXPECT_FALSE(look());
    EXPECT_EQ(asked, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(look());
    EXPECT_EQ(asked, 1) << "nothing told, nothing asked";

    {
        PlainWindow elsewhere(editor.getBounds().translated(-400, -300));
        EXPECT_FALSE(look());
    }
    EXPECT_FALSE(look());
    EXPECT_EQ(asked, 1) << "a window that cannot cover it came and went";

    PlainWindow cover(editor.getBounds().expanded(10));
    EXPECT_TRUE(look());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(look());
    EXPECT_EQ(asked, 2) << "nothing told since";

    // Only a property of the window above changes: it may now be drawn translucent, then opaque again.
    other.setOpacity(cover, 0xc0000000UL);
    EXPECT_FALSE(look());
    other.setOpacity(cover, std::nullopt);
    EXPECT_TRUE(look());
    EXPECT_EQ(asked, 4);

    cover.setTopLeftPosition(cover.getX() - 400, cover.getY());
    EXPECT_FALSE(look());
    EXPECT_EQ(asked, 5);
    EXPECT_FALSE(look());
    EXPECT_EQ(asked, 5);
}
