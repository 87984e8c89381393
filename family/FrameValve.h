// Halves an animation's frame rate while its frames (tick plus paints) cost too much, with hysteresis.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tulo
{
// The owner wraps each frame in a Frame and reports its own paints: paintBegan() at the start of its
// paint(), paintEnded() at the end of its paintOverChildren(). An opaque child that covers all that needs
// painting skips the owner's paint(), so it calls paintBegan() itself; a paint already begun is kept. Above 10 ms of smoothed cost every other
// frame is skipped; below 5 ms none is.
class FrameValve
{
public:
    using Clock = std::function<double()>; // milliseconds

    explicit FrameValve(juce::Component& component, Clock clock = {});

    class Frame
    {
    public:
        explicit Frame(FrameValve& valve);
        ~Frame();
        bool skipped() const { return valve.skipping; }

    private:
        FrameValve& valve;
        double start;

        JUCE_DECLARE_NON_COPYABLE(Frame)
    };

    void paintBegan();
    void paintEnded();
    void addPaintTime(double milliseconds) { paintMs += milliseconds; }

    bool isEngaged() const { return engaged; }
    double getSmoothedMs() const { return smoothedMs; }

    juce::Component& component;
    const double engageMs = 10.0;
    const double releaseMs = 5.0;

private:
    void endFrame(double start);

    double paintMs = 0.0;
    double tickMs = 0.0;
    double smoothedMs = 0.0;
    int frames = 0;
    bool engaged = false;
    bool skipping = false;
    Clock now;
    double paintStart = -1.0;

    JUCE_DECLARE_NON_COPYABLE(FrameValve)
};
} // namespace tulo
