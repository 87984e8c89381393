// The panel, knob and button style of the editor: its colours and the drawing functions the controls share.
#include "Deck9.h"

#include "Fonts.h"
#include "GlowMaskCache.h"

namespace NimbetUI::look::deck9
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Replaces the colour's own alpha instead of scaling it, and clamps first, so a glow strength
// above 1 stays a valid alpha.
juce::Colour withAlphaOf(juce::Colour colour, float alpha)
{
    return colour.withAlpha(juce::jlimit(0.0f, 1.0f, alpha));
}

// Angles are radians clockwise from twelve o'clock; the final true starts a new sub-path, so no
// line joins the arc to earlier content.
void strokeArc(juce::Path& path, juce::Point<float> centre, float radius, float from, float to)
{
    path.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, from, to, true);
}
} // namespace

void drawGlow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius)
{
    // Under a scaling transform the shadow's alpha mask is applied to the whole clip region, so the clip is
    // first brought down to the area the glow can reach.
    const juce::Graphics::ScopedSaveState state(g);
    // The mask reaches radius + 1 beyond the path's bounds, so radius + 2 leaves a pixel to spare.
    // Nothing is drawn when this leaves an empty clip.
    if (g.reduceClipRegion(path.getBounds().getSmallestIntegerContainer().expanded(radius + 2)))
        GlowMaskCache::shared().draw(g, path, colour, radius);
}

void drawButton(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool on, bool hover,
                bool led, bool enabled)
{
    // The half-pixel inset centres the one-unit outline inside the area; the clamp keeps tiny
    // areas from giving negative sizes.
    const juce::Rectangle<float> r(area.getX() + 0.5f, area.getY() + 0.5f, std::max(area.getWidth() - 1.0f, 0.0f),
                                   std::max(area.getHeight() - 1.0f, 0.0f));
    const bool lit = hover && enabled;

    g.setColour(lit ? buttonHover : button);
    g.fillRoundedRectangle(r, 4.0f);

    // Hover outranks the on state here, while the text colour below ranks them the other way
    // round.
    g.setColour(lit ? accent.withAlpha(0.5f) : on ? accent.withAlpha(0.35f) : edge.brighter(0.25f));
    g.drawRoundedRectangle(r, 4.0f, 1.0f);

    auto textArea = r;
    if (led)
    {
        const juce::Rectangle<float> dot(r.getX() + 8.0f, r.getY() + r.getHeight() / 2.0f - 3.0f, 6.0f, 6.0f);
        if (on)
        {
            const auto c = dot.getCentre();
            // The halo fades to nothing 7 units from the dot's centre, inside the 8-unit radius of
            // the ellipse it fills, so no rim shows.
            g.setGradientFill(juce::ColourGradient(accent.withAlpha(0.5f), c, accent.withAlpha(0.0f),
                                                   c.translated(7.0f, 0.0f), true));
            g.fillEllipse(dot.getX() - 5.0f, dot.getY() - 5.0f, 16.0f, 16.0f);
            g.setColour(accent);
        }
        else
        {
            g.setColour(track.brighter(0.3f));
        }
        g.fillEllipse(dot);
        // The dot spans 8 to 14 units from the left edge, so taking 16 keeps the centred text
        // clear of it.
        textArea.removeFromLeft(std::min(r.getWidth(), 16.0f));
    }

    const auto accentTowardsWhite = accent.interpolatedWith(juce::Colours::white, 0.45f);
    g.setColour(! enabled ? faint : on ? accentTowardsWhite : hover ? juce::Colours::white.withAlpha(0.9f) : label);
    g.setFont(tulo::fonts::sans(9.0f, tulo::fonts::medium).withExtraKerningFactor(0.16f));
    g.drawFittedText(text,
                     juce::roundToInt(textArea.getX() + 4.0f), juce::roundToInt(r.getY()),
                     juce::roundToInt(std::max(textArea.getWidth() - 8.0f, 0.0f)), juce::roundToInt(r.getHeight()),
                     juce::Justification::centred, 1, 0.8f);
}

