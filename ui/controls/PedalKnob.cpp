// The pedal knob's drag, release, double-click reset and round hit area.
#include "PedalKnob.h"

#include "ParameterGesture.h"

#include <cmath>

namespace NimbetUI
{
// Opens the gesture that mouseDrag writes into and mouseUp closes. With no parameter found,
// nothing opens and both of those do nothing.
void PedalKnob::mouseDown(const juce::MouseEvent&)
{
    if (onGrab)
        onGrab();

    auto* parameter = findParameter ? findParameter() : nullptr;
    if (parameter == nullptr)
        return;

    // Kept for the whole drag, so the gesture closes on the parameter it opened on, whatever
    // findParameter would answer by then.
    dragging = parameter;
    dragStart = parameter->getValue();
    parameter->beginChangeGesture();
}

void PedalKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging == nullptr)
        return;

    // Every step is measured from the press, so dragging back past it returns to the starting value.
    const float dy = static_cast<float>(std::nearbyint(e.position.y - e.mouseDownPosition.y));
    // Up is negative y, hence the minus below: from 0.5, 50 pixels up gives 0.5 + 50 / 200 = 0.75,
    // or 0.55 with Shift.
    const float pixelsPerRange = e.mods.isShiftDown() ? 1000.0f : 200.0f;
    dragging->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, dragStart - dy / pixelsPerRange));

    if (repaintArt)
        repaintArt();
}

void PedalKnob::mouseUp(const juce::MouseEvent&)
{
    if (dragging != nullptr)
        dragging->endChangeGesture();
    dragging = nullptr;
}

void PedalKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    if (auto* parameter = findParameter ? findParameter() : nullptr)
    {
        const float target = parameter->getDefaultValue();
        if (std::abs(parameter->getValue() - target) >= 1.0e-6f)
            tulo::setAsGesture(*parameter, target);
    }
    if (repaintArt)
        repaintArt();
}

bool PedalKnob::hitTest(int x, int y)
{
    // The width gives both centre coordinates and the radius, so on a square component presses in
    // the corners miss the knob.
    const float half = static_cast<float>(getWidth()) * 0.5f;
    return juce::Point<float>(static_cast<float>(x), static_cast<float>(y)).getDistanceFrom({ half, half }) <= half;
}
} // namespace NimbetUI
