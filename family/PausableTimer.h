// A message-thread timer its owner pauses while nothing it keeps up to date can be seen.
#pragma once

#include <juce_events/juce_events.h>

namespace tulo
{
// A paused timer keeps its interval; resumed, it restarts with it and runs one callback at once, so what it
// keeps up to date catches up before anyone looks. A timer that was not running stays stopped either way.
class PausableTimer : public juce::Timer
{
public:
    void setPaused(bool shouldPause)
    {
        if (shouldPause == paused)
            return;
        paused = shouldPause;
        if (paused)
        {
            pausedInterval = getTimerInterval();
            stopTimer();
        }
        else if (pausedInterval > 0)
        {
            startTimer(pausedInterval);
            timerCallback();
        }
    }

    bool isPaused() const { return paused; }

private:
    bool paused = false;
    int pausedInterval = 0;
};
} // namespace tulo
