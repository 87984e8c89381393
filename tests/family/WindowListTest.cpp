// The window list's cover: the union of the opaque windows above must take every visible pixel, and the
// watch asks the window system at most once per interval.
#include "FamilyTestSupport.h"
#include "MessagePump.h" // the window-manager atoms a bare display lacks, made before a window goes on the desktop
#include "WindowList.h"

#include <gtest/gtest.h>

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
