// The header row's randomise button, drawn in the deck9 style; its owner sets the click.
#include "RandomButton.h"

#include "Deck9.h"

namespace NimbetUI
{
void RandomButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    look::deck9::drawButton(g, getLocalBounds().toFloat(), "RANDOM", false, highlighted || down, false, true);
}
} // namespace NimbetUI
