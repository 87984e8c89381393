// The star field's image: stars rendered pixel by pixel at the display scale, redrawn on every second frame.
#pragma once

#include "HeroStars.h"
#include "SceneColour.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace NimbetUI
{
class StarCanvas
{
public:
    // What the stars read of the frame: how the sound pushes and lights them, and the scene's colour and time.
    struct Light
    {
        float massiveAmount = 0.0f;
        float scopeLevel = 0.0f;
        float meterGlow = 0.0f;
        float detailGlow = 0.0f;
        float time = 0.0f;
        SceneRGB colour;
    };

    // Redraws the image when it is new or the last frame re-used it, then draws it over a view of w x h at
    // display scale s (1 or 2).
    void draw(juce::Graphics& g, const std::vector<HeroStar>& stars, const Light& light, int w, int h, float s);

    // Adds `alpha` of `colour` into pixel (x, y); pixels outside the image and alphas below 0.004 are
    // ignored. A pixel lit from transparent is listed in `lit` so the next redraw can clear it.
    static void plotStar(juce::Image::BitmapData& pixels, std::vector<int>& lit, int x, int y, juce::Colour colour,
                         float alpha);

    juce::Image starCache;
    bool starsStale = false;
    bool starsValid = false;
    // y * W + x of every pixel lit since the last redraw; always indices into the current image.
    std::vector<int> litStarPixels;

private:
    void redraw(const std::vector<HeroStar>& stars, const Light& light, int w, int h, float s);
};
} // namespace NimbetUI
