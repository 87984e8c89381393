// The header row's undo button, drawn in the deck9 style; its owner sets the click and the enabled state.
#include "UndoButton.h"

#include "Deck9.h"

namespace NimbetUI
{
void UndoButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    look::deck9::drawButton(g, getLocalBounds().toFloat(), "UNDO", false, highlighted || down, false, isEnabled());
}
} // namespace NimbetUI
