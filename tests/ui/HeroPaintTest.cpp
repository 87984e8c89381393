// The scene view's painting into images: background, caches at both display scales, moons, the freeze
// wave, the bypass veil, and the animation advancing once per frame however often it is painted.
#include "Hero.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// The tests write the view's state straight into its fields and paint it into an image, with no
// window involved. GoogleTest builds a new fixture for each test, so a field set in one test never
// reaches the next.
struct HeroPaintTest : ::testing::Test
{
    // The pixel positions in the tests assume this size: 634, for instance, is half the width.
    HeroPaintTest() { hero.setSize(1268, 540); }

    // The image starts fully transparent, so a pixel the view leaves alone reads as zero in each
    // channel.
    juce::Image render(float transform = 1.0f)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(1268 * transform), juce::roundToInt(540 * transform), true);
        juce::Graphics g(image);
        // The component keeps its size and only the context is scaled, which is how the view meets
        // a display scale: at 1.4 the image is 1775 by 756 pixels.
        g.addTransform(juce::AffineTransform::scale(transform));
        hero.paint(g);
        return image;
    }

    // The mean of one channel over a square of the image.
    static float mean(const juce::Image& image, juce::Point<int> centre, int half, int channel)
    {
        // The square has 2 * half + 1 pixels a side, so a half of 4 averages 81 pixels. It should
        // lie inside the image, since pixels beyond the edge read as transparent black and pull
        // the mean down.
        double sum = 0.0;
        int n = 0;
        for (int y = centre.y - half; y <= centre.y + half; ++y)
            for (int x = centre.x - half; x <= centre.x + half; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                sum += channel == 0 ? c.getRed() : channel == 1 ? c.getGreen() : c.getBlue();
                ++n;
            }
        return (float) (sum / n);
    }

    // The four channel differences are summed, so a tolerance of 6 is shared between them. Alpha
    // counts too: an unpainted pixel is already 255 away from an opaque colour.
    static int distance(juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
               + std::abs(a.getBlue() - b.getBlue()) + std::abs(a.getAlpha() - b.getAlpha());
    }

    NimbetProcessor processor;
    // The view is constructed from the processor, so it must be declared after it; it is then also
    // destroyed first.
    NimbetUI::Hero hero { processor };
};
} // namespace

TEST_F(HeroPaintTest, BackgroundProbes)
{
    const auto image = render();
    const struct
    {
        const char* what;
        juce::Point<int> at;
        juce::Colour expected;
        int tolerance;
    } probes[] = {
        { "outer panel, top", { 600, 20 }, juce::Colour(0xff101218), 6 },
        { "outer panel, bottom", { 600, 533 }, juce::Colour(0xff0d0f13), 6 },
        { "scene panel edge", { 10, 300 }, juce::Colour(0xff1a1d23), 12 },
        { "scene panel, far corner", { 20, 470 }, juce::Colour(0xff07080a), 6 },
        { "corner outside the rounding, the window's colour", { 0, 0 }, juce::Colour(0xff090b10), 40 },
    };
    for (const auto& p : probes)
        EXPECT_LE(distance(image.getPixelAt(p.at.x, p.at.y), p.expected), p.tolerance)
            << p.what << ": " << image.getPixelAt(p.at.x, p.at.y).toDisplayString(true);
}

TEST_F(HeroPaintTest, CachesFollowTheDisplayScale)
{
    render(1.4f);
    EXPECT_EQ(hero.backgroundCache.getWidth(), 1268);
    EXPECT_EQ(hero.backgroundCache.getHeight(), 540);
    EXPECT_EQ(hero.shadeCache.getWidth(), 408);
    // The rim keeps only the part of the nimbet's square round its glows.
    const int rimWidth = hero.rimCache.getWidth(), rimHeight = hero.rimCache.getHeight();
    EXPECT_GT(rimWidth, 0);
    EXPECT_LT(rimWidth, 408);
    EXPECT_EQ(hero.scene.sparkLayer.scale, 1.0f);

    // The step from single to double size lies between 1.4 and 1.41. The caches and the spark
    // layer double, while the halo layer is at half scale here.
    render(1.41f);
    EXPECT_EQ(hero.backgroundCache.getWidth(), 2536);
    EXPECT_EQ(hero.backgroundCache.getHeight(), 1080);
    EXPECT_EQ(hero.shadeCache.getWidth(), 816);
    EXPECT_EQ(hero.rimCache.getWidth(), 2 * rimWidth);
    EXPECT_EQ(hero.rimCache.getHeight(), 2 * rimHeight);
    EXPECT_EQ(hero.scene.sparkLayer.scale, 2.0f);
    EXPECT_EQ(hero.scene.haloLayer.scale, 0.5f);

    // A new height alone keeps the background; the old image is stretched.
    const auto before = hero.backgroundCache;
    hero.setSize(1268, 500);
    render(1.41f);
    // JUCE images compare by the pixel data they share, not by content, so a background drawn anew
    // would fail here even with identical pixels.
    EXPECT_EQ(hero.backgroundCache, before);
}

TEST_F(HeroPaintTest, AMoonAtFullPresenceShows)
{
    // The angle must be set before the placement is read, or the sampled point would not be where
    // the moon is drawn.
    hero.scene.echoAngle = halfPi;
    const auto at = hero.placement(0).position.toInt();
    const auto dark = render();

    hero.scene.echoPresence = 1.0f;
    hero.scene.echoLevel = 1.0f;
    const auto lit = render();

    for (int channel = 0; channel < 3; ++channel)
        EXPECT_GT(mean(lit, at, 4, channel), mean(dark, at, 4, channel) + 8.0f) << channel;
    // Far from the moon nothing changed.
    EXPECT_EQ(lit.getPixelAt(200, 100), dark.getPixelAt(200, 100));
}

