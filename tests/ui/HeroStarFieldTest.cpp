// The star image: adding into pixels, the edge and panel rules, re-use on alternate frames and image replacement.
#include "HeroStarField.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using NimbetUI::HeroStar;
namespace starField = NimbetUI::starField;

constexpr int viewWidth = 1268, viewHeight = 540;

// A bright star of tier 1 (no halo or spikes) at scene point p, placed by radius and angle as the field does.
HeroStar starAt(juce::Point<float> p)
{
    HeroStar star;
    star.tier = 1;
    star.radius = std::hypot(p.x - 634.0f, p.y - 262.0f);
    star.angle = std::atan2(p.y - 262.0f, p.x - 634.0f);
    star.size = 2.0f;
    star.light = 0.5f;
    star.phase = 1.0f;
    star.seed = 0.3f;
    return star;
}

int alphaSum(const juce::Image& image)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    int sum = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            sum += pixels.getPixelColour(x, y).getAlpha();
    return sum;
}

bool sameBytes(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly), pb(b, juce::Image::BitmapData::readOnly);
    if (pa.width != pb.width || pa.height != pb.height)
        return false;
    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp(pa.getLinePointer(y), pb.getLinePointer(y), (size_t) (pa.width * pa.pixelStride)) != 0)
            return false;
    return true;
}

class HeroStarField : public ::testing::Test
{
protected:
    // One frame of the canvas drawn into a view-sized target at display scale s.
    void frame(const std::vector<HeroStar>& stars, float s = 1.0f, bool newFrame = true)
    {
        juce::Image target(juce::Image::ARGB, viewWidth, viewHeight, true, juce::SoftwareImageType());
        juce::Graphics g(target);
        starField::draw(g, { starCache, starsStale, starsValid, litStarPixels, litArea }, stars, light, viewWidth, viewHeight,
                        s, newFrame);
    }

    // The image a lone star leaves after a fresh canvas's first frame.
    int lightOf(juce::Point<float> p)
    {
        starCache = {};
        litStarPixels.clear();
        frame({ starAt(p) });
        return alphaSum(starCache);
    }

    void expectListInsideImage() const
    {
        const int size = starCache.getWidth() * starCache.getHeight();
        for (const int index : litStarPixels)
            ASSERT_TRUE(index >= 0 && index < size) << index;
    }

    juce::Image starCache;
    bool starsStale = true, starsValid = false;
    std::vector<int> litStarPixels;
    juce::RectangleList<int> litArea;
    starField::Light light { 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, { 120.0f, 160.0f, 220.0f } };
};

// The stars' distances (pixel centres from a star at any fraction of a pixel, and panel gaps) are the
// library's hypot to the bit.
TEST(HeroStarDistance, IsTheLibrarysHypot)
{
    for (int i = -12 * 64; i <= 12 * 64; ++i)
        for (int j = -12 * 64; j <= 12 * 64; j += 7)
        {
            const float dx = (float) i / 64.0f + 0.5f - 0.3719f, dy = (float) j / 64.0f + 0.5f - 0.8113f;
            ASSERT_EQ(starField::distance(dx, dy), std::hypot(dx, dy)) << dx << " " << dy;
        }
    for (const float gap : { 0.0f, 1.0e-3f, 0.37f, 17.25f, 39.99f, 250.5f })
        ASSERT_EQ(starField::distance(gap, 3.0f * gap + 0.125f), std::hypot(gap, 3.0f * gap + 0.125f)) << gap;
}

