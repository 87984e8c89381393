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

// A layer over `area` lit by `dots` soft dots inside each of `patches` (a part of the area and the seed of
// its dots), converted as a frame converts it; the same layer kept from frame to frame changes only where
// its patches do.
void lightIn(GlowLayer& layer, juce::Rectangle<float> area, float scale,
             std::initializer_list<std::pair<juce::Rectangle<float>, unsigned>> patches, int dots)
{
    layer.setUp(area, scale, GlowLayer::none);
    for (const auto& [patch, seed] : patches)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < dots; ++i)
            layer.stamp(patch.getX() + unit(random) * patch.getWidth(), patch.getY() + unit(random) * patch.getHeight(),
                        2.0f + 20.0f * unit(random), { 200.0f * unit(random), 150.0f, 255.0f * unit(random) },
                        unit(random));
    }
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

// A group of three as the disc's layers are drawn (two layers of one area and scale, then a finer one), whose
// middle layer lights a few rows and only part of each, over frames in which the lit parts move: where the
// upper layers light little of a row, most of it is blended straight from the lowest, and the pixels must
// stay those of the scratch image frame after frame.
TEST(GlowComposite, AGroupWithPartlyLitUpperLayersEqualsTheScratchImageFrameAfterFrame)
{
    const juce::Rectangle<float> disc { -204.0f, -204.0f, 408.0f, 408.0f };
    for (const float zoom : { 0.9f, 1.0f })
        for (const bool gaps : { false, true })
        {
            GlowLayer body, trail, spark;
            for (int frame = 0; frame < 4; ++frame)
            {
                // The body keeps most of its light and changes one patch; the others' patches move.
                const float step = (float) frame;
                lightIn(body, disc, 0.5f, { { disc, 21u }, { { -180.0f + 70.0f * step, -20.0f, 80.0f, 60.0f }, 22u + (unsigned) frame } }, 12);
                lightIn(trail, disc, 0.5f, { { { -150.0f + 60.0f * step, -40.0f + 25.0f * step, 90.0f, 70.0f }, 31u + (unsigned) frame } }, 3);
                lightIn(spark, disc, 1.0f, { { { 60.0f - 50.0f * step, -160.0f + 40.0f * step, 60.0f, 50.0f }, 41u + (unsigned) frame } }, 2);

                std::vector<juce::Image> pictures;
                for (const bool direct : { true, false })
                {
                    scenePaths::setVector(direct ? scenePaths::Vector::avx2 : scenePaths::Vector::plain);
                    juce::Image picture(juce::Image::ARGB, (int) (1300 * zoom), (int) (560 * zoom), true);
                    {
                        juce::Graphics g(picture);
                        g.fillAll(juce::Colour(0xff203040));
                        g.addTransform(juce::AffineTransform::scale(zoom));
                        if (gaps)
                        {
                            juce::RectangleList<int> clip({ 420, 50, 150, 420 });
                            clip.add({ 600, 60, 240, 380 });
                            g.reduceClipRegion(clip);
                        }
                        NimbetUI::GlowComposite composite;
                        composite.draw(g, { &body, &trail, &spark });
                    }
                    pictures.push_back(picture);
                }
                scenePaths::setVector(scenePaths::Vector::avx2);

                const juce::Image::BitmapData a(pictures[0], juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData b(pictures[1], juce::Image::BitmapData::readOnly);
                int differing = 0;
                for (int y = 0; y < pictures[0].getHeight(); ++y)
                    for (int x = 0; x < pictures[0].getWidth(); ++x)
                        differing += *reinterpret_cast<const juce::uint32*>(a.getPixelPointer(x, y))
                                             != *reinterpret_cast<const juce::uint32*>(b.getPixelPointer(x, y))
                                         ? 1
                                         : 0;
                EXPECT_EQ(differing, 0) << "zoom " << zoom << (gaps ? ", gaps" : "") << ", frame " << frame;
            }
        }
}

// One composite drawing several groups frame after frame, as the scene's view does, through clips that move
// between frames (so a layer is drawn over another region each time, or over the same one again), and with
// a layer drawn in two groups of one frame: every picture equals the one fresh composites draw.
TEST(GlowComposite, AKeptCompositeDrawsWhatFreshOnesDrawFrameAfterFrame)
{
    const juce::Rectangle<float> disc { -204.0f, -204.0f, 408.0f, 408.0f };
    const juce::Rectangle<int> clips[] = { { 0, 0, 1300, 560 }, { 420, 50, 300, 420 }, { 380, 40, 500, 300 },
                                           { 420, 50, 300, 420 }, { 0, 0, 1300, 560 } };
    for (const float zoom : { 0.9f, 1.0f })
    {
        GlowLayer wide, body, fine;
        NimbetUI::GlowComposite kept;
        for (int frame = 0; frame < (int) std::size(clips); ++frame)
        {
            const auto seed = (unsigned) frame;
            light(wide, NimbetUI::heroGlow::fullArea, 0.5f, 50u + seed, 30);
            lightIn(body, disc, 0.5f, { { { -150.0f + 40.0f * (float) frame, -100.0f, 120.0f, 150.0f }, 60u + seed } }, 6);
            lightIn(fine, disc, 1.0f, { { { 40.0f - 30.0f * (float) frame, -120.0f, 90.0f, 80.0f }, 70u + seed } }, 4);

            std::vector<juce::Image> pictures;
            for (const bool keep : { true, false })
            {
                juce::Image picture(juce::Image::ARGB, (int) (1300 * zoom), (int) (560 * zoom), true);
                {
                    juce::Graphics g(picture);
                    g.fillAll(juce::Colour(0xff203040));
                    g.addTransform(juce::AffineTransform::scale(zoom));
                    g.reduceClipRegion(clips[(size_t) frame]);
                    const auto group = [&](std::initializer_list<const GlowLayer*> layers) {
                        if (keep)
                            kept.draw(g, layers);
                        else
                            NimbetUI::GlowComposite().draw(g, layers);
                    };
                    group({ &wide, &body });
                    group({ &body, &fine });
                    group({ &fine });
                    group({ &wide, &body, &fine });
                }
                pictures.push_back(picture);
            }

            const juce::Image::BitmapData a(pictures[0], juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b(pictures[1], juce::Image::BitmapData::readOnly);
            int differing = 0;
            for (int y = 0; y < pictures[0].getHeight(); ++y)
                for (int x = 0; x < pictures[0].getWidth(); ++x)
                    differing += *reinterpret_cast<const juce::uint32*>(a.getPixelPointer(x, y))
                                         != *reinterpret_cast<const juce::uint32*>(b.getPixelPointer(x, y))
                                     ? 1
                                     : 0;
            EXPECT_EQ(differing, 0) << "zoom " << zoom << ", frame " << frame;
        }
    }
}
