// The nimbet's outline drawn from its kept coverage is the context's own circle, pixel for pixel.
#include "OutlineRing.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

namespace
{
// A backdrop with some colour in every pixel, so the outline's blend over it shows.
juce::Image backdrop(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff203040), 0.0f, 0.0f, juce::Colour(0xff101418),
                                           (float) width, (float) height, false));
    g.fillAll();
    return image;
}

int differingPixels(const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return differing;
}
} // namespace

// Device scales of the scene's zooms and display scales, offset by fractions; clips holding the whole
// circle (also with holes, which cut the kept coverage as they cut the context's) and clips cutting it.
// One ring draws every case twice in a row, so its coverage is made, kept and remade as the scale changes.
TEST(OutlineRing, DrawsTheContextsCircleBitForBit)
{
    struct Case
    {
        float scale, dx, dy;
        juce::Rectangle<int> clip; // in device pixels
        bool hole;
    };
    const juce::Rectangle<int> whole { 0, 0, 1100, 900 };
    const Case cases[] = { { 0.9f, 0.0f, 0.0f, whole, false },   { 1.0f, 0.0f, 0.0f, whole, false },
                           { 1.5f, 0.25f, 0.5f, whole, false },  { 2.0f, 0.0f, 0.0f, whole, false },
                           { 0.9f, 0.3f, 0.7f, whole, true },    { 1.25f, 0.0f, 0.0f, { 0, 0, 1100, 300 }, false },
                           { 0.9f, 0.0f, 0.0f, { 450, 100, 200, 200 }, false }, { 0.9f, 0.0f, 0.0f, whole, false } };
    const juce::Rectangle<float> circle { 433.0f, 61.0f, 402.0f, 402.0f };
    const juce::Colour colour(0x12ffffff);

    for (const bool plain : { false, true })
    {
        NimbetUI::scenePaths::setVector(plain ? NimbetUI::scenePaths::Vector::plain : NimbetUI::scenePaths::Vector::avx2);
        NimbetUI::OutlineRing ring;
        for (const auto& c : cases)
        {
            const auto paint = [&](juce::Image& image, bool kept) {
                juce::Graphics g(image);
                g.reduceClipRegion(c.clip);
                if (c.hole)
                    g.excludeClipRegion({ 500, 200, 100, 40 });
                g.addTransform(juce::AffineTransform::scale(c.scale).translated(c.dx, c.dy));
                if (kept)
                    ring.draw(g, circle, 1.0f, colour);
                else
                {
                    g.setColour(colour);
                    g.drawEllipse(circle, 1.0f);
                }
            };
            auto expected = backdrop(whole.getWidth(), whole.getHeight());
            paint(expected, false);
            for (int paintNumber = 0; paintNumber < 2; ++paintNumber)
            {
                auto drawn = backdrop(whole.getWidth(), whole.getHeight());
                paint(drawn, true);
                EXPECT_EQ(differingPixels(drawn, expected), 0)
                    << "scale " << c.scale << " clip " << c.clip.toString() << " paint " << paintNumber << " plain " << plain;
            }
        }
    }
    NimbetUI::scenePaths::setVector(NimbetUI::scenePaths::Vector::avx2);
}
