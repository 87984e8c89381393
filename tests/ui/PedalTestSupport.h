// Helpers of the pedal tests: hand-built mouse events, painting a component into an image, parameter access
// by plain value, and a listener that counts host writes and gestures.
#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pedal_test
{
inline juce::MouseEvent mouseAt(juce::Component& target, juce::Point<float> position,
                                juce::Point<float> downPosition, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, downPosition, now, 1, position != downPosition);
}

inline juce::MouseEvent mouseAt(juce::Component& target, juce::Point<float> position)
{
    return mouseAt(target, position, position);
}

// The component painted at scale 1 into an RGB image of its size.
inline juce::Image paintedImage(juce::Component& component)
{
    juce::Image image(juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}

inline float plain(NimbetProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue(id)->load();
}

inline void setPlain(NimbetProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Counts the host-visible writes and gesture begins of one processor.
struct HostWrites : juce::AudioProcessorListener
{
    explicit HostWrites(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostWrites() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++writes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }

    juce::AudioProcessor& processor;
    int writes = 0;
    int gestures = 0;
};
} // namespace pedal_test
