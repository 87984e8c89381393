// The glow blend: bilinear samples against values worked out by hand, source-over blending, and agreement
// with the graphics context's own smoothed image drawing.
#include "GlowBlend.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using NimbetUI::GlowBlend;

namespace
{
juce::uint32 pixel(const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const juce::uint32*>(data.getPixelPointer(x, y));
}

void setPixel(juce::Image& image, int x, int y, juce::uint32 value)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = value;
}

int channel(juce::uint32 p, int shift) { return (int) ((p >> shift) & 0xffu); }

// A premultiplied pattern with every channel varying, opaque and translucent pixels and clear ones.
juce::Image pattern(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const juce::uint32 a = (juce::uint32) ((x * 37 + y * 91) % 256);
            if ((x + 2 * y) % 5 == 0)
                continue;
            const juce::uint32 r = a * (juce::uint32) ((x * 13) % 256) / 255, g = a * (juce::uint32) ((y * 29) % 256) / 255;
            const juce::uint32 b = a * (juce::uint32) (((x + y) * 53) % 256) / 255;
            setPixel(image, x, y, a << 24 | r << 16 | g << 8 | b);
        }
    return image;
}

void blend(const juce::Image& source, juce::Image& dest, GlowBlend::Axis x, GlowBlend::Axis y)
{
    GlowBlend blender;
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out(dest, juce::Image::BitmapData::readWrite);
    blender.blend(in, out, { dest.getWidth(), dest.getHeight() }, x, y);
}

// The smoothed value of one channel at source position (u, v), edge pixels repeated outwards.
double bilinear(const juce::Image& source, double u, double v, int shift)
{
    const auto at = [&](int x, int y) {
        return (double) channel(pixel(source, juce::jlimit(0, source.getWidth() - 1, x),
                                      juce::jlimit(0, source.getHeight() - 1, y)),
                                shift);
    };
    u = juce::jlimit(0.0, (double) source.getWidth() - 1.0, u);
    v = juce::jlimit(0.0, (double) source.getHeight() - 1.0, v);
    const int x = (int) u, y = (int) v;
    const double fx = u - x, fy = v - y;
    return (1 - fx) * (1 - fy) * at(x, y) + fx * (1 - fy) * at(x + 1, y) + (1 - fx) * fy * at(x, y + 1)
           + fx * fy * at(x + 1, y + 1);
}
} // namespace

TEST(GlowBlend, ResamplesLikeBilinearSmoothingOverAClearImage)
{
    struct Case
    {
        const char* name;
        int outW, outH;
        GlowBlend::Axis x, y;
    };
    // Pixel centres map through start + i * step; the first case is the half-resolution layers' upscale.
    const Case cases[] = { { "twice", 30, 22, { -0.25f, 0.5f }, { -0.25f, 0.5f } },
                           { "same size", 15, 11, { 0.0f, 1.0f }, { 0.0f, 1.0f } },
                           { "shifted", 15, 11, { 0.3f, 1.0f }, { -0.6f, 1.0f } },
                           { "zoomed 0.9 on half resolution", 33, 24, { -0.22f, 0.5555f }, { -0.22f, 0.5555f } },
                           { "three times", 45, 33, { -0.333f, 0.3333f }, { -0.333f, 0.3333f } } };
    const auto source = pattern(15, 11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Image out(juce::Image::ARGB, c.outW, c.outH, true);
        blend(source, out, c.x, c.y);
        int worst = 0;
        for (int j = 0; j < c.outH; ++j)
            for (int i = 0; i < c.outW; ++i)
                for (int shift : { 0, 8, 16, 24 })
                {
                    const double expected = bilinear(source, c.x.start + i * c.x.step, c.y.start + j * c.y.step, shift);
                    worst = std::max(worst, (int) std::ceil(std::abs(channel(pixel(out, i, j), shift) - expected)));
                }
        EXPECT_LE(worst, 2);
    }
}

