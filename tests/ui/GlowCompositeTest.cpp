// A group of glow layers drawn straight into a software context is the group drawn through a scratch image.
#include "GlowComposite.h"
#include "HeroGlow.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <random>

namespace scenePaths = NimbetUI::scenePaths;
using NimbetUI::GlowLayer;

namespace
{
// A layer lit by a scatter of `dots` soft dots, converted as a frame converts it.
void light(GlowLayer& layer, juce::Rectangle<float> area, float scale, unsigned seed, int dots = 40)
{
    layer.setUp(area, scale, GlowLayer::none);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < dots; ++i)
        layer.stamp(area.getX() + unit(random) * area.getWidth(), area.getY() + unit(random) * area.getHeight(),
                    2.0f + 30.0f * unit(random), { 255.0f * unit(random), 180.0f, 90.0f * unit(random) },
                    unit(random));
    layer.toImage();
}
} // namespace

// Densely lit layers, and sparsely lit ones whose rows are drawn only where their spans reach: after a
// second frame too, when the first frame's dots have gone dark.
TEST(GlowComposite, DrawnStraightIntoTheContextEqualsTheScratchImage)
{
    for (const int dots : { 40, 4 })
        for (const int frames : { 1, 2 })
            for (const float zoom : { 0.9f, 1.0f, 1.5f, 2.0f })
                for (const int clipKind : { 0, 1, 2 })
                {
                    // No clip, rectangles with gaps, and a round clip whose edge covers pixels partly.
                    const bool gaps = clipKind == 1;
                    GlowLayer wide, fine;
                    for (int frame = 0; frame < frames; ++frame)
                    {
                        light(wide, NimbetUI::heroGlow::fullArea, 0.5f, 3u + 10u * (unsigned) frame, dots);
                        light(fine, { -200.0f, -150.0f, 300.0f, 260.0f }, zoom > 1.4f ? 2.0f : 1.0f, 4u + 10u * (unsigned) frame,
                              dots);
                    }

                    std::vector<juce::Image> pictures;
                    for (const bool direct : { true, false })
                    {
                        // Without the plain paths' slower blend, the composite takes the scratch image; the blend itself
                        // is the same bit for bit on every path.
                        scenePaths::setVector(direct ? scenePaths::Vector::avx2 : scenePaths::Vector::plain);
                        juce::Image picture(juce::Image::ARGB, (int) (1300 * zoom), (int) (560 * zoom), true);
                        {
                            juce::Graphics g(picture);
                            g.fillAll(juce::Colour(0xff203040));
                            g.addTransform(juce::AffineTransform::scale(zoom));
                            if (gaps)
                            {
                                juce::RectangleList<int> clip({ 10, 30, 500, 200 });
                                clip.add({ 700, 100, 300, 400 });
                                g.reduceClipRegion(clip);
                            }
                            if (clipKind == 2)
                            {
                                juce::Path round;
                                round.addEllipse(80.3f, 20.7f, 1000.0f, 480.0f);
                                g.reduceClipRegion(round);
                            }
                            NimbetUI::GlowComposite composite;
                            composite.draw(g, { &wide, &fine });
                        }
                        pictures.push_back(picture);
                    }
                    scenePaths::setVector(scenePaths::Vector::avx2);

                    const juce::Image::BitmapData a(pictures[0], juce::Image::BitmapData::readOnly);
                    const juce::Image::BitmapData b(pictures[1], juce::Image::BitmapData::readOnly);
                    int differing = 0, lit = 0;
                    for (int y = 0; y < pictures[0].getHeight(); ++y)
                        for (int x = 0; x < pictures[0].getWidth(); ++x)
                        {
                            const auto pa = *reinterpret_cast<const juce::uint32*>(a.getPixelPointer(x, y));
                            differing += pa != *reinterpret_cast<const juce::uint32*>(b.getPixelPointer(x, y)) ? 1 : 0;
                            lit += pa != 0xff203040u ? 1 : 0;
                        }
                    EXPECT_GT(lit, 1000) << zoom;
                    EXPECT_EQ(differing, 0) << "zoom " << zoom << " clip " << clipKind << ", " << dots << " dots, frame "
                                            << frames;
                }
}
