// The sample strip's waveform: the user's sound with the marker, its spread, the voices' playheads
// and the recording's progress; pressing and dragging moves the marker.
#pragma once

#include "PaintCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace NimbetUI
{
class SampleStrip;

class SampleWave : public juce::Component
{
public:
    explicit SampleWave(SampleStrip& owner);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    // The marker position for a mouse x over the waveform area, held to 0..1; empty when the area has
    // no width, so a tiny strip never divides by zero.
    static std::optional<float> positionAt(float x, int width);

    // The closed outline of the peaks over a waveform area of the given size: along the tops from left to
    // right, back along the bottoms.
    static juce::Path peakOutline(const std::vector<float>& peaks, float width, float height);

    SampleStrip& strip;
    bool dragging = false;
    juce::Image cache;     // the waveform path, pre-rendered at the context's pixel scale
    juce::String cacheKey; // what the cache was rendered for
    // Everything under the playheads and the marker (the whole empty state), kept while it stays the same.
    look::PaintCache base;

private:
    void paintEmpty(juce::Graphics& g, float w, float h);
    void paintLoadedBase(juce::Graphics& g, float w, float h, float marker, float spread);
    void paintLoadedTop(juce::Graphics& g, float w, float h, float marker);
    void paintProgress(juce::Graphics& g, float w, float h);
    void renderCache(float scale, float marker, float spread);
    void dragTo(float x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SampleWave)
};
} // namespace NimbetUI
