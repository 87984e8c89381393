// The padlock beside the mix knob: closed on a faint disc while the mix is kept across presets.
#include "LockButton.h"

#include "Deck9.h"
#include "NimbetColours.h"

namespace NimbetUI
{
namespace deck9 = look::deck9;

// Toggles one parameter on press and draws a padlock from its current value, without keeping a
// state of its own. The attachment repaints the button when the parameter changes, so a change
// made elsewhere also moves the shackle.
LockButton::LockButton(juce::AudioProcessorValueTreeState& state, const char* parameterId)
    : parameter(state.getParameter(parameterId)), attachment(*parameter, [this](float) { repaint(); }, nullptr)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
    attachment.sendInitialUpdate();
}

void LockButton::mouseDown(const juce::MouseEvent&)
{
    // A value of exactly 0.5 counts as on and is switched off, matching the test in paint().
    attachment.setValueAsCompleteGesture(parameter->convertFrom0to1(parameter->getValue() >= 0.5f ? 0.0f : 1.0f));
}

void LockButton::paint(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cx = w / 2.0f, cy = h / 2.0f;
    const bool locked = parameter->getValue() >= 0.5f;
    const auto colour = locked ? deck9::accent : isMouseOver() ? colours::text : deck9::faint;

    if (locked)
    {
        g.setColour(deck9::accent.withAlpha(0.12f));
        // Held at zero so that a button under 2 px gets no negative size.
        g.fillEllipse(1.0f, 1.0f, std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f));
    }
    // Opening raises the shackle by 2.5 px, from cy - 4 to cy - 6.5 at its shoulders.
    const float lift = locked ? 0.0f : 2.5f;

    g.setColour(colour);
    g.fillRoundedRectangle(cx - 4.5f, cy - 1.5f, 9.0f, 7.0f, 1.5f);

    juce::Path shackle;
    shackle.startNewSubPath(cx - 2.5f, cy - 1.5f);
    shackle.lineTo(cx - 2.5f, cy - 4.0f - lift);
    shackle.quadraticTo(cx, cy - 8.5f - lift, cx + 2.5f, cy - 4.0f - lift);
    // The right leg reaches the body just when locked; open, it ends in the air.
    if (locked)
        shackle.lineTo(cx + 2.5f, cy - 1.5f);
    g.strokePath(shackle, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace NimbetUI
