// The direct blit into a software context gives the context's own untransformed image draw, bit for bit.
#include "ScenePaths.h"
#include "SoftwareBlit.h"

#include <gtest/gtest.h>

#include <random>

namespace scenePaths = NimbetUI::scenePaths;
namespace softwareBlit = NimbetUI::softwareBlit;

namespace
{
struct PathsReset
{
    ~PathsReset()
    {
        scenePaths::setVector(scenePaths::Vector::avx2);
        scenePaths::setWideRegisters(true);
    }
};

// Premultiplied pixels of every alpha, one in `clearOneIn` left clear; with `mostlyOpaque`, all but about one
// in nine are opaque, so runs of opaque pixels come up.
void fill(juce::Image& image, std::mt19937& random, int clearOneIn, bool mostlyOpaque = false)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::uint32 a = mostlyOpaque && random() % 9 != 0 ? 255u : random() % 256;
            juce::uint32 p = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                p |= (a == 0 ? 0u : (juce::uint32) (random() % (a + 1))) << shift;
            *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = random() % (unsigned) clearOneIn == 0 ? 0 : p;
        }
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (*reinterpret_cast<const juce::uint32*>(da.getPixelPointer(x, y))
                != *reinterpret_cast<const juce::uint32*>(db.getPixelPointer(x, y)))
                return false;
    return true;
}
} // namespace

// Rows of every remainder length at every weight the edge table hands over, on each vector path (AVX2 with
// 256-bit registers and with 512-bit ones where the processor has them), with sources that are mixed, mostly
// opaque, clear then opaque over long stretches, and clear or opaque but for lone pixels.
TEST(SoftwareBlit, VectorRowsEqualThePlainLoop)
{
    const PathsReset reset;
    std::mt19937 random(5);
    struct Path
    {
        scenePaths::Vector vector;
        bool wide;
    };
    for (const auto path : { Path { scenePaths::Vector::sse2, false }, Path { scenePaths::Vector::avx2, false },
                             Path { scenePaths::Vector::avx2, true } })
        for (const juce::uint32 level : { 256u, 255u, 200u, 128u, 1u, 0u })
            for (const int count : { 1, 2, 3, 4, 7, 8, 13, 15, 16, 17, 31, 64, 77 })
                for (const int kind : { 0, 1, 2, 3, 4 })
                {
                    // Sixteen spare pixels follow the row under it, which no step may touch.
                    juce::Image source(juce::Image::ARGB, count + 16, 1, true), under(juce::Image::ARGB, count + 16, 1, true);
                    fill(source, random, kind == 1 ? 40 : 3, kind != 0);
                    // 2: clear, then opaque; 3: clear but for lone pixels; 4: opaque but for lone ones.
                    const juce::Colour translucent(0x80402010u);
                    for (int x = 0; x < count && kind >= 2; ++x)
                    {
                        const juce::Colour opaque(0xff000000u | (juce::uint32) random());
                        const bool lone = x % 17 == 0; // each run of sixteen has one, each at another place
                        source.setPixelAt(x, 0, kind == 2   ? (x < count / 2 ? juce::Colours::transparentBlack : opaque)
                                                : kind == 3 ? (lone ? translucent : juce::Colours::transparentBlack)
                                                            : (lone ? translucent : opaque));
                    }
                    fill(under, random, 5);
                    auto plain = under.createCopy(), fast = under.createCopy();
                    {
                        const juce::Image::BitmapData s(source, juce::Image::BitmapData::readOnly);
                        const juce::Image::BitmapData p(plain, juce::Image::BitmapData::readWrite);
                        const juce::Image::BitmapData f(fast, juce::Image::BitmapData::readWrite);
                        softwareBlit::blendRowPlain(reinterpret_cast<juce::uint32*>(p.data),
                                                    reinterpret_cast<const juce::uint32*>(s.data), count, level);
                        scenePaths::setVector(path.vector);
                        scenePaths::setWideRegisters(path.wide);
                        softwareBlit::blendRow(reinterpret_cast<juce::uint32*>(f.data),
                                               reinterpret_cast<const juce::uint32*>(s.data), count, level);
                    }
                    EXPECT_TRUE(samePixels(plain, fast)) << "level " << level << " count " << count << " kind " << kind
                                                         << " path " << (int) path.vector << path.wide;
                }
}

