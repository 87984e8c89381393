// The editor's palettes and the deck9 drawing functions, probed in painted pixels.
#include "Deck9.h"
#include "NimbetColours.h"
#include "UiFixture.h"

#include <cmath>

namespace
{
namespace deck9 = NimbetUI::look::deck9;
namespace colours = NimbetUI::colours;
using uitest::drawImage;
using uitest::near;

constexpr float pi = juce::MathConstants<float>::pi;

// A black, opaque image with something drawn over it.
juce::Image onBlack(int w, int h, const std::function<void(juce::Graphics&)>& draw)
{
    // The black fill goes down first so that translucent paint blends over a known colour, and the
    // probes below can compare plain red, green and blue values.
    return drawImage(w, h, [&](juce::Graphics& g) {
        g.fillAll(juce::Colours::black);
        draw(g);
    });
}

// The brightest pixel of an area (largest r + g + b).
juce::Colour brightest(const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting from black means an empty or wholly black area returns black. The strict comparison
    // keeps the first of several equally bright pixels, in row order.
    juce::Colour best = juce::Colours::black;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getRed() + c.getGreen() + c.getBlue() > best.getRed() + best.getGreen() + best.getBlue())
                best = c;
        }
    return best;
}

// Tells accent paint from the greys by how far green exceeds red. The accent 6fd3c0 has a gap of
// 211 - 111 = 100, and at alpha 0.35 over black it still has about 35. The grey edge has 4 and the
// faint grey 6, so 30 separates them even for the weakest accent outline.
bool greenish(juce::Colour c)
{
    return c.getGreen() - c.getRed() > 30;
}

// A point on a knob's arc at the sweep angle `angle` (clockwise from 12 o'clock).
juce::Point<int> onArc(juce::Point<float> centre, float radius, float angle)
{
    // The cosine is subtracted because y grows downwards in an image. With centre (50, 50) and
    // radius 30, angle 0 gives (50, 20) and a quarter turn gives (80, 50). Rounding picks the
    // nearest whole pixel.
    return { juce::roundToInt(centre.x + radius * std::sin(angle)), juce::roundToInt(centre.y - radius * std::cos(angle)) };
}
} // namespace