TEST(GlowBlend, BlendsSourceOverWhatIsThere)
{
    juce::Image source(juce::Image::ARGB, 1, 1, true), out(juce::Image::ARGB, 3, 1, true);
    setPixel(source, 0, 0, 0x80402010u); // half covering, premultiplied
    setPixel(out, 0, 0, 0xff0000ffu);
    setPixel(out, 1, 0, 0x00000000u);
    setPixel(out, 2, 0, 0xffffffffu);
    blend(source, out, { 0.0f, 0.0f }, { 0.0f, 0.0f });
    EXPECT_EQ(pixel(out, 0, 0), 0xff40208fu); // 255 * 128 / 256 of each channel kept under the source
    EXPECT_EQ(pixel(out, 1, 0), 0x80402010u);
    EXPECT_EQ(pixel(out, 2, 0), 0xffbf9f8fu);

    // A clear source leaves the destination untouched, and a destination area outside the image is ignored.
    juce::Image clear(juce::Image::ARGB, 2, 2, true);
    GlowBlend blender;
    const juce::Image::BitmapData in(clear, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData data(out, juce::Image::BitmapData::readWrite);
    blender.blend(in, data, { -5, -5, 20, 20 }, { 0.0f, 0.5f }, { 0.0f, 0.5f });
    EXPECT_EQ(pixel(out, 0, 0), 0xff40208fu);
    EXPECT_EQ(pixel(out, 2, 0), 0xffbf9f8fu);
}

TEST(GlowBlend, MatchesTheGraphicsContextsSmoothedUpscaleInsideTheImage)
{
    const auto source = pattern(15, 11);
    juce::Image background(juce::Image::ARGB, 30, 22, true);
    background.clear(background.getBounds(), juce::Colour(0xff102030));

    auto byContext = background.createCopy();
    {
        juce::Graphics g(byContext);
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
        g.drawImageTransformed(source, juce::AffineTransform::scale(2.0f));
    }
    auto byBlend = background.createCopy();
    blend(source, byBlend, { -0.25f, 0.5f }, { -0.25f, 0.5f });

    // The context fades the outermost pixel ring against the image's edge; inside, both smooth alike.
    for (int y = 1; y < 21; ++y)
        for (int x = 1; x < 29; ++x)
            for (int shift : { 0, 8, 16, 24 })
                ASSERT_NEAR(channel(pixel(byBlend, x, y), shift), channel(pixel(byContext, x, y), shift), 3)
                    << "at " << x << ", " << y;
}

// Parts of a row blended on their own give those pixels of the whole row's blend, on every vector path and
// for windows that start and end inside groups of four, hold one pixel or none, or run past the row's end.
TEST(GlowBlend, APartOfARowIsThoseColumnsOfTheWholeRow)
{
    namespace scenePaths = NimbetUI::scenePaths;
    const auto source = pattern(23, 17);
    const auto under = pattern(41, 31);
    const GlowBlend::Axis x { -0.22f, 0.5555f }, y { -0.22f, 0.5555f };
    struct Window
    {
        int from, count;
    };
    const Window windows[] = { { 0, 41 }, { 3, 17 }, { 1, 1 }, { 36, 5 }, { 38, 40 }, { 13, 0 } };
    for (const auto path : { scenePaths::Vector::sse2, scenePaths::Vector::avx2 })
    {
        scenePaths::setVector(path);
        const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
        GlowBlend whole, parts;
        ASSERT_TRUE(whole.begin(in, { 41, 31 }, x, y));
        ASSERT_TRUE(parts.begin(in, { 41, 31 }, x, y));
        for (int j = 0; j < 31; ++j)
        {
            std::vector<juce::uint32> expected(41), drawn(41);
            for (int i = 0; i < 41; ++i)
                expected[(size_t) i] = drawn[(size_t) i] = pixel(under, i, j);
            whole.blendRow(j, expected.data());
            const auto& window = windows[(size_t) j % std::size(windows)];
            ASSERT_TRUE(parts.blendRowPart(j, window.from, window.count, drawn.data() + window.from));
            for (int i = 0; i < 41; ++i)
            {
                const bool inside = i >= window.from && i < window.from + window.count;
                EXPECT_EQ(drawn[(size_t) i], inside ? expected[(size_t) i] : pixel(under, i, j))
                    << "row " << j << " column " << i << " path " << (int) path;
            }
        }
    }
    scenePaths::setVector(scenePaths::Vector::avx2);
}

// A blender kept from one blend to the next keeps its tables only while nothing they are made from changes:
// through a sequence of blends that each differ from the last in one input (where the area lies or how big it
// is, either axis's start or step, the source's size, spans or none, the vector path) and some that repeat
// the last one, every row equals a fresh blender's.
TEST(GlowBlend, AKeptBlenderEqualsAFreshOneWhateverChangesBetweenBlends)
{
    namespace scenePaths = NimbetUI::scenePaths;
    const auto small = pattern(23, 17), large = pattern(29, 17);
    const auto under = pattern(45, 35);
    // Spans covering part of each source row (a pattern's pixels outside them are cleared below).
    std::vector<int> litMin(17), litMax(17);
    for (int y = 0; y < 17; ++y)
        litMin[(size_t) y] = (y * 5) % 11, litMax[(size_t) y] = 12 + (y * 3) % 11;
    auto spanned = pattern(23, 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            if (x < litMin[(size_t) y] || x > litMax[(size_t) y])
                setPixel(spanned, x, y, 0);

    struct Blend
    {
        const juce::Image* source;
        juce::Rectangle<int> area;
        GlowBlend::Axis x, y;
        bool spans;
        scenePaths::Vector path;
    };
    const GlowBlend::Axis x { -0.22f, 0.5555f }, y { -0.22f, 0.5555f };
    const auto avx2 = scenePaths::Vector::avx2, sse2 = scenePaths::Vector::sse2, plain = scenePaths::Vector::plain;
    const juce::Rectangle<int> area { 3, 2, 37, 29 };
    const GlowBlend::Axis x2 { -0.3f, 0.5f }, y2 { 0.1f, 0.6f };
    const Blend blends[] = { { &small, { 0, 0, 41, 31 }, x, y, false, avx2 },
                             { &small, { 0, 0, 41, 31 }, x, y, false, avx2 },
                             { &small, { 3, 0, 41, 31 }, x, y, false, avx2 },
                             { &small, { 3, 2, 41, 31 }, x, y, false, avx2 },
                             { &small, area, x, y, false, avx2 },
                             { &small, area, { -0.3f, 0.5555f }, y, false, avx2 },
                             { &small, area, x2, y, false, avx2 },
                             { &small, area, x2, { 0.1f, 0.5555f }, false, avx2 },
                             { &small, area, x2, y2, false, avx2 },
                             { &large, area, x2, y2, false, avx2 },
                             { &spanned, area, x2, y2, false, avx2 },
                             { &spanned, area, x2, y2, true, avx2 },
                             { &spanned, area, x2, y2, true, sse2 },
                             { &spanned, area, x2, y2, true, plain },
                             { &spanned, area, x2, y2, true, avx2 },
                             { &small, { 0, 0, 23, 17 }, { 0.0f, 1.0f }, { 0.0f, 1.0f }, false, avx2 },
                             { &small, { 0, 0, 23, 17 }, { 0.0f, 1.0f }, { 0.0f, 1.0f }, false, avx2 },
                             { &small, { 0, 0, 41, 31 }, x, y, false, avx2 } };
    GlowBlend kept;
    int step = 0;
    for (const auto& b : blends)
    {
        scenePaths::setVector(b.path);
        const juce::Image::BitmapData in(*b.source, juce::Image::BitmapData::readOnly);
        const int* lo = b.spans ? litMin.data() : nullptr;
        const int* hi = b.spans ? litMax.data() : nullptr;
        GlowBlend fresh;
        ASSERT_TRUE(fresh.begin(in, b.area, b.x, b.y, lo, hi));
        ASSERT_TRUE(kept.begin(in, b.area, b.x, b.y, lo, hi));
        for (int j = 0; j < b.area.getHeight(); ++j)
        {
            std::vector<juce::uint32> expected((size_t) b.area.getWidth()), drawn((size_t) b.area.getWidth());
            for (int i = 0; i < b.area.getWidth(); ++i)
                expected[(size_t) i] = drawn[(size_t) i] = pixel(under, i, j);
            fresh.blendRow(j, expected.data());
            kept.blendRow(j, drawn.data());
            ASSERT_EQ(drawn, expected) << "blend " << step << " row " << j;
            EXPECT_EQ(kept.litColumns(j), fresh.litColumns(j)) << "blend " << step << " row " << j;
        }
        ++step;
    }
    scenePaths::setVector(scenePaths::Vector::avx2);
}
