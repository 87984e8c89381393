// The kept glow masks draw what the drop shadow draws, bit for bit, whether made now or taken from the cache,
// under zoom and display-scale transforms and with clips that cut the glow.
#include "GlowMaskCache.h"

#include <gtest/gtest.h>

#include <cstring>

using NimbetUI::look::GlowMaskCache;

namespace
{
// A shift by a fraction of a pixel changes the coverage along the outline's edge, so two shifts
// need different masks although the shape is the same.
juce::Path arcOutline(float shift)
{
    juce::Path arc;
    arc.addCentredArc(40.0f + shift, 38.0f, 24.0f, 24.0f, 0.0f, -2.3f, 1.1f, true);
    juce::Path outline;
    juce::PathStrokeType(3.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath(outline, arc);
    return outline;
}

// Paints over a fixed backdrop under `transform` and `clip`, with the glow drawn by `glow`.
template <typename Glow>
juce::Image paint(const juce::AffineTransform& transform, juce::Rectangle<int> clip, Glow&& glow)
{
    // The software type keeps the drawing in JUCE's own renderer, whatever image type the platform
    // would choose, so the bytes can be compared.
    juce::Image image(juce::Image::ARGB, 180, 160, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff15171c));
    // The transform comes before the clip, so the clip is in the path's units: at scale 2 the clip
    // from x = 30, 25 wide, covers pixels 60 to 110.
    g.addTransform(transform);
    g.reduceClipRegion(clip);
    glow(g);
    return image;
}

bool same(const juce::Image& a, const juce::Image& b)
{
    // Both images must have the same size and format, as the first one's measures serve for both.
    // Only the pixel bytes of a row are compared, not padding that may follow them.
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}
} // namespace

TEST(GlowMaskCache, DrawsTheDropShadowsPictureMadeOrKept)
{
    // One cache serves every combination, so a mask kept for one transform, clip or shift and
    // wrongly used for another would show as a difference.
    GlowMaskCache cache;
    const juce::Colour colour = juce::Colour(0xff6fd3c0).withAlpha(0.32f);
    const juce::AffineTransform transforms[] = { {}, juce::AffineTransform::scale(0.9f).translated(3.6f, 1.2f),
                                                 juce::AffineTransform::scale(1.5f), juce::AffineTransform::scale(2.0f) };
    // The first clip leaves the glow whole; the second, from x = 30 to 55, cuts through it on both
    // sides.
    const juce::Rectangle<int> clips[] = { { 0, 0, 200, 200 }, { 30, 10, 25, 60 } };
    for (const auto& transform : transforms)
        for (const auto& clip : clips)
            for (const float shift : { 0.0f, 0.25f })
            {
                const auto path = arcOutline(shift);
                const auto reference = paint(transform, clip, [&](juce::Graphics& g) {
                    juce::DropShadow(colour, 8, {}).drawForPath(g, path);
                });
                // The same call is made twice in a row, so the second finds whatever the first
                // left in the cache.
                const auto made = paint(transform, clip, [&](juce::Graphics& g) { cache.draw(g, path, colour, 8); });
                const auto kept = paint(transform, clip, [&](juce::Graphics& g) { cache.draw(g, path, colour, 8); });
                EXPECT_TRUE(same(reference, made)) << transform.mat00 << " clip " << clip.toString() << " shift " << shift;
                EXPECT_TRUE(same(reference, kept)) << transform.mat00 << " clip " << clip.toString() << " shift " << shift;
            }
}

TEST(GlowMaskCache, StaysWithinItsCapacity)
{
    GlowMaskCache cache;
    juce::Image image(juce::Image::ARGB, 64, 64, true);
    juce::Graphics g(image);
    for (size_t i = 0; i < GlowMaskCache::capacity + 20; ++i)
    {
        juce::Path dot;
        // Steps of 0.01 make each outline a new one, so the loop offers 20 more shapes than the
        // cache may hold.
        dot.addEllipse(10.0f + 0.01f * (float) i, 10.0f, 8.0f, 8.0f);
        cache.draw(g, dot, juce::Colours::white, 3);
    }
    // An upper bound rather than an exact count, which leaves open how many masks are dropped at a
    // time.
    EXPECT_LE(cache.size(), GlowMaskCache::capacity);
}