// One pixel over a clear one, as the resampled stars take it, is the plain blend's result at every level the
// edge table hands over, for premultiplied pixels of every alpha and the extremes (clear, opaque white, a
// lone full channel).
TEST(SoftwareBlit, OverClearIsThePlainBlendOverAClearPixel)
{
    std::mt19937 random(11);
    juce::Image sources(juce::Image::ARGB, 256, 1, true);
    fill(sources, random, 17);
    const juce::Image::BitmapData data(sources, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint32> values { 0u, 0xffffffffu, 0xff000000u, 0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0x01010101u };
    for (int x = 0; x < sources.getWidth(); ++x)
        values.push_back(*reinterpret_cast<const juce::uint32*>(data.getPixelPointer(x, 0)));
    for (juce::uint32 level = 0; level <= 256u; ++level)
        for (const juce::uint32 value : values)
        {
            juce::uint32 plain = 0;
            softwareBlit::blendRowPlain(&plain, &value, 1, level);
            ASSERT_EQ(softwareBlit::overClear(value, level), plain) << std::hex << value << std::dec << " level " << level;
        }
}

// Through whole-pixel clips and through the soft-edged clip a fractional zoom makes, at a position that
// rounds, the picture is the context's own.
TEST(SoftwareBlit, DrawsWhatTheContextDraws)
{
    const PathsReset reset;
    std::mt19937 random(9);
    juce::Image source(juce::Image::ARGB, 57, 41, true);
    fill(source, random, 4);
    juce::Image under(juce::Image::ARGB, 120, 90, true);
    fill(under, random, 6);

    struct Case
    {
        const char* name;
        float zoom;
        juce::RectangleList<int> clip;
        juce::Colour colour;
        bool drawsItself;
    };
    juce::RectangleList<int> twoBoxes;
    twoBoxes.add({ 0, 0, 40, 30 });
    twoBoxes.add({ 50, 20, 30, 60 });
    // Boxes that start and end on many different rows, some below others' ends, as a repaint's cells make them.
    juce::RectangleList<int> staggered;
    for (int i = 0; i < 14; ++i)
        staggered.add({ (i * 37) % 100, (i * 23) % 70, 9 + i % 5, 3 + (i * 7) % 20 });
    const Case cases[] = { { "whole", 1.0f, juce::RectangleList<int>({ 0, 0, 120, 90 }), juce::Colours::black, true },
                           { "two boxes", 1.0f, twoBoxes, juce::Colours::white, true },
                           { "staggered boxes", 1.0f, staggered, juce::Colours::black, true },
                           { "soft edges at zoom 0.9", 0.9f, juce::RectangleList<int>({ 3, 5, 61, 47 }),
                             juce::Colours::black, true },
                           { "translucent colour", 1.0f, twoBoxes, juce::Colours::black.withAlpha(0.5f), false } };
    for (const auto& c : cases)
    {
        auto expected = under.createCopy(), drawn = under.createCopy();
        // The image's pixels land on the device's: scaled back by the zoom, moved by a fraction that rounds.
        const auto transform = juce::AffineTransform::scale(1.0f / c.zoom).translated(13.3f / c.zoom, 9.6f / c.zoom);
        bool drewItself = false;
        for (auto* target : { &expected, &drawn })
        {
            juce::Graphics g(*target);
            g.addTransform(juce::AffineTransform::scale(c.zoom));
            g.reduceClipRegion(c.clip);
            g.setColour(c.colour);
            g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
            if (target == &expected)
                g.drawImageTransformed(source, transform);
            else if (! (drewItself = softwareBlit::draw(g, source, transform)))
                g.drawImageTransformed(source, transform);
        }
        EXPECT_EQ(drewItself, c.drawsItself) << c.name;
        EXPECT_TRUE(samePixels(expected, drawn)) << c.name;
    }

    // The plain paths always leave the drawing to the context.
    scenePaths::setVector(scenePaths::Vector::plain);
    juce::Graphics g(under);
    EXPECT_FALSE(softwareBlit::draw(g, source, {}));
}
