// A small cross that closes the panel it sits on when clicked.
#include "CloseButton.h"

#include "Deck9.h"

namespace NimbetUI
{
CloseButton::CloseButton()
{
    setRepaintsOnMouseActivity(true);
}

void CloseButton::paint(juce::Graphics& g)
{
    const auto c = getLocalBounds().toFloat().getCentre();
    g.setColour(isMouseOver() ? juce::Colours::white : look::deck9::caption);
    g.drawLine(c.x - 3.5f, c.y - 3.5f, c.x + 3.5f, c.y + 3.5f, 1.3f);
    g.drawLine(c.x - 3.5f, c.y + 3.5f, c.x + 3.5f, c.y - 3.5f, 1.3f);
}

void CloseButton::mouseUp(const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}
} // namespace NimbetUI