TEST(Look, NamedAndDerivedColours)
{
    // Red goes 45 % of the way from 111 to 255, about 175.8, and the table below expects 0xaf =
    // 175. The button test expects text of this kind on a button that is on.
    const auto accentTowardsWhite = deck9::accent.interpolatedWith(juce::Colours::white, 0.45f);
    const struct
    {
        const char* name;
        juce::Colour colour;
        // The alpha byte comes first, so the translucent rows pin it too: 0.5 * 255 rounds to 0x80
        // and 0.35 * 255 to 0x59. The notes outside the table show that an index is held to the
        // nearest end: -3 gives note 0 and 9 gives note 6.
        juce::uint32 argb;
    } table[] = {
        { "deck9 panelTop", deck9::panelTop, 0xff101218 },
        { "deck9 panelBottom", deck9::panelBottom, 0xff0d0f13 },
        { "deck9 edge", deck9::edge, 0xff1d212a },
        { "deck9 track", deck9::track, 0xff22262e },
        { "deck9 label", deck9::label, 0xff9aa0ac },
        { "deck9 caption", deck9::caption, 0xff646a76 },
        { "deck9 faint", deck9::faint, 0xff464c57 },
        { "deck9 button", deck9::button, 0xff0f1115 },
        { "deck9 buttonHover", deck9::buttonHover, 0xff171a20 },
        { "deck9 knobTop", deck9::knobTop, 0xff2b2f37 },
        { "deck9 knobBottom", deck9::knobBottom, 0xff15171c },
        { "deck9 knobRim", deck9::knobRim, 0xff3a3f48 },
        { "deck9 accent", deck9::accent, 0xff6fd3c0 },
        { "window", colours::window, 0xff090b10 },
        { "panel", colours::panel, 0xff0e1118 },
        { "edge", colours::edge, 0xff1c2130 },
        { "hero", colours::hero, 0xff04050a },
        { "text", colours::text, 0xffe6e9f0 },
        { "dim", colours::dim, 0xff6f778a },
        { "button", colours::button, 0xff151925 },
        { "buttonHover", colours::buttonHover, 0xff1d2231 },
        { "autoBlue", colours::autoBlue, 0xff22c8ff },
        { "moon", colours::moon, 0xffd8ecff },
        { "shimmer", colours::shimmer, 0xfff6e2b0 },
        { "deep", colours::deep, 0xff7d7cff },
        { "ghost", colours::ghost, 0xffd6cdfa },
        { "accent towards white", accentTowardsWhite, 0xffafe6dc },
        { "edge brighter 0.25", deck9::edge.brighter(0.25f), 0xff4a4d54 },
        { "track brighter 0.3", deck9::track.brighter(0.3f), 0xff55585e },
        { "track brighter 0.4", deck9::track.brighter(0.4f), 0xff616469 },
        { "accent brighter 0.15", deck9::accent.brighter(0.15f), 0xff81d8c8 },
        { "accent alpha 0.5", deck9::accent.withAlpha(0.5f), 0x806fd3c0 },
        { "accent alpha 0.35", deck9::accent.withAlpha(0.35f), 0x596fd3c0 },
        { "note 0 (C)", colours::note(0), 0xffff6a2c },
        { "note 1", colours::note(1), 0xffffd23f },
        { "note 2", colours::note(2), 0xff37e08a },
        { "note 3", colours::note(3), 0xff22c8ff },
        { "note 4", colours::note(4), 0xff5b7cff },
        { "note 5", colours::note(5), 0xff9a5cff },
        { "note 6 (B)", colours::note(6), 0xffff5ab4 },
        { "note below the table", colours::note(-3), 0xffff6a2c },
        { "note above the table", colours::note(9), 0xffff5ab4 },
        { "pitch 0 (root)", colours::pitch(0), 0xffff6a2c },
        { "pitch 4 (third)", colours::pitch(4), 0xff37e08a },
        { "pitch 11 (seventh)", colours::pitch(11), 0xffff5ab4 },
    };
    // The match is exact, down to the rounding in derived colours. For example, brighter(0.25)
    // divides the distance to 255 by 1.25: the edge's red 29 becomes 255 - 226 / 1.25 = 74.2,
    // stored as 0x4a.
    for (const auto& row : table)
        EXPECT_EQ(row.colour.getARGB(), row.argb) << row.name;
}

TEST(Look, IntervalsOffTheMajorScaleMixTheirNeighboursAndWrapAroundTheOctave)
{
    // Each of these intervals lies between two notes of the major scale, so both neighbours have a
    // colour of their own: 3 lies between 2 and 4, 10 between 9 and 11.
    for (int interval : { 1, 3, 6, 8, 10 })
    {
        const int below = interval - 1, above = interval + 1;
        EXPECT_EQ(colours::pitch(interval), colours::pitch(below).interpolatedWith(colours::pitch(above), 0.5f))
            << interval;
    }
    // Out-of-range intervals wrap into the octave instead of reading outside the table.
    const struct
    {
        // Negative intervals need care because the C++ remainder keeps the sign: -1 % 12 is -1,
        // not 11. The row for 1000 wraps to 4, since 83 octaves make 996.
        int interval, same;
    } wraps[] = { { 12, 0 }, { 13, 1 }, { 23, 11 }, { -1, 11 }, { -12, 0 }, { -11, 1 }, { 1000, 1000 % 12 } };
    for (const auto& w : wraps)
        EXPECT_EQ(colours::pitch(w.interval), colours::pitch(w.same)) << w.interval;
}

