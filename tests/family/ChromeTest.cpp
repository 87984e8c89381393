// The family header and footer: layouts, their buttons' callbacks and painting, and the wordmark.
#include "FamilyTestSupport.h"
#include "Footer.h"
#include "Header.h"
#include "Wordmark.h"

#include <gtest/gtest.h>

namespace
{
const tulo::family::Palette palette { juce::Colour(0xff101010), juce::Colour(0xff202020), juce::Colour(0xff404040),
                                      juce::Colour(0xffe0e0e0), juce::Colour(0xff808080), juce::Colour(0xff9b7fe8),
                                      juce::Colour(0xff303030), juce::Colour(0xff383838), 4.0f };

// Draws on a cleared, transparent image, so any pixel with alpha comes from the wordmark itself.
juce::Image wordmark(juce::Rectangle<float> area, juce::Colour colour, int width = 200, int height = 40)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    tulo::family::drawWordmark(g, area, colour);
    return image;
}
} // namespace

TEST(Header, LaysOutThePillAndTheInfoButton)
{
    tulo::family::Header header(palette, "VARELIN", "In-key granular reverb", {});
    struct Case { int w, h; juce::Rectangle<int> pill, info; };
    // The pill keeps 400 × 34 and is centred, the button keeps 30 × 30 at the right edge: for 1300
    // × 56 that is x = (1300 − 400) / 2 = 450 and 1300 − 30 = 1270. In the last case (301 − 400) /
    // 2 = −49.5 becomes −49.
    const std::vector<Case> cases {
        { 1300, 56, { 450, 11, 400, 34 }, { 1270, 13, 30, 30 } },
        { 460, 50, { 30, 8, 400, 34 }, { 430, 10, 30, 30 } },
        { 301, 33, { -49, 0, 400, 34 }, { 271, 1, 30, 30 } }, // halves truncate toward zero
    };
    for (const auto& c : cases)
    {
        header.setSize(c.w, c.h);
        EXPECT_EQ(header.pill.getBounds(), c.pill) << c.w;
        EXPECT_EQ(header.info.getBounds(), c.info) << c.w;
    }
    // The pill carries its help name as a component property, whereas the info button uses its
    // component name.
    EXPECT_EQ(header.pill.getProperties()["tuloHelpName"].toString(), "Presets");
    EXPECT_EQ(header.info.getName(), "About");
}

TEST(Footer, LaysOutTheStripAndTheSizeButton)
{
    juce::Component root;
    tulo::family::Footer footer(root, palette);
    struct Case { int w, h; juce::Rectangle<int> size; int stripWidth; };
    // At width 1300 the button starts at 1300 − 84 = 1216 and the strip ends 10 px before it, at
    // 1206. At 90 that would leave 6 − 10 = −4, so the strip's width stops at 0. At 60 the button
    // no longer fits: it keeps its 84 px and is centred, x = (60 − 84) / 2 = −12, instead of being
    // right-aligned at −24.
    const std::vector<Case> cases {
        { 1300, 40, { 1216, 8, 84, 24 }, 1206 },
        { 90, 30, { 6, 3, 84, 24 }, 0 },
        { 60, 30, { -12, 3, 84, 24 }, 0 },
    };
    for (const auto& c : cases)
    {
        footer.setSize(c.w, c.h);
        EXPECT_EQ(footer.size.getBounds(), c.size) << c.w;
        EXPECT_EQ(footer.strip.getBounds(), juce::Rectangle<int>(0, 0, c.stripWidth, c.h)) << c.w;
    }
    EXPECT_EQ(footer.size.percent, 100);
    EXPECT_EQ(footer.strip.lineColour, palette.edge);
    EXPECT_EQ(footer.strip.titleColour, palette.text);
    EXPECT_EQ(footer.strip.textColour, palette.dim);
}

TEST(Footer, ButtonsCallTheirCallbacksOnlyWhenSet)
{
    juce::Component root;
    tulo::family::Footer footer(root, palette);
    tulo::family::Header header(palette, "VARELIN", "In-key granular reverb", {});

    // Calling an empty std::function throws, so the click handlers have to check onSize and onInfo
    // before passing the click on.
    footer.size.onClick(); // empty: nothing happens
    header.info.onClick();

    juce::Component* sizeTarget = nullptr;
    int infos = 0;
    // Assigned after construction and after a first click, so the handlers must look the callbacks
    // up at click time.
    footer.onSize = [&](juce::Component& c) { sizeTarget = &c; };
    header.onInfo = [&] { ++infos; };
    footer.size.onClick();
    header.info.onClick();
    // The callback receives the size button itself.
    EXPECT_EQ(sizeTarget, &footer.size);
    EXPECT_EQ(infos, 1);
}

