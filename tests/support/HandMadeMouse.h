// Mouse events built by hand, for driving a component's mouse handlers without a display.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
// A press (or release) at `at`, in `target`'s coordinates, with the given modifiers.
inline juce::MouseEvent mouseAt(juce::Component& target, juce::Point<float> at,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, at, now, 1, false);
}
} // namespace testing_support
