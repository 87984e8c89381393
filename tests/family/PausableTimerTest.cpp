// A paused timer calls back no more; resumed, it calls back at once and then at its old interval again.
#include "FamilyTestSupport.h"
#include "PausableTimer.h"

#include <gtest/gtest.h>

namespace
{
struct CountingTimer : tulo::PausableTimer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST(PausableTimer, PausedItStopsAndResumedItCatchesUpAtOnceAtItsOldInterval)
{
    CountingTimer timer;
    timer.startTimer(20);
    familytest::pumpMessages(100);
    EXPECT_GT(timer.calls, 0) << "running";

    timer.setPaused(true);
    timer.setPaused(true); // a second pause changes nothing
    EXPECT_TRUE(timer.isPaused());
    EXPECT_FALSE(timer.isTimerRunning());
    const int beforePause = timer.calls;
    familytest::pumpMessages(100);
    EXPECT_EQ(timer.calls, beforePause) << "a paused timer called back";

    timer.setPaused(false);
    EXPECT_EQ(timer.calls, beforePause + 1) << "resumed, it catches up at once";
    EXPECT_TRUE(timer.isTimerRunning());
    EXPECT_EQ(timer.getTimerInterval(), 20);
    timer.setPaused(false);
    EXPECT_EQ(timer.calls, beforePause + 1) << "resuming a running timer calls nothing";
    familytest::pumpMessages(100);
    EXPECT_GT(timer.calls, beforePause + 1);
}

TEST(PausableTimer, ATimerThatWasNotRunningStaysStopped)
{
    CountingTimer timer;
    timer.setPaused(true);
    timer.setPaused(false);
    EXPECT_FALSE(timer.isTimerRunning());
    EXPECT_EQ(timer.calls, 0);
}
