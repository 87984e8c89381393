// The family's About card, shown over the whole editor: wordmark, name, version, tips and a review link.
#include "AboutPanel.h"

#include "Fonts.h"
#include "Wordmark.h"

#include <cmath>

namespace tulo::family
{
namespace
{
// The three sizes depend on each other: contentArea() insets the card by 32 on the left, and 520 -
// 2 * 32 gives the 456 of contentWidth. Change one and the others must follow, as must the 30 to
// 490 span of the highlight in paint().
constexpr float cardWidth = 520.0f;
constexpr float baseCardHeight = 230.0f;
constexpr float contentWidth = 456.0f;
const char* const reviewText = "Finding it useful? Leave a review";

// Shared by tipsHeight() and paint(), so the tips are measured in the font they are drawn in.
juce::Font tipsFont() { return fonts::sans(12.5f, fonts::regular); }
juce::Font linkFont() { return fonts::sans(11.0f, fonts::semiBold); }
} // namespace

AboutPanel::AboutPanel(const Palette& paletteToUse, Info infoToShow)
    : openLink([](const juce::URL& url) { url.launchInDefaultBrowser(); }),
      palette(paletteToUse),
      info(std::move(infoToShow))
{
    // Without keyboard focus keyPressed() would not receive Escape.
    setWantsKeyboardFocus(true);
}

AboutPanel::~AboutPanel() = default;

// Lays the tips out at contentWidth, with the first baseline one ascent down so the text starts at
// 0, and rounds the bottom up before adding 18 of space. A bottom of 95.3 gives 114; one of 60
// gives 78, raised to the minimum of 110. Empty tips add nothing to the card.
float AboutPanel::tipsHeight() const
{
    if (info.tips.isEmpty())
        return 0.0f;

    const auto font = tipsFont();
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText(font, info.tips, 0.0f, font.getAscent(), contentWidth, juce::Justification::topLeft);
    const float bottom = glyphs.getBoundingBox(0, -1, true).getBottom();
    return std::max(std::ceil(bottom) + 18.0f, 110.0f);
}

// Worked out afresh from the current size on each call, so drawing and hit tests agree after a
// resize. In an 800 by 600 panel without tips the card starts at (140, 185).
juce::Rectangle<float> AboutPanel::card() const
{
    const float height = baseCardHeight + tipsHeight();
    return { ((float) getWidth() - cardWidth) / 2.0f, ((float) getHeight() - height) / 2.0f, cardWidth, height };
}

juce::Rectangle<float> AboutPanel::contentArea() const
{
    const auto c = card();
    return { c.getX() + 32.0f, c.getY() + 28.0f, contentWidth, std::max(c.getHeight() - 56.0f, 0.0f) };
}

juce::Rectangle<float> AboutPanel::reviewLink() const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(linkFont(), reviewText, 0.0f, 0.0f);
    const float w = glyphs.getBoundingBox(0, -1, true).getWidth() + 4.0f;
    const auto content = contentArea();
    return { content.getRight() - w, content.getBottom() - 16.0f, w, 16.0f };
}

// Without a review URL paint() draws no link, so nothing may react there either.
bool AboutPanel::linkHit(juce::Point<float> position) const
{
    return info.reviewUrl.isNotEmpty() && reviewLink().contains(position);
}

void AboutPanel::mouseMove(const juce::MouseEvent& e)
{
    const bool hovered = linkHit(e.position);
    // Repaints only when the pointer crosses the link's edge, not on every move.
    if (hovered == linkHover)
        return;

    linkHover = hovered;
    setMouseCursor(hovered ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    const auto link = reviewLink();
    repaint(juce::Rectangle<float>(link.getX() - 2.0f, link.getY() - 10.0f, link.getWidth() + 4.0f, link.getHeight() + 20.0f)
                .toNearestInt()
                .getIntersection(getLocalBounds()));
}

void AboutPanel::mouseExit(const juce::MouseEvent&)
{
    if (! linkHover)
        return;
    linkHover = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void AboutPanel::mouseUp(const juce::MouseEvent& e)
{
    // The link lies inside the card, so it has to be tested first; clicks elsewhere on the card
    // are swallowed, and only those outside it close the panel.
    if (linkHit(e.position))
    {
        if (openLink)
            openLink(juce::URL(info.reviewUrl));
        return;
    }
    if (card().contains(e.position))
        return;
    if (onClose)
        onClose();
}

bool AboutPanel::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown() && onClose)
    {
        onClose();
        return true;
    }
    // Unhandled keys, including Escape with a modifier or with no onClose set, are left for other
    // components.
    return false;
}