TEST_F(HeroStarField, PlotStarAddsSaturatesAndStaysPremultiplied)
{
    juce::Image image(juce::Image::ARGB, 4, 3, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    std::vector<int> lit;
    const juce::Colour blueish(0xff4080ff);

    starField::plotStar(pixels, lit, 2, 1, blueish, 0.5f);
    auto c = pixels.getPixelColour(2, 1);
    EXPECT_EQ(c.getAlpha(), 128);
    EXPECT_EQ(lit, std::vector<int>({ 1 * 4 + 2 }));

    // A lit pixel is listed once however often it is added to; the sum saturates and RGB never passes alpha.
    for (int i = 0; i < 6; ++i)
    {
        starField::plotStar(pixels, lit, 2, 1, blueish, 0.3f);
        const auto raw = *reinterpret_cast<const juce::PixelARGB*>(pixels.getPixelPointer(2, 1));
        EXPECT_LE(raw.getRed(), raw.getAlpha());
        EXPECT_LE(raw.getGreen(), raw.getAlpha());
        EXPECT_LE(raw.getBlue(), raw.getAlpha());
    }
    const auto raw = *reinterpret_cast<const juce::PixelARGB*>(pixels.getPixelPointer(2, 1));
    EXPECT_EQ(raw.getAlpha(), 255);
    EXPECT_EQ(raw.getBlue(), 255);
    EXPECT_LT(raw.getRed(), 255);
    EXPECT_EQ(lit.size(), 1u);

    struct Ignored
    {
        int x, y;
        float alpha;
    };
    for (const auto& ignored : { Ignored { -1, 0, 1.0f }, Ignored { 4, 0, 1.0f }, Ignored { 0, 3, 1.0f },
                           Ignored { 0, -1, 1.0f }, Ignored { 0, 0, 0.0039f } })
        starField::plotStar(pixels, lit, ignored.x, ignored.y, blueish, ignored.alpha);
    EXPECT_EQ(lit.size(), 1u);
    EXPECT_EQ(pixels.getPixelColour(0, 0).getAlpha(), 0);
}

TEST_F(HeroStarField, StarsThreePixelsFromAnEdgeAreSkipped)
{
    struct Case
    {
        juce::Point<float> at;
        bool drawn;
    };
    const Case table[] = {
        { { 634.0f, 3.0f }, false },   { { 634.0f, 4.0f }, true },   { { 3.0f, 262.0f }, false },
        { { 4.0f, 262.0f }, true },    { { 1265.0f, 262.0f }, false }, { { 1264.0f, 262.0f }, true },
        { { 634.0f, 537.0f }, false }, { { 634.0f, 536.0f }, true },
    };
    for (const auto& c : table)
        EXPECT_EQ(lightOf(c.at) > 0, c.drawn) << c.at.toString();
}

TEST_F(HeroStarField, StarsFadeOutNearTheInfoPanel)
{
    // The info panel spans x 84..342 and y 140..360; these points lie at its middle height.
    const int far = lightOf({ 482.0f, 250.0f });
    ASSERT_GT(far, 0);
    EXPECT_EQ(lightOf({ 300.0f, 250.0f }), 0);
    EXPECT_NEAR(lightOf({ 382.0f, 250.0f }), far, 0.05 * far);
    const int between = lightOf({ 362.0f, 250.0f });
    EXPECT_GT(between, 0.1 * far);
    EXPECT_LT(between, 0.9 * far);
}

TEST_F(HeroStarField, SecondFrameReusesTheImageAndTheThirdRedraws)
{
    const auto stars = NimbetUI::makeStarField();
    light.massiveAmount = 1.0f;
    frame(stars);
    const auto first = starCache.createCopy();
    ASSERT_GT(alphaSum(first), 0);

    light.time = 1.7f;
    light.meterGlow = 1.0f;
    frame(stars);
    EXPECT_TRUE(sameBytes(starCache, first));
    // Paints between frames show the image as it is and do not count as frames.
    frame(stars, 1.0f, false);
    frame(stars, 1.0f, false);
    EXPECT_TRUE(sameBytes(starCache, first));
    frame(stars);
    EXPECT_FALSE(sameBytes(starCache, first));
    const auto third = starCache.createCopy();
    frame(stars, 1.0f, false);
    EXPECT_TRUE(sameBytes(starCache, third));
    expectListInsideImage();
}

TEST_F(HeroStarField, ChangingTheDisplayScaleNeverClearsThroughTheOldImage)
{
    const auto stars = NimbetUI::makeStarField();
    frame(stars, 2.0f);
    EXPECT_EQ(starCache.getWidth(), 2 * viewWidth);
    ASSERT_FALSE(litStarPixels.empty());

    // Twice as dense before: many of those indices lie beyond the new image.
    frame(stars, 1.0f);
    EXPECT_EQ(starCache.getWidth(), viewWidth);
    EXPECT_EQ(starCache.getHeight(), viewHeight);
    expectListInsideImage();
    const int once = alphaSum(starCache);
    frame(stars, 1.0f);
    frame(stars, 1.0f);
    expectListInsideImage();
    EXPECT_EQ(alphaSum(starCache), once);

    // Even a list that lies about the image only clears pixels inside it.
    litStarPixels.insert(litStarPixels.end(), { -7, viewWidth * viewHeight, 1 << 30 });
    frame(stars, 1.0f);
    frame(stars, 1.0f);
    expectListInsideImage();
    EXPECT_EQ(alphaSum(starCache), once);
}

// The star image drawn with the fast paths (the skips of the pixels a star cannot reach and of far panels, the
// four channels of a pixel added side by side, the colours mixed inline, the clearing of the last drawing by
// index) is the image the plain loops draw over the cleared last one, with the same pixels listed in the same
// order and the same boxes: for the whole field, loud and quiet, at a few moments and both display scales, and
// for lone stars of every tier and size at sub-pixel offsets, where a pixel centre lies near a disc's edge.
TEST_F(HeroStarField, FastPathsDrawWhatThePlainLoopsDraw)
{
    struct Reset
    {
        ~Reset() { NimbetUI::scenePaths::setVector(NimbetUI::scenePaths::Vector::avx2); }
    } reset;
    struct Drawn
    {
        juce::Image image;
        std::vector<int> lit;
        juce::RectangleList<int> boxes;
    };
    const auto drawWith = [&](bool fast, const std::vector<HeroStar>& stars, float s) {
        NimbetUI::scenePaths::setVector(fast ? NimbetUI::scenePaths::Vector::avx2 : NimbetUI::scenePaths::Vector::plain);
        // The canvas first holds the stars a moment earlier, so the redraw also clears what they lit.
        auto earlier = stars;
        for (auto& star : earlier)
        {
            star.angle += 0.05f;
            star.phase -= 0.3f;
        }
        Drawn drawn;
        bool stale = true, valid = false;
        starField::update({ drawn.image, stale, valid, drawn.lit, drawn.boxes }, earlier, light, viewWidth, viewHeight,
                          s, true);
        stale = true;
        starField::update({ drawn.image, stale, valid, drawn.lit, drawn.boxes }, stars, light, viewWidth, viewHeight, s,
                          true);
        return drawn;
    };
    const auto expectSame = [&](const std::vector<HeroStar>& stars, float s, const std::string& what) {
        const auto fast = drawWith(true, stars, s), plain = drawWith(false, stars, s);
        EXPECT_TRUE(sameBytes(fast.image, plain.image)) << what;
        EXPECT_EQ(fast.lit, plain.lit) << what;
        const auto listed = [](const juce::RectangleList<int>& list) {
            return std::vector<juce::Rectangle<int>>(list.begin(), list.end());
        };
        EXPECT_EQ(listed(fast.boxes), listed(plain.boxes)) << what;
        EXPECT_GT(alphaSum(plain.image), 0) << what;
    };

    for (const float s : { 1.0f, 2.0f })
        for (const bool loud : { false, true })
            for (const float t : { 0.0f, 2.5f, 41.0f })
            {
                light = { loud ? 1.0f : 0.0f, 0.5f, loud ? 1.0f : 0.2f, loud ? 1.0f : 0.0f, t, { 200.0f, 90.0f, 40.0f } };
                auto stars = NimbetUI::makeStarField();
                for (auto& star : stars)
                {
                    star.phase += t * star.rate;
                    star.angle -= 0.011f * t;
                }
                expectSame(stars, s, "field s " + std::to_string(s) + " loud " + std::to_string(loud) + " t " + std::to_string(t));
            }

    light = { 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, { 120.0f, 160.0f, 220.0f } };
    for (const float s : { 1.0f, 2.0f })
        for (int tier = 0; tier < 4; ++tier)
            for (const float size : { 0.56f, 1.0f, 1.4f, 2.4f })
            {
                std::vector<HeroStar> stars;
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j)
                    {
                        auto star = starAt({ 520.0f + 24.0f * (float) i + (float) i / 8.0f, 60.0f + 24.0f * (float) j + (float) j / 8.0f });
                        star.tier = tier;
                        star.size = size;
                        star.light = 1.0f;
                        stars.push_back(star);
                    }
                expectSame(stars, s, "lone s " + std::to_string(s) + " tier " + std::to_string(tier) + " size " + std::to_string(size));
            }
}

