// A persistent layer that clears its faint light, frame after frame against one that keeps all of it.
#include "GlowComposite.h"
#include "GlowLayer.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace scenePaths = NimbetUI::scenePaths;
using NimbetUI::GlowLayer;

namespace
{
const juce::Rectangle<float> discArea(-226.0f, -226.0f, 452.0f, 502.0f);
constexpr juce::uint32 backdrop = 0xff203040u;

struct PathsReset
{
    ~PathsReset() { scenePaths::setVector(scenePaths::Vector::avx2); }
};

// The largest difference of any channel of any pixel of two images of one size.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
        {
            const auto pa = *reinterpret_cast<const juce::uint32*>(da.getPixelPointer(x, y));
            const auto pb = *reinterpret_cast<const juce::uint32*>(db.getPixelPointer(x, y));
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs((int) ((pa >> shift) & 0xffu) - (int) ((pb >> shift) & 0xffu)));
        }
    return largest;
}

// The layer as the scene draws it, over an opaque backdrop at zoom 0.9.
juce::Image drawn(const GlowLayer& layer)
{
    juce::Image picture(juce::Image::ARGB, 1170, 504, true);
    juce::Graphics g(picture);
    g.fillAll(juce::Colour(backdrop));
    g.addTransform(juce::AffineTransform::scale(0.9f));
    NimbetUI::GlowComposite composite;
    composite.draw(g, { &layer });
    return picture;
}

// Whether every lit pixel of the image lies inside the spans the composite draws of it.
bool litOnlyInsideItsSpans(const GlowLayer& layer)
{
    const juce::Image::BitmapData pixels(layer.image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x)
            if (*reinterpret_cast<const juce::uint32*>(pixels.getPixelPointer(x, y)) != 0u
                && (x < layer.lastRowMin[(size_t) y] || x > layer.lastRowMax[(size_t) y] || y < layer.lastDirty.minY
                    || y > layer.lastDirty.maxY))
                return false;
    return true;
}
} // namespace

// A wandering trail of dots of every strength, then silence until it has all faded: the cleared layer's
// image and what the composite draws of it stay within a level of the kept layer's on every frame, are the
// same bytes on every vector path, and once the light is gone there is nothing left to convert or draw.
TEST(GlowTrail, ClearedFaintLightStaysWithinALevelOfKeepingIt)
{
    const PathsReset reset;
    const scenePaths::Vector paths[] = { scenePaths::Vector::avx2, scenePaths::Vector::sse2, scenePaths::Vector::plain };
    GlowLayer kept, cleared[3];
    kept.trimFaint = false;
    for (auto* layer : { &kept, &cleared[0], &cleared[1], &cleared[2] })
    {
        layer->setUp(discArea, 0.5f, GlowLayer::disc);
        layer->persistence = 0.8f;
    }

    std::mt19937 random(7u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int largestImage = 0, largestDrawn = 0;
    for (int frame = 0; frame < 160; ++frame)
    {
        struct Dot
        {
            float x, y, radius, alpha;
            NimbetUI::SceneRGB colour;
        };
        std::vector<Dot> dots;
        // Sixty frames of sound, the trail's head circling the disc; a lone faint dot now and then after it.
        const int count = frame < 60 ? 30 : frame < 150 && frame % 17 == 0 ? 1 : 0;
        for (int i = 0; i < count; ++i)
        {
            const float angle = 0.07f * (float) frame + 0.3f * unit(random);
            const float reach = 60.0f + 120.0f * unit(random);
            dots.push_back({ reach * std::cos(angle), reach * std::sin(angle), 1.5f + 7.0f * unit(random),
                             frame < 60 ? 0.002f + 0.06f * unit(random) : 0.001f,
                             { 255.0f * unit(random), 200.0f, 120.0f * unit(random) } });
        }

        scenePaths::setVector(scenePaths::Vector::avx2);
        for (const auto& d : dots)
            kept.stamp(d.x, d.y, d.radius, d.colour, d.alpha);
        kept.toImage();
        for (int p = 0; p < 3; ++p)
        {
            scenePaths::setVector(paths[p]);
            for (const auto& d : dots)
                cleared[p].stamp(d.x, d.y, d.radius, d.colour, d.alpha);
            cleared[p].toImage();
        }
        scenePaths::setVector(scenePaths::Vector::avx2);

        for (int p = 1; p < 3; ++p)
        {
            ASSERT_EQ(cleared[p].rgb, cleared[0].rgb) << "path " << p << " frame " << frame;
            ASSERT_EQ(largestDifference(cleared[p].image, cleared[0].image), 0) << "path " << p << " frame " << frame;
        }
        ASSERT_TRUE(litOnlyInsideItsSpans(cleared[0])) << "frame " << frame;
        largestImage = std::max(largestImage, largestDifference(cleared[0].image, kept.image));
        if (frame % 4 == 0 || frame > 150)
            largestDrawn = std::max(largestDrawn, largestDifference(drawn(cleared[0]), drawn(kept)));
    }
    EXPECT_LE(largestImage, 1);
    EXPECT_LE(largestDrawn, 1);

    // The kept light never ends and its whole image is still converted; the cleared light has ended.
    EXPECT_GT(*std::max_element(kept.rgb.begin(), kept.rgb.end()), 0.0f);
    EXPECT_EQ(kept.lastDirty.maxX - kept.lastDirty.minX + 1, kept.width);
    for (float v : cleared[0].rgb)
        ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(cleared[0].dirty.isEmpty());
    EXPECT_TRUE(cleared[0].lastDirty.isEmpty());
    const juce::Image::BitmapData pixels(cleared[0].image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < cleared[0].height; ++y)
        for (int x = 0; x < cleared[0].width; ++x)
            ASSERT_EQ(*reinterpret_cast<const juce::uint32*>(pixels.getPixelPointer(x, y)), 0u);
    const auto empty = drawn(cleared[0]);
    const juce::Image::BitmapData shown(empty, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            ASSERT_EQ(*reinterpret_cast<const juce::uint32*>(shown.getPixelPointer(x, y)), backdrop);
}
