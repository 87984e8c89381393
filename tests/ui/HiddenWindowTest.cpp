// A window nobody can see draws nothing: the scene's model keeps stepping, but no paint (and so no glow
// layer fill or conversion) runs until the window shows again, whose first frame is then drawn. That holds
// for a window covered by other windows too, but not for one that a window may still show through.
#include "UiFixture.h"
#include "WindowList.h"
#include "WindowVisibility.h"

#include <dlfcn.h>

namespace
{
// What a window manager does to minimise a window, reduced to the part JUCE reads: the window's WM_STATE
// property set to IconicState (3). Done on a connection of the test's own; the bare virtual display has no
// window manager that would do it.
class WindowManagerState
{
public:
    WindowManagerState()
    {
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        const auto open = (void* (*) (const char*)) dlsym(x11, "XOpenDisplay");
        intern = (unsigned long (*)(void*, const char*, int)) dlsym(x11, "XInternAtom");
        change = (int (*)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int))
            dlsym(x11, "XChangeProperty");
        remove = (int (*)(void*, unsigned long, unsigned long)) dlsym(x11, "XDeleteProperty");
        sync = (int (*)(void*, int)) dlsym(x11, "XSync");
        attributes = (int (*)(void*, unsigned long, XAttributes*)) dlsym(x11, "XGetWindowAttributes");
        lowerWindow = (int (*)(void*, unsigned long)) dlsym(x11, "XLowerWindow");
        rootOf = (unsigned long (*)(void*)) dlsym(x11, "XDefaultRootWindow");
        create = (unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long,
                                    unsigned long)) dlsym(x11, "XCreateSimpleWindow");
        mapWindow = (int (*)(void*, unsigned long)) dlsym(x11, "XMapWindow");
        unmapWindow = (int (*)(void*, unsigned long)) dlsym(x11, "XUnmapWindow");
        destroyWindow = (int (*)(void*, unsigned long)) dlsym(x11, "XDestroyWindow");
        if (open != nullptr && intern != nullptr && change != nullptr && remove != nullptr && sync != nullptr
            && attributes != nullptr && lowerWindow != nullptr && rootOf != nullptr && create != nullptr
            && mapWindow != nullptr && unmapWindow != nullptr && destroyWindow != nullptr)
            display = open(nullptr);
    }

    bool ready() const { return display != nullptr; }

    void setIconic(void* window, bool iconic)
    {
        const auto id = (unsigned long) reinterpret_cast<juce::pointer_sized_uint>(window);
        const unsigned long state = intern(display, "WM_STATE", 0);
        if (iconic)
        {
            const long values[2] = { 3, 0 }; // IconicState, no icon window
            change(display, id, state, state, 32, 0 /* PropModeReplace */, (const unsigned char*) values, 2);
        }
        else
        {
            remove(display, id, state);
        }
        sync(display, 0);
    }

    // What a compositing manager reads to draw a window translucent: _NET_WM_WINDOW_OPACITY below full.
    void setOpacity(void* window, unsigned long opacity)
    {
        const auto id = (unsigned long) reinterpret_cast<juce::pointer_sized_uint>(window);
        const unsigned long property = intern(display, "_NET_WM_WINDOW_OPACITY", 0);
        const long value = (long) opacity;
        change(display, id, property, 6 /* XA_CARDINAL */, 32, 0, (const unsigned char*) &value, 1);
        sync(display, 0);
    }

    // Puts the window at the bottom of the stack, below every other top-level window.
    void lower(void* window)
    {
        lowerWindow(display, (unsigned long) reinterpret_cast<juce::pointer_sized_uint>(window));
        sync(display, 0);
    }

    // A plain top-level window of this connection's own, as a host's window that an editor lies in.
    unsigned long createWindow(int width, int height)
    {
        const auto window = create(display, rootOf(display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        sync(display, 0);
        return window;
    }

    void setMapped(unsigned long window, bool mapped)
    {
        (mapped ? mapWindow : unmapWindow)(display, window);
        sync(display, 0);
    }

    void destroy(unsigned long window)
    {
        destroyWindow(display, window);
        sync(display, 0);
    }

    int depthOf(void* window)
    {
        XAttributes read {};
        if (attributes(display, (unsigned long) reinterpret_cast<juce::pointer_sized_uint>(window), &read) == 0)
            return 0;
        return read.depth;
    }

private:
    // The leading members of Xlib's XWindowAttributes, with room for the rest.
    struct XAttributes
    {
        int x, y, width, height, borderWidth, depth;
        char rest[256];
    };

    // Kept open to the end: an X server that loses its last client resets.
    void* display = nullptr;
    unsigned long (*intern)(void*, const char*, int) = nullptr;
    int (*change)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int) = nullptr;
    int (*remove)(void*, unsigned long, unsigned long) = nullptr;
    int (*sync)(void*, int) = nullptr;
    int (*attributes)(void*, unsigned long, XAttributes*) = nullptr;
    int (*lowerWindow)(void*, unsigned long) = nullptr;
    unsigned long (*rootOf)(void*) = nullptr;
    unsigned long (*create)(void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    int (*mapWindow)(void*, unsigned long) = nullptr;
    int (*unmapWindow)(void*, unsigned long) = nullptr;
    int (*destroyWindow)(void*, unsigned long) = nullptr;
};

struct HiddenWindow : uitest::ClockedSceneFixture
{
    HiddenWindow()
    {
        content->setVisible(true);
        content->addToDesktop(0);
        testing_support::pumpFor(50);
    }

    ~HiddenWindow() override
    {
        if (content != nullptr)
            content->removeFromDesktop();
    }

    // Timer ticks as the frame loop's timer runs them, each with the message loop's turn after it (where a
    // requested repaint is painted).
    void timerTicks(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            now += 33.0;
            content->timerCallback();
            testing_support::pumpFor(40);
        }
    }

    // Whether a paint drew the latest frame: only such a paint fills and converts the glow layers.
    bool latestFrameDrawn() const { return content->hero.paintedFrame == content->hero.frameCount; }
};
} // namespace

