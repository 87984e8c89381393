// The bypass button of the header row: an LED that lights while the sound passes through untouched.
#include "BypassButton.h"

#include "Deck9.h"

namespace NimbetUI
{
BypassButton::BypassButton(juce::AudioProcessorValueTreeState& state)
    : parameter(state.getParameter("bypass")), attachment(*parameter, [this](float) { repaint(); }, nullptr)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
    attachment.sendInitialUpdate();
}

void BypassButton::mouseDown(const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture(parameter->convertFrom0to1(parameter->getValue() >= 0.5f ? 0.0f : 1.0f));
}

void BypassButton::paint(juce::Graphics& g)
{
    const bool bypassed = parameter->getValue() >= 0.5f;
    look::deck9::drawButton(g, getLocalBounds().toFloat(), bypassed ? "BYPASSED" : "BYPASS", bypassed,
                            isMouseOver(), true, true);
}
} // namespace NimbetUI