TEST(Footer, SizeButtonShowsItsPercent)
{
    juce::Component root;
    tulo::family::Footer footer(root, palette);
    footer.size.setSize(84, 24);
    const auto at100 = familytest::paintInto(footer.size, 84, 24);
    // The field is set directly, with no setter or repaint call, so painting has to read percent
    // afresh.
    footer.size.percent = 75;
    const auto at75 = familytest::paintInto(footer.size, 84, 24);
    footer.size.percent = 100;
    const auto again = familytest::paintInto(footer.size, 84, 24);

    // The value is expected in x 42 to 74; the 42 px to its left hold the label, which must not
    // depend on the percent.
    const juce::Rectangle<int> valueBox(42, 0, 32, 24);
    const auto differing = [&](const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box) {
        int n = 0;
        // Counts the pixels that differ inside the box; each comparison adds 0 or 1.
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                n += a.getPixelAt(x, y) != b.getPixelAt(x, y);
        return n;
    };
    EXPECT_GT(differing(at100, at75, valueBox), 0);
    // Two paintings at 100 must match exactly, otherwise a difference between 100 and 75 would
    // prove nothing.
    EXPECT_EQ(differing(at100, again, { 0, 0, 84, 24 }), 0);
    EXPECT_EQ(differing(at100, at75, { 0, 0, 42, 24 }), 0) << "the label stays";
    EXPECT_GT(familytest::countPixels(at100, valueBox, [](juce::Colour c) { return c.getAlpha() > 60; }), 5);
}

TEST(Wordmark, IsDrawnAtTheGivenHeightInTheGivenColour)
{
    const auto colour = juce::Colour(0xff30c060);
    const auto image = wordmark({ 10.0f, 7.0f, 130.0f, 26.0f }, colour);
    const auto ink = familytest::opaqueBounds(image, 8);

    // 782.48 × s wide and 181.44 × s high, s = 26 / 146.43 × 0.8343589.
    EXPECT_NEAR(ink.getX(), 10, 1);
    // With s ≈ 0.14815, the width is 782.48 × s ≈ 115.92 and the height 181.44 × s ≈ 26.88,
    // slightly more than the area's 26. The centre stays at the area's, 7 + 13 = 20.
    EXPECT_NEAR(ink.getWidth(), 115.92, 1.5);
    EXPECT_NEAR(ink.getHeight(), 26.88, 1.5);
    EXPECT_NEAR(ink.getCentreY(), 20, 1.5);

    const int solid = familytest::countPixels(image, ink, [&](juce::Colour c) { return c == colour; });
    // Antialiased edges are partly transparent, so a fully opaque pixel in another colour would
    // mean that something else was painted.
    const int otherOpaque = familytest::countPixels(image, image.getBounds(), [&](juce::Colour c) {
        return c.getAlpha() == 255 && c != colour;
    });
    EXPECT_GT(solid, 300);
    EXPECT_EQ(otherOpaque, 0);

    // The area's width is not used.
    const auto narrow = wordmark({ 10.0f, 7.0f, 20.0f, 26.0f }, colour);
    // Compares whole images, since a width of 20 instead of 130 must neither scale, shift nor clip
    // the wordmark.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ(image.getPixelAt(x, y), narrow.getPixelAt(x, y));

    // Twice the height doubles the width to about 231.85, too wide for the default 200 px image,
    // hence 300.
    const auto twice = familytest::opaqueBounds(wordmark({ 0.0f, 0.0f, 10.0f, 52.0f }, colour, 300, 60), 8);
    EXPECT_NEAR(twice.getWidth(), 231.85, 2.5);
}

TEST(Header, PaintsTheWordmarkDividerAndTexts)
{
    tulo::family::Header header(palette, "VARELIN", "In-key granular reverb", {});
    header.setSize(700, 56);
    const auto image = familytest::paintInto(header, 700, 56);

    // The wordmark fills the first 116 px; the divider sits after a 14 px gap.
    EXPECT_NEAR(familytest::opaqueBounds(image.getClippedImage({ 0, 0, 125, 56 }), 8).getWidth(), 116, 2);
    // 116 + 14 = 130 is the divider's column; 137 lies in the empty gap before the texts, where
    // alpha 0 also shows that no background is painted.
    const auto divider = image.getPixelAt(130, 28);
    EXPECT_GT(divider.getAlpha(), 200);
    EXPECT_NEAR(divider.getRed(), palette.edge.brighter(0.3f).getRed(), 3);
    EXPECT_EQ(image.getPixelAt(137, 28).getAlpha(), 0);
    EXPECT_GT(familytest::countPixels(image, { 146, 12, 100, 20 }, [](juce::Colour c) { return c.getAlpha() > 100; }), 20)
        << "the name";
    // The accent's blue exceeds its green by 232 − 127 = 105, while the grey text colours have
    // equal channels, so a tagline drawn in grey would count nothing.
    EXPECT_GT(familytest::countPixels(image, { 146, 32, 100, 12 }, [](juce::Colour c) {
                  return c.getAlpha() > 100 && c.getBlue() > c.getGreen() + 30;
              }),
              2)
        << "the tagline in the accent colour";
}