// The stars drawn as the scene draws them (tile by tile where the image's pixels are the device's, resampled
// once to the device's pixels and copied tile by tile where they are not) against the whole image drawn
// through the context, at three zooms and two display scales, off the device grid: the same bytes.
TEST_F(HeroStarField, FastDrawingIsTheWholeImageDrawn)
{
    struct Reset
    {
        ~Reset() { NimbetUI::scenePaths::setClipStars(true); }
    } reset;
    const auto stars = NimbetUI::makeStarField();
    light.massiveAmount = 1.0f;
    light.detailGlow = 1.0f;
    NimbetUI::DeviceStars onDevice;
    for (const float zoom : { 0.9f, 1.0f, 1.5f })
        for (const int scale : { 1, 2 })
        {
            const float density = zoom * (float) scale;
            const float s = density > 1.4f ? 2.0f : 1.0f;
            const auto paint = [&](bool fast) {
                NimbetUI::scenePaths::setClipStars(fast);
                juce::Image target(juce::Image::ARGB, (int) std::ceil((float) viewWidth * density) + 2,
                                   (int) std::ceil((float) viewHeight * density) + 2, true, juce::SoftwareImageType());
                target.clear(target.getBounds(), juce::Colour(0xff101418));
                juce::Graphics g(target);
                g.addTransform(juce::AffineTransform::scale(density).translated(0.35f, 0.7f));
                const juce::Rectangle<int> area(12, 40, viewWidth - 24, viewHeight - 52);
                g.reduceClipRegion(area);
                // The first paint makes the frame's image; the second shows the same one.
                starField::draw(g, { starCache, starsStale, starsValid, litStarPixels, litArea, &onDevice }, stars,
                                light, viewWidth, viewHeight, s, area, fast);
                return target;
            };
            starCache = {};
            onDevice = {};
            const auto fast = paint(true);
            EXPECT_TRUE(sameBytes(fast, paint(false))) << "zoom " << zoom << " scale " << scale;
            EXPECT_GT(alphaSum(starCache), 0);
        }
}
} // namespace
