// The solid fill blends the very pixels the renderer's own colour fill gives: a run of pixels under one colour
// as the renderer's pixel blend does, a path through every kind of clip, transform and colour, and a kept
// shape's table with and without it.
#include "KeptShape.h"
#include "ScenePaths.h"
#include "SolidFill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
namespace scenePaths = NimbetUI::scenePaths;
namespace solidFill = NimbetUI::solidFill;

// The first row and column where two pictures of one size differ, as text; empty where they are the same.
std::string firstDifference(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            if (std::memcmp(da.getPixelPointer(x, y), db.getPixelPointer(x, y), 4) != 0)
                return "at " + std::to_string(x) + ", " + std::to_string(y);
    return {};
}

// A backdrop that is not flat, so every blended channel shows: opaque and translucent pixels in stripes.
void fillBackdrop(juce::Image& image)
{
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto alpha = (juce::uint8) ((x / 7 + y / 5) % 3 == 0 ? 0xff : 0x40 + (x * 13 + y * 7) % 0xbf);
            data.setPixelColour(x, y, juce::Colour((juce::uint8) (x * 5), (juce::uint8) (y * 3), (juce::uint8) (x ^ y), alpha));
        }
}

// The shapes the scene fills with a colour: the meters' bars at fractional tops, a dot, a thick line, a
// one-pixel ring, a dashed circle, a wide panel; and dots across the picture's left and right edges.
std::vector<juce::Path> shapes()
{
    std::vector<juce::Path> list(9);
    list[0].addRoundedRectangle(36.0f, 17.37f, 8.0f, 151.63f, 3.0f);
    list[1].addRoundedRectangle(38.5f, 140.0f + 0.61803f * 210.0f * 0.2f, 3.0f, 29.1f, 1.5f);
    list[2].addEllipse(70.3f, 40.6f, 18.0f, 18.0f);
    list[3].addLineSegment({ 60.0f, 90.3f, 94.0f, 104.0f }, 1.4f);
    list[4].addEllipse(100.1f, 20.1f, 40.2f, 40.2f);
    list[4].addEllipse(101.1f, 21.1f, 38.2f, 38.2f);
    list[4].setUsingNonZeroWinding(false);
    juce::Path circle;
    circle.addEllipse(120.5f, 80.5f, 17.0f, 17.0f);
    const float dashes[] = { 2.0f, 2.5f };
    juce::PathStrokeType(1.0f).createDashedStroke(list[5], circle, dashes, 2);
    list[6].addRoundedRectangle(8.0f, 120.3f, 150.0f, 32.0f, 5.0f);
    list[7].addEllipse(-11.3f, 100.0f, 13.0f, 9.0f);
    list[8].addEllipse(328.4f, 60.2f, 14.0f, 9.0f);
    return list;
}

const juce::AffineTransform transforms[] = {
    juce::AffineTransform(),
    juce::AffineTransform::scale(0.9f).translated(3.0f, 2.0f),
    juce::AffineTransform::scale(1.5f).translated(3.3f, 1.7f),
    juce::AffineTransform::scale(2.0f),
};

// Clips: none, one rectangle cutting through the shapes, scattered rectangles (a window's repaint), a disc
// (a clip that is an edge table of its own).
const std::function<void(juce::Graphics&)> clips[] = {
    [](juce::Graphics&) {},
    [](juce::Graphics& g) { g.reduceClipRegion(31, 12, 60, 101); },
    [](juce::Graphics& g) {
        juce::RectangleList<int> parts;
        for (int i = 0; i < 30; ++i)
            parts.add({ (i * 37) % 170, (i * 23) % 180, 1 + (i * 7) % 33, 1 + (i * 11) % 37 });
        g.reduceClipRegion(parts);
    },
    [](juce::Graphics& g) {
        juce::Path disc;
        disc.addEllipse(20.0f, 10.0f, 130.0f, 150.0f);
        g.reduceClipRegion(disc);
    },
};

// Colours: the meters' glow and bar, the bottom row's panel, a faint one, an opaque one.
const juce::Colour colours[] = { juce::Colour(0x2e7fb4ff), juce::Colour(0xff7fb4ff), juce::Colour(0xdb0c0d10),
                                 juce::Colour(0x03ffffff), juce::Colour(0xff202830) };

