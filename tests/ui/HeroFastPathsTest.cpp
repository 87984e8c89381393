// The scene view painted through its fast paths against the same frame painted through the plain ones.
#include "Hero.h"
#include "PluginProcessor.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
namespace scenePaths = NimbetUI::scenePaths;

struct PathsReset
{
    ~PathsReset()
    {
        scenePaths::setVector(scenePaths::Vector::avx2);
        scenePaths::setClipStars(true);
    }
};

// How many pixels differ, and by how much at most in any channel.
std::pair<int, int> difference(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int count = 0, largest = 0;
    for (int y = 0; y < da.height; ++y)
    {
        const auto* pa = reinterpret_cast<const juce::uint32*>(da.getLinePointer(y));
        const auto* pb = reinterpret_cast<const juce::uint32*>(db.getLinePointer(y));
        for (int x = 0; x < da.width; ++x)
            if (pa[x] != pb[x])
            {
                ++count;
                for (int shift = 0; shift < 32; shift += 8)
                    largest = std::max(largest, std::abs((int) ((pa[x] >> shift) & 0xffu) - (int) ((pb[x] >> shift) & 0xffu)));
            }
    }
    return { count, largest };
}
} // namespace

// The backdrop copied where opaque, the stars drawn tile by tile or resampled straight into the device pixels,
// the shade and rim blended straight where their pixels are the device's, and the note ring's, meters' and
// bottom row's shapes filled from their kept edge tables: at zoom 0.9, 1 and 1.5 on
// display scales 1 and 2, placed a fraction of a device pixel off the grid as the editor places the view,
// through a clip like a frame's, the very bytes the context draws through its own loops.
TEST(HeroFastPaths, SceneViewIsThePlainDrawingBitForBit)
{
    const PathsReset reset;
    NimbetProcessor processor;
    NimbetUI::Hero hero { processor };
    hero.setSize(1268, 540);
    hero.massiveAmount = 1.0f;
    // A key shown on the ring with the ring hovered: lit dots with their rings, one glowing, and the dashed
    // circles of the notes outside the key; a meter showing a level.
    hero.shownRoot = 2;
    hero.shownScale = 1;
    hero.ringGlow = 0.6f;
    hero.noteGlow[4] = 0.7f;
    hero.noteGlow[5] = 0.4f;
    hero.inputPeak = 0.5f;
    // Then the view fading to BYPASSED with a switch of the bottom row hovered: the veil over the whole scene
    // and the hovered cell's glow.
    for (const bool veiled : { false, true })
        for (const float zoom : { 0.9f, 1.0f, 1.5f })
            for (const int scale : { 1, 2 })
            {
                hero.bypassFade = veiled ? 0.55f : 0.0f;
                if (veiled)
                    hero.pointer = juce::Point<float>(470.0f, NimbetUI::heroGeometry::rowTop(hero.getHeight()) + 12.0f);
                else
                    hero.pointer.reset();
                const float density = zoom * (float) scale;
                const auto paint = [&](bool fast) {
                    scenePaths::setVector(fast ? scenePaths::Vector::avx2 : scenePaths::Vector::plain);
                    scenePaths::setClipStars(fast);
                    juce::Image image(juce::Image::ARGB, juce::roundToInt(1290.0f * density),
                                      juce::roundToInt(560.0f * density), true, juce::SoftwareImageType());
                    juce::Graphics g(image);
                    g.addTransform(juce::AffineTransform::translation(7.0f, 5.0f).scaled(density));
                    g.reduceClipRegion(juce::Rectangle<int>(0, 0, 1268, 540));
                    g.excludeClipRegion({ 900, 300, 200, 120 });
                    hero.paint(g);
                    return image;
                };
                ++hero.frameCount; // a new frame: the first paint makes its stars and layers, the second shows them
                const auto fast = paint(true);
                const auto [count, largest] = difference(fast, paint(false));
                EXPECT_EQ(count, 0) << "zoom " << zoom << " scale " << scale << " veiled " << veiled << ", largest "
                                    << largest;
                EXPECT_GT(hero.litStarPixels.size(), 1000u) << "zoom " << zoom << " scale " << scale;
            }
}
