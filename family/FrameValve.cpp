// Halves an animation's frame rate while its frames (tick plus paints) cost too much, with hysteresis.
#include "FrameValve.h"

namespace tulo
{
FrameValve::FrameValve(juce::Component& watched, Clock clock)
    : component(watched), now(clock ? std::move(clock) : Clock([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

void FrameValve::paintBegan()
{
    if (paintStart < 0.0)
        paintStart = now();
}

void FrameValve::paintEnded()
{
    if (paintStart < 0.0)
        return;
    paintMs += now() - paintStart;
    paintStart = -1.0;
}

FrameValve::Frame::Frame(FrameValve& valveToUse) : valve(valveToUse), start(valveToUse.now())
{
    valve.skipping = ! valve.skipping && valve.engaged;
}

FrameValve::Frame::~Frame()
{
    valve.endFrame(start);
}

void FrameValve::endFrame(double start)
{
    // No paint runs during a frame's tick: a start left without its end (a paint of the child alone,
    // outside the owner) is dropped, so it cannot stretch a later paint.
    paintStart = -1.0;
    tickMs += now() - start;
    ++frames;
    if (skipping)
        return;

    const double cost = tickMs / frames + paintMs;
    frames = 0;
    paintMs = 0.0;
    tickMs = 0.0;
    smoothedMs += (cost - smoothedMs) * 0.05;

    if (engaged && smoothedMs < releaseMs)
        engaged = false;
    else if (! engaged && smoothedMs > engageMs)
        engaged = true;
}
} // namespace tulo