TEST_F(HiddenWindow, RunsNoPaintOrGlowWorkWhileHiddenAndDrawsTheFirstFrameShownAgain)
{
    WindowManagerState windowManager;
    auto& hero = content->hero;
    auto* peer = content->getPeer();
    ASSERT_NE(peer, nullptr);

    const struct
    {
        const char* what;
        std::function<void(bool)> hide;
    } ways[] = {
        { "the top-level component hidden", [this](bool hidden) { content->setVisible(! hidden); } },
        { "the window unmapped", [peer](bool hidden) { peer->setVisible(! hidden); } },
        { "the window minimised", [&windowManager, peer](bool hidden) {
             windowManager.setIconic(peer->getNativeHandle(), hidden);
         } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.what);
        if (juce::String(way.what).contains("minimised") && ! windowManager.ready())
            continue;

        timerTicks(1);
        ASSERT_TRUE(testing_support::pumpUntil([this] { return latestFrameDrawn(); }));
        EXPECT_FALSE(tulo::windowvisibility::isInHiddenWindow(*content));

        way.hide(true);
        testing_support::pumpFor(150); // repaints asked for before hiding may still be painted meanwhile
        EXPECT_TRUE(tulo::windowvisibility::isInHiddenWindow(*content));

        const int painted = hero.paintedFrame;
        const int frames = hero.frameCount;
        timerTicks(5);
        EXPECT_EQ(hero.paintedFrame, painted) << "a hidden window painted a frame";
        // The frame loop's own timer may add ticks of its own while the messages run.
        EXPECT_GE(hero.frameCount, frames + 5) << "the model stops while hidden";

        // Shown again after a long stall of the clock: the first frame is drawn at once, with the frame
        // loop's usual hold on the step.
        const float clockBefore = hero.clock;
        now += 2000.0;
        way.hide(false);
        testing_support::pumpFor(10);
        content->timerCallback();
        EXPECT_TRUE(testing_support::pumpUntil([this] { return latestFrameDrawn(); }));
        EXPECT_FLOAT_EQ(hero.clock - clockBefore, 0.1f);
    }
}

