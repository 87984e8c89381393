// The embedded typefaces load, differ by weight, carry the sharp and flat (the brand face too), and the licence
// texts join in order.
#include "Fonts.h"
#include "TuloFonts.h"

#include <gtest/gtest.h>

namespace
{
using tulo::fonts::Weight;

juce::String outlineOf(const juce::Font& font, juce::juce_wchar character)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, juce::String::charToString(character), 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    return outline.toString();
}

// The framework draws a character the face lacks with the face's missing-glyph box: every character must
// have an outline of its own, unlike a character no embedded face has (U+4E00).
bool drawsEveryCharacter(const juce::Font& font, const juce::String& text)
{
    const auto missing = outlineOf(font, 0x4e00);
    for (const auto character : text)
    {
        const auto outline = outlineOf(font, character);
        if (outline.isEmpty() || outline == missing)
            return false;
    }
    return true;
}
} // namespace

TEST(EmbeddedFonts, EveryFaceLoadsAtTheRequestedHeight)
{
    const std::vector<std::pair<const char*, juce::Font>> faces {
        { "sans regular", tulo::fonts::sans(12.0f, Weight::regular) },
        { "sans medium", tulo::fonts::sans(12.0f, Weight::medium) },
        { "sans semi-bold", tulo::fonts::sans(12.0f, Weight::semiBold) },
        { "sans bold", tulo::fonts::sans(12.0f, Weight::bold) },
        { "mono regular", tulo::fonts::mono(12.0f, false) },
        { "mono bold", tulo::fonts::mono(12.0f, true) },
        { "brand", tulo::fonts::brand(12.0f) },
    };
    for (const auto& [what, font] : faces)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(font.getTypefacePtr(), nullptr);
        EXPECT_FLOAT_EQ(font.getHeight(), 12.0f);
        EXPECT_TRUE(drawsEveryCharacter(font, "VARELIN0123"));
        EXPECT_GT(font.getStringWidthFloat("VARELIN"), 0.0f);
    }
}

TEST(EmbeddedFonts, WeightsAreDifferentFacesOfOneHeight)
{
    const auto width = [](const juce::Font& f) { return f.getStringWidthFloat("Granular reverb 0123456789"); };
    const auto regular = tulo::fonts::sans(12.0f, Weight::regular);
    const auto medium = tulo::fonts::sans(12.0f, Weight::medium);
    const auto semiBold = tulo::fonts::sans(12.0f, Weight::semiBold);
    const auto bold = tulo::fonts::sans(12.0f, Weight::bold);

    EXPECT_NE(regular.getTypefacePtr(), semiBold.getTypefacePtr());
    EXPECT_EQ(regular.getHeight(), semiBold.getHeight());
    EXPECT_LT(width(regular), width(medium));
    EXPECT_LT(width(medium), width(semiBold));
    EXPECT_LT(width(semiBold), width(bold));

    // A weight outside the enumeration gives the regular face.
    EXPECT_EQ(tulo::fonts::sans(12.0f, static_cast<Weight>(7)).getTypefacePtr(), regular.getTypefacePtr());

    const auto monoRegular = tulo::fonts::mono(11.0f, false);
    const auto monoBold = tulo::fonts::mono(11.0f, true);
    EXPECT_NE(monoRegular.getTypefacePtr(), monoBold.getTypefacePtr());
    EXPECT_EQ(monoRegular.getHeight(), monoBold.getHeight());
    // Monospaced: every character is as wide as every other.
    EXPECT_FLOAT_EQ(monoRegular.getStringWidthFloat("iiii"), monoRegular.getStringWidthFloat("MMMM"));
}

