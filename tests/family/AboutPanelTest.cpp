// The About panel: card geometry, closing by Escape or an outside click, and the review link.
#include "AboutPanel.h"
#include "FamilyTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using tulo::family::AboutPanel;

// The entries all differ, so a painted pixel can be traced to one of them; the colour thresholds
// in the paint test below depend on these values.
const tulo::family::Palette palette { juce::Colour(0xff101010), juce::Colour(0xff202020), juce::Colour(0xff404040),
                                      juce::Colour(0xffe0e0e0), juce::Colour(0xff808080), juce::Colour(0xff9b7fe8),
                                      juce::Colour(0xff303030), juce::Colour(0xff383838), 4.0f };

// Tips are empty by default, which keeps the card at its base height of 230; a test that needs the
// tips block passes its own text.
AboutPanel::Info info(juce::String tips = {})
{
    return { "VARELIN", "In-key granular reverb", "1.0.2", std::move(tips),
             juce::String(VARELIN_REVIEW_SITE) + "/plugins/varelin/?review=1#reviews" };
}

// A fresh 800 × 600 panel for each test, so closes starts at 0 and opened starts empty. Both
// callbacks only record: a close is counted, and a link lands in the list instead of reaching a
// browser.
struct Panel : ::testing::Test
{
    AboutPanel panel { palette, info() };
    int closes = 0;
    std::vector<juce::URL> opened;

    Panel()
    {
        panel.setSize(800, 600);
        panel.onClose = [this] { ++closes; };
        panel.openLink = [this](const juce::URL& url) { opened.push_back(url); };
    }

    // Sends the mouse-up alone, with no press before it, so these tests rely on the panel acting
    // on release.
    void click(juce::Point<float> at) { panel.mouseUp(familytest::mouseAt(panel, at)); }
};
} // namespace

TEST_F(Panel, CardIsCentredWithTheLinkOnItsBottomRow)
{
    // Centring 520 × 230 in 800 × 600 gives x = (800 − 520) / 2 = 140 and y = (600 − 230) / 2 =
    // 185. The content area is inset by 32 px at the sides and 28 px at top and bottom.
    EXPECT_EQ(panel.card(), juce::Rectangle<float>(140.0f, 185.0f, 520.0f, 230.0f));
    EXPECT_EQ(panel.contentArea(), juce::Rectangle<float>(172.0f, 213.0f, 456.0f, 174.0f));
    const auto link = panel.reviewLink();
    // The link ends in the content area's bottom-right corner: 172 + 456 = 628 and 213 + 174 =
    // 387.
    EXPECT_FLOAT_EQ(link.getRight(), 628.0f);
    EXPECT_FLOAT_EQ(link.getBottom(), 415.0f - 28.0f);
    EXPECT_FLOAT_EQ(link.getHeight(), 16.0f);
    EXPECT_GT(link.getWidth(), 100.0f);
    EXPECT_LT(link.getWidth(), 260.0f);

    panel.setSize(300, 200); // smaller than the card: still 520 wide and centred
    // The origin goes negative instead of the card shrinking: (300 − 520) / 2 = −110 and (200 −
    // 230) / 2 = −15.
    EXPECT_EQ(panel.card(), juce::Rectangle<float>(-110.0f, -15.0f, 520.0f, 230.0f));
}

TEST_F(Panel, TipsMakeTheCardTallerByAtLeast110)
{
    AboutPanel withTip(palette, info("Double-click a knob to reset it."));
    withTip.setSize(800, 600);
    EXPECT_FLOAT_EQ(withTip.tipsHeight(), 110.0f);
    // The tips block adds its whole height to the base card: 230 + 110 = 340.
    EXPECT_FLOAT_EQ(withTip.card().getHeight(), 340.0f);

    // Some 1,760 characters push the text past the 110 px minimum. The panel is never sized, so
    // the height must be available before any layout.
    AboutPanel long_(palette, info(juce::String::repeatedString("A long tip about granular reverbs and keys. ", 40)));
    EXPECT_GT(long_.tipsHeight(), 110.0f);
    // Equal to its own ceiling means a whole number of pixels.
    EXPECT_EQ(long_.tipsHeight(), std::ceil(long_.tipsHeight()));
    EXPECT_FLOAT_EQ(panel.tipsHeight(), 0.0f);
}

