// The note ring: names of the shown key, which notes are lit, note colours, and what is drawn round each dot.
#include "HeroNoteRing.h"

#include "NimbetColours.h"
#include "Params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace ring = NimbetUI::noteRing;

const juce::Point<float> centre { 634.0f, 262.0f };

juce::Point<float> dotOf(int pc)
{
    const float theta = (float) pc * juce::MathConstants<float>::twoPi / 12.0f;
    return { centre.x + 213.0f * std::sin(theta), centre.y - 213.0f * std::cos(theta) };
}

juce::Image paintRing(const ring::State& state)
{
    juce::Image image(juce::Image::ARGB, 1268, 540, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    ring::draw(g, state);
    return image;
}

// The most opaque pixel within 1.5 px of p, unpremultiplied.
juce::Colour strongestNear(const juce::Image& image, juce::Point<float> p)
{
    juce::Colour best;
    for (int y = (int) p.y - 1; y <= (int) p.y + 1; ++y)
        for (int x = (int) p.x - 1; x <= (int) p.x + 1; ++x)
            if (image.getPixelAt(x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt(x, y);
    return best;
}

// How many pixels whose centres lie between `inner` and `outer` px from p are not transparent.
int pixelsWithin(const juce::Image& image, juce::Point<float> p, float inner, float outer)
{
    int count = 0;
    for (int y = (int) (p.y - outer) - 1; y <= (int) (p.y + outer) + 1; ++y)
        for (int x = (int) (p.x - outer) - 1; x <= (int) (p.x + outer) + 1; ++x)
        {
            const float r = p.getDistanceFrom({ (float) x + 0.5f, (float) y + 0.5f });
            if (r >= inner && r <= outer && image.getPixelAt(x, y).getAlpha() > 0)
                ++count;
        }
    return count;
}

// The dot's outline lies between 7.5 and 10.5 px from its centre; the name does not reach that far.
int outlinePixels(const juce::Image& image, int pc) { return pixelsWithin(image, dotOf(pc), 7.5f, 10.5f); }

TEST(NoteRing, LitNotesFollowChordThenPicksThenKey)
{
    constexpr int cMajor = 0xab5, chord = (1 << 0) | (1 << 4) | (1 << 7), picks = (1 << 2) | (1 << 9);
    struct Case
    {
        bool chordOn;
        int chordMask, pickMask, lit;
    };
    const Case table[] = {
        { true, chord, picks, chord },   { true, chord, -1, chord },     { true, 0, picks, picks },
        { true, 0, -1, cMajor },         { false, chord, picks, picks }, { false, chord, -1, cMajor },
        { false, 0, 0, cMajor },
    };
    for (const auto& c : table)
        EXPECT_EQ(ring::litMask(c.chordOn, c.chordMask, c.pickMask, cMajor), c.lit)
            << c.chordOn << " " << c.chordMask << " " << c.pickMask;
}

TEST(NoteRing, NamesOfTheShownKeyAndPlainNamesElsewhere)
{
    const auto all = ring::namesFor(0, 0);
    EXPECT_EQ(all.inScale, 0xfff);
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(all.names[(size_t) pc], Params::noteNames()[pc]) << pc;

    // F sharp major spells F as E sharp; C stays C sharp's neighbour outside the key.
    const auto fSharp = ring::namesFor(6, 1);
    EXPECT_EQ(fSharp.names[5], juce::String::fromUTF8("E\xe2\x99\xaf"));
    EXPECT_EQ(fSharp.names[0], Params::noteNames()[0]);
    EXPECT_EQ(fSharp.inScale, (1 << 6) | (1 << 8) | (1 << 10) | (1 << 11) | (1 << 1) | (1 << 3) | (1 << 5));

    const auto cMajor = ring::namesFor(0, 1);
    EXPECT_EQ(cMajor.names[1], Params::noteNames()[1]);
    EXPECT_EQ(cMajor.inScale & (1 << 1), 0);
}

TEST(NoteRing, ColoursFollowTheDegreeAboveTheShownRoot)
{
    for (const int root : { 0, 2 })
    {
        EXPECT_EQ(ring::colourOf(root, root), NimbetUI::colours::note(0)) << root;
        EXPECT_EQ(ring::colourOf(root + 7, root), NimbetUI::colours::note(4)) << root;
        EXPECT_EQ(ring::colourOf(root + 1, root),
                  NimbetUI::colours::note(0).interpolatedWith(NimbetUI::colours::note(1), 0.5f))
            << root;
    }

    // A sounding root draws its tick fully in the first note colour, in C major as in D major.
    for (const int root : { 0, 2 })
    {
        Nimbet::EnginePicture picture;
        picture.keyRoot = root;
        picture.scale = Nimbet::Scale::ofKind(1);
        picture.levels[0] = 1.5f;
        EXPECT_FLOAT_EQ(ring::activity(picture)[(size_t) root], 1.0f);
        const auto image = paintRing({ picture, root, 1 });
        const float theta = (float) root * juce::MathConstants<float>::twoPi / 12.0f;
        const auto tick = strongestNear(image, { centre.x + 197.5f * std::sin(theta), centre.y - 197.5f * std::cos(theta) });
        const auto expected = NimbetUI::colours::note(0);
        EXPECT_GT(tick.getAlpha(), 100) << root;
        EXPECT_NEAR(tick.getRed(), expected.getRed(), 6) << root;
        EXPECT_NEAR(tick.getGreen(), expected.getGreen(), 6) << root;
        EXPECT_NEAR(tick.getBlue(), expected.getBlue(), 6) << root;
    }
}

TEST(NoteRing, ChordsLeaveTheNamesWithoutDots)
{
    Nimbet::EnginePicture picture;
    picture.scale = Nimbet::Scale::ofKind(1);
    struct Case
    {
        bool chordsOn;
        int pickMask;
        bool dots;
    };
    for (const auto c : { Case { false, -1, true }, Case { false, 1 << 2, true }, Case { true, -1, false },
                          Case { true, 1 << 2, false } })
    {
        const float glows[12] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        const auto image = paintRing({ picture, 0, 1, c.pickMask, c.chordsOn, 1.0f, glows, glows });
        // C is lit (whole key) or an unlit note of the key (picks on D): a filled dot or a dashed circle.
        EXPECT_EQ(outlinePixels(image, 0) > 0, c.dots) << c.chordsOn << " " << c.pickMask;
        EXPECT_EQ(outlinePixels(image, 2) > 0, c.dots) << c.chordsOn << " " << c.pickMask;
        // The name is drawn either way.
        EXPECT_GT(pixelsWithin(image, dotOf(0), 0.0f, 5.0f), 5);
    }
}

TEST(NoteRing, UnlitNoteOutsideTheKeyIsInvisibleWithoutHover)
{
    Nimbet::EnginePicture picture;
    picture.scale = Nimbet::Scale::ofKind(1);
    const float none[12] = {};
    EXPECT_EQ(outlinePixels(paintRing({ picture, 0, 1, -1, false, 0.0f, none, none }), 1), 0);
    EXPECT_GT(outlinePixels(paintRing({ picture, 0, 1, -1, false, 1.0f, none, none }), 1), 0);
}
} // namespace
