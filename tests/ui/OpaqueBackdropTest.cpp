// The backdrop copied onto device pixels against the same picture drawn through DeviceImage, and a replaced
// picture drawn anew.
#include "DeviceImage.h"
#include "OpaqueBackdrop.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
namespace scenePaths = NimbetUI::scenePaths;

bool sameBytes(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly), pb(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp(pa.getLinePointer(y), pb.getLinePointer(y), (size_t) (pa.width * pa.pixelStride)) != 0)
            return false;
    return true;
}

// A panel as the scene's background is made: opaque over its square, with a rounded gradient inside, and
// (when `corners`) clear rounded corners that are blended, not copied.
juce::Image backdrop(int w, int h, bool corners, juce::Colour top)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    if (! corners)
        g.fillAll(juce::Colour(0xff202428));
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, juce::Colour(0xff0a0c10), 0.0f, (float) h, false));
    g.fillRoundedRectangle(0.0f, 0.0f, (float) w, (float) h, 6.0f);
    g.setColour(juce::Colour(0x80ffffff));
    g.drawRoundedRectangle(10.5f, 8.5f, (float) w - 21.0f, (float) h - 17.0f, 5.0f, 1.0f);
    return image;
}

juce::Image under(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    std::mt19937 random(3);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const juce::uint32 a = random() % 256;
            juce::uint32 p = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                p |= (juce::uint32) (random() % (a + 1)) << shift;
            *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = p;
        }
    return image;
}

struct PathsReset
{
    ~PathsReset() { scenePaths::setVector(scenePaths::Vector::avx2); }
};
} // namespace

// At the zooms and display scales the scene is drawn at (the picture made at the display scale, the device
// at zoom times that), at fractional offsets, through no clip, whole-pixel rectangles, a rectangle with
// fractional edges and an ellipse, with opaque and clear corners: DeviceImage's bytes, on both vector paths
// and from the kept copy on a second paint.
TEST(OpaqueBackdrop, DrawsWhatTheDeviceImageDraws)
{
    const PathsReset reset;
    const auto dest = under(260, 190);
    for (const float zoom : { 0.9f, 1.0f, 1.5f })
        for (const int scale : { 1, 2 })
            for (const bool corners : { false, true })
            {
                const float density = zoom * (float) scale, s = density > 1.4f ? 2.0f : 1.0f;
                const auto image = backdrop(juce::roundToInt(97.0f * s), juce::roundToInt(71.0f * s), corners,
                                            juce::Colour(0xff3a4250));
                const juce::Rectangle<float> area { 3.0f, 5.0f, 97.0f, 71.0f };
                NimbetUI::OpaqueBackdrop kept;
                NimbetUI::DeviceImage reference;
                for (const auto path : { scenePaths::Vector::avx2, scenePaths::Vector::sse2 })
                    for (int clip = 0; clip < 4; ++clip)
                        for (const juce::Point<float> offset : { juce::Point<float>(0.0f, 0.0f), { 0.4f, 1.7f } })
                        {
                            scenePaths::setVector(path);
                            const auto paint = [&](bool opaque) {
                                auto target = dest.createCopy();
                                juce::Graphics g(target);
                                g.addTransform(juce::AffineTransform::scale(density).translated(offset));
                                if (clip == 1)
                                    g.excludeClipRegion({ 20, 20, 30, 10 });
                                if (clip == 2)
                                {
                                    juce::Path box;
                                    box.addRectangle(7.3f, 9.6f, 61.0f, 37.0f);
                                    g.reduceClipRegion(box);
                                }
                                if (clip == 3)
                                {
                                    juce::Path ellipse;
                                    ellipse.addEllipse(4.5f, 6.25f, 90.0f, 60.0f);
                                    g.reduceClipRegion(ellipse);
                                }
                                if (opaque)
                                    kept.draw(g, image, area);
                                else
                                    reference.draw(g, image, area, juce::Graphics::lowResamplingQuality);
                                return target;
                            };
                            const auto where = "zoom " + juce::String(zoom) + " scale " + juce::String(scale)
                                               + " corners " + juce::String((int) corners) + " clip "
                                               + juce::String(clip) + " offset " + offset.toString();
                            const auto expected = paint(false);
                            EXPECT_TRUE(sameBytes(paint(true), expected)) << where;
                            EXPECT_TRUE(sameBytes(paint(true), expected)) << where << " (kept)";
                        }
            }
}

// A new picture in the same place is drawn, not the kept one.
TEST(OpaqueBackdrop, ReplacedPictureIsDrawnAnew)
{
    NimbetUI::OpaqueBackdrop kept;
    for (const float density : { 0.9f, 1.0f })
    {
        const auto first = backdrop(97, 71, false, juce::Colour(0xff3a4250));
        const auto second = backdrop(97, 71, false, juce::Colour(0xffd04020));
        juce::Image target(juce::Image::ARGB, 120, 90, true);
        juce::Graphics g(target);
        g.addTransform(juce::AffineTransform::scale(density));
        kept.draw(g, first, { 3.0f, 5.0f, 97.0f, 71.0f });
        const auto before = target.getPixelAt(50, 12);
        kept.draw(g, second, { 3.0f, 5.0f, 97.0f, 71.0f });
        EXPECT_NE(target.getPixelAt(50, 12), before) << density;
        EXPECT_GT(target.getPixelAt(50, 12).getRed(), 150) << density;
    }
}
