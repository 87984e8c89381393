// The glow layer as pure code: dot values, clipping, dirty spans, the tone-mapped image and persistence.
#include "GlowLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using NimbetUI::GlowLayer;
using NimbetUI::SceneRGB;

namespace
{
// Both areas have whole-unit edges and hold the origin inside, so pixel counts come out exact:
// 1268 by 540 units at scale 0.5 are 634 by 270 pixels.
const juce::Rectangle<float> full(-634.0f, -262.0f, 1268.0f, 540.0f);
const juce::Rectangle<float> discArea(-226.0f, -226.0f, 452.0f, 502.0f);
const SceneRGB white { 255.0f, 255.0f, 255.0f };

// A small layer at one pixel per unit whose pixel (col, row) has its centre at (col + 0.5, row + 0.5).
GlowLayer smallLayer(float persistence = 0.0f)
{
    // With persistence 0 the buffer is dark again after one toImage, so a test that wants the
    // light itself has to read it before converting.
    GlowLayer layer;
    layer.setUp({ 0.0f, 0.0f, 40.0f, 30.0f }, 1.0f, GlowLayer::none);
    layer.persistence = persistence;
    return layer;
}

// The buffer is row by row with three floats to a pixel, red first: pixel (20, 10) of the 40-wide
// layer starts at (10 * 40 + 20) * 3 = 1260. The indices are not checked, so they must lie inside
// the layer.
float red(const GlowLayer& layer, int col, int row) { return layer.rgb[(size_t) (row * layer.width + col) * 3]; }

// Looks at the light, the row spans and the dirty box separately, because a stamp can note spans
// without adding light, as one under the disc mask does.
bool untouched(const GlowLayer& layer)
{
    for (float v : layer.rgb)
        if (v != 0.0f)
            return false;
    for (int row = 0; row < layer.height; ++row)
        if (layer.rowMin[(size_t) row] != GlowLayer::untouchedMin || layer.rowMax[(size_t) row] != GlowLayer::untouchedMax)
            return false;
    return layer.dirty.isEmpty();
}
} // namespace

TEST(GlowLayer, SetUpSizesTheBuffersForAreaAndScale)
{
    GlowLayer layer;
    layer.setUp(full, 0.5f, GlowLayer::none);
    EXPECT_EQ(layer.width, 634);
    EXPECT_EQ(layer.height, 270);
    EXPECT_EQ(layer.rgb.size(), (size_t) 634 * 270 * 3);
    EXPECT_EQ(layer.image.getWidth(), 634);
    // A maximum of -1 marks an empty box: nothing has been converted yet.
    EXPECT_EQ(layer.lastDirty.maxX, -1);
    EXPECT_EQ(layer.cacheKey, -1.0f);

    GlowLayer fine;
    fine.setUp(discArea, 2.0f, GlowLayer::disc);
    EXPECT_EQ(fine.width, 904);
    EXPECT_EQ(fine.height, 1004);
}

TEST(GlowLayer, StampAtAPixelCentreGivesTheDotProfile)
{
    auto layer = smallLayer();
    // Channels are scaled by alpha / 255, so 127.5 at alpha 0.5 puts 0.25 into the green sum.
    const SceneRGB colour { 255.0f, 127.5f, 0.0f };
    layer.stamp(20.5f, 10.5f, 4.0f, colour, 0.5f);

    // w = (1 − d)² with d the distance in radii; red carries 0.5, green 0.25, blue nothing.
    const struct
    {
        int dx, dy;
        float weight;
    } cases[] = { { 0, 0, 1.0f }, { 1, 0, 0.5625f }, { 0, -2, 0.25f }, { 3, 0, 0.0625f }, { 4, 0, 0.0f } };
    // One pixel to the right is a quarter of the radius away, so its weight is (1 - 0.25)² =
    // 0.5625; at four pixels the distance equals the radius and the weight is exactly 0.
    for (const auto& c : cases)
    {
        const size_t i = (size_t) ((10 + c.dy) * layer.width + 20 + c.dx) * 3;
        EXPECT_NEAR(layer.rgb[i], 0.5f * c.weight, 1.0e-6f) << c.dx << ", " << c.dy;
        EXPECT_NEAR(layer.rgb[i + 1], 0.25f * c.weight, 1.0e-6f);
        EXPECT_EQ(layer.rgb[i + 2], 0.0f);
    }
    // The box is inclusive and a little wider than the light: 20.5 - 4 = 16.5 is cut to 16, and
    // 20.5 + 4 = 24.5 is cut to 24 and then raised by one to 25.
    EXPECT_EQ(layer.dirty.minX, 16);
    EXPECT_EQ(layer.dirty.maxX, 25);
    EXPECT_EQ(layer.dirty.minY, 6);
    EXPECT_EQ(layer.dirty.maxY, 15);
    EXPECT_EQ(layer.rowMin[10], 16);
    EXPECT_EQ(layer.rowMax[10], 25);
    EXPECT_EQ(layer.rowMin[5], GlowLayer::untouchedMin);

    // Dots add up.
    layer.stamp(20.5f, 10.5f, 4.0f, colour, 0.5f);
    EXPECT_NEAR(red(layer, 20, 10), 1.0f, 1.0e-6f);
}