// Restores the widest path when a test ends, whatever it chose.
struct WidestPathAfter
{
    ~WidestPathAfter() { scenePaths::setVector(scenePaths::Vector::avx2); }
};
} // namespace

TEST(SolidFill, ARunBlendsAsTheRenderersPixelBlend)
{
    const WidestPathAfter restore;
    scenePaths::setVector(scenePaths::Vector::avx2);
    // Clear, faint, translucent and opaque colours, premultiplied; runs shorter than one step of eight, exact
    // steps and steps with a tail.
    const juce::uint32 runColours[] = { 0x00000000u, 0x01010101u, 0x2e17202eu, 0x80402010u, 0xdb0c0d10u, 0xfe00fe7fu,
                                        0xffffffffu };
    for (const auto colour : runColours)
        for (const int count : { 0, 1, 7, 8, 9, 16, 23, 64, 333 })
        {
            std::vector<juce::uint32> under((size_t) count + 2);
            for (size_t i = 0; i < under.size(); ++i)
                under[i] = i % 5 == 0 ? 0xffffffffu : i % 7 == 0 ? 0u : (juce::uint32) (0x9e3779b9u * (i + 1)) | 0xff000000u * (i % 2);
            auto fast = under, plain = under;
            solidFill::blendRun(fast.data() + 1, colour, count);
            solidFill::blendRunPlain(plain.data() + 1, colour, count);
            EXPECT_EQ(fast, plain) << std::hex << colour << std::dec << " count " << count;
        }
}

TEST(SolidFill, APathFillsTheRenderersPixels)
{
    const WidestPathAfter restore;
    const auto list = shapes();
    for (size_t t = 0; t < std::size(transforms); ++t)
        for (size_t c = 0; c < std::size(clips); ++c)
            for (const auto colour : colours)
            {
                const auto paint = [&](bool fast) {
                    scenePaths::setVector(scenePaths::Vector::avx2);
                    juce::Image image(juce::Image::ARGB, 340, 360, true, juce::SoftwareImageType());
                    fillBackdrop(image);
                    juce::Graphics g(image);
                    g.setOrigin({ 5, 3 });
                    g.addTransform(transforms[t]);
                    clips[c](g);
                    g.setColour(colour);
                    for (const auto& path : list)
                        if (! fast || ! solidFill::fillPath(g, path))
                        {
                            EXPECT_FALSE(fast) << "the fast fill turned the path down";
                            g.fillPath(path);
                        }
                    return image;
                };
                EXPECT_EQ(firstDifference(paint(true), paint(false)), "")
                    << "transform " << t << " clip " << c << " colour " << colour.toString();
            }
}

TEST(SolidFill, AKeptShapeFillsAsTheRendererFillsItsTable)
{
    const WidestPathAfter restore;
    const auto list = shapes();
    for (size_t t = 0; t < std::size(transforms); ++t)
        for (size_t c = 0; c < std::size(clips); ++c)
        {
            // The same kept tables (the shapes and their moves are the same) filled through the solid fill and
            // through the renderer's: painted twice, the second time at an origin moved by whole pixels.
            std::vector<NimbetUI::KeptShape> fastKept(list.size()), rendererKept(list.size());
            for (const juce::Point<int> origin : { juce::Point<int>(0, 0), juce::Point<int>(-13, 6) })
            {
                const auto paint = [&](bool fast) {
                    scenePaths::setVector(fast ? scenePaths::Vector::avx2 : scenePaths::Vector::sse2);
                    juce::Image image(juce::Image::ARGB, 340, 360, true, juce::SoftwareImageType());
                    fillBackdrop(image);
                    juce::Graphics g(image);
                    g.setOrigin(origin + juce::Point<int>(20, 15));
                    g.addTransform(transforms[t]);
                    clips[c](g);
                    for (size_t i = 0; i < list.size(); ++i)
                    {
                        g.setColour(colours[i % std::size(colours)]);
                        (fast ? fastKept : rendererKept)[i].fill(g, list[i]);
                    }
                    return image;
                };
                EXPECT_EQ(firstDifference(paint(true), paint(false)), "")
                    << "transform " << t << " clip " << c << " origin " << origin.toString();
            }
        }
}
