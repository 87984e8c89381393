// The scene's fast drawing against the plain one: the whole editor for the default and a saturated scene at
// three zooms and two display scales, and the vector glow blend, its written rows, the halo, the body and the
// layer conversion against their plain loops.
#include "GlowBlend.h"
#include "GlowLayer.h"
#include "HeroGlow.h"
#include "Hero.h"
#include "NimbetContent.h"
#include "PluginProcessor.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using NimbetUI::GlowBlend;
using NimbetUI::GlowLayer;
namespace scenePaths = NimbetUI::scenePaths;

namespace
{
// Restores the fastest paths whatever a test leaves behind.
struct PathsReset
{
    ~PathsReset()
    {
        scenePaths::setVector(scenePaths::Vector::avx2);
        scenePaths::setWideRegisters(true);
        scenePaths::setClipStars(true);
        scenePaths::setCropStills(true);
    }
};

// The vector paths a pixel loop can take: SSE2, AVX2 in 256-bit registers, and AVX2 with 512-bit registers
// where the processor has them (the same as the one before where it does not).
struct VectorPath
{
    scenePaths::Vector vector;
    bool wide;
};
constexpr VectorPath vectorPaths[] = { { scenePaths::Vector::sse2, false },
                                       { scenePaths::Vector::avx2, false },
                                       { scenePaths::Vector::avx2, true } };

void choose(VectorPath path)
{
    scenePaths::setVector(path.vector);
    scenePaths::setWideRegisters(path.wide);
}

// The plain drawing also paints the window behind a scene view that is not opaque.
void usePlain(bool plain, NimbetUI::Hero& hero)
{
    scenePaths::setVector(plain ? scenePaths::Vector::plain : scenePaths::Vector::avx2);
    scenePaths::setClipStars(! plain);
    scenePaths::setCropStills(! plain);
    hero.setOpaque(! plain);
}

int largestDifference(const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>* except = nullptr,
                      int* differing = nullptr)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = *reinterpret_cast<const juce::uint32*>(da.getPixelPointer(x, y));
            const auto pb = *reinterpret_cast<const juce::uint32*>(db.getPixelPointer(x, y));
            int difference = 0;
            for (int shift = 0; shift < 32; shift += 8)
                difference = std::max(difference, std::abs((int) ((pa >> shift) & 0xffu) - (int) ((pb >> shift) & 0xffu)));
            if (difference > 3 && except != nullptr && except->containsPoint(juce::Point<int>(x, y)))
            {
                if (differing != nullptr)
                    ++*differing;
                continue;
            }
            largest = std::max(largest, difference);
        }
    return largest;
}

// Feeds one frame's worth of sound: a plucked tone, or a loud held chord.
void play(NimbetProcessor& processor, int64_t& n, bool loud)
{
    constexpr double rate = 48000.0, twoPi = 6.283185307179586;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int done = 0; done < 1600; done += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const double t = (double) (n + i) / rate;
                const double v = loud ? 0.3 * (std::sin(twoPi * 220.0 * t) + std::sin(twoPi * 277.18 * t)
                                               + std::sin(twoPi * 329.63 * t))
                                      : 0.3 * std::exp(-3.0 * std::fmod(t, 0.7)) * std::sin(twoPi * 220.0 * t);
                buffer.setSample(ch, i, (float) v);
            }
        n += 512;
        processor.processBlock(buffer, midi);
    }
}

NimbetContent* findContent(juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* content = dynamic_cast<NimbetContent*>(child))
            return content;
    return nullptr;
}

juce::Image paintEditor(juce::Component& editor, int scale)
{
    juce::Image image(juce::Image::ARGB, editor.getWidth() * scale, editor.getHeight() * scale, true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale((float) scale));
    editor.paintEntireComponent(g, true);
    return image;
}
} // namespace

