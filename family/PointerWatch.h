// Where the mouse events over a component and its children last put the pointer, on the screen.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tulo
{
// The pointer moves only by events the window system sends the window it is over (motion, crossings, button
// presses, also while a drag holds it): between them it stays where the last one put it, so reading it from
// there costs nothing, where asking the window system is a round trip. Listen to a component with
// `component.addMouseListener(&watch, true)`.
class PointerWatch : public juce::MouseListener
{
public:
    // The screen position of the last event, in logical pixels; nothing before the first.
    std::optional<juce::Point<float>> screenPosition() const { return position; }

    void mouseEnter(const juce::MouseEvent& e) override { take(e); }
    void mouseExit(const juce::MouseEvent& e) override { take(e); }
    void mouseMove(const juce::MouseEvent& e) override { take(e); }
    void mouseDown(const juce::MouseEvent& e) override { take(e); }
    void mouseDrag(const juce::MouseEvent& e) override { take(e); }
    void mouseUp(const juce::MouseEvent& e) override { take(e); }

private:
    void take(const juce::MouseEvent& e)
    {
        if (e.eventComponent != nullptr)
            position = e.eventComponent->localPointToGlobal(e.position);
    }

    std::optional<juce::Point<float>> position;
};
} // namespace tulo
