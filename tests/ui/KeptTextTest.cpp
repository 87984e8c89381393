// A kept text fills the pixels the context's own text drawing gives, through any clip, transform and colour,
// and after the window's origin moved; its glyph tables are made again only when what they depend on changes.
#include "Fonts.h"
#include "KeptText.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace scenePaths = NimbetUI::scenePaths;

// How many pixels of two pictures of one size differ.
int differingPixels(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            count += da.getPixelColour(x, y) != db.getPixelColour(x, y) ? 1 : 0;
    return count;
}

// The scene's kinds of text: a kerned caption, a value in the mono font, a fitted line squeezed to fit, a
// name centred on a point; each drawn either kept or by the context.
struct Texts
{
    std::array<NimbetUI::KeptText, 4> kept;

    void draw(juce::Graphics& g, bool keep, const juce::String& value, juce::Colour colour)
    {
        g.setColour(colour);
        g.setFont(tulo::fonts::sans(8.5f, tulo::fonts::medium).withExtraKerningFactor(0.26f));
        if (keep)
            kept[0].drawText(g, "NOW BLOOMING", { 10.3f, 6.0f, 120.0f, 12.0f }, juce::Justification::centredLeft, false);
        else
            g.drawText("NOW BLOOMING", juce::Rectangle<float>(10.3f, 6.0f, 120.0f, 12.0f), juce::Justification::centredLeft,
                       false);
        g.setColour(colour.withMultipliedBrightness(0.6f));
        g.setFont(tulo::fonts::mono(11.0f, false));
        if (keep)
            kept[1].drawText(g, value, { 10.0f, 22.0f, 80.0f, 16.0f }, juce::Justification::centredRight, true);
        else
            g.drawText(value, juce::Rectangle<float>(10.0f, 22.0f, 80.0f, 16.0f), juce::Justification::centredRight, true);
        g.setFont(tulo::fonts::sans(9.5f, tulo::fonts::regular));
        if (keep)
            kept[2].drawFittedText(g, "Quarter note, 40%", { 12, 44, 60, 12 }, juce::Justification::centredLeft, 1, 0.8f);
        else
            g.drawFittedText("Quarter note, 40%", { 12, 44, 60, 12 }, juce::Justification::centredLeft, 1, 0.8f);
        const auto name = tulo::fonts::sans(8.5f, tulo::fonts::medium).withExtraKerningFactor(-0.14f);
        g.setColour(juce::Colour(0xffe6ebef));
        if (keep)
            kept[3].drawCentred(g, name, "F#", { 101.7f, 70.2f });
        else
        {
            juce::GlyphArrangement glyphs;
            glyphs.addCurtailedLineOfText(name, "F#", 0.0f, 0.0f, 1.0e6f, false);
            const auto box = glyphs.getBoundingBox(0, -1, true);
            glyphs.moveRangeOfGlyphs(0, -1, 101.7f - box.getCentreX(), 70.2f - box.getCentreY());
            glyphs.draw(g);
        }
    }

    int tables() const
    {
        int n = 0;
        for (const auto& k : kept)
            n += k.tables();
        return n;
    }
};
} // namespace

TEST(KeptText, FillsTheContextsOwnPixels)
{
    const juce::AffineTransform transforms[] = {
        {},
        juce::AffineTransform::scale(0.9f),
        juce::AffineTransform::translation(0.3f, 0.6f).scaled(1.5f),
        juce::AffineTransform::scale(2.0f),
    };
    // No clip; one cutting through the glyphs; scattered rectangles, some holding glyphs whole; a path.
    const std::function<void(juce::Graphics&)> clips[] = {
        [](juce::Graphics&) {},
        [](juce::Graphics& g) { g.reduceClipRegion(17, 9, 41, 53); },
        [](juce::Graphics& g) {
            juce::RectangleList<int> parts;
            for (int i = 0; i < 24; ++i)
                parts.add({ (i * 37) % 200, (i * 23) % 150, 3 + (i * 7) % 40, 2 + (i * 11) % 27 });
            g.reduceClipRegion(parts);
        },
        [](juce::Graphics& g) {
            juce::Path disc;
            disc.addEllipse(20.0f, 10.0f, 90.0f, 90.0f);
            g.reduceClipRegion(disc);
        },
    };
    // A light colour (the renderer lightens its glyphs) and a dark one.
    const juce::Colour colours[] = { juce::Colour(0xffd0d8e0), juce::Colour(0xc05a606b) };
    for (const auto& transform : transforms)
        for (size_t c = 0; c < std::size(clips); ++c)
            for (const auto colour : colours)
            {
                Texts texts;
                // Painted three times: the window's origin moved by whole device pixels in between.
                for (const juce::Point<int> origin : { juce::Point<int>(0, 0), juce::Point<int>(-13, 6), juce::Point<int>(0, 0) })
                {
                    const auto paint = [&](bool keep) {
                        juce::Image image(juce::Image::ARGB, 300, 260, true, juce::SoftwareImageType());
                        juce::Graphics g(image);
                        g.fillAll(juce::Colour(0xff10141a));
                        g.setOrigin(origin + juce::Point<int>(40, 30));
                        g.addTransform(transform);
                        clips[c](g);
                        texts.draw(g, keep, "12.5 s", colour);
                        return image;
                    };
                    EXPECT_EQ(differingPixels(paint(true), paint(false)), 0)
                        << transform.mat00 << " clip " << c << " colour " << colour.toString() << " origin "
                        << origin.toString();
                }
            }
}

TEST(KeptText, IsMadeAgainWhenTheTextScaleOrLighteningChanges)
{
    Texts texts;
    // Each paint also shows the context's own pixels: a table kept past a change of what it depends on would not.
    const auto paint = [&](float scale, const juce::String& value, juce::Colour colour) {
        const auto image = [&](bool keep) {
            juce::Image made(juce::Image::ARGB, 300, 260, true, juce::SoftwareImageType());
            juce::Graphics g(made);
            g.addTransform(juce::AffineTransform::scale(scale));
            texts.draw(g, keep, value, colour);
            return made;
        };
        EXPECT_EQ(differingPixels(image(true), image(false)), 0) << scale << " " << value << " " << colour.toString();
        return texts.tables();
    };
    const juce::Colour light(0xffd0d8e0), dark(0xff30343a);
    const int first = paint(1.0f, "12.5 s", light);
    EXPECT_GT(first, 0);
    // Unchanged, and in a colour of the same lightening: nothing is made.
    EXPECT_EQ(paint(1.0f, "12.5 s", light), first);
    EXPECT_EQ(paint(1.0f, "12.5 s", light.withAlpha(0.5f)), first);
    // A new value makes only its own glyphs; a new scale or lightening makes them all.
    const int value = paint(1.0f, "12.6 s", light);
    EXPECT_GT(value, first);
    EXPECT_LT(value - first, first);
    EXPECT_EQ(paint(1.5f, "12.6 s", light), value + first);
    const int darker = paint(1.5f, "12.6 s", dark);
    EXPECT_GT(darker, value + first);

    // The plain paths draw through the context and keep nothing.
    scenePaths::setVector(scenePaths::Vector::plain);
    EXPECT_EQ(paint(1.0f, "12.7 s", light), darker);
    scenePaths::setVector(scenePaths::Vector::avx2);
}
