// The frame-cost valve: engages above 10 ms of smoothed cost, then skips every other frame, releases below 5 ms.
#include "FrameValve.h"

#include <gtest/gtest.h>

namespace
{
struct ValveFixture : ::testing::Test
{
    juce::Component component;
    double clock = 1000.0;
    tulo::FrameValve valve { component, [this] { return clock; } };

    // One frame whose tick takes `tickMs` when it runs; true when it ran.
    bool frame(double tickMs)
    {
        tulo::FrameValve::Frame f(valve);
        const bool ran = ! f.skipped();
        if (ran)
            clock += tickMs;
        return ran;
    }

    // The owner's paint after a frame, as the repaints the tick asked for arrive.
    void paint(double ms)
    {
        valve.paintBegan();
        clock += ms;
        valve.paintEnded();
    }
};
} // namespace

TEST_F(ValveFixture, EngagesAfterTheFourteenthFrameAtTwentyMilliseconds)
{
    for (int n = 1; n <= 13; ++n)
    {
        EXPECT_TRUE(frame(20.0)) << n;
        EXPECT_FALSE(valve.isEngaged()) << n;
    }
    EXPECT_TRUE(frame(20.0));
    EXPECT_TRUE(valve.isEngaged());

    // From then on every other frame is skipped.
    std::vector<bool> ran;
    for (int n = 0; n < 6; ++n)
        ran.push_back(frame(20.0));
    EXPECT_EQ(ran, (std::vector<bool> { false, true, false, true, false, true }));
}

TEST_F(ValveFixture, StaysEngagedAtSixAndReleasesBelowFive)
{
    while (! valve.isEngaged())
        frame(20.0);

    // Evaluated only on the frames that run, averaging the tick over the two frames.
    for (int n = 0; n < 200; ++n)
        frame(12.0); // the skipped frame adds no time: (12 + 0) / 2 = 6 ms per evaluation
    EXPECT_TRUE(valve.isEngaged());
    EXPECT_NEAR(valve.getSmoothedMs(), 6.0, 0.05);

    int frames = 0;
    while (valve.isEngaged() && frames < 400)
    {
        frame(8.0); // 4 ms per evaluation
        ++frames;
    }
    EXPECT_FALSE(valve.isEngaged());
    EXPECT_LT(valve.getSmoothedMs(), 5.0);
    EXPECT_GT(valve.getSmoothedMs(), 4.9);
    EXPECT_TRUE(frame(8.0));
    EXPECT_TRUE(frame(8.0));
}

TEST_F(ValveFixture, PaintTimeCountsAsFrameCost)
{
    paint(12.0);
    frame(0.0);
    EXPECT_NEAR(valve.getSmoothedMs(), 12.0 * 0.05, 1e-9);

    // A paint that ends without having begun adds nothing.
    valve.paintEnded();
    frame(0.0);
    EXPECT_NEAR(valve.getSmoothedMs(), 0.6 * 0.95, 1e-9);
}

// An opaque child reports the start of its paint too: the owner's paint, when it also ran, keeps its start.
TEST_F(ValveFixture, ASecondStartDuringAPaintKeepsTheFirst)
{
    valve.paintBegan();
    clock += 3.0;
    valve.paintBegan();
    clock += 9.0;
    valve.paintEnded();
    frame(0.0);
    EXPECT_NEAR(valve.getSmoothedMs(), 12.0 * 0.05, 1e-9);

    // A start whose paint never ended is dropped at the frame's end.
    valve.paintBegan();
    clock += 50.0;
    frame(0.0);
    paint(2.0);
    frame(0.0);
    EXPECT_NEAR(valve.getSmoothedMs(), (0.6 * 0.95) * 0.95 + 2.0 * 0.05, 1e-9);
}