TEST_F(Panel, EscapeAloneClosesAndIsConsumed)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    // Escape with a modifier must return false and leave closes at 0, so the key stays available
    // to others.
    EXPECT_FALSE(panel.keyPressed(KeyPress(KeyPress::escapeKey, ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE(panel.keyPressed(KeyPress(KeyPress::escapeKey, ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(panel.keyPressed(KeyPress(KeyPress::returnKey)));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(panel.keyPressed(KeyPress(KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);

    panel.onClose = nullptr;
    EXPECT_FALSE(panel.keyPressed(KeyPress(KeyPress::escapeKey))) << "nobody to close it: not used";
    EXPECT_TRUE(panel.getWantsKeyboardFocus());
}

TEST_F(Panel, ClicksOutsideCloseInsideDoNothingAndTheLinkOpens)
{
    const auto link = panel.reviewLink();
    struct Case { juce::Point<float> at; int closes; int opens; const char* what; };
    // The edge cases follow juce::Rectangle::contains, which includes the left and top edges but
    // excludes the right and bottom ones. A click at x = 628 therefore misses the link yet is
    // still inside the card, which reaches to 660.
    const std::vector<Case> cases {
        { { 10.0f, 10.0f }, 1, 0, "outside the card" },
        { { 400.0f, 250.0f }, 0, 0, "inside the card" },
        { link.getCentre(), 0, 1, "on the link" },
        { link.getTopLeft(), 0, 1, "the link's top-left corner" },
        { { link.getRight(), link.getCentreY() }, 0, 0, "the link's right edge is outside it, inside the card" },
        { { link.getCentreX(), link.getBottom() }, 0, 0, "the link's bottom edge is outside it, inside the card" },
    };
    for (const auto& c : cases)
    {
        // Both records are reset so that each case's expected counts stand alone.
        closes = 0;
        opened.clear();
        click(c.at);
        EXPECT_EQ(closes, c.closes) << c.what;
        EXPECT_EQ((int) opened.size(), c.opens) << c.what;
    }
    click(link.getCentre());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().toString(true), juce::String(VARELIN_REVIEW_SITE) + "/plugins/varelin/?review=1#reviews");
}

TEST_F(Panel, HoveringTheLinkHighlightsItUntilTheMouseLeaves)
{
    const auto link = panel.reviewLink();
    const auto before = familytest::paintInto(panel, 800, 600);

    panel.mouseMove(familytest::mouseAt(panel, link.getCentre()));
    EXPECT_TRUE(panel.isLinkHovered());
    const auto hovered = familytest::paintInto(panel, 800, 600);
    // The link spans y 371 to 387, so its centre 379 plus 7 picks row 386, the last one inside it.
    // The row's middle pixel must change on hover.
    const auto underline = juce::Rectangle<int>((int) link.getX() + 4, (int) (link.getCentreY() + 7.0f), (int) link.getWidth() - 8, 1);
    EXPECT_NE(before.getPixelAt(underline.getCentreX(), underline.getY()), hovered.getPixelAt(underline.getCentreX(), underline.getY()));

    panel.mouseMove(familytest::mouseAt(panel, { 400.0f, 250.0f }));
    EXPECT_FALSE(panel.isLinkHovered());
    panel.mouseMove(familytest::mouseAt(panel, link.getCentre()));
    panel.mouseExit(familytest::mouseAt(panel, { 0.0f, 0.0f }));
    EXPECT_FALSE(panel.isLinkHovered());

    // With an empty link address, the same hover position must not count as hovering.
    AboutPanel noLink(palette, { "VARELIN", "In-key granular reverb", "1.0.2", {}, {} });
    noLink.setSize(800, 600);
    noLink.mouseMove(familytest::mouseAt(noLink, noLink.reviewLink().getCentre()));
    EXPECT_FALSE(noLink.isLinkHovered());
}

TEST_F(Panel, PaintsTheDimmedBackdropAndTheCard)
{
    const auto image = familytest::paintInto(panel, 800, 600);
    // (5, 5) lies outside the card, so only the backdrop's translucent black is there.
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::black.withAlpha((juce::uint8) 140));
    const auto inside = image.getPixelAt(400, 300);
    EXPECT_EQ(inside.getAlpha(), 255);
    // Of the palette, only 0xffe0e0e0 exceeds 150 in both channels; the accent has red 155 but
    // green 127, so it is not counted.
    EXPECT_GT(familytest::countPixels(image, panel.contentArea().toNearestInt(), [](juce::Colour c) {
                  return c.getRed() > 150 && c.getGreen() > 150;
              }),
              50)
        << "wordmark and name in the text colour";
}
