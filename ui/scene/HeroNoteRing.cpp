// The note ring's names, lit notes, colours and drawing.
#include "HeroNoteRing.h"

#include "LocalClip.h"

#include "Edition.h"
#include "Fonts.h"
#include "NimbetColours.h"
#include "Params.h"
#include "Scale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace NimbetUI::noteRing
{
namespace
{
// These are the nimbet's centre in view pixels. HeroPaint.cpp writes the same point out as plain
// numbers, so moving the ring means changing both.
constexpr float centreX = 634.0f, centreY = 262.0f;
constexpr float dotRadius = 213.0f;

// In C++ the remainder keeps the sign of the left side, so -1 % 12 is -1; adding 12 and taking the
// remainder again gives 11.
int wrap12(int v) { return ((v % 12) + 12) % 12; }

// Angle zero is at the top and angles grow clockwise, since y runs downwards and the cosine is
// subtracted. Pitch class 3 is a quarter turn: at radius 213 it lies at (847, 262).
juce::Point<float> onRing(float radius, float theta)
{
    return { centreX + radius * std::sin(theta), centreY - radius * std::cos(theta) };
}

// Centres a name on a point. Names of two or more characters, such as those with a sharp or flat,
// take the font with tighter spacing so that they stay compact on their dot.
void drawName(juce::Graphics& g, const juce::Font& font, const juce::Font& kerned, const juce::String& name,
              juce::Point<float> at, juce::Colour colour, KeptText* kept)
{
    if (kept != nullptr)
    {
        g.setColour(colour);
        kept->drawCentred(g, name.length() >= 2 ? kerned : font, name, at);
        return;
    }
    juce::GlyphArrangement glyphs;
    // The line is laid out at the origin with a width far beyond any name, so nothing is cut off;
    // only then is its box measured and its centre moved to the point.
    glyphs.addCurtailedLineOfText(name.length() >= 2 ? kerned : font, name, 0.0f, 0.0f, 1.0e6f, false);
    const auto box = glyphs.getBoundingBox(0, -1, true);
    glyphs.moveRangeOfGlyphs(0, -1, at.x - box.getCentreX(), at.y - box.getCentreY());
    g.setColour(colour);
    glyphs.draw(g);
}

// The paths of drawLine and a circle's drawEllipse, as the context makes them.
juce::Path linePath(juce::Line<float> line, float thickness)
{
    juce::Path p;
    p.addLineSegment(line, thickness);
    return p;
}

// Two ellipses under the even-odd rule leave the space between them filled. For a circle 17 px
// across and a line of 1.2, the outer one is 18.2 px across and the inner one 15.8.
juce::Path circlePath(juce::Rectangle<float> area, float thickness)
{
    juce::Path p;
    p.addEllipse(area.expanded(thickness * 0.5f));
    p.addEllipse(area.reduced(thickness * 0.5f));
    p.setUsingNonZeroWinding(false);
    return p;
}

// Dashes of 2 px with gaps of 2.5 run round a circle about 53.4 px long, so eleven whole pairs fit
// and the remainder closes with a slightly shorter gap.
juce::Path dashedPath(juce::Point<float> d)
{
    juce::Path circle, dashed;
    circle.addEllipse(d.x - 8.5f, d.y - 8.5f, 17.0f, 17.0f);
    const float dashes[] = { 2.0f, 2.5f };
    juce::PathStrokeType(1.0f).createDashedStroke(dashed, circle, dashes, 2);
    return dashed;
}

// Draws a lit note from the bottom up: the flash, the filled dot, then its ring. Of the note's
// four kept shapes it uses the second and third; the first belongs to the tick and the last to the
// dashed circle.
void drawLitDot(juce::Graphics& g, juce::Point<float> d, juce::Colour nc, float a, float glow, float flash,
                float ringGlow, KeptShape* shapes)
{
    // The flash needs both values: a flash of 0.5 with a glow of 0.4 gives a centre alpha of 0.35
    // * 0.2 = 0.07, and either one at zero draws nothing.
    if (flash * glow > 0.01f)
    {
        g.setGradientFill(juce::ColourGradient(nc.withAlpha(0.35f * flash * glow), d, nc.withAlpha(0.0f),
                                               { d.x + 18.0f, d.y }, true));
        g.fillEllipse(d.x - 18.0f, d.y - 18.0f, 36.0f, 36.0f);
    }
    // Dims dot and ring together as the ring's glow goes down, but never below three tenths of
    // their strength while the glow is at least zero.
    const float share = 0.7f * ringGlow + 0.3f;
    const juce::Rectangle<float> dot { d.x - 9.0f, d.y - 9.0f, 18.0f, 18.0f }, ring { d.x - 8.5f, d.y - 8.5f, 17.0f, 17.0f };
    // The line grows from 1.2 to 1.5 px as the glow goes from 0 to 1. The width is therefore part
    // of the ring's key, or a kept shape would stay at its old thickness.
    const float width = 0.3f * glow + 1.2f;
    g.setColour(nc.withAlpha((0.15f * a + 0.08f * glow + 0.2f) * share));
    fillKept(g, shapes != nullptr ? shapes + 1 : nullptr, shapeKey(dot), [&] { return discPath(dot); }, [&] { g.fillEllipse(dot); });
    g.setColour(nc.withAlpha((0.25f * std::max(a, glow) + 0.75f) * share));
    fillKept(g, shapes != nullptr ? shapes + 2 : nullptr, shapeKey(ring, width), [&] { return circlePath(ring, width); },
             [&] { g.drawEllipse(ring, width); });
}

// A note's dashed circle: the same for every paint, so it is stroked once.
const juce::Path& dashedCircle(int pitchClass)
{
    // All twelve circles are stroked on the first call and then left unchanged. The index is not
    // checked, so it has to be 0 to 11.
    static const auto circles = [] {
        std::array<juce::Path, 12> made;
        for (int pc = 0; pc < 12; ++pc)
            made[(size_t) pc] = dashedPath(onRing(dotRadius, (float) pc * juce::MathConstants<float>::twoPi / 12.0f));
        return made;
    }();
    return circles[(size_t) pitchClass];
}

void drawDashedCircle(juce::Graphics& g, int pitchClass, juce::Point<float> d, juce::Colour colour, KeptShape* kept)
{
    // Skips outlines too faint to see: an alpha byte of 1 is about 0.004 and is dropped, while 2
    // is about 0.008 and is drawn.
    if (! (colour.getAlpha() / 255.0f > 0.005f))
        return;
    g.setColour(colour);
    // The pitch class alone is enough of a key, because a class's circle never moves. For the same
    // reason d must be that class's own place on the ring, or the fallback would draw somewhere
    // else than the kept shape.
    fillKept(g, kept, { (float) pitchClass, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, [&] { return dashedCircle(pitchClass); }, [&] { g.fillPath(dashedPath(d)); });
}
} // namespace

// Fills in twelve plain names first, then replaces those of the key's notes with their spelling,
// so a class outside the key still has a name.
Names namesFor(int root, int scale)
{
    Names result;
    const auto& plain = Params::noteNames();
    for (int pc = 0; pc < 12; ++pc)
        result.names[(size_t) pc] = plain[pc];

    const auto spelled = Params::scaleNoteNames(root, scale);
    const auto key = Nimbet::Scale::ofKind(scale);
    for (int i = 0; i < key.count; ++i)
    {
        // The scale's notes count from its root: with root 11, a note 4 steps up gives 15, which
        // wraps to class 3.
        const int pc = wrap12(root + key.notes[i]);
        // If there are fewer spelled names than notes, the remaining notes keep their plain names
        // but still count as part of the key.
        if (i < spelled.size())
            result.names[(size_t) pc] = spelled[i];
        result.inScale |= 1 << pc;
    }
    return result;
}

int litMask(bool chordOn, int chordMask, int pickMask, int inScale)
{
    // A chord whose mask is empty is passed over, so the picks or the key light up instead of
    // nothing.
    if (chordOn && chordMask != 0)
        return chordMask;
    if (pickMask > 0)
        return pickMask;
    return inScale;
}

juce::Rectangle<int> noteBox(int pitchClass)
{
    // Everything of one note lies within 22 px of its dot.
    const float theta = (float) pitchClass * juce::MathConstants<float>::twoPi / 12.0f;
    // The margin covers the tick, whose inner end is 213 - 194 = 19 px from the dot's centre, and
    // the flash, which reaches 18. Anything drawn further out needs a larger box.
    return juce::Rectangle<float>(44.0f, 44.0f).withCentre(onRing(dotRadius, theta)).getSmallestIntegerContainer();
}

// Colours go by interval, not by note: class 2 over root 9 is -7, which wraps to 5, and the root
// itself takes colour 0.
juce::Colour colourOf(int pitchClass, int shownRoot) { return colours::pitch(wrap12(pitchClass - shownRoot)); }

std::array<float, 12> activity(const Nimbet::EnginePicture& picture)
{
    std::array<float, 12> result {};
    const int count = std::clamp(picture.scale.count, 0, 12);
    for (int d = 0; d < count; ++d)
    {
        // Degrees are placed by the picture's own root, not the shown one, since the levels belong
        // to the key the engine plays. When two degrees fall on one class, the louder counts and
        // they are not added up.
        auto& a = result[(size_t) wrap12(picture.scale.notes[d] + picture.keyRoot)];
        a = std::max(a, std::min(picture.levels[d], 1.0f));
    }
    return result;
}

// Draws the notes one at a time, each inside its own box: the tick first, then a lit dot or a
// dashed circle, and the name last so that it lies on top. With names only, the middle step is
// left out.
void draw(juce::Graphics& g, const State& state)
{
    const auto spelled = namesFor(state.shownRoot, state.shownScale);
    const int lit = litMask(state.picture.chordOn, state.picture.chordMask, state.pickMask, spelled.inScale);
    const auto sounding = activity(state.picture);
    const bool namesOnly = pedalEdition || state.chordsOn;
    static const auto font = tulo::fonts::sans(8.5f, tulo::fonts::medium);
    static const auto kerned = font.withExtraKerningFactor(-0.14f);
    const juce::Colour white(0xffffffff);

    for (int pc = 0; pc < 12; ++pc)
    {
        const float theta = (float) pc * juce::MathConstants<float>::twoPi / 12.0f;
        const float a = sounding[(size_t) pc];
        const float glow = state.noteGlow != nullptr ? state.noteGlow[pc] : 0.0f;
        const float flash = state.noteFlash != nullptr ? state.noteFlash[pc] : 0.0f;
        const bool isLit = (lit >> pc) & 1;
        const bool isInScale = (spelled.inScale >> pc) & 1;
        const auto d = onRing(dotRadius, theta);
        drawWithin(g, noteBox(pc), [&] {
            const auto nc = colourOf(pc, state.shownRoot);

            // Each note has a run of four kept shapes: class 2 uses 8 to 11. The array must
            // therefore hold 48, or be null.
            auto* const shapes = state.shapes != nullptr ? state.shapes + 4 * pc : nullptr;
            g.setColour(juce::Colour(isLit ? 0xff4a505au : 0xff2c3138u).interpolatedWith(nc, a));
            const juce::Line<float> tick(onRing(194.0f, theta), onRing(201.0f, theta));
            const float tickWidth = a > 0.05f ? 1.4f : 1.0f;
            // The key carries the tick's width next to its ends, because the line thickens from 1
            // to 1.4 px once the note sounds above 0.05.
            fillKept(g, shapes, { tick.getStartX(), tick.getStartY(), tick.getEndX(), tick.getEndY(), tickWidth, 0.0f },
                     [&] { return linePath(tick, tickWidth); }, [&] { g.drawLine(tick, tickWidth); });

            juce::Colour nameColour;
            if (namesOnly)
                nameColour = a > 0.05f ? juce::Colour(0xff6a707b).interpolatedWith(nc.interpolatedWith(white, 0.35f), a)
                                       : juce::Colour(isLit ? 0xff5a606bu : 0xff353a42u);
            else if (isLit)
            {
                drawLitDot(g, d, nc, a, glow, flash, state.ringGlow, shapes);
                nameColour = juce::Colour(0xff9aa1ab)
                                 .interpolatedWith(juce::Colour(0xffe6ebef), state.ringGlow)
                                 .interpolatedWith(white, std::max(a, glow));
            }
            else
            {
                // A note of the key gets here only when a chord or picks have taken over the lit
                // notes. Its circle stays at a fixed 0.16, while circles outside the key fade away
                // with the ring's glow.
                const auto outline = white.withAlpha(isInScale ? 0.16f : 0.08f * state.ringGlow)
                                         .interpolatedWith(juce::Colour(0x73ffffff), glow);
                drawDashedCircle(g, pc, d, outline, shapes != nullptr ? shapes + 3 : nullptr);
                nameColour = juce::Colour(isInScale ? 0xff5a606bu : 0xff3d434cu).interpolatedWith(juce::Colour(0xffaeb8c2), glow);
            }
            drawName(g, font, kerned, spelled.names[(size_t) pc], d, nameColour,
                     state.names != nullptr ? state.names + pc : nullptr);
        });
    }
}
} // namespace NimbetUI::noteRing
