// A software light buffer of the scene: soft dots add up in floats and the changed spans become an ARGB image.
#pragma once

#include "SceneColour.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace NimbetUI
{
class GlowLayer
{
public:
    enum Clip
    {
        none = 0,
        disc = 1
    };

    // A pixel box; minimums of 2^30 and maximums of -1 mean nothing was touched.
    struct Box
    {
        int minX, minY, maxX, maxY;
        bool isEmpty() const { return minX > maxX || minY > maxY; }
    };

    static constexpr int untouchedMin = 1073741824;
    static constexpr int untouchedMax = -1;
    static constexpr int polarBins = 512;

    // Sizes the buffers for `area` (scene units relative to the nimbet centre) at `scale` pixels per unit;
    // does nothing when size, area and clip are unchanged, so the light accumulated so far stays.
    void setUp(juce::Rectangle<float> area, float scale, Clip clip);

    // Adds a soft dot of `radius` scene units at (x, y), brightest at its centre, cut by the clip mask.
    void stamp(float x, float y, float radius, SceneRGB colour, float alpha);

    // Fills the per-pixel polar tables once per set-up.
    void ensurePolar();

    // Converts what changed since the last conversion (and what changed before it) into `image`, then
    // decays the buffer by `persistence`.
    void toImage();

    juce::Rectangle<float> area;
    float scale = 1.0f;
    Clip clip = none;
    float persistence = 0.0f;
    int width = 0, height = 0;
    std::vector<float> rgb;
    std::vector<float> mask;
    juce::Image image;
    std::vector<float> cacheA, cacheB, cacheC;
    float cacheKey = -1.0f;
    std::vector<float> polarRadius;
    std::vector<unsigned short> polarBin;
    Box dirty { untouchedMin, untouchedMin, untouchedMax, untouchedMax };
    Box lastDirty { 0, 0, -1, -1 };
    std::vector<int> rowMin, rowMax;
    std::vector<int> lastRowMin, lastRowMax;
    // Per row, the columns where the disc's mask is exactly one (every column without the disc).
    std::vector<int> fullMin, fullMax;
    // One dot's squared column and row distances, with room for a group of eight past the last of either.
    std::vector<float> columnD2, rowD2;

private:
    void fillMask();
    void findFullSpans();
    void convertPixel(int x, int y, juce::uint32* pixel);
    // Converts pixels first..last of row y into out[0..], four or eight at a time where the processor can.
    void convertSpan(int y, int first, int last, juce::uint32* out);
};
} // namespace NimbetUI