TEST_F(HiddenWindow, AWindowItLiesInUnmappedByAnotherProgramHidesItUntilMappedAgain)
{
    // The editor inside a host's window: the host unmaps and maps its own window, the editor's stays mapped.
    // The answer is kept between changes, so it must follow each change the window system tells.
    WindowManagerState host;
    if (! host.ready())
        GTEST_SKIP() << "no display connection of the test's own";
    const auto hostWindow = host.createWindow(1400, 900);
    host.setMapped(hostWindow, true);
    content->removeFromDesktop();
    content->addToDesktop(0, (void*) (juce::pointer_sized_uint) hostWindow);
    testing_support::pumpFor(100);
    ASSERT_NE(content->getPeer(), nullptr);

    EXPECT_FALSE(tulo::windowvisibility::isInHiddenWindow(*content));
    EXPECT_TRUE(tulo::windowvisibility::isShown(*content));
    // While nothing changes, a seen window's answer is kept without asking the window system.
    const auto asked = tulo::windowvisibility::timesAsked();
    for (int frame = 0; frame < 5; ++frame)
    {
        EXPECT_FALSE(tulo::windowvisibility::isInHiddenWindow(*content));
        testing_support::pumpFor(10);
    }
    EXPECT_EQ(tulo::windowvisibility::timesAsked(), asked);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        host.setMapped(hostWindow, false);
        testing_support::pumpFor(50);
        EXPECT_TRUE(tulo::windowvisibility::isInHiddenWindow(*content));
        EXPECT_FALSE(tulo::windowvisibility::isShown(*content));
        EXPECT_TRUE(tulo::windowvisibility::isInHiddenWindow(*content)) << "asked again with nothing changed";

        host.setMapped(hostWindow, true);
        testing_support::pumpFor(50);
        EXPECT_FALSE(tulo::windowvisibility::isInHiddenWindow(*content));
        EXPECT_FALSE(tulo::windowvisibility::isInHiddenWindow(*content)) << "asked again with nothing changed";
    }

    content->removeFromDesktop();
    host.destroy(hostWindow);
    testing_support::pumpFor(20);
}

TEST_F(HiddenWindow, UnseenThePeriodicWorkRestsAndSeenAgainItResumesAtOnce)
{
    auto& hero = content->hero;
    std::vector<bool> told;
    content->onSeenChange = [&told](bool seen) { told.push_back(seen); };

    // The frame timer's rate, the help strip, both preset pills (the pedal view's rests while the scene
    // shows) and the processor's picture rate, as a window seen or unseen has them.
    const auto expectSeen = [this](bool seen) {
        EXPECT_EQ(content->frameInterval(), seen ? NimbetContent::seenFrameMs : NimbetContent::unseenFrameMs);
        EXPECT_EQ(content->footer.strip.isPaused(), ! seen);
        EXPECT_EQ(content->header.pill.isPaused(), ! seen);
        EXPECT_TRUE(content->pedalPill.isPaused());
        EXPECT_EQ(processor.editorUnseen.load(), ! seen);
    };

    timerTicks(1);
    expectSeen(true);
    const auto seenName = content->header.pill.getShownName();

    content->setVisible(false);
    timerTicks(1);
    expectSeen(false);
    EXPECT_EQ(told, std::vector<bool> { false });

    // Unseen, a frame steps the models by the whole time since the last one, up to three times the seen
    // hold; what the paused pill shows waits.
    float before = hero.clock;
    now += NimbetContent::unseenFrameMs;
    content->timerCallback();
    EXPECT_NEAR(hero.clock - before, 0.1f, 1.0e-5f);
    before = hero.clock;
    now += 2000.0;
    content->timerCallback();
    EXPECT_NEAR(hero.clock - before, 0.1f * NimbetContent::unseenFrameMs / NimbetContent::seenFrameMs, 1.0e-5f);

    processor.setCurrentProgram(3);
    testing_support::pumpFor(250);
    EXPECT_EQ(content->header.pill.getShownName(), seenName) << "a paused pill read its source";

    // Seen again, the first frame brings everything back at once, the pill's name included.
    content->setVisible(true);
    content->timerCallback();
    expectSeen(true);
    EXPECT_EQ(told, (std::vector<bool> { false, true }));
    EXPECT_NE(content->header.pill.getShownName(), seenName);
    EXPECT_EQ(content->header.pill.getShownName(), processor.getProgramName(3));
}

TEST_F(HiddenWindow, OnlyThePillOfTheViewShownPolls)
{
    processor.setStateProperty("pedalView", true);
    timerTicks(1);
    EXPECT_TRUE(content->header.pill.isPaused());
    EXPECT_FALSE(content->pedalPill.isPaused());

    content->setVisible(false);
    timerTicks(1);
    EXPECT_TRUE(content->pedalPill.isPaused());

    content->setVisible(true);
    timerTicks(1);
    EXPECT_FALSE(content->pedalPill.isPaused());
    processor.setStateProperty("pedalView", false);
    timerTicks(1);
    EXPECT_FALSE(content->header.pill.isPaused());
    EXPECT_TRUE(content->pedalPill.isPaused());
}

TEST_F(HiddenWindow, AComponentWithoutAWindowIsNotHidden)
{
    // Off-screen pictures (tests, benches) paint a content that has no window: its frames stay whole.
    content->removeFromDesktop();
    EXPECT_FALSE(tulo::windowvisibility::isInHiddenWindow(*content));
}

namespace
{
// A plain top-level window of the test's own, filled with one colour. Opaque, so the framework gives it a
// 24-bit window unless asked for a translucent one.
struct CoverWindow : juce::Component
{
    CoverWindow() { setOpaque(true); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkred); }
};

