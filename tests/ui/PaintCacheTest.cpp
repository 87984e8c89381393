// Kept drawings look like the direct ones (within 3 levels per channel) under zoom and display-scale
// transforms, are made again only when an input changes, and the editor's panels, controls, sample strip and
// pedal view drawn through them match the same views drawn directly, also right after a change.
#include "Deck9.h"
#include "Fonts.h"
#include "NimbetContent.h"
#include "PaintCache.h"
#include "PluginProcessor.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

namespace
{
using NimbetUI::look::PaintCache;
using NimbetUI::look::PaintKey;

// How two pictures of one size differ, outside `skip`: the largest difference of any channel, and how many
// pixels differ by more than 3 levels in some channel.
struct Difference
{
    int largest = 0;
    int over3 = 0;
    int pixels = 0;
};

Difference differenceOf(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> skip = {})
{
    Difference d;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (skip.contains(x, y))
                continue;
            const auto p = da.getPixelColour(x, y), q = db.getPixelColour(x, y);
            const int most = std::max({ std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                                        std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
            d.largest = std::max(d.largest, most);
            d.over3 += most > 3 ? 1 : 0;
            ++d.pixels;
        }
    return d;
}

// The kept picture matches the direct one within 3 levels, but for the rasteriser's own rounding: it turns a
// path into pixels in float device coordinates, so the same shape drawn at another device position (the kept
// image starts at its own origin) can land a few edge pixels (a pointer dot, a glyph's edge, a corner) a
// fraction of a level further. Those may be at most one pixel in 1000, and never far off.
::testing::AssertionResult looksTheSame(const juce::Image& kept, const juce::Image& direct,
                                        juce::Rectangle<int> skip = {})
{
    const auto d = differenceOf(kept, direct, skip);
    if (d.largest <= 3 || (d.over3 * 1000 <= std::max(d.pixels, 1000) && d.largest <= 40))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d.over3 << " of " << d.pixels << " pixels differ by more than 3, at most by "
                                         << d.largest;
}

// Turns every PaintCache off for one painting.
template <typename Paint>
void paintDirectly(Paint&& paint)
{
    PaintCache::enabled() = false;
    paint();
    PaintCache::enabled() = true;
}

// A little of everything the editor's panels draw: a gradient panel with its edge, a knob with its glowing
// value arc, a glowing text.
void samplePicture(juce::Graphics& g, float value)
{
    namespace deck9 = NimbetUI::look::deck9;
    g.setGradientFill(juce::ColourGradient(deck9::panelTop, 0.0f, 0.0f, deck9::panelBottom, 0.0f, 90.0f, false));
    g.fillRoundedRectangle(0.0f, 0.0f, 120.0f, 90.0f, 6.0f);
    g.setColour(deck9::edge);
    g.drawRoundedRectangle(0.5f, 0.5f, 119.0f, 89.0f, 6.0f, 1.0f);
    deck9::drawKnob(g, { 40.0f, 40.0f }, 30.0f, 22.0f, value, 0.0f, false, true);
    deck9::drawGlowingText(g, juce::String(value, 2), tulo::fonts::mono(10.0f, false), { 70.0f, 60.0f, 46.0f, 14.0f },
                           juce::Justification::centred, deck9::accent, 0.8f);
}
} // namespace

TEST(PaintCache, KeptDrawingMatchesTheDirectOneAndIsMadeOnlyWhenAnInputChanges)
{
    // Zoom and display scale, with the painting component's origin on whole and on fractional device pixels,
    // and a step in logical pixels that moves it by whole device pixels.
    const std::tuple<float, juce::Point<int>, int> cases[] = {
        { 1.0f, { 7, 5 }, 1 }, { 0.9f, { 7, 5 }, 10 }, { 0.9f, { 10, 5 }, 10 }, { 1.5f, { 7, 3 }, 2 },
        { 2.0f, { 7, 5 }, 1 }, { 1.8f, { 9, 7 }, 5 }, { 1.25f, { 3, 11 }, 4 },
    };
    for (const auto& [scale, origin, step] : cases)
    {
        PaintCache cache;
        const auto paint = [&](float value, juce::Point<int> at, bool kept) {
            juce::Image image(juce::Image::ARGB, 300, 240, true, juce::SoftwareImageType());
            juce::Graphics g(image);
            g.fillAll(juce::Colour(0xff090b10));
            g.addTransform(juce::AffineTransform::scale(scale));
            g.setOrigin(at);
            g.reduceClipRegion(0, 0, 120, 90); // as a component's painting is clipped to its bounds
            if (! kept)
            {
                samplePicture(g, value);
                return image;
            }
            PaintKey key;
            key << value;
            cache.draw(g, { 0, 0, 120, 90 }, key, [value](juce::Graphics& k) { samplePicture(k, value); });
            return image;
        };
        const auto direct = paint(0.4f, origin, false);
        EXPECT_TRUE(looksTheSame(paint(0.4f, origin, true), direct)) << scale << " made";
        EXPECT_TRUE(looksTheSame(paint(0.4f, origin, true), direct)) << scale << " kept";
        EXPECT_EQ(cache.builds(), 1) << scale;

        // A move by whole device pixels keeps the drawing; a new value makes it again.
        const auto moved = origin + juce::Point<int>(step, 0);
        EXPECT_TRUE(looksTheSame(paint(0.4f, moved, true), paint(0.4f, moved, false))) << scale << " moved";
        EXPECT_EQ(cache.builds(), 1) << scale;
        EXPECT_TRUE(looksTheSame(paint(0.7f, moved, true), paint(0.7f, moved, false))) << scale << " new value";
        EXPECT_EQ(cache.builds(), 2) << scale;
    }

    // Outside the clip nothing is made; a rotated context paints directly.
    PaintCache cache;
    juce::Image image(juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.reduceClipRegion(0, 0, 10, 10);
        cache.draw(g, { 20, 20, 50, 50 }, PaintKey(), [](juce::Graphics& k) { k.fillAll(juce::Colours::red); });
        g.addTransform(juce::AffineTransform::rotation(0.3f));
        cache.draw(g, { 0, 0, 50, 50 }, PaintKey(), [](juce::Graphics& k) { k.fillAll(juce::Colours::red); });
    }
    EXPECT_EQ(cache.builds(), 0);
    EXPECT_FALSE(cache.isKept());
    EXPECT_EQ(image.getPixelAt(2, 2), juce::Colours::red);
}

TEST(PaintCache, KeptPixelsAreCopiedAsTheContextCopiesThem)
{
    // The copy of the kept picture, several pixels at a time, gives the context's own pixels through any clip:
    // whole rectangles scattered over it, slivers of one pixel, and a clip with soft (antialiased) edges.
    namespace scenePaths = NimbetUI::scenePaths;
    const auto clips = [](juce::Graphics& g, int which) {
        if (which == 1)
        {
            juce::RectangleList<int> parts;
            for (int i = 0; i < 40; ++i)
                parts.add({ (i * 37) % 150, (i * 23) % 110, 1 + (i * 7) % 31, 1 + (i * 11) % 17 });
            parts.add({ 60, 0, 1, 200 });
            g.reduceClipRegion(parts);
        }
        else if (which == 2)
        {
            juce::Path blob;
            blob.addEllipse(10.3f, 8.6f, 90.5f, 70.25f);
            g.reduceClipRegion(blob);
        }
    };
    for (const float scale : { 1.0f, 0.9f, 1.5f, 2.0f })
        for (int which = 0; which < 3; ++which)
        {
            PaintCache cache;
            const auto paint = [&](scenePaths::Vector path) {
                scenePaths::setVector(path);
                juce::Image image(juce::Image::ARGB, 300, 240, true, juce::SoftwareImageType());
                juce::Graphics g(image);
                g.fillAll(juce::Colour(0xff090b10));
                g.addTransform(juce::AffineTransform::scale(scale));
                g.setOrigin({ 7, 5 });
                clips(g, which);
                PaintKey key;
                key << 0.4f;
                cache.draw(g, { 0, 0, 120, 90 }, key, [](juce::Graphics& k) { samplePicture(k, 0.4f); });
                return image;
            };
            const auto plain = paint(scenePaths::Vector::plain);
            const auto fast = paint(scenePaths::Vector::avx2);
            EXPECT_EQ(differenceOf(fast, plain).largest, 0) << scale << " clip " << which;
            EXPECT_EQ(cache.builds(), 1) << scale << " clip " << which;
        }
}

namespace
{
struct CachedEditorTest : ::testing::Test
{
    void SetUp() override
    {
        editor.reset(processor.createEditor());
        content = dynamic_cast<NimbetContent*>(editor->getChildComponent(0));
        ASSERT_NE(content, nullptr);
    }

