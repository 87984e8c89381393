// A text drawn again and again in the same place, its glyphs' edge tables kept between paints.
#pragma once

#include "KeptFill.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace NimbetUI
{
// The renderer draws each glyph of a text by looking it up in its glyph cache, copying the glyph's edge table,
// moving the copy to the glyph's place, lightening it for a light colour and meeting it with the clip. A text
// whose layout, device scale and lightening stay keeps its glyphs' tables here, placed and lightened, so a
// paint only fills them; a table whose device place moved by whole pixels is moved with it.
class KeptText
{
public:
    // As g.drawText(text, area, justification, useEllipses).
    void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification, bool useEllipses);
    // As g.drawFittedText(text, area, justification, maximumLines, minimumHorizontalScale).
    void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                        juce::Justification justification, int maximumLines, float minimumHorizontalScale);
    // One line of `text` in `font` (no width limit) with its glyphs' bounding box centred on `at`, drawn as the
    // glyph arrangement's own draw(g) draws it.
    void drawCentred(juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> at);

    // How many times the text was laid out and how many glyph tables were made (tests check that an unchanged
    // text makes neither again).
    int layouts() const { return layoutCount; }
    int tables() const { return tableCount; }

private:
    enum class Kind
    {
        line,
        fitted,
        centred
    };
    struct Layout
    {
        Kind kind = Kind::line;
        juce::Font font;
        juce::String text;
        juce::Rectangle<float> area;
        int justification = 0;
        int lines = 0;
        float minimumScale = 0.0f;
        bool ellipses = false;

        bool operator==(const Layout& other) const;
        juce::GlyphArrangement arrange() const;
        // The context's own drawing of the layout.
        void drawDirect(juce::Graphics& g) const;
    };
    struct Glyph
    {
        juce::Font font;
        int number = 0;
        juce::Point<float> at;  // where the arrangement puts it, as the renderer is given it
        // The glyph's table for the device scale as the renderer's glyph cache makes it (so a new lightening or
        // place needs no look-up there), and that table placed on the device with the place it was made for.
        std::unique_ptr<const juce::EdgeTable> source;
        bool sourced = false;
        juce::ReferenceCountedObjectPtr<KeptRegion> table;
        float x = 0.0f;
        int y = 0;
        juce::Point<int> owed; // the move the table owes to lie at (x, y), made when it is next filled
        bool snapped = false;
        bool made = false;
    };

    void draw(juce::Graphics& g, Layout&& wanted);
    void layOut();
    // Makes glyph `glyph`'s table at device place (x, y) from the renderer's glyph cache.
    void makeTable(Glyph& glyph, const juce::Font& deviceFont, float x, int y);

    Layout layout;
    bool laidOut = false;
    bool underlined = false;
    std::vector<Glyph> glyphs;
    // What the kept tables were made for: the device scale of the fonts and the lightening.
    bool keptTranslated = true;
    float keptScaleX = 1.0f, keptScaleY = 1.0f;
    float keptLightening = 0.0f;
    bool tablesMade = false;
    int layoutCount = 0, tableCount = 0;
};
} // namespace NimbetUI
