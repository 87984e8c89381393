// The footswitch's press, timed release and round hit area.
#include "Footswitch.h"

namespace NimbetUI
{
// Reports a press at once and its length on release through two optional callbacks, and limits the
// mouse to a circle.
Footswitch::Footswitch()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void Footswitch::mouseDown(const juce::MouseEvent&)
{
    // Set before the callback runs, so code called from it already sees the switch down.
    isDown = true;
    pressedAt = juce::Time::getMillisecondCounterHiRes();
    if (onPress)
        onPress();
}

void Footswitch::mouseUp(const juce::MouseEvent&)
{
    isDown = false;
    if (onRelease)
        onRelease((juce::Time::getMillisecondCounterHiRes() - pressedAt) / 1000.0);
}

bool Footswitch::hitTest(int x, int y)
{
    const float half = static_cast<float>(getWidth()) * 0.5f;
    const juce::Point<float> centre(half, static_cast<float>(getHeight()) * 0.5f);
    // The radius is half the width, whatever the height.
    return juce::Point<float>(static_cast<float>(x), static_cast<float>(y)).getDistanceFrom(centre) <= half;
}
} // namespace NimbetUI
