// A text's glyph tables kept placed on the device and filled through the renderer's clip.
#include "KeptText.h"

#include "KeptShape.h"
#include "TableRoom.h"

#include <cmath>

namespace NimbetUI
{
namespace
{
// A placed glyph keeps its font and glyph number to itself, and its arrangement's draw hands them to the
// renderer; an explicit instantiation may name private members, so these reach them as that draw does.
template <typename Tag, typename Tag::Type Member>
struct Reach
{
    // Instantiating the template for a tag defines the free function member(Tag), which hands back
    // the member pointer given as the second argument.
    friend typename Tag::Type member(Tag) { return Member; }
};
struct GlyphFont
{
    using Type = juce::Font juce::PositionedGlyph::*;
    // Declares the function whose body Reach supplies; being a friend of the tag, it is found
    // through the tag passed as its argument, as in member(GlyphFont()).
    friend Type member(GlyphFont);
};
struct GlyphNumber
{
    using Type = int juce::PositionedGlyph::*;
    friend Type member(GlyphNumber);
};
template struct Reach<GlyphFont, &juce::PositionedGlyph::font>;
template struct Reach<GlyphNumber, &juce::PositionedGlyph::glyph>;
} // namespace

// Fields a kind does not use keep their defaults, so they compare equal and never force a new
// layout. The floats are compared exactly: the smallest change of the area lays the text out
// again.
bool KeptText::Layout::operator==(const Layout& other) const
{
    return kind == other.kind && font == other.font && text == other.text && area == other.area
           && justification == other.justification && lines == other.lines && minimumScale == other.minimumScale
           && ellipses == other.ellipses;
}

// As the context's drawText, drawFittedText and the note ring's centred names lay their glyphs out.
juce::GlyphArrangement KeptText::Layout::arrange() const
{
    juce::GlyphArrangement glyphs;
    switch (kind)
    {
        case Kind::line:
            // Laid out at the origin first, with only the width limiting it; the justification
            // below then moves the whole line into the area.
            glyphs.addCurtailedLineOfText(font, text, 0.0f, 0.0f, area.getWidth(), ellipses);
            glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                 juce::Justification(justification));
            break;
        case Kind::fitted:
            glyphs.addFittedText(font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                 juce::Justification(justification), lines, minimumScale);
            break;
        case Kind::centred:
        {
            // The huge width stands for no limit, so nothing is curtailed.
            glyphs.addCurtailedLineOfText(font, text, 0.0f, 0.0f, 1.0e6f, false);
            const auto box = glyphs.getBoundingBox(0, -1, true);
            // For this kind the area's position is the centre point itself and its size is zero,
            // so the shift takes the box's centre there.
            glyphs.moveRangeOfGlyphs(0, -1, area.getX() - box.getCentreX(), area.getY() - box.getCentreY());
            break;
        }
    }
    return glyphs;
}

// The line and fitted kinds draw with the context's current font, not the layout's. The two agree
// because drawText and drawFittedText take the layout's font from the same context.
void KeptText::Layout::drawDirect(juce::Graphics& g) const
{
    switch (kind)
    {
        case Kind::line:
            g.drawText(text, area, juce::Justification(justification), ellipses);
            break;
        case Kind::fitted:
            g.drawFittedText(text, area.toNearestInt(), juce::Justification(justification), lines, minimumScale);
            break;
        case Kind::centred:
            arrange().draw(g);
            break;
    }
}

void KeptText::drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        juce::Justification justification, bool useEllipses)
{
    // Returning here leaves the kept layout and tables as they are, so a text outside the clip for
    // one paint need not be laid out again at the next.
    if (text.isEmpty() || ! g.getInternalContext().clipRegionIntersects(area.getSmallestIntegerContainer()))
        return;
    Layout wanted;
    wanted.kind = Kind::line;
    wanted.font = g.getCurrentFont();
    wanted.text = text;
    wanted.area = area;
    wanted.justification = justification.getFlags();
    wanted.ellipses = useEllipses;
    draw(g, std::move(wanted));
}

