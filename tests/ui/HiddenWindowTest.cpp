// A window nobody can see draws nothing: the scene's model keeps stepping, but no paint (and so no glow
// layer fill or conversion) runs until the window shows again, whose first frame is then drawn.
#include "UiFixture.h"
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
        if (open != nullptr && intern != nullptr && change != nullptr && remove != nullptr && sync != nullptr)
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

private:
    // Kept open to the end: an X server that loses its last client resets.
    void* display = nullptr;
    unsigned long (*intern)(void*, const char*, int) = nullptr;
    int (*change)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int) = nullptr;
    int (*remove)(void*, unsigned long, unsigned long) = nullptr;
    int (*sync)(void*, int) = nullptr;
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
        EXPECT_TRUE(testing_support::pumpUntil([this] { return latestFrameDrawn(); }, 1000));
        EXPECT_FLOAT_EQ(hero.clock - clockBefore, 0.1f);
    }
}

TEST_F(HiddenWindow, AComponentWithoutAWindowIsNotHidden)
{
    // Off-screen pictures (tests, benches) paint a content that has no window: its frames stay whole.
    content->removeFromDesktop();
    EXPECT_FALSE(tulo::windowvisibility::isInHiddenWindow(*content));
}
