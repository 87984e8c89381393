// Small helpers of the panel tests: hand-built mouse events, a gesture log and image probes.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace panel_tests
{
// A left-button mouse event on `target` at `at`, pressed at `down`.
inline juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<float> at, juce::Point<float> down,
                                   juce::ModifierKeys extra = {}, int clicks = 1, bool dragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto mods = extra.withFlags(juce::ModifierKeys::leftButtonModifier);
    return juce::MouseEvent(source, at, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, down, now, clicks, dragged);
}

inline juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<float> at)
{
    return mouseEvent(target, at, at);
}

// A press and release on the same spot.
inline void click(juce::Component& target, juce::Point<float> at)
{
    target.mouseDown(mouseEvent(target, at));
    target.mouseUp(mouseEvent(target, at));
}

// Every change gesture's begin and end on the processor's parameters, as "begin <id>" and "end <id>".
struct GestureLog : juce::AudioProcessorListener
{
    explicit GestureLog(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureLog() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        log.add("begin " + idOf(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        log.add("end " + idOf(index));
    }

    juce::String idOf(int index) const
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        return p != nullptr ? p->paramID : juce::String(index);
    }

    juce::AudioProcessor& processor;
    juce::StringArray log;
};

// The component painted alone at scale 1 on black.
inline juce::Image paintAlone(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, std::max(1, c.getWidth()), std::max(1, c.getHeight()), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    c.paintEntireComponent(g, true);
    return image;
}

// Pixels of `area` within `tolerance` of `colour` on each channel.
inline int pixelsNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    int count = 0;
    const auto r = area.getIntersection(image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - colour.getRed()) <= tolerance
                && std::abs(p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs(p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}
} // namespace panel_tests