void KeptText::drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                              juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty() || ! g.getInternalContext().clipRegionIntersects(area))
        return;
    Layout wanted;
    wanted.kind = Kind::fitted;
    wanted.font = g.getCurrentFont();
    wanted.text = text;
    wanted.area = area.toFloat();
    wanted.justification = justification.getFlags();
    wanted.lines = maximumLines;
    wanted.minimumScale = minimumHorizontalScale;
    draw(g, std::move(wanted));
}

void KeptText::drawCentred(juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> at)
{
    Layout wanted;
    wanted.kind = Kind::centred;
    wanted.font = font;
    wanted.text = text;
    wanted.area = { at.x, at.y, 0.0f, 0.0f };
    draw(g, std::move(wanted));
}

// Works on the layout that draw has just stored. Clearing tablesMade makes draw treat the scale as
// changed, so the new glyphs all get their tables before they are filled.
void KeptText::layOut()
{
    ++layoutCount;
    laidOut = true;
    underlined = false;
    tablesMade = false;
    glyphs.clear();
    auto arranged = layout.arrange();
    for (int i = 0; i < arranged.getNumGlyphs(); ++i)
    {
        const auto& placed = arranged.getGlyph(i);
        const auto& font = placed.*member(GlyphFont());
        // Checked before whitespace is skipped, so an underlined space counts too: one underlined
        // glyph sends the whole text through the context's own drawing.
        underlined = underlined || font.isUnderlined();
        if (placed.isWhitespace())
            continue;
        Glyph glyph;
        glyph.font = font;
        glyph.number = placed.*member(GlyphNumber());
        // The place the arrangement's draw gives the renderer.
        const auto t = juce::AffineTransform::translation(placed.getLeft(), placed.getBaselineY())
                           .followedBy(juce::AffineTransform());
        glyph.at = { t.getTranslationX(), t.getTranslationY() };
        const auto typeface = glyph.font.getTypefacePtr();
        glyph.snapped = typeface != nullptr && typeface->isHinted();
        glyphs.push_back(std::move(glyph));
    }
}

// Works in two stages: the cached table for the device font is copied once per scale into the
// glyph's source, then each placing copies that source, moves it and lightens it. The source stays
// unplaced and unlightened, so it can be used again. Reads keptLightening, which draw must set
// first.
void KeptText::makeTable(Glyph& glyph, const juce::Font& deviceFont, float x, int y)
{
    ++tableCount;
    if (! glyph.sourced)
    {
        auto cached = SoftwareRendererState::GlyphCacheType::getInstance().findOrCreateGlyph(deviceFont, glyph.number);
        glyph.source = nullptr;
        if (cached != nullptr && cached->edgeTable != nullptr)
        {
            auto source = std::make_unique<juce::EdgeTable>(*cached->edgeTable);
            tableRoom::pack(*source);
            glyph.source = std::move(source);
        }
        // Set even when no table was found, so a glyph without one is not looked up again until
        // the scale changes.
        glyph.sourced = true;
    }
    glyph.table = nullptr;
    if (glyph.source != nullptr)
    {
        glyph.table = new KeptRegion(*glyph.source);
        glyph.table->edgeTable.translate(x, y);
        if (keptLightening > 0.0f)
            glyph.table->edgeTable.multiplyLevels(keptLightening);
    }
    glyph.x = x;
    glyph.y = y;
    // The new table already lies at (x, y); a move left over from the old one would shift it
    // twice.
    glyph.owed = {};
    glyph.made = true;
}