TEST(Look, ButtonFillOutlineLedAndTextFollowItsFlags)
{
    const struct
    {
        // The rows fix which flag wins. Hover beats on for the outline, while the text of a button
        // that is on stays tinted under the mouse. A disabled button ignores hover altogether: it
        // keeps the plain fill, and its outline depends on the on flag alone.
        bool on, hover, led, enabled;
        juce::Colour fill;
        const char* outline; // "hover", "on" or "edge"
        const char* text;    // "towardsWhite", "white", "label" or "faint"
    } table[] = {
        { false, false, true, true, deck9::button, "edge", "label" },
        { false, true, true, true, deck9::buttonHover, "hover", "white" },
        { true, false, true, true, deck9::button, "on", "towardsWhite" },
        { true, true, true, true, deck9::buttonHover, "hover", "towardsWhite" },
        { true, true, false, false, deck9::button, "on", "faint" },
        { false, true, false, false, deck9::button, "edge", "faint" },
    };
    for (const auto& row : table)
    {
        const auto image = onBlack(100, 30, [&](juce::Graphics& g) {
            deck9::drawButton(g, { 0.0f, 0.0f, 100.0f, 30.0f }, "BYPASS", row.on, row.hover, row.led, row.enabled);
        });
        const auto where = juce::String("on ") + (row.on ? "1" : "0") + " hover " + (row.hover ? "1" : "0") + " led "
                           + (row.led ? "1" : "0") + " enabled " + (row.enabled ? "1" : "0");

        // The probe sits near the right end, away from the LED and the area searched for text, so
        // it reads the bare fill and can use a tight tolerance of 2.
        EXPECT_TRUE(near(image.getPixelAt(95, 8), row.fill, 2)) << where;

        // The outline's left edge, over black: the accent at alpha 0.5 or 0.35, or the grey edge.
        const auto edgePixel = image.getPixelAt(0, 15);
        // Wrapping the name in a juce::String makes the comparisons below go by content; two const
        // char pointers would be compared by address.
        const juce::String outline(row.outline);
        if (outline == "edge")
        {
            // A grey edge is recognised by nearly equal red and green: 1d212a differs by 4, well
            // under 12.
            EXPECT_LT(std::abs(edgePixel.getGreen() - edgePixel.getRed()), 12) << where;
        }
        else
        {
            EXPECT_TRUE(greenish(edgePixel)) << where;
        }
        if (outline == "hover")
        {
            // The limit 0x55 = 85 lies between the two accent strengths. Green 211 over black
            // gives about 106 at alpha 0.5 and about 74 at alpha 0.35, so hovering must land above
            // it and a plain on below.
            EXPECT_GT(edgePixel.getGreen(), 0x55) << where;
        }
        if (outline == "on")
        {
            EXPECT_LT(edgePixel.getGreen(), 0x55) << where;
        }

        // The LED's middle: lit accent, or the unlit grey; no LED leaves the fill there.
        const auto led = image.getPixelAt(11, 15);
        // The presence of the LED is decided first, since a button without one must show its fill
        // here whether it is on or off.
        const auto expectedLed = ! row.led ? row.fill : row.on ? deck9::accent : deck9::track.brighter(0.3f);
        EXPECT_TRUE(near(led, expectedLed, 24)) << where;

        // The search starts at x = 30, clear of the LED. Letters are antialiased, so the brightest
        // pixel is the one closest to the full text colour.
        const auto text = brightest(image, { 30, 8, 60, 14 });
        const juce::String kind(row.text);
        bool textMatches = false;
        // The limits bracket each colour's red value: 0xaf for the tinted text, 0x9a for the label
        // and 0x46 for the faint grey. The upper limits matter as much as the lower ones, because
        // they stop a label from passing when it is drawn white, or a disabled text when it is
        // drawn as a label.
        if (kind == "towardsWhite")
            textMatches = greenish(text) && text.getRed() > 0x80;
        else if (kind == "white")
            textMatches = ! greenish(text) && text.getRed() > 0xb4;
        else if (kind == "label")
            textMatches = ! greenish(text) && text.getRed() > 0x60 && text.getRed() <= 0x9e;
        else
            textMatches = text.getRed() > 0x20 && text.getRed() <= 0x4a;
        EXPECT_TRUE(textMatches) << where << ": " << text.toDisplayString(true);
    }
}