// Painted back to front: track, glow, value arc, shadow, body, rim, pointer. The arc has to follow
// its glow, and the body its shadow, or they would be covered.
void drawKnob(juce::Graphics& g, juce::Point<float> centre, float arcRadius, float bodyRadius, float position,
              float origin, bool hover, bool enabled)
{
    const float w = (arcRadius > 20.0f ? 2.6f : 2.0f) + (hover ? 0.5f : 0.0f);
    const juce::PathStrokeType stroke(w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path trackArc;
    strokeArc(trackArc, centre, arcRadius, -3.0f * pi / 4.0f, 3.0f * pi / 4.0f);
    g.setColour(track);
    g.strokePath(trackArc, stroke);

    // Maps 0..1 onto a 270 degree sweep: 0 gives -135 degrees, 0.5 gives 0 (straight up) and 1
    // gives +135. Neither position nor origin is clamped here.
    const float a = position * 3.0f * pi / 2.0f - 3.0f * pi / 4.0f;
    const float b = origin * 3.0f * pi / 2.0f - 3.0f * pi / 4.0f;
    // Below 0.01 radians, about 0.2 % of the range, the rounded caps alone would show as a blob,
    // so no arc is drawn. Ordering the ends lets the value lie on either side of origin.
    if (std::abs(a - b) > 0.01f)
    {
        juce::Path valueArc;
        strokeArc(valueArc, centre, arcRadius, std::min(a, b), std::max(a, b));
        const auto colour = ! enabled ? faint : hover ? accent.brighter(0.15f) : accent;

        if (enabled)
        {
            juce::Path outline;
            // The glow fills its path, and an open arc would fill as a segment of the disc, so the
            // stroke's outline is passed instead.
            juce::PathStrokeType(1.2f * w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath(outline, valueArc);
            // The blur grows with the stroke: w = 2.6 gives 7.8, rounded to 8; hovered, w = 3.1
            // gives 13.95, rounded to 14.
            drawGlow(g, outline, accent.withAlpha(hover ? 0.7f : 0.32f), juce::roundToInt((hover ? 4.5f : 3.0f) * w));
        }
        g.setColour(colour);
        g.strokePath(valueArc, stroke);
    }

    const float r = bodyRadius, cx = centre.x, cy = centre.y;
    g.setColour(juce::Colour(0x99000000));
    // Shifted 1.5 down, so only a crescent stays visible below the body.
    g.fillEllipse(cx - r, cy - r + 1.5f, 2.0f * r, 2.0f * r);
    g.setGradientFill(juce::ColourGradient(knobTop, cx, cy - r, knobBottom, cx, cy + r, false));
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour(knobRim);
    // Insetting by half the 0.8 line width keeps the rim within the body's circle.
    g.drawEllipse(juce::Rectangle<float>(cx - r, cy - r, 2.0f * r, 2.0f * r).reduced(0.4f), 0.8f);

    const float dot = r > 14.0f ? 4.6f : 3.4f;
    // Sine goes to x and negated cosine to y because the angle starts at the top and y grows
    // downwards. With r = 20 and a = 0 the dot sits 13.6 above the centre.
    const juce::Point<float> tip(cx + 0.68f * r * std::sin(a), cy - 0.68f * r * std::cos(a));
    g.setColour(enabled ? juce::Colour(0xfff2f3f5) : faint);
    g.fillEllipse(tip.x - dot / 2.0f, tip.y - dot / 2.0f, dot, dot);
}

void drawGlowingText(juce::Graphics& g, const juce::String& text, juce::Font font, juce::Rectangle<float> area,
                     juce::Justification justification, juce::Colour colour, float glow)
{
    juce::GlyphArrangement glyphs;
    // One line at a minimum horizontal scale of 1, so long text is not squeezed to fit.
    glyphs.addFittedText(font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, 1,
                         1.0f);
    juce::Path path;
    glyphs.createPath(path);

    if (glow > 0.0f)
    {
        const float height = font.getHeight();
        // A wide faint halo lies under a tighter one: a font height of 20 gives radii 18 and 7.
        // The text is filled last to stay crisp on top.
        drawGlow(g, path, withAlphaOf(colour, 0.45f * glow), juce::roundToInt(0.9f * height));
        drawGlow(g, path, withAlphaOf(colour, 0.35f * glow), juce::roundToInt(0.35f * height));
    }
    g.setColour(colour);
    g.fillPath(path);
}

void drawSectionName(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification)
{
    // Glow 0.8 gives the two halos alphas of 0.36 and 0.28.
    drawGlowingText(g, text.toUpperCase(), tulo::fonts::brand(10.5f).withExtraKerningFactor(0.36f), area,
                    justification, accent, 0.8f);
}
} // namespace NimbetUI::look::deck9