TEST(GlowLayer, StampsThatCannotShowChangeNothing)
{
    // The faint case sits exactly on the limit, since an alpha must be above 0.0005 to count. The
    // centre at 3.0e9 is past the range of a 32-bit int, so its box cannot simply be cast to pixel
    // numbers.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float x, y, radius, alpha;
    } cases[] = {
        { 20.0f, 10.0f, 0.0f, 1.0f },     // no radius
        { 20.0f, 10.0f, -3.0f, 1.0f },    // negative radius
        { 20.0f, 10.0f, 3.0f, 0.0005f },  // too faint
        { 20.0f, 10.0f, 3.0f, nan },
        { nan, 10.0f, 3.0f, 1.0f },       // a position or radius that is not a number
        { 20.0f, inf, 3.0f, 1.0f },
        { 20.0f, 10.0f, inf, 1.0f },
        { 20.0f, 10.0f, nan, 1.0f },
        { -50.0f, 10.0f, 3.0f, 1.0f },    // wholly outside
        { 20.0f, 90.0f, 3.0f, 1.0f },
        { 3.0e9f, -3.0e9f, 2.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        // A fresh layer per case keeps a stray mark from one case out of the next one's result.
        auto layer = smallLayer();
        layer.stamp(c.x, c.y, c.radius, white, c.alpha);
        EXPECT_TRUE(untouched(layer)) << c.x << ", " << c.y << " r " << c.radius << " a " << c.alpha;
        layer.toImage();
        EXPECT_TRUE(layer.lastDirty.isEmpty());
    }
}

TEST(GlowLayer, StampsAreClippedToTheBufferAndNeverVanishWhenTiny)
{
    auto layer = smallLayer();
    // The box would start at 1 - 5 = -4 in both directions, so its low edges are cut to 0.
    layer.stamp(1.0f, 1.0f, 5.0f, white, 1.0f);
    EXPECT_EQ(layer.dirty.minX, 0);
    EXPECT_EQ(layer.dirty.minY, 0);
    EXPECT_GT(red(layer, 0, 0), 0.0f);

    auto tiny = smallLayer();
    // The radius is raised to 0.7 pixels. The centre pixel is at distance 0 and gets full weight,
    // while its neighbour is 1 / 0.7 = 1.43 radii away and gets nothing.
    tiny.stamp(10.5f, 10.5f, 0.01f, white, 1.0f);  // covers a 0.7-pixel disc all the same
    EXPECT_NEAR(red(tiny, 10, 10), 1.0f, 1.0e-6f);
    EXPECT_EQ(red(tiny, 11, 10), 0.0f);
}

