// Records every area a component asks to have repainted, as its cached image is told of them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace testing_support
{
// Installed with setCachedComponentImage (the component then owns it), it hears each repaint before anything is
// drawn: a repaint of a part as that area in the component's space, a repaint of everything as `whole`.
struct RepaintLog : juce::CachedComponentImage
{
    explicit RepaintLog(juce::Rectangle<int> wholeArea) : whole(wholeArea) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back(whole);
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}

    juce::Rectangle<int> whole;
    std::vector<juce::Rectangle<int>> areas;
};
} // namespace testing_support