TEST_F(HeroPaintTest, FreezeWaveIsBlueAtTheRimOnlyWhileFrozen)
{
    const juce::Point<int> rim { 634 + 190, 262 };
    // Blue minus red over 3 by 3 pixels: light that raises both channels equally cancels out, so
    // only a shift in hue counts.
    const auto bluer = [&](const juce::Image& image) { return mean(image, rim, 1, 2) - mean(image, rim, 1, 0); };

    // Both renders share this age, so the freeze switch is the only field changed between them.
    hero.freezeAge = 2.0f;
    const auto thawed = render();
    hero.freezeOn = true;
    const auto frozen = render();

    EXPECT_GT(bluer(frozen), bluer(thawed) + 3.0f);
    EXPECT_EQ(frozen.getPixelAt(1100, 100), thawed.getPixelAt(1100, 100));
}

TEST_F(HeroPaintTest, VeilOnlyWhileBypassed)
{
    const juce::Point<int> word { 634, 262 };
    const auto amber = [&](const juce::Image& image) {
        int count = 0;
        for (int y = 255; y < 269; ++y)
            for (int x = 580; x < 690; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                // A pixel counts when its red exceeds its blue by more than 40, which leaves out
                // greys and blues. The box searched is 110 by 14 pixels round the word's point.
                count += c.getRed() > c.getBlue() + 40 ? 1 : 0;
            }
        return count;
    };

    const auto clear = render();
    hero.bypassFade = 1.0f;
    const auto veiled = render();
    // A fade this small, though not zero, must already draw no veil: the pixel at the word has to
    // equal the clear one exactly.
    hero.bypassFade = 0.01f;
    const auto gone = render();

    EXPECT_EQ(amber(clear), 0);
    EXPECT_GT(amber(veiled), 20);
    EXPECT_LT(mean(veiled, { 60, 420 }, 3, 1), mean(clear, { 60, 420 }, 3, 1));
    EXPECT_EQ(amber(gone), 0);
    EXPECT_EQ(gone.getPixelAt(word.x, word.y), clear.getPixelAt(word.x, word.y));
}

TEST_F(HeroPaintTest, TrailDecaysOncePerFrameHoweverOftenPainted)
{
    // Painting can change a layer's scale, so one paint comes before the stamp rather than after
    // it.
    render();
    auto& trail = hero.scene.trailLayer;
    trail.stamp(0.0f, 0.0f, 20.0f, { 255.0f, 255.0f, 255.0f }, 1.0f);
    const auto lit = [&] {
        float most = 0.0f;
        for (float v : trail.rgb)
            most = std::max(most, v);
        return most;
    };
    const float stamped = lit();
    // With nothing stamped, both later checks would compare zero with zero and pass, so the test
    // stops here instead.
    ASSERT_GT(stamped, 0.0f);

    ++hero.frameCount;
    render();
    render();
    render();
    // Three paints of one frame decay the trail once, to 0.8; a decay per paint would leave 0.8
    // cubed, or 0.512.
    EXPECT_NEAR(lit(), 0.8f * stamped, 1.0e-5f * stamped);

    ++hero.frameCount;
    render();
    // The second frame multiplies again: 0.8 * 0.8 = 0.64.
    EXPECT_NEAR(lit(), 0.64f * stamped, 1.0e-5f * stamped);
}

TEST_F(HeroPaintTest, TinySizesPaintNothingOfTheScene)
{
    // A loud scene (echo moon, freeze wave, bypass veil) against a quiet one: at a size too small for the
    // scene's window only the panel (background and key header) is drawn, the same for both, and nothing
    // outside the component.
    NimbetUI::Hero quiet(processor);
    // Both views share one processor, so these three fields are what sets the loud view apart.
    hero.scene.echoPresence = 1.0f;
    hero.freezeOn = true;
    hero.bypassFade = 1.0f;
    const auto paintAt = [](NimbetUI::Hero& h, juce::Point<int> size, juce::Point<int> imageSize) {
        h.setSize(size.x, size.y);
        juce::Image image(juce::Image::ARGB, imageSize.x, imageSize.y, true);
        juce::Graphics g(image);
        h.paint(g);
        return image;
    };
    const auto differing = [](const juce::Image& a, const juce::Image& b) {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return count;
    };

    // The comparison sees the scene where it has room.
    EXPECT_GT(differing(paintAt(hero, { 1268, 540 }, { 1268, 540 }), paintAt(quiet, { 1268, 540 }, { 1268, 540 })),
              1000);

    for (const auto& size : { juce::Point<int>(10, 30), juce::Point<int>(0, 0), juce::Point<int>(19, 540),
                              juce::Point<int>(1268, 40) })
    {
        SCOPED_TRACE(size.toString());
        // Both images need the same size, because the comparison takes its bounds from the first
        // and reads the second at the same positions.
        const juce::Point<int> imageSize(1276, 548); // room for whatever the scene would draw
        const auto loud = paintAt(hero, size, imageSize);
        EXPECT_EQ(differing(loud, paintAt(quiet, size, imageSize)), 0);

        int outside = 0;
        for (int y = 0; y < loud.getHeight(); ++y)
            for (int x = 0; x < loud.getWidth(); ++x)
                if (x >= size.x || y >= size.y)
                    outside += loud.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
        EXPECT_EQ(outside, 0);
        // The row sits 50 above the bottom, but never higher than -2: a height of 540 gives 490,
        // while 40, 30 and 0 all give -2. The two cases meet at 48. This reads the size the loud
        // paint above left on the view.
        EXPECT_EQ(hero.rowZones[0].getY(), size.y >= 48 ? size.y - 50 : -2);
    }
}