TEST(Look, ButtonsTooSmallDrawNoText)
{
    // A led button narrower than 16 px gives the whole width to the LED: nothing bright but the LED.
    const auto narrow = onBlack(14, 20, [](juce::Graphics& g) {
        deck9::drawButton(g, { 0.0f, 0.0f, 14.0f, 20.0f }, "BYPASS", false, false, true, true);
    });
    // An unlit LED has red 0x55, just under the limit of 0x60, while label text would reach about
    // 0x9a. Any readable letter would therefore fail this.
    EXPECT_LT(brightest(narrow, narrow.getBounds()).getRed(), 0x60);

    // This image stays transparent instead of black, so the alpha shows whether anything was
    // painted. A faint trace of the one-pixel button is tolerated, a pixel more than half opaque
    // is not.
    const auto tiny = drawImage(4, 4, [](juce::Graphics& g) {
        deck9::drawButton(g, { 1.0f, 1.0f, 1.0f, 1.0f }, "X", false, false, false, true);
    });
    EXPECT_EQ(uitest::countPixels(tiny, tiny.getBounds(), [](juce::Colour c) { return c.getAlpha() > 0x80; }), 0);
}

TEST(Look, KnobArcRunsFromOriginToPositionWithThePointerAtThePosition)
{
    const juce::Point<float> centre(50.0f, 50.0f);
    const float arc = 30.0f, body = 22.0f;
    // Maps a sweep value to an angle over three quarters of a turn: 0 gives -135 degrees, 0.5
    // gives the top and 1 gives +135 degrees.
    const auto angle = [](float v) { return v * 1.5f * pi - 0.75f * pi; };

    const struct
    {
        const char* name;
        float position, origin;
        // The value arc covers the stretch between origin and position, whichever is larger. With
        // position 0.25 and origin 0.5, the probes at 0.3 and 0.45 are lit, and those at 0.1 and
        // 0.6 fall outside on either side.
        std::vector<float> lit, unlit; // sweep values (0..1) probed on the arc
    } table[] = {
        { "full", 1.0f, 0.0f, { 0.02f, 0.5f, 0.98f }, {} },
        { "half from the start", 0.5f, 0.0f, { 0.05f, 0.45f }, { 0.6f, 0.95f } },
        { "bipolar, left of the top", 0.25f, 0.5f, { 0.3f, 0.45f }, { 0.1f, 0.6f, 0.9f } },
        { "bipolar, right of the top", 0.9f, 0.5f, { 0.55f, 0.85f }, { 0.1f, 0.4f, 0.97f } },
        { "at the origin", 0.3f, 0.3f, {}, { 0.02f, 0.3f, 0.5f, 0.98f } },
    };
    for (const auto& row : table)
    {
        const auto image = onBlack(100, 100, [&](juce::Graphics& g) {
            deck9::drawKnob(g, centre, arc, body, row.position, row.origin, false, true);
        });
        for (float v : row.lit)
            EXPECT_TRUE(near(image.getPixelAt(onArc(centre, arc, angle(v)).x, onArc(centre, arc, angle(v)).y),
                             deck9::accent, 40))
                << row.name << " lit at " << v;
        for (float v : row.unlit)
        {
            const auto p = onArc(centre, arc, angle(v));
            // Unlit probes are tested for not being green instead of for an exact grey, so the
            // track's own shade is not fixed here.
            EXPECT_FALSE(greenish(image.getPixelAt(p.x, p.y))) << row.name << " unlit at " << v;
        }

        // The pointer is probed at 0.68 of the body radius, about 15 px from the centre and well
        // inside the arc. At position 1 that is pixel (61, 61).
        const auto tip = onArc(centre, 0.68f * body, angle(row.position));
        EXPECT_TRUE(near(image.getPixelAt(tip.x, tip.y), juce::Colour(0xfff2f3f5), 24)) << row.name << " pointer";

        if (row.position == row.origin)
        {
            // The whole image is searched because a glow could leave green away from the arc's
            // probes.
            EXPECT_EQ(uitest::countPixels(image, image.getBounds(), greenish), 0) << "no value arc and no glow";
        }
    }

    // The gap of the sweep is at the bottom: nothing is drawn straight below the body.
    const auto image = onBlack(100, 100, [&](juce::Graphics& g) { deck9::drawKnob(g, centre, arc, body, 1.0f, 0.0f, false, true); });
    // The pixel lies 30 px below the centre, at the arc's own radius and outside the 22 px body. A
    // full sweep stops 45 degrees short of it on both sides, so even the track must leave it
    // black.
    EXPECT_EQ(image.getPixelAt(50, 80), juce::Colours::black);
}