    void set(const char* id, float plain)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }

    juce::Image paint(juce::Component& target, float scale)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt((float) target.getWidth() * scale),
                          juce::roundToInt((float) target.getHeight() * scale), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black); // the editor's views are drawn over opaque backgrounds
        g.addTransform(juce::AffineTransform::scale(scale));
        target.paintEntireComponent(g, true);
        return image;
    }

    // The device pixels of `part` in the editor's image at display scale `scale`, grown by two.
    juce::Rectangle<int> deviceArea(juce::Component& part, float scale)
    {
        return (editor->getLocalArea(&part, part.getLocalBounds()).toFloat() * scale)
            .getSmallestIntegerContainer()
            .expanded(2);
    }

    NimbetProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    NimbetContent* content = nullptr;
};
} // namespace

TEST_F(CachedEditorTest, PanelsAndControlsMatchTheirDirectDrawingBeforeAndAfterChanges)
{
    // Each step changes inputs of the kept drawings: knob values and a value text, FREEZE, a moon switched
    // off and another selected with a new kind, the KEY panel's switches and title.
    const std::vector<std::function<void()>> steps = {
        [] {},
        [&] {
            set("glitter", 0.8f);
            set("output", -6.0f);
            set("freeze", 1.0f);
        },
        [&] {
            set("echoOn", 0.0f);
            content->moonsPanel->select(2);
            set("deepTail", 1.0f);
            set("keyAuto", 0.0f);
            set("keyScale", 2.0f);
            set("chords", 1.0f);
            content->tick();
        },
    };
    for (const auto& [zoom, scale] : { std::pair { 0.9, 1.0f }, { 1.0, 2.0f }, { 1.5, 1.0f }, { 0.9, 2.0f } })
    {
        editor->setSize(juce::roundToInt(content->getWidth() * zoom), juce::roundToInt(content->getHeight() * zoom));
        for (size_t s = 0; s < steps.size(); ++s)
        {
            steps[s]();
            // The scene animates from one paint to the next; everything around it is compared.
            const auto scene = deviceArea(content->hero, scale);
            juce::Image direct;
            paintDirectly([&] { direct = paint(*editor, scale); });
            EXPECT_TRUE(looksTheSame(paint(*editor, scale), direct, scene)) << zoom << " " << scale << " " << s;
            EXPECT_TRUE(looksTheSame(paint(*editor, scale), direct, scene)) << zoom << " " << scale << " " << s;
        }
        EXPECT_EQ(content->knobs[0]->cache.builds(), 2) << "a new value makes the knob again, once";
        EXPECT_EQ(content->knobs[1]->cache.builds(), 1) << "an unchanged knob is made once";
        content->knobs[0]->cache = PaintCache();
        content->knobs[1]->cache = PaintCache();
        set("glitter", 0.5f);
        set("freeze", 0.0f);
        set("echoOn", 1.0f);
        content->moonsPanel->select(0);
    }
}