struct CoveredWindow : HiddenWindow
{
    ~CoveredWindow() override
    {
        covers.clear();
        testing_support::pumpFor(20);
    }

    // Puts a window of its own over the given screen area, on top of every other window.
    CoverWindow& cover(juce::Rectangle<int> area, int styleFlags = 0)
    {
        auto& window = *covers.emplace_back(std::make_unique<CoverWindow>());
        window.setBounds(area);
        window.setVisible(true);
        window.addToDesktop(styleFlags);
        testing_support::pumpFor(80);
        return window;
    }

    // One frame once the cover watch's kept answer has run out, so the window list is read again.
    void frameAfterTheWatchAsksAgain()
    {
        now += 300.0;
        content->timerCallback();
        testing_support::pumpFor(40);
    }

    bool covered() { return tulo::windowlist::isCovered(content->getPeer()->getNativeHandle()); }

    juce::Rectangle<int> editorArea() const { return content->getScreenBounds(); }

    std::vector<std::unique_ptr<CoverWindow>> covers;
};
} // namespace

TEST_F(CoveredWindow, CoveringWindowsStopTheDrawingUntilMovedAway)
{
    auto& hero = content->hero;
    const auto area = editorArea();
    ASSERT_FALSE(area.isEmpty());

    const struct
    {
        const char* what;
        std::vector<juce::Rectangle<int>> windows;
    } ways[] = {
        { "one window over all of it", { area.expanded(20) } },
        { "two windows that together cover it",
          { area.withWidth(area.getWidth() / 2 + 1).expanded(10, 10), area.withTrimmedLeft(area.getWidth() / 2).expanded(10, 10) } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.what);
        frameAfterTheWatchAsksAgain();
        ASSERT_TRUE(testing_support::pumpUntil([this] { return latestFrameDrawn(); }));
        EXPECT_FALSE(covered());

        for (const auto& window : way.windows)
            cover(window);
        EXPECT_TRUE(covered());
        frameAfterTheWatchAsksAgain();
        testing_support::pumpFor(150); // repaints asked for before may still be painted meanwhile

        const int painted = hero.paintedFrame;
        const int frames = hero.frameCount;
        timerTicks(5);
        frameAfterTheWatchAsksAgain();
        EXPECT_EQ(hero.paintedFrame, painted) << "a covered window painted a frame";
        EXPECT_GE(hero.frameCount, frames + 6) << "the model stops while covered";

        // Moved away, the next time the watch asks the frame is drawn at once.
        for (auto& window : covers)
            window->setTopLeftPosition(area.getRight() + 40, window->getY());
        testing_support::pumpFor(80);
        EXPECT_FALSE(covered());
        frameAfterTheWatchAsksAgain();
        EXPECT_TRUE(testing_support::pumpUntil([this] { return latestFrameDrawn(); }));
        covers.clear();
    }
}

TEST_F(CoveredWindow, WindowsItMayShowThroughOrPastDoNotStopTheDrawing)
{
    WindowManagerState windowManager;
    const auto area = editorArea();

    const struct
    {
        const char* what;
        std::function<bool()> place; // false when the display cannot make such a window
    } ways[] = {
        { "a window over all but a strip of it", [&] { cover(area.withTrimmedRight(12).expanded(0, 10)); return true; } },
        { "a window beneath it", [&] {
             auto& window = cover(area.expanded(20));
             if (! windowManager.ready())
                 return false;
             windowManager.lower(window.getPeer()->getNativeHandle());
             return true;
         } },
        { "a window asking for 3/4 opacity", [&] {
             auto& window = cover(area.expanded(20));
             if (! windowManager.ready())
                 return false;
             windowManager.setOpacity(window.getPeer()->getNativeHandle(), 0xc0000000UL);
             return true;
         } },
        { "a 32-bit window", [&] {
             auto& window = cover(area.expanded(20), juce::ComponentPeer::windowIsSemiTransparent);
             return windowManager.ready() && windowManager.depthOf(window.getPeer()->getNativeHandle()) == 32;
         } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.what);
        if (! way.place())
        {
            covers.clear();
            continue;
        }
        EXPECT_FALSE(covered());
        frameAfterTheWatchAsksAgain();
        EXPECT_TRUE(testing_support::pumpUntil([this] { return latestFrameDrawn(); }));
        const int painted = content->hero.paintedFrame;
        timerTicks(2);
        testing_support::pumpUntil([this] { return latestFrameDrawn(); });
        EXPECT_GT(content->hero.paintedFrame, painted);
        covers.clear();
        testing_support::pumpFor(40);
    }
}
