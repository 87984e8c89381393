// The fast radial ellipse fill against the renderer's own: the same pixels, bit for bit, through transforms,
// clips and opacities, and the plain paths leave the work to the renderer.
#include "KeptEllipse.h"
#include "RadialFill.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace scenePaths = NimbetUI::scenePaths;

namespace
{
// The choice of drawing path is shared by the whole process, so a test that changes it would
// affect the tests after it. Declared first in a test, this puts AVX2 and wide registers back on
// the way out, GTEST_SKIP included.
struct PathsReset
{
    ~PathsReset()
    {
        scenePaths::setVector(scenePaths::Vector::avx2);
        scenePaths::setWideRegisters(true);
    }
};

// A background of varied colours and alphas, so every blend shows.
juce::Image background(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    // The fixed seed gives the same pixels on each call, which the faint-glow test needs when it
    // makes the background again to see what a fill changed.
    std::mt19937 random(7);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // PixelARGB holds premultiplied colour, so no channel may exceed its alpha. Modulo
            // alpha + 1 keeps that: alpha 100 gives channels of 0 to 100, and alpha 0 gives modulo
            // 1, so a clear pixel is all zero.
            const auto alpha = (juce::uint8) (random() % 256);
            juce::PixelARGB p((juce::uint8) alpha, (juce::uint8) (random() % (alpha + 1u)),
                              (juce::uint8) (random() % (alpha + 1u)), (juce::uint8) (random() % (alpha + 1u)));
            *reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(x, y)) = p;
        }
    return image;
}

struct Case
{
    const char* name;
    juce::AffineTransform transform;
    int clip; // 0 none, 1 a rectangle, 2 two rectangles, 3 a path
    float opacity;
    juce::Rectangle<float> ellipse;
    juce::Point<float> centre;
    float radius;
};

void paint(juce::Image& image, const Case& c, bool fast)
{
    juce::Graphics g(image);
    // The transform goes in before the clip, so the clip shapes are transformed too: at scale 2
    // the rectangle at 10, 10 of 60 by 40 covers pixels 20 to 140 across and 20 to 100 down.
    g.addTransform(c.transform);
    if (c.clip == 1)
        g.reduceClipRegion(20, 15, 130, 90);
    else if (c.clip == 2)
    {
        juce::RectangleList<int> list;
        list.add({ 10, 10, 60, 40 });
        list.add({ 90, 50, 70, 70 });
        g.reduceClipRegion(list);
    }
    else if (c.clip == 3)
    {
        juce::Path p;
        p.addStar({ 100.0f, 70.0f }, 7, 20.0f, 80.0f, 0.3f);
        g.reduceClipRegion(p);
    }

    juce::ColourGradient gradient(juce::Colour(0x80ff8040), c.centre, juce::Colour(0x00ffffff),
                                  { c.centre.x + c.radius, c.centre.y }, true);
    gradient.addColour(0.3, juce::Colour(0x3340c0ff));
    gradient.addColour(0.6, juce::Colour(0xa0ffffff));
    g.setGradientFill(gradient);
    // The opacity belongs to the current fill, and setting a gradient replaces that fill, so this
    // has to follow setGradientFill.
    g.setOpacity(c.opacity);
    if (fast)
        EXPECT_TRUE(NimbetUI::radialFill::fillEllipseFast(g, c.ellipse)) << c.name;
    else
        g.fillEllipse(c.ellipse);
}
} // namespace