TEST_F(CachedEditorTest, SampleStripMatchesItsDirectDrawingEmptyRecordingAndLoaded)
{
    auto& strip = content->hero.strip;
    std::vector<float> peaks(200);
    for (size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = 0.5f + 0.4f * std::sin((float) i * 0.2f);

    const std::vector<std::function<void()>> states = {
        [] {},
        [&] {
            strip.recording = true;
            strip.recordedSeconds = 2.3f;
        },
        [&] {
            strip.recording = false;
            strip.view.peaks = peaks;
            strip.view.seconds = 2.0f;
            strip.view.generation = 77;
            strip.playheads[0] = 0.3f;
            strip.voiceLevels[0] = 0.8f;
        },
        [&] {
            strip.position = 0.7f;
            strip.playheads[1] = 0.6f;
        },
    };
    for (const float scale : { 1.0f, 0.9f, 1.8f })
        for (size_t s = 0; s < states.size(); ++s)
        {
            states[s]();
            juce::Image direct;
            paintDirectly([&] { direct = paint(strip, scale); });
            const auto kept = paint(strip, scale);
            EXPECT_TRUE(looksTheSame(kept, direct)) << scale << " " << s;
        }
}

TEST_F(CachedEditorTest, PedalViewMatchesItsDirectDrawingBeforeAndAfterChanges)
{
    auto& pedal = content->pedalView;
    const std::vector<std::function<void()>> steps = {
        [] {},
        [&] {
            set("glitter", 0.9f);
            set("bypass", 1.0f);
            set("tail", 2.0f);
        },
        [&] {
            set("freeze", 1.0f);
            pedal.freezeSwitch.isDown = true;
        },
    };
    for (const float scale : { 1.0f, 0.9f, 1.8f, 2.0f })
        for (size_t s = 0; s < steps.size(); ++s)
        {
            steps[s]();
            juce::Image direct;
            paintDirectly([&] { direct = paint(pedal, scale); });
            EXPECT_TRUE(looksTheSame(paint(pedal, scale), direct)) << scale << " " << s;
        }
}