TEST(GlowLayer, DiscMaskCutsTheLightButNotTheSpans)
{
    GlowLayer layer;
    layer.setUp(discArea, 1.0f, GlowLayer::disc);
    // The lookup takes scene positions and cuts the offset from the area's corner to a whole
    // pixel: 0.5 + 226 = 226.5 gives column 226. This works because the scale is 1 and the offsets
    // are not negative.
    const auto maskAt = [&layer](float x, float y)
    {
        return layer.mask[(size_t) ((int) (y - discArea.getY()) * layer.width + (int) (x - discArea.getX()))];
    };
    EXPECT_EQ(maskAt(0.5f, 0.5f), 1.0f);
    EXPECT_EQ(maskAt(180.5f, 0.5f), 1.0f);
    EXPECT_GT(maskAt(189.5f, 0.5f), 0.0f);
    EXPECT_LT(maskAt(189.5f, 0.5f), 1.0f);
    EXPECT_EQ(maskAt(200.5f, 0.5f), 0.0f);

    // The dot reaches up to y = 207.5 at the nearest, still beyond the disc, so the mask takes
    // away its light. Its box is noted all the same, from column 223, because spans come from the
    // dot's geometry and not from the mask.
    layer.stamp(0.5f, 210.5f, 3.0f, white, 1.0f);  // outside radius 196
    EXPECT_FALSE(layer.dirty.isEmpty());
    EXPECT_EQ(layer.rowMin[(size_t) (210 - (int) discArea.getY())], 226 - 3);
    for (float v : layer.rgb)
        ASSERT_EQ(v, 0.0f);
}

TEST(GlowLayer, ImageIsPremultipliedToneMappedAndDithered)
{
    auto layer = smallLayer();
    const SceneRGB colours[] = { { 255.0f, 0.0f, 0.0f }, { 30.0f, 255.0f, 90.0f }, { 255.0f, 255.0f, 255.0f } };
    // The alphas climb from 0.2 to 8.9 and the dots overlap, so the sums go far above 1 and the
    // conversion has to bring them into byte range.
    for (int i = 0; i < 30; ++i)
        layer.stamp(5.0f + (float) i, 15.0f, 6.0f, colours[i % 3], 0.2f + 0.3f * (float) i);
    // One pixel of exactly 1: alpha 127 ± 1 whatever the dither.
    auto exact = smallLayer();
    exact.stamp(10.5f, 10.5f, 4.0f, white, 1.0f);
    exact.toImage();
    const auto a = exact.image.getPixelAt(10, 10).getAlpha();
    EXPECT_GE(a, 126);
    EXPECT_LE(a, 128);

    layer.toImage();
    juce::Image::BitmapData pixels(layer.image, juce::Image::BitmapData::readOnly);
    int lit = 0;
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x)
        {
            // The raw word is read because getPixelAt returns a colour with the premultiplication
            // undone, which would hide a channel larger than its alpha.
            const auto argb = *reinterpret_cast<const juce::uint32*>(pixels.getPixelPointer(x, y));
            const auto alpha = argb >> 24;
            EXPECT_LE((argb >> 16) & 0xff, alpha);
            EXPECT_LE((argb >> 8) & 0xff, alpha);
            EXPECT_LE(argb & 0xff, alpha);
            lit += alpha > 0 ? 1 : 0;
        }
    // Without this count a wholly dark image would satisfy the channel checks too.
    EXPECT_GT(lit, 200);
    EXPECT_EQ(layer.image.getPixelAt(2, 2).getAlpha(), 0);
}

TEST(GlowLayer, PersistenceDecidesWhatThreeConversionsLeave)
{
    // The three things a conversion can do to a pixel: write light, write transparency, or leave
    // it as it was, which the marker colour reveals.
    enum Pixel
    {
        lit,
        clear,
        notConverted
    };
    struct Case
    {
        float persistence;
        bool trimFaint;
        float buffer[3];  // the dot's centre in the buffer after each conversion
        Pixel pixel[3];   // its image pixel after each conversion
        bool wholeImage;  // whether every conversion rewrites the whole image
    };
    // With persistence 0 the first conversion still shows the dot although the buffer is then
    // empty, the second wipes its old place, and the third has nothing left to rewrite. At 0.8 the
    // centre fades as 0.8, 0.64, 0.512. With trimFaint off, the whole image is rewritten whatever
    // the light covers.
    const Case cases[] = {
        { 0.0f, true, { 0.0f, 0.0f, 0.0f }, { lit, clear, notConverted }, false },
        { 0.8f, true, { 0.8f, 0.64f, 0.512f }, { lit, lit, lit }, false },
        { 0.8f, false, { 0.8f, 0.64f, 0.512f }, { lit, lit, lit }, true },
    };
    const auto marker = juce::Colours::blue;
    for (const auto& c : cases)
    {
        auto layer = smallLayer(c.persistence);
        layer.trimFaint = c.trimFaint;
        layer.stamp(20.5f, 10.5f, 4.0f, white, 1.0f);
        for (int i = 0; i < 3; ++i)
        {
            // Painted over the last result, so that a pixel which is skipped can be told from one
            // rewritten with the same value.
            if (i > 0)
                layer.image.setPixelAt(20, 10, marker);
            layer.image.setPixelAt(30, 25, marker);  // a pixel no dot ever reached
            layer.toImage();
            EXPECT_NEAR(red(layer, 20, 10), c.buffer[i], 1.0e-5f) << c.persistence << " conversion " << i;
            const auto pixel = layer.image.getPixelAt(20, 10);
            // The marker is tested first because it is opaque and would otherwise count as lit;
            // white light cannot turn into its blue.
            const Pixel seen = pixel == marker ? notConverted : pixel.getAlpha() > 0 ? lit : clear;
            EXPECT_EQ(seen, c.pixel[i]) << c.persistence << " conversion " << i;
            EXPECT_EQ(layer.image.getPixelAt(30, 25) == marker, ! c.wholeImage) << c.persistence << " conversion " << i;
        }
    }
}