TEST(EmbeddedFonts, EverySansWeightAndTheBrandFaceDrawSharpAndFlat)
{
    const juce::String sharp = juce::CharPointer_UTF8("C\xe2\x99\xaf");
    const juce::String flat = juce::CharPointer_UTF8("E\xe2\x99\xad");

    // The check itself sees a missing sign: no face has the crotchet (U+2669).
    EXPECT_FALSE(drawsEveryCharacter(tulo::fonts::brand(14.0f), juce::CharPointer_UTF8("C\xe2\x99\xa9")));

    const std::vector<std::pair<juce::String, juce::Font>> faces {
        { "sans regular", tulo::fonts::sans(14.0f, Weight::regular) },
        { "sans medium", tulo::fonts::sans(14.0f, Weight::medium) },
        { "sans semi-bold", tulo::fonts::sans(14.0f, Weight::semiBold) },
        { "sans bold", tulo::fonts::sans(14.0f, Weight::bold) },
        { "brand", tulo::fonts::brand(14.0f) },
    };
    for (const auto& [what, font] : faces)
    {
        SCOPED_TRACE(what);
        EXPECT_TRUE(drawsEveryCharacter(font, sharp));
        EXPECT_TRUE(drawsEveryCharacter(font, flat));

        // Drawn, the sign stays within the line like the letter before it.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, sharp + flat, 0.0f, 0.0f);
        const auto letter = glyphs.getBoundingBox(0, 1, false);
        const auto sign = glyphs.getBoundingBox(1, 1, false);
        EXPECT_GT(sign.getHeight(), letter.getHeight() * 0.6f);
        EXPECT_LT(sign.getHeight(), letter.getHeight() * 1.6f);
        EXPECT_GE(sign.getX(), letter.getRight() - 0.5f);
    }
}

TEST(EmbeddedFonts, TheBrandFaceDrawsTheSharpOfAKeyTitleNotTheMissingGlyphBox)
{
    // The KEY panel's title, drawn as the panel draws it, against the same line with a character no face
    // has (U+4E00), which the face draws as its missing-glyph box.
    const auto font = tulo::fonts::brand(24.0f);
    const auto draw = [&font](const juce::String& text) {
        juce::Image image(juce::Image::ARGB, 320, 40, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(font);
        g.drawSingleLineText(text, 4, 30);
        return image;
    };
    const juce::String title = juce::CharPointer_UTF8("C\xe2\x99\xaf MAJOR");
    const juce::String missing = juce::CharPointer_UTF8("C\xe4\xb8\x80 MAJOR");
    const juce::String crotchet = juce::CharPointer_UTF8("C\xe2\x99\xa9 MAJOR");
    const auto drawn = draw(title), box = draw(missing), unknown = draw(crotchet);

    // Where the sign sits: between the end of the C and the start of the next character, full height.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, title, 4.0f, 30.0f);
    const auto area = glyphs.getBoundingBox(1, 1, true).getSmallestIntegerContainer().getIntersection({ 0, 0, 320, 40 });
    ASSERT_GT(area.getWidth(), 4);

    const auto inkIn = [&area](const juce::Image& image) {
        int ink = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt(x, y).getAlpha() > 128 ? 1 : 0;
        return ink;
    };
    const auto differing = [&area](const juce::Image& a, const juce::Image& b) {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += std::abs(a.getPixelAt(x, y).getAlpha() - b.getPixelAt(x, y).getAlpha()) > 64 ? 1 : 0;
        return count;
    };

    // The comparison sees a missing glyph: another character the face lacks draws the very same box.
    EXPECT_EQ(differing(unknown, box), 0);
    // The sharp is drawn, with ink of its own, and it is not the box.
    EXPECT_GT(inkIn(drawn), 40);
    EXPECT_GT(differing(drawn, box), 40);
}

TEST(EmbeddedFonts, LicencesJoinTheFourTextsInOrder)
{
    const auto text = tulo::fonts::licences();
    const auto file = [](const char* data, int size) { return juce::String::fromUTF8(data, size); };
    const juce::String expected = file(TuloFonts::InterOFL_txt, TuloFonts::InterOFL_txtSize) + "\n\n"
                                + file(TuloFonts::JetBrainsMonoOFL_txt, TuloFonts::JetBrainsMonoOFL_txtSize) + "\n\n"
                                + file(TuloFonts::MichromaOFL_txt, TuloFonts::MichromaOFL_txtSize) + "\n\n"
                                + file(TuloFonts::ChakraPetchOFL_txt, TuloFonts::ChakraPetchOFL_txtSize) + "\n\n";
    EXPECT_EQ(text, expected);

    const int inter = text.indexOf("Inter Project"), mono = text.indexOf("JetBrains Mono Project");
    const int michroma = text.indexOf("Michroma Project"), chakra = text.indexOf("Chakra Petch Project");
    EXPECT_TRUE(inter == 0 || (inter >= 0 && inter < mono));
    EXPECT_LT(mono, michroma);
    EXPECT_LT(michroma, chakra);
    EXPECT_GE(text.indexOf("SIL Open Font License"), 0);
    EXPECT_TRUE(text.endsWith("\n\n"));
}