TEST(Look, DisabledKnobDrawsItsArcAndPointerFaint)
{
    const juce::Point<float> centre(50.0f, 50.0f);
    const auto image = onBlack(100, 100, [&](juce::Graphics& g) { deck9::drawKnob(g, centre, 30.0f, 22.0f, 1.0f, 0.0f, false, false); });
    // The knob is at full position, where an enabled one would show the longest accent arc, so
    // finding no green means that neither arc nor glow kept its colour.
    EXPECT_EQ(uitest::countPixels(image, image.getBounds(), greenish), 0);
    // Angle 0 is the middle of the sweep and so lies on the value arc from 0 to 1. The pointer is
    // probed at 0.75 pi, the angle of position 1.
    const auto p = onArc(centre, 30.0f, 0.0f);
    EXPECT_TRUE(near(image.getPixelAt(p.x, p.y), deck9::faint, 24));
    const auto tip = onArc(centre, 0.68f * 22.0f, 0.75f * pi);
    EXPECT_TRUE(near(image.getPixelAt(tip.x, tip.y), deck9::faint, 24));
}

TEST(Look, GlowingTextGlowsOnlyWithAGlow)
{
    const auto font = juce::Font(20.0f);
    const auto draw = [&](float glow) {
        return drawImage(120, 40, [&](juce::Graphics& g) {
            deck9::drawGlowingText(g, "GLOW", font, { 10.0f, 5.0f, 100.0f, 30.0f }, juce::Justification::centred,
                                   deck9::accent, glow);
        });
    };
    // Any alpha above zero counts, since the outer part of a glow can be almost transparent. The
    // image must therefore start out empty, not black.
    const auto visible = [](juce::Colour c) { return c.getAlpha() > 0; };
    const int plain = uitest::countPixels(draw(0.0f), { 0, 0, 120, 40 }, visible);
    const int glowing = uitest::countPixels(draw(1.0f), { 0, 0, 120, 40 }, visible);
    EXPECT_GT(plain, 0);
    // The margin of 200 pixels keeps a slight difference along the letter edges from passing as a
    // glow.
    EXPECT_GT(glowing, plain + 200) << "the glow reaches well beyond the letters";

    // A section name is drawn in capitals: the same pixels as the upper-case text.
    const auto lower = drawImage(120, 30, [](juce::Graphics& g) { deck9::drawSectionName(g, "key", { 0.0f, 0.0f, 120.0f, 30.0f }, juce::Justification::centred); });
    const auto upper = drawImage(120, 30, [](juce::Graphics& g) { deck9::drawSectionName(g, "KEY", { 0.0f, 0.0f, 120.0f, 30.0f }, juce::Justification::centred); });
    // The assertion ends the test at the first differing pixel; otherwise a mismatch could report
    // up to 3600 failures.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(lower.getPixelAt(x, y), upper.getPixelAt(x, y)) << x << "," << y;
}