void KeptText::draw(juce::Graphics& g, Layout&& wanted)
{
    auto* const state = KeptShape::used() ? softwareRendererState(g) : nullptr;
    // The scales below are read from the transform's diagonal alone, which cannot describe a
    // rotation.
    if (state == nullptr || state->transform.isRotated)
    {
        wanted.drawDirect(g);
        return;
    }
    // The new layout is moved in only when it differs; either way the kept layout equals the
    // wanted one from here on.
    if (! laidOut || ! (wanted == layout))
    {
        layout = std::move(wanted);
        layOut();
    }
    if (underlined)
    {
        layout.drawDirect(g);
        return;
    }
    if (state->clip == nullptr)
        return;

    // The renderer lightens a glyph's table for a light colour before filling it.
    float lightening = 0.0f;
    if (state->fillType.isColour())
    {
        // Brightness 0.75 gives 1 + 1.6 * 0.25 = 1.4 and full white gives 1.8; at 0.5 or below, or
        // for a fill that is no plain colour, the lightening stays 0 and the levels are left
        // alone.
        const float brightness = state->fillType.colour.getBrightness() - 0.5f;
        if (brightness > 0.0f)
            lightening = 1.0f + 1.6f * brightness;
    }
    const auto& transform = state->transform;
    const bool translated = transform.isOnlyTranslated;
    const float scaleX = translated ? 1.0f : transform.complexTransform.mat00;
    const float scaleY = translated ? 1.0f : transform.complexTransform.mat11;
    const bool rescaled = ! tablesMade || translated != keptTranslated || scaleX != keptScaleX || scaleY != keptScaleY;
    if (rescaled || lightening != keptLightening)
    {
        for (auto& glyph : glyphs)
        {
            glyph.made = false;
            // A change of lightening alone keeps the sources and only places them again; a change
            // of scale drops them, as they were made for a font of another size.
            glyph.sourced = glyph.sourced && ! rescaled;
        }
        tablesMade = true;
        keptTranslated = translated;
        keptScaleX = scaleX;
        keptScaleY = scaleY;
        keptLightening = lightening;
    }

    for (auto& glyph : glyphs)
    {
        // The glyph's device place and font as the renderer's glyph drawing works them out.
        auto at = translated ? glyph.at + transform.offset.toFloat() : transform.transformed(glyph.at);
        // A hinted typeface's glyphs start on whole columns: 10.4 goes to 10 and 10.5 to 11.
        if (glyph.snapped)
            at.x = std::floor(at.x + 0.5f);
        const int y = juce::roundToInt(at.y);
        // Built only when a table has to be made, so glyphs that stay or move by whole pixels need
        // no scaled font.
        const auto deviceFont = [&] {
            if (translated)
                return glyph.font;
            juce::Font scaled(glyph.font);
            scaled.setHeight(glyph.font.getHeight() * scaleY);
            // Setting the height scales the width as well, so only the ratio is left for the
            // horizontal scale: 3 across and 2 down gives 1.5. Ratios within 0.01 of 1 are left
            // out.
            const float xScale = scaleX / scaleY;
            if (std::abs(xScale - 1.0f) > 0.01f)
                scaled.setHorizontalScale(xScale);
            return scaled;
        };
        if (! glyph.made)
            makeTable(glyph, deviceFont(), at.x, y);
        else if (at.x != glyph.x || y != glyph.y)
        {
            // Moved by whole pixels, the kept table is moved where that gives the renderer's own placing: the
            // same whole-pixel column and the same 256ths.
            const int dx = (int) std::floor(at.x) - (int) std::floor(glyph.x);
            // From 10.25 to 13.25, dx is 3 and 3392 equals 2624 + 768, so the kept table is moved;
            // to 13.5 it would be 3456, and the table is made anew. The casts cut towards zero, so
            // a move across zero may fail the test and also make a new table.
            if ((int) (at.x * 256.0f) == (int) (glyph.x * 256.0f) + 256 * dx)
            {
                // Only noted here, while x and y already name the new place. Moves add up over
                // paints in which the clip misses the glyph, until fillKeptRegion carries them
                // out.
                glyph.owed += juce::Point<int>(dx, y - glyph.y);
                glyph.x = at.x;
                glyph.y = y;
            }
            else
                makeTable(glyph, deviceFont(), at.x, y);
        }
        // A glyph for which the cache gave no edge table has nothing to fill.
        if (glyph.table != nullptr)
            fillKeptRegion(*state, *glyph.table, glyph.owed);
    }
}
} // namespace NimbetUI
