// The star field's image: stars rendered pixel by pixel at the display scale, redrawn on every second frame.
#pragma once

#include "DeviceStars.h"
#include "HeroStars.h"
#include "SceneColour.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace NimbetUI::starField
{
// The scene view's star image and its bookkeeping.
struct Canvas
{
    juce::Image& starCache;
    bool& starsStale;                  // the last frame re-used the image: the next one redraws
    bool& starsValid;                  // the image holds a complete drawing
    std::vector<int>& litStarPixels;   // y * W + x of every pixel lit by the last redraw, each once
    juce::RectangleList<int>& litArea; // view pixels round every star of the last redraw
    // The image resampled to the device's pixels where they differ; without it the context resamples the
    // whole image, and only a paint of whole rows shows what a whole repaint shows.
    DeviceStars* onDevice = nullptr;
};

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

// Brings the star image up to date for a view of w x h at display scale s (1 or 2), `oneToOne` when its
// pixels are the device's: a new frame redraws the stars when the image is new or the last frame re-used it;
// otherwise only a replaced image is drawn. True when the stars were redrawn (the lit area changed).
bool update(Canvas canvas, const std::vector<HeroStar>& stars, const Light& light, int w, int h, float s,
            bool oneToOne, bool newFrame = true);

// Brings the image up to date as `update` does, then draws it within `area`, the view's clip the stars are
// drawn within: where the image is resampled, every clip shows the star pixels a paint of the whole area shows.
void draw(juce::Graphics& g, Canvas canvas, const std::vector<HeroStar>& stars, const Light& light, int w, int h,
          float s, juce::Rectangle<int> area, bool newFrame = true);

// The same within the whole view.
void draw(juce::Graphics& g, Canvas canvas, const std::vector<HeroStar>& stars, const Light& light, int w, int h,
          float s, bool newFrame = true);

// The length of (dx, dy) for finite values, as std::hypot gives it for floats (the squares summed in double,
// the root rounded once to float), but written out, so it is inlined into the star loops.
float distance(float dx, float dy);

// Adds `alpha` of `colour` into pixel (x, y); pixels outside the image and alphas below 0.004 are ignored.
// A pixel lit from transparent is listed in `lit` so the next redraw can clear it.
void plotStar(juce::Image::BitmapData& pixels, std::vector<int>& lit, int x, int y, juce::Colour colour, float alpha);
} // namespace NimbetUI::starField