void AboutPanel::paint(juce::Graphics& g)
{
    const auto c = card();
    const float left = c.getX(), top = c.getY(), height = c.getHeight();

    g.fillAll(juce::Colours::black.withAlpha((juce::uint8) 140));

    // The shadow reaches 4 beyond each side and 12 below the card, and stays hidden at the top.
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 89));
    g.fillRoundedRectangle(left - 4.0f, top + 4.0f, cardWidth + 8.0f, std::max(height + 8.0f, 0.0f), 20.0f);

    g.setGradientFill(juce::ColourGradient(palette.panel.brighter(0.12f), 0.0f, top, palette.panel.darker(0.1f), 0.0f,
                                           top + height, false));
    g.fillRoundedRectangle(c, 16.0f);

    // The half-pixel inset keeps the one-pixel stroke inside the card's edge.
    g.setColour(palette.edge.brighter(0.2f));
    g.drawRoundedRectangle(left + 0.5f, top + 0.5f, cardWidth - 1.0f, std::max(height - 1.0f, 0.0f), 16.0f, 1.0f);

    juce::ColourGradient highlight(palette.accent.withAlpha((juce::uint8) 0), left + 30.0f, 0.0f,
                                   palette.accent.withAlpha((juce::uint8) 0), left + 490.0f, 0.0f, false);
    highlight.addColour(0.5, palette.accent.withAlpha((juce::uint8) 140));
    g.setGradientFill(highlight);
    g.fillRect(left + 30.0f, top + 0.5f, 460.0f, 1.0f);

    const auto content = contentArea();
    float rowTop = content.getY();
    float remaining = content.getHeight();
    // Cuts the next row off the top of the content and never hands out more than remains; calls
    // that ignore the result are spacers.
    const auto takeRow = [&](float wanted) {
        const float h = std::min(wanted, remaining);
        const juce::Rectangle<float> row(content.getX(), rowTop, content.getWidth(), h);
        rowTop += h;
        remaining -= h;
        return row;
    };

    const auto markRow = takeRow(20.0f);
    drawWordmark(g, markRow.withWidth(84.0f), palette.text);
    takeRow(14.0f);

    g.setColour(palette.text);
    g.setFont(fonts::brand(26.0f).withExtraKerningFactor(0.14f));
    g.drawText(info.name, takeRow(34.0f), juce::Justification::centredLeft, false);

    g.setColour(palette.accent);
    g.setFont(fonts::sans(9.5f, fonts::semiBold).withExtraKerningFactor(0.2f));
    g.drawText(info.tagline.toUpperCase() + "     VERSION " + info.version, takeRow(16.0f),
               juce::Justification::centredLeft, false);
    takeRow(16.0f);

    // The rows above use 100 of the content height. Without tips that height is 174, so 74 plus
    // tipsHeight() remains here and the measured text fits. The minimum scale of 1.0 forbids
    // squeezing the glyphs, which would depart from the measured layout.
    if (info.tips.isNotEmpty())
    {
        g.setColour(palette.text.withAlpha((juce::uint8) 224));
        g.setFont(tipsFont());
        g.drawFittedText(info.tips,
                         juce::Rectangle<int>(juce::roundToInt(content.getX()), juce::roundToInt(rowTop), (int) contentWidth,
                                              juce::roundToInt(std::min(remaining, tipsHeight()))),
                         juce::Justification::topLeft, 40, 1.0f);
    }

    g.setColour(palette.dim);
    g.setFont(fonts::sans(11.0f, fonts::regular));
    g.drawText("Made by Veltmark", content, juce::Justification::bottomLeft, false);

    if (info.reviewUrl.isNotEmpty())
    {
        const auto link = reviewLink();
        const auto colour = linkHover ? palette.accent.brighter(0.25f) : palette.accent;
        g.setColour(colour);
        g.setFont(linkFont());
        g.drawText(reviewText, link, juce::Justification::centredRight, false);
        // The underline sits at 16 / 2 + 7 = 15, the last pixel row of the link's box, so
        // mouseMove()'s repaint area covers it.
        if (linkHover)
            g.fillRect(link.getX() + 2.0f, link.getY() + link.getHeight() / 2.0f + 7.0f, link.getWidth() - 2.0f, 1.0f);
    }
}
} // namespace tulo::family