TEST(RadialFill, FastFillIsTheRenderersPixelForPixel)
{
    const PathsReset reset;
    scenePaths::setVector(scenePaths::Vector::avx2);
    // The path asked for may not be the one in force, so it is read back. Without AVX2 the test is
    // skipped rather than failed.
    if (scenePaths::vector() != scenePaths::Vector::avx2)
        GTEST_SKIP() << "no AVX2 here";

    // The wide gradient has radius 140 against an ellipse of half-width 30, so the ellipse ends at
    // 30 / 140, about 0.21 of the gradient, before the inner stop at 0.3. The squashed row turns a
    // circle 196 high into an ellipse 196 * 0.42, about 82 pixels high. The row partly outside
    // starts at x -30 and runs down to y 190 in an image 140 high.
    const Case cases[] = {
        { "untransformed", {}, 0, 1.0f, { 30.3f, 20.7f, 140.0f, 140.0f }, { 100.3f, 90.7f }, 70.0f },
        { "moved by a fraction", juce::AffineTransform::translation(0.4f, 0.35f), 0, 1.0f,
          { 10.0f, 5.0f, 170.0f, 170.0f }, { 95.0f, 90.0f }, 85.0f },
        { "zoom 0.9", juce::AffineTransform::scale(0.9f).translated(14.4f, 59.4f), 1, 1.0f,
          { 20.0f, -40.0f, 150.0f, 150.0f }, { 95.0f, 35.0f }, 75.0f },
        { "display scale 2", juce::AffineTransform::scale(2.0f), 2, 0.6f, { 5.0f, 5.0f, 80.0f, 80.0f },
          { 45.0f, 45.0f }, 40.0f },
        { "squashed, as the floor glow", juce::AffineTransform(1.0f, 0.0f, 0.0f, 0.0f, 0.42f, 20.0f), 0, 1.0f,
          { 2.0f, 10.0f, 196.0f, 196.0f }, { 100.0f, 108.0f }, 98.0f },
        { "turned", juce::AffineTransform::rotation(0.3f, 100.0f, 70.0f), 3, 0.8f, { 40.0f, 10.0f, 120.0f, 120.0f },
          { 100.0f, 70.0f }, 60.0f },
        { "a gradient wider than its ellipse", {}, 1, 1.0f, { 60.0f, 40.0f, 60.0f, 60.0f }, { 90.0f, 70.0f },
          140.0f },
        { "partly outside the image", juce::AffineTransform::translation(-30.0f, 40.0f), 0, 1.0f,
          { 0.0f, 0.0f, 150.0f, 150.0f }, { 75.0f, 75.0f }, 75.0f },
        { "a small ellipse far within its clip, as a moon's body", juce::AffineTransform::scale(0.9f).translated(3.3f, 1.6f),
          1, 1.0f, { 70.4f, 50.2f, 24.0f, 24.0f }, { 82.4f, 62.2f }, 12.0f },
        { "a small ellipse within a cut clip", {}, 3, 1.0f, { 88.6f, 40.3f, 21.0f, 17.0f }, { 99.1f, 48.8f }, 10.5f },
        { "across the image's right edge", {}, 0, 1.0f, { 150.3f, 30.2f, 60.0f, 60.0f }, { 180.3f, 60.2f }, 30.0f },
    };
    for (const bool wide : { false, true }) // 256-bit registers, and 512-bit ones where the processor has them
        for (const auto& c : cases)
        {
            scenePaths::setWideRegisters(wide);
            // Copying a juce::Image object shares its pixels, so createCopy is needed: otherwise
            // both fills would land in one image and the comparison would hold whatever they drew.
            auto fast = background(200, 140), plain = fast.createCopy();
            paint(fast, c, true);
            paint(plain, c, false);
            const juce::Image::BitmapData a(fast, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b(plain, juce::Image::BitmapData::readOnly);
            int differing = 0;
            for (int y = 0; y < 140; ++y)
                differing += std::memcmp(a.getLinePointer(y), b.getLinePointer(y), (size_t) (200 * 4)) != 0 ? 1 : 0;
            EXPECT_EQ(differing, 0) << c.name << (wide ? ", wide registers" : "");
        }
}

// Faint glows whose tables end in many clear colours, at sizes and sub-pixel places that put distances on
// every side of a half, under the transforms the scene's zooms and scales give, each with 256-bit registers
// and with 512-bit ones.
TEST(RadialFill, FaintGlowsWithClearEndsAreTheRenderersPixelForPixel)
{
    const PathsReset reset;
    scenePaths::setVector(scenePaths::Vector::avx2);
    if (scenePaths::vector() != scenePaths::Vector::avx2)
        GTEST_SKIP() << "no AVX2 here";

    const juce::AffineTransform transforms[] = { {},
                                                 juce::AffineTransform::scale(0.9f).translated(10.8f, 36.0f),
                                                 juce::AffineTransform::scale(2.0f).translated(-100.0f, -70.0f),
                                                 juce::AffineTransform::scale(1.35f).translated(-3.7f, -20.1f),
                                                 juce::AffineTransform::rotation(0.4f, 100.0f, 70.0f) };
    const juce::uint8 peaks[] = { 1, 2, 3, 5, 9, 40, 255 }; // the alpha of the gradient's brightest stop
    int drawn = 0;
    // Rounds come in pairs: k / 2 picks the glow and the lowest bit of k the registers, so 70
    // glows are drawn twice. The cycles for peak, transform, clip and opacity have lengths 7, 5, 3
    // and 4, which share no factor, so no combination of them repeats within the 70.
    for (int k = 0; k < 140; ++k)
    {
        scenePaths::setWideRegisters(k % 2 == 1); // 512-bit registers in every other case, where there are any
        const juce::Point<float> c { 100.0f + 0.1379f * (float) (k / 2), 70.0f - 0.2913f * (float) (k / 2) };
        const float r = 12.0f + 1.173f * (float) (k / 2);
        const auto peak = peaks[(size_t) (k / 2) % std::size(peaks)];
        const auto colour = juce::Colour(0xff60a0e0).withAlpha(peak);
        const auto clear = colour.withAlpha((juce::uint8) 0);
        juce::ColourGradient halo(colour.withMultipliedAlpha(0.4f), c, clear, { c.x + r, c.y }, true);
        if (k / 2 % 5 == 4)
        {
            // A thin bright ring in clear light, and a faint rim round that: each row meets the ring in a pixel or
            // two among clear ones, wherever its runs of pixels start.
            halo = juce::ColourGradient(clear, c, colour.withMultipliedAlpha(0.5f), { c.x + r, c.y }, true);
            // The ring spans 0.50 to 0.54 of the radius: before the transform that is 0.04 * 16.7,
            // about 0.7 pixels, in the first ring case and about 3.7 in the last. The rim starts
            // clear at 0.9 and reaches half the peak at 1.0.
            halo.addColour(0.5, clear);
            halo.addColour(0.52, colour);
            halo.addColour(0.54, clear);
            halo.addColour(0.9, clear);
        }
        else
        {
            halo.addColour(0.3, colour);
            // Small alphas round to whole steps: with a peak of 40 this stop has alpha 2 and the
            // centre 16, while with a peak of 1 both round to 0 and the stop at 0.3 alone has any
            // light.
            halo.addColour(0.77, colour.withMultipliedAlpha(0.06f));
        }

        auto fast = background(200, 140), plain = fast.createCopy();
        for (auto* image : { &fast, &plain })
        {
            juce::Graphics g(*image);
            g.addTransform(transforms[(size_t) (k / 2) % std::size(transforms)]);
            if (k / 2 % 3 == 1)
                g.reduceClipRegion(30, 20, 120, 90);
            g.setGradientFill(halo);
            if (k / 2 % 4 == 2)
                g.setOpacity(0.7f);
            const juce::Rectangle<float> ellipse { c.x - r, c.y - r, 2.0f * r, 2.0f * r };
            if (image == &fast)
                EXPECT_TRUE(NimbetUI::radialFill::fillEllipseFast(g, ellipse)) << k;
            else
                g.fillEllipse(ellipse);
        }
        const juce::Image::BitmapData a(fast, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b(plain, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < 140; ++y)
            differing += std::memcmp(a.getLinePointer(y), b.getLinePointer(y), (size_t) (200 * 4)) != 0 ? 1 : 0;
        EXPECT_EQ(differing, 0) << "case " << k;
        // Two fills that drew nothing would also be equal, so the result is held against a fresh
        // background and the rounds that changed at least one row are counted.
        const auto untouched = background(200, 140);
        const juce::Image::BitmapData before(untouched, juce::Image::BitmapData::readOnly);
        int changed = 0;
        for (int y = 0; y < 140; ++y)
            changed += std::memcmp(a.getLinePointer(y), before.getLinePointer(y), (size_t) (200 * 4)) != 0 ? 1 : 0;
        drawn += changed > 0 ? 1 : 0;
    }
    // At least 131 of the 140 rounds must change something. The margin leaves room for glows too
    // faint to alter a byte, such as a peak alpha of 1 at opacity 0.7 may be.
    EXPECT_GT(drawn, 130); // the glows did draw
}

// A kept ellipse painted frame after frame as a window paints: each paint into an image at the repaint's own
// origin, through the repaint's rectangles. Its tables must give the renderer's pixels wherever the ellipse, the
// zoom, the display scale or the origin moved, and wherever the clip cuts the ellipse's columns; an origin it
// was filled at a moment ago is not made again.
TEST(RadialFill, AKeptEllipseIsTheRenderersWhereverItsPlaceOrScaleMoves)
{
    const PathsReset reset;
    scenePaths::setVector(scenePaths::Vector::avx2);
    if (scenePaths::vector() != scenePaths::Vector::avx2)
        GTEST_SKIP() << "no AVX2 here";

    // One frame. The steps share a single KeptEllipse, so their order matters: whether a step
    // makes a table depends on what the steps before it left there, and moving one can change the
    // made value due for others.
    struct Step
    {
        const char* name;
        float zoom;
        // Where user space begins in the image. It shifts the drawing but not the clip, which is
        // given in image pixels.
        juce::Point<int> origin;
        int clip; // 0 the whole image, 1 scattered rectangles, 2 a rectangle cutting the ellipse's columns
        juce::Rectangle<float> ellipse;
        bool squashed; // as the floor glow: flattened and moved down
        bool made;     // whether a table is made for this step
    };
    const juce::Rectangle<float> still { 40.3f, 20.6f, 120.0f, 120.0f };
    // Steps three to five need two origins kept at once: the moved origin makes a second table,
    // and going back to the first and then to the moved one makes none. A new clip makes none
    // either, while a shift of 0.3, which is 0.27 pixels at zoom 0.9, does.
    const Step steps[] = {
        { "first paint", 0.9f, { 0, 0 }, 0, still, false, true },
        { "again", 0.9f, { 0, 0 }, 0, still, false, false },
        { "the origin moved", 0.9f, { -37, -5 }, 0, still, false, true },
        { "back at the first origin", 0.9f, { 0, 0 }, 1, still, false, false },
        { "at the moved origin again", 0.9f, { -37, -5 }, 1, still, false, false },
        { "the clip cuts its columns", 0.9f, { 0, 0 }, 2, still, false, false },
        { "moved by a fraction", 0.9f, { 0, 0 }, 0, still + juce::Point<float>(0.3f, 0.0f), false, true },
        { "display scale 2", 2.0f, { -60, -40 }, 1, still, false, true },
        { "zoom 1.5", 1.5f, { 0, 0 }, 0, still, false, true },
        { "squashed", 0.9f, { 0, 0 }, 0, still, true, true },
        { "squashed, the origin moved", 0.9f, { -11, 3 }, 1, still, true, true },
    };

    NimbetUI::KeptEllipse kept;
    for (const auto& step : steps)
    {
        const auto paint = [&step](juce::Image& image, NimbetUI::KeptEllipse* keep) {
            juce::RectangleList<int> clip(image.getBounds());
            if (step.clip == 1)
            {
                // The rectangles leave gaps in both directions: rows 50 to 90 have two spans with
                // columns 60 to 90 left out between them, and rows 100 to 120 have none.
                clip.clear();
                clip.add({ 0, 0, 240, 30 });
                clip.add({ 10, 30, 50, 70 });
                clip.add({ 90, 50, 150, 40 });
                clip.add({ 0, 120, 240, 60 });
            }
            else if (step.clip == 2)
                clip = juce::RectangleList<int>({ 60, 0, 60, 180 });
            juce::LowLevelGraphicsSoftwareRenderer context(image, step.origin, clip);
            juce::Graphics g(context);
            g.addTransform(juce::AffineTransform::scale(step.zoom));
            // A transform added later acts on points first, so the flattening comes before the
            // zoom: y 20.6 becomes 0.42 * 20.6 + 60.08 = 68.73, and times 0.9 about 61.9.
            if (step.squashed)
                g.addTransform(juce::AffineTransform(1.0f, 0.0f, 0.0f, 0.0f, 0.42f, 60.08f));
            const auto c = step.ellipse.getCentre();
            juce::ColourGradient gradient(juce::Colour(0x90ff8040), c, juce::Colour(0x00ffffff),
                                          { c.x + 0.5f * step.ellipse.getWidth(), c.y }, true);
            gradient.addColour(0.4, juce::Colour(0x5540c0ff));
            g.setGradientFill(gradient);
            if (keep != nullptr)
                EXPECT_TRUE(NimbetUI::radialFill::fillEllipseFast(g, step.ellipse, keep)) << step.name;
            else
                g.fillEllipse(step.ellipse);
        };
        auto fast = background(240, 180), plain = fast.createCopy();
        // The count runs on over the whole test, so the difference around the paints belongs to
        // this step. The renderer's paint gets no kept ellipse and adds nothing to it.
        const int madeBefore = kept.builds();
        paint(fast, &kept);
        paint(plain, nullptr);
        EXPECT_EQ(kept.builds() - madeBefore, step.made ? 1 : 0) << step.name;
        const juce::Image::BitmapData a(fast, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b(plain, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < 180; ++y)
            differing += std::memcmp(a.getLinePointer(y), b.getLinePointer(y), (size_t) (240 * 4)) != 0 ? 1 : 0;
        EXPECT_EQ(differing, 0) << step.name;
    }
}

TEST(RadialFill, LeavesTheWorkToTheRendererWhereItCannot)
{
    const PathsReset reset;
    juce::Image image(juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 20.0f, 20.0f, juce::Colours::transparentWhite,
                                           40.0f, 20.0f, true));

    scenePaths::setVector(scenePaths::Vector::plain);
    EXPECT_FALSE(NimbetUI::radialFill::fillEllipseFast(g, { 0.0f, 0.0f, 40.0f, 40.0f }));
    // The plain path still draws, through the renderer.
    NimbetUI::radialFill::fillEllipse(g, { 0.0f, 0.0f, 40.0f, 40.0f });
    // The pixel's middle lies about 0.7 from the gradient's centre on a radius of 20, so its alpha
    // should be near 255 * (1 - 0.7 / 20), about 246, while an undrawn pixel would have 0.
    EXPECT_GT(image.getPixelAt(20, 20).getAlpha(), 200);

    // Back on the AVX2 path, so the refusals below come from the fill or the image and not from
    // the choice of path.
    scenePaths::setVector(scenePaths::Vector::avx2);
    g.setColour(juce::Colours::red); // not a gradient
    EXPECT_FALSE(NimbetUI::radialFill::fillEllipseFast(g, { 0.0f, 0.0f, 40.0f, 40.0f }));
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, 0.0f, juce::Colours::black, 40.0f, 0.0f,
                                           false)); // not radial
    EXPECT_FALSE(NimbetUI::radialFill::fillEllipseFast(g, { 0.0f, 0.0f, 40.0f, 40.0f }));

    juce::Image rgb(juce::Image::RGB, 40, 40, true, juce::SoftwareImageType());
    juce::Graphics onRgb(rgb);
    onRgb.setGradientFill(juce::ColourGradient(juce::Colours::white, 20.0f, 20.0f, juce::Colours::black, 40.0f, 20.0f,
                                               true));
    EXPECT_FALSE(NimbetUI::radialFill::fillEllipseFast(onRgb, { 0.0f, 0.0f, 40.0f, 40.0f }));
}