// Each frame is painted first the fast way, then again (the same frame, so the same layers and stars) the
// plain way; the two pictures must agree within rounding.
TEST(ScenePixelPaths, EditorPictureMatchesThePlainDrawing)
{
    const PathsReset reset;
    NimbetProcessor processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* content = findContent(*editor);
    ASSERT_NE(content, nullptr);
    double now = 0.0;
    content->clock = [&now] { return now; };
    int64_t n = 0;

    const char* const saturated[] = { "echoOn", "shimmerOn", "deepOn", "ghostOn", "echo", "shimmer", "deep", "ghost",
                                      "glitter", "swirl", "bloom", "massive", "mix" };
    for (const bool loud : { false, true })
    {
        if (loud)
            for (const auto* id : saturated)
                if (auto* p = processor.parameters.getParameter(id))
                    p->setValueNotifyingHost(1.0f);

        for (int frame = 0; frame < (loud ? 90 : 10); ++frame)
        {
            play(processor, n, loud);
            now += 33.0;
            content->tick();
        }

        for (const double zoom : { 0.9, 1.0, 1.5 })
            for (const int scale : { 1, 2 })
            {
                editor->setSize(juce::roundToInt(content->getWidth() * zoom), juce::roundToInt(content->getHeight() * zoom));
                for (int frame = 0; frame < 2; ++frame)
                {
                    play(processor, n, loud);
                    now += 33.0;
                    content->tick();
                    usePlain(false, content->hero);
                    const auto fast = paintEditor(*editor, scale);
                    usePlain(true, content->hero);
                    const auto plain = paintEditor(*editor, scale);

                    // The star boxes in the picture's pixels: the only place a star pixel may have moved.
                    juce::RectangleList<int> starBoxes;
                    for (const auto& box : content->hero.litStarArea)
                        starBoxes.add((editor->getLocalArea(&content->hero, box.toFloat()) * (float) scale)
                                          .getSmallestIntegerContainer());
                    int moved = 0, boxPixels = 0;
                    for (const auto& box : starBoxes)
                        boxPixels += box.getWidth() * box.getHeight();
                    const auto where = juce::String(loud ? "saturated" : "default") + " zoom " + juce::String(zoom)
                                       + " scale " + juce::String(scale) + " frame " + juce::String(frame);
                    EXPECT_LE(largestDifference(fast, plain, &starBoxes, &moved), 3) << where;
                    // A star pixel moves only where the renderer's stepping rounds a position the other way:
                    // a few pixels among the boxes, never where the image maps one to one.
                    if (std::abs(zoom * scale - (scale == 2 || zoom > 1.4 ? 2.0 : 1.0)) < 1.0e-6)
                        EXPECT_EQ(moved, 0) << where;
                    else
                        EXPECT_LT(moved, boxPixels / 100) << where;
                }
            }
    }
}

// The vector blend is the plain one bit for bit, across sizes that leave every kind of remainder and with
// scales that shrink and stretch.
TEST(ScenePixelPaths, VectorGlowBlendEqualsThePlainLoop)
{
    const PathsReset reset;
    std::mt19937 random(7);
    const auto fill = [&random](juce::Image& image, int clearOneIn) {
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const juce::uint32 a = random() % 256;
                juce::uint32 p = a << 24;
                for (int shift = 0; shift < 24; shift += 8)
                    p |= (a == 0 ? 0u : (juce::uint32) (random() % (a + 1))) << shift;
                *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = random() % (unsigned) clearOneIn == 0 ? 0 : p;
            }
    };

    for (const auto size : { juce::Point<int>(37, 23), juce::Point<int>(64, 9), juce::Point<int>(5, 40) })
        for (const float step : { 0.45f, 0.9f, 1.0f, 1.8f })
        {
            juce::Image source(juce::Image::ARGB, size.x, size.y, true), under(juce::Image::ARGB, 71, 53, true);
            fill(source, 3);
            fill(under, 4);
            const GlowBlend::Axis xAxis { -0.7f, step }, yAxis { 0.3f, step * 1.1f };

            const auto blended = [&](VectorPath path) {
                choose(path);
                auto dest = under.createCopy();
                GlowBlend blender;
                const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData out(dest, juce::Image::BitmapData::readWrite);
                blender.blend(in, out, { 3, 2, 61, 47 }, xAxis, yAxis);
                return dest;
            };
            const auto plain = blended({ scenePaths::Vector::plain, false });
            for (const auto path : vectorPaths)
                EXPECT_EQ(largestDifference(plain, blended(path)), 0)
                    << size.x << "x" << size.y << " step " << step << " path " << (int) path.vector << path.wide;
        }

    // Taps on whole source pixels, as a layer at the display's own density has them: the rows are copied,
    // including rows repeated past the source's lower edge and columns that run past its right edge (which
    // must not be taken as a copy).
    struct OneToOne
    {
        GlowBlend::Axis x, y;
    };
    for (const auto& c : { OneToOne { { 4.0f, 1.0f }, { 1.0f, 1.0f } }, OneToOne { { 0.0f, 1.0f }, { 20.0f, 1.0f } },
                           OneToOne { { 17.0f, 1.0f }, { 3.0f, 1.0f } } })
    {
        juce::Image source(juce::Image::ARGB, 80, 60, true), under(juce::Image::ARGB, 71, 53, true);
        fill(source, 3);
        fill(under, 4);
        const auto blended = [&](VectorPath path) {
            choose(path);
            auto dest = under.createCopy();
            GlowBlend blender;
            const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData out(dest, juce::Image::BitmapData::readWrite);
            blender.blend(in, out, { 3, 2, 61, 47 }, c.x, c.y);
            return dest;
        };
        const auto plain = blended({ scenePaths::Vector::plain, false });
        for (const auto path : vectorPaths)
            EXPECT_EQ(largestDifference(plain, blended(path)), 0)
                << "one to one from " << c.x.start << ", " << c.y.start << " path " << (int) path.vector << path.wide;
    }
}