TEST(GlowLayer, RepeatedSetUpKeepsTheLightAndANewSizeClearsIt)
{
    GlowLayer layer;
    layer.setUp(full, 0.5f, GlowLayer::none);
    layer.stamp(0.0f, 0.0f, 20.0f, white, 1.0f);
    // A copy of the buffer, not a reference, so later calls cannot change what is compared.
    const auto lit = layer.rgb;
    layer.setUp(full, 0.5f, GlowLayer::none);
    EXPECT_EQ(layer.rgb, lit);
    // 1268 * 0.4999 = 633.87 and 540 * 0.4999 = 269.95, which still come to 634 by 270 pixels. The
    // size decides whether the layer starts again, not the scale.
    layer.setUp(full, 0.4999f, GlowLayer::none);  // same size: the old scale stays
    EXPECT_EQ(layer.scale, 0.5f);
    EXPECT_EQ(layer.rgb, lit);

    // The caches are filled first, so that finding them empty after the new size proves they were
    // dropped.
    layer.cacheA.assign(4, 1.0f);
    layer.cacheKey = 3.0f;
    layer.ensurePolar();
    layer.setUp(full, 1.0f, GlowLayer::none);
    EXPECT_EQ(layer.width, 1268);
    for (float v : layer.rgb)
        ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(layer.cacheA.empty());
    EXPECT_TRUE(layer.polarRadius.empty());
    EXPECT_EQ(layer.cacheKey, -1.0f);
    EXPECT_TRUE(layer.dirty.isEmpty());
}

TEST(GlowLayer, PolarTablesMeasureFromTheNimbetCentre)
{
    GlowLayer layer;
    layer.setUp(discArea, 1.0f, GlowLayer::disc);
    layer.ensurePolar();
    ASSERT_EQ(layer.polarRadius.size(), (size_t) (layer.width * layer.height));
    const auto at = [&layer](int x, int y)
    { return (size_t) ((y - (int) discArea.getY()) * layer.width + (x - (int) discArea.getX())); };

    // Pixel (195, 0) has its centre at (195.5, 0.5), so the expected value is the length of that
    // vector in units of the disc's radius 196.
    EXPECT_NEAR(layer.polarRadius[at(195, 0)], 195.5f / 196.0f * std::sqrt(1.0f + 0.25f / (195.5f * 195.5f)), 1.0e-4f);
    const struct
    {
        // The 512 bins start at the left and run over the top: up is 128, right 256, down 384. The
        // two pixels beside the left axis lie on either side of the seam, one in the last bin and
        // one in the first.
        int x, y, bin;
    } bins[] = { { -100, 0, 511 }, { -100, -1, 0 }, { 0, -100, 128 }, { 100, 0, 256 }, { 0, 100, 384 } };
    // One bin of slack covers the half-pixel offset of the centres.
    for (const auto& b : bins)
        EXPECT_NEAR(layer.polarBin[at(b.x, b.y)], b.bin, 1) << b.x << ", " << b.y;
}
