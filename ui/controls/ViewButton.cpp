// The footer's button that switches between the scene view and the pedal view.
#include "ViewButton.h"

#include "Deck9.h"

namespace NimbetUI
{
ViewButton::ViewButton()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
}

void ViewButton::mouseDown(const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void ViewButton::paint(juce::Graphics& g)
{
    look::deck9::drawButton(g, getLocalBounds().toFloat(), showingPedal ? "FULL VIEW" : "PEDAL", false, isMouseOver(),
                            false, true);
}
} // namespace NimbetUI