// Rows of every length from one pixel to past two steps of sixteen, blended over what is there and written
// over a clear row, are the plain loop's on every path: the last pixels of a row that fill no whole step
// included.
TEST(GlowBlend, RowsOfEveryLengthEqualThePlainLoop)
{
    const PathsReset reset;
    std::mt19937 random(11);
    const auto pixelOf = [&](int clearOneIn) {
        const juce::uint32 a = random() % (unsigned) clearOneIn == 0 ? 0u : (juce::uint32) (random() % 256);
        juce::uint32 p = a << 24;
        for (int shift = 0; shift < 24; shift += 8)
            p |= (a == 0 ? 0u : (juce::uint32) (random() % (a + 1))) << shift;
        return p;
    };
    juce::Image source(juce::Image::ARGB, 29, 11, true);
    {
        const juce::Image::BitmapData data(source, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
                *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = pixelOf(3);
    }
    std::vector<juce::uint32> under(48 * 7);
    for (auto& p : under)
        p = pixelOf(4);
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    const GlowBlend::Axis x { -0.3f, 0.55f }, y { 0.2f, 0.6f };

    for (int length = 1; length <= 40; ++length)
        for (const bool written : { false, true })
        {
            const juce::Rectangle<int> area { 1, 0, length, 7 };
            const auto rows = [&](VectorPath path) {
                choose(path);
                std::vector<juce::uint32> out(under);
                GlowBlend blender;
                EXPECT_TRUE(blender.begin(in, area, x, y));
                // Each row is followed by spare pixels a step must leave as they are.
                for (int j = 0; j < area.getHeight(); ++j)
                    if (written)
                        blender.writeRow(j, out.data() + 48 * j);
                    else
                        blender.blendRow(j, out.data() + 48 * j);
                return out;
            };
            const auto plain = rows({ scenePaths::Vector::plain, false });
            for (const auto path : vectorPaths)
                EXPECT_EQ(rows(path), plain) << "length " << length << (written ? " written" : " blended") << " path "
                                             << (int) path.vector << path.wide;
        }
}

// Rows whose source rows are lit only within spans are, on every path, the plain loop's, blended over what
// is there and written over a clear row: spans that start on either half of a step of eight columns, one
// pixel wide, clear, the whole row and up to the source's right edge, under steps whose taps lie close
// enough to be read together and ones that do not.
TEST(GlowBlend, RowsLitWithinSpansEqualThePlainLoop)
{
    const PathsReset reset;
    std::mt19937 random(13);
    constexpr int sourceWidth = 61;
    struct Span
    {
        int min, max;
    };
    const Span spans[] = { { 0, 60 }, { 9, 20 }, { 17, 17 }, { 1, 0 }, { 24, 60 }, { 33, 47 }, { 5, 38 }, { 58, 60 },
                           { 0, 3 }, { 41, 44 }, { 12, 13 } };
    const int height = (int) std::size(spans);
    std::vector<int> litMin, litMax;
    juce::Image source(juce::Image::ARGB, sourceWidth, height, true);
    {
        const juce::Image::BitmapData data(source, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            litMin.push_back(spans[y].min);
            litMax.push_back(spans[y].max);
            for (int x = spans[y].min; x <= spans[y].max; ++x)
            {
                const juce::uint32 a = 1 + random() % 255, c = random() % (a + 1);
                *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = a << 24 | c << 16 | (a / 3) << 8 | c / 2;
            }
        }
    }
    std::vector<juce::uint32> under(140 * 30);
    for (auto& p : under)
        p = random() % 4 == 0 ? 0u : (juce::uint32) random() | 0xff000000u;
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);

    struct Geometry
    {
        GlowBlend::Axis x, y;
        int width, height;
    };
    const Geometry geometries[] = { { { -0.3f, 0.55f }, { 0.2f, 0.45f }, 112, 25 },
                                    { { 0.4f, 1.0f }, { -0.2f, 0.6f }, 70, 20 },
                                    { { -0.6f, 1.8f }, { 0.1f, 0.7f }, 40, 16 },
                                    { { 0.2f, 2.6f }, { 0.3f, 0.5f }, 26, 22 } };
    for (const auto& g : geometries)
        for (const bool written : { false, true })
        {
            const juce::Rectangle<int> area { 0, 0, g.width, g.height };
            const auto rows = [&](VectorPath path) {
                choose(path);
                std::vector<juce::uint32> out(under);
                GlowBlend blender;
                EXPECT_TRUE(blender.begin(in, area, g.x, g.y, litMin.data(), litMax.data()));
                for (int j = 0; j < area.getHeight(); ++j)
                    if (written)
                        blender.writeRow(j, out.data() + 140 * j);
                    else
                        blender.blendRow(j, out.data() + 140 * j);
                return out;
            };
            const auto plain = rows({ scenePaths::Vector::plain, false });
            for (const auto path : vectorPaths)
                EXPECT_EQ(rows(path), plain) << "step " << g.x.step << (written ? " written" : " blended") << " path "
                                             << (int) path.vector << path.wide;
        }
}

// A row written over whatever was there is, on every path, the plain blend of that row over a clear row.
TEST(GlowBlend, WrittenRowsAreThePlainBlendOverAClearRow)
{
    const PathsReset reset;
    std::mt19937 random(5);
    juce::Image source(juce::Image::ARGB, 41, 29, true);
    {
        const juce::Image::BitmapData data(source, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
            {
                const juce::uint32 a = random() % 3 == 0 ? 0u : (juce::uint32) (random() % 256);
                const juce::uint32 c = a == 0 ? 0u : (juce::uint32) (random() % (a + 1));
                *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = a << 24 | c << 16 | (a / 2) << 8 | c / 3;
            }
    }
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    const juce::Rectangle<int> area { 0, 0, 37, 25 }; // inside the source, so one to one taps copy
    for (const auto& axes : { std::pair<GlowBlend::Axis, GlowBlend::Axis> { { -0.25f, 0.5f }, { -0.25f, 0.5f } },
                              std::pair<GlowBlend::Axis, GlowBlend::Axis> { { -0.7f, 0.45f }, { 0.3f, 0.5f } },
                              std::pair<GlowBlend::Axis, GlowBlend::Axis> { { 0.0f, 1.0f }, { 0.0f, 1.0f } } })
    {
        scenePaths::setVector(scenePaths::Vector::plain);
        std::vector<juce::uint32> expected((size_t) area.getWidth() * (size_t) area.getHeight(), 0u);
        GlowBlend reference;
        ASSERT_TRUE(reference.begin(in, area, axes.first, axes.second));
        for (int j = 0; j < area.getHeight(); ++j)
            reference.blendRow(j, expected.data() + (size_t) j * (size_t) area.getWidth());

        for (const auto path : { VectorPath { scenePaths::Vector::plain, false }, vectorPaths[0], vectorPaths[1],
                                 vectorPaths[2] })
        {
            choose(path);
            std::vector<juce::uint32> written(expected.size(), 0xdeadbeefu);
            GlowBlend blender;
            ASSERT_TRUE(blender.begin(in, area, axes.first, axes.second));
            for (int j = 0; j < area.getHeight(); ++j)
                blender.writeRow(j, written.data() + (size_t) j * (size_t) area.getWidth());
            EXPECT_TRUE(written == expected) << "path " << (int) path.vector << path.wide << ", step " << axes.first.step;
        }
    }
}

// The halo with its corona and the body with its wave, written eight cells at a time, are the plain loops'
// light bit for bit, over light already there, with the corona and the wave on and off.
TEST(HeroGlowField, VectorFieldsEqualThePlainLoops)
{
    const PathsReset reset;
    for (const float massiveAmount : { 0.0f, 0.8f })
    {
        std::vector<std::vector<float>> halos, bodies;
        for (const auto path : { scenePaths::Vector::plain, scenePaths::Vector::avx2 })
        {
            scenePaths::setVector(path);
            NimbetUI::NimbetScene scene;
            scene.in.mix = 0.7f;
            scene.in.massive = 0.6f;
            scene.in.massiveAmount = massiveAmount;
            scene.in.scopeLevel = 0.5f;
            for (int i = 0; i < 192; ++i)
                scene.in.scopeRing[i] = (float) (i % 11) * 0.15f - 0.7f;
            scene.glow = 0.8f;
            scene.time = 3.7f;
            scene.colour = { 240.0f, 120.0f, 60.0f };
            NimbetUI::heroGlow::setUpLayers(scene, 1.0f);
            for (int i = 0; i < 30; ++i)
            {
                scene.haloLayer.stamp(-600.0f + 41.0f * (float) i, -200.0f + 13.0f * (float) i, 25.0f,
                                      { 90.0f, 200.0f, 255.0f }, 0.7f);
                scene.bodyLayer.stamp(-200.0f + 14.0f * (float) i, -190.0f + 15.0f * (float) i, 12.0f,
                                      { 255.0f, 80.0f, 20.0f }, 0.5f);
            }
            const auto frame = NimbetUI::heroGlow::Frame::of(scene);
            NimbetUI::heroGlow::haloAndCorona(scene, frame);
            NimbetUI::heroGlow::bodyAndWave(scene, frame);
            halos.push_back(scene.haloLayer.rgb);
            bodies.push_back(scene.bodyLayer.rgb);
        }
        EXPECT_TRUE(halos[0] == halos[1]) << "massive amount " << massiveAmount;
        EXPECT_TRUE(bodies[0] == bodies[1]) << "massive amount " << massiveAmount;
    }
}

// The vector conversion gives the plain loop's bytes and leaves the same decayed light behind, for light
// from none to far beyond white, over spans of every length.
TEST(ScenePixelPaths, VectorLayerConversionEqualsThePlainLoop)
{
    const PathsReset reset;
    const auto makeLayer = [] {
        GlowLayer layer;
        layer.setUp({ -20.0f, -15.0f, 41.0f, 30.0f }, 1.0f, GlowLayer::none);
        layer.persistence = 0.8f;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> light(0.0f, 3.0f);
        for (int i = 0; i < 60; ++i)
            layer.stamp(light(random) * 12.0f - 18.0f, light(random) * 9.0f - 13.0f, 0.5f + light(random) * 3.0f,
                        { 255.0f * light(random) / 3.0f, 200.0f, 40.0f * light(random) }, light(random));
        for (size_t i = 0; i < layer.rgb.size(); i += 17)
            layer.rgb[i] = 0.0f;
        return layer;
    };

    std::vector<GlowLayer> layers;
    for (const auto path : { scenePaths::Vector::plain, scenePaths::Vector::sse2, scenePaths::Vector::avx2 })
    {
        scenePaths::setVector(path);
        layers.push_back(makeLayer());
        layers.back().toImage();
    }
    for (size_t k = 1; k < layers.size(); ++k)
    {
        EXPECT_EQ(largestDifference(layers[0].image, layers[k].image), 0) << "path " << k;
        EXPECT_TRUE(layers[0].rgb == layers[k].rgb) << "path " << k;
    }
}

// Frame after frame of a layer whose dots come, move and fade out, every vector path (four, eight and sixteen
// pixels at a time) leaves the plain loop's image bytes, decayed light, change notes and next spans: for a
// persistent disc-clipped layer, a cleared one and one whose whole write is kept as a base (put back by the
// conversion, then held for a few frames while dots land on it), neither a whole number of groups wide, with
// light from faint to far beyond white and spans starting at every column of a cell.
TEST(ScenePixelPaths, EveryConversionPathKeepsThePlainImageLightAndNotesFrameByFrame)
{
    const PathsReset reset;
    enum Kind
    {
        persistentDisc,
        cleared,
        keptBase
    };
    // A whole write as the halo's field makes it: every pixel written, dark at the left and in rings, each
    // channel its own ramp, different for each key.
    const auto writeWhole = [](GlowLayer& layer, float key) {
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x)
            {
                float* light = layer.rgb.data() + ((size_t) y * (size_t) layer.width + (size_t) x) * 3;
                const bool dark = x < 21 || (x + y) % 37 < 5;
                light[0] = dark ? 0.0f : 0.003f * (float) ((x * 7 + y * 3 + (int) key * 11) % 50);
                light[1] = dark ? 0.0f : 0.01f * (float) ((x + y * 5) % 23) * (1.0f + key);
                light[2] = dark || x % 3 == 0 ? 0.0f : 2.5f / (1.0f + (float) x);
            }
        layer.dirty = { 0, 0, layer.width - 1, layer.height - 1 };
        std::fill(layer.rowMin.begin(), layer.rowMin.end(), 0);
        std::fill(layer.rowMax.begin(), layer.rowMax.end(), layer.width - 1);
        if (layer.baseWanted)
            layer.base = layer.rgb;
    };
    for (const Kind kind : { persistentDisc, cleared, keptBase })
    {
        const bool persistent = kind == persistentDisc;
        std::vector<GlowLayer> layers(1 + std::size(vectorPaths));
        for (auto& layer : layers)
        {
            layer.setUp({ -61.0f, -47.0f, 123.0f, 95.0f }, 1.0f, persistent ? GlowLayer::disc : GlowLayer::none);
            layer.persistence = persistent ? 0.8f : 0.0f;
        }
        ASSERT_NE(layers[0].width % 16, 0);
        std::mt19937 random(23);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int frame = 0; frame < 64; ++frame)
        {
            struct Dot
            {
                float x, y, radius, alpha;
                NimbetUI::SceneRGB colour;
            };
            std::vector<Dot> dots;
            // The kept base gets dots at the frame it is kept and two frames on, none at the frame between: that
            // conversion must take back every pixel the dots at the keeping lit.
            const bool dotsNow = kind == keptBase ? frame % 5 == 1 || frame % 5 == 3 : frame < 14;
            for (int i = 0; i < (dotsNow ? 5 : 0); ++i)
                dots.push_back({ unit(random) * 120.0f - 60.0f, unit(random) * 90.0f - 45.0f,
                                 0.6f + 14.0f * unit(random) * unit(random), 0.02f + 2.5f * unit(random),
                                 { 255.0f * unit(random), 255.0f * unit(random), 255.0f * unit(random) } });
            for (size_t k = 0; k < layers.size(); ++k)
            {
                if (k == 0)
                    scenePaths::setVector(scenePaths::Vector::plain);
                else
                    choose(vectorPaths[k - 1]);
                // A new key every five frames: the write after it is kept, then held until the next.
                const float key = (float) (frame / 5);
                if (kind == keptBase && ! layers[k].holdsBase({ key, 0.0f, 0.0f, 0.0f }))
                    writeWhole(layers[k], key);
                for (const auto& dot : dots)
                    layers[k].stamp(dot.x, dot.y, dot.radius, dot.colour, dot.alpha);
                layers[k].toImage();
            }
            for (size_t k = 1; k < layers.size(); ++k)
            {
                const auto where = "path " + std::to_string(k) + " kind " + std::to_string((int) kind) + " frame "
                                   + std::to_string(frame);
                EXPECT_EQ(largestDifference(layers[0].image, layers[k].image), 0) << where;
                EXPECT_TRUE(layers[0].rgb == layers[k].rgb) << where;
                EXPECT_TRUE(layers[0].cellChange == layers[k].cellChange) << where;
                EXPECT_TRUE(layers[0].rowMin == layers[k].rowMin && layers[0].rowMax == layers[k].rowMax) << where;
            }
        }
        if (kind == keptBase)
            EXPECT_TRUE(layers[0].baseHeld && layers[0].rgb == layers[0].base);
        else
            EXPECT_TRUE(std::all_of(layers[0].rgb.begin(), layers[0].rgb.end(), [](float v) { return v == 0.0f; }));
    }
}
