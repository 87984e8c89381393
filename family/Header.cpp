// The family header bar: wordmark, product name and tagline, preset pill and the About button.
#include "Header.h"

#include "Fonts.h"
#include "Help.h"
#include "Wordmark.h"

namespace tulo::family
{
namespace
{
// The block wordmark's width when it is drawn 26 px high.
constexpr float wordmarkWidth = 115.92296f;
// wordmarkWidth holds for this height only, so the two must change together.
constexpr float wordmarkHeight = 26.0f;
} // namespace

InfoButton::InfoButton(const Palette& paletteToUse) : juce::Button("About"), palette(paletteToUse) {}

InfoButton::~InfoButton() = default;

void InfoButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> area(2.0f, 2.0f, std::max(w - 4.0f, 0.0f), std::max(h - 4.0f, 0.0f));

    // Pressed wins over hovered for the fill; the outline and the letter follow hovering alone.
    g.setColour(down ? palette.button.darker(0.2f) : highlighted ? palette.buttonHover : palette.button);
    g.fillEllipse(area);

    g.setColour(highlighted ? palette.accent.withAlpha((juce::uint8) 153) : palette.edge.brighter(0.3f));
    // Stroked half a pixel inside the disc, so the line ends at the disc's edge: in a 30-pixel
    // button the disc spans 2 to 28 and the line's centre 2.5 to 27.5.
    g.drawEllipse(2.5f, 2.5f, std::max(area.getWidth() - 1.0f, 0.0f), std::max(area.getHeight() - 1.0f, 0.0f), 1.0f);

    g.setColour(highlighted ? palette.accent : palette.text.withAlpha((juce::uint8) 217));
    g.setFont(fonts::sans(12.5f, fonts::bold));
    g.drawText("i", area, juce::Justification::centred, false);
}

Header::Header(const Palette& paletteToUse, juce::String productName, juce::String productTagline,
               PresetPill::Source source)
    : palette(paletteToUse),
      name(std::move(productName)),
      tagline(std::move(productTagline)),
      pill(paletteToUse, std::move(source)),
      info(paletteToUse)
{
    setHelp(pill, "Presets",
            "Ready-made settings. Click for the list; the arrows step through. A * means you've changed something since it loaded.");
    addAndMakeVisible(pill);

    info.onClick = [this] {
        if (onInfo)
            onInfo();
    };
    setHelp(info, "About", "Shows the version, who made this plugin and where to leave a review.");
    addAndMakeVisible(info);
}

Header::~Header() = default;

void Header::resized()
{
    const int w = getWidth(), h = getHeight();
    // Centred on the whole header, not on the room beside the titles; below a width of 400 x turns
    // negative and the pill overhangs both sides.
    pill.setBounds((w - 400) / 2, (h - 34) / 2, 400, 34);
    info.setBounds(w - 30, (h - 30) / 2, 30, 30);
}

void Header::paint(juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();

    // In a header narrower than the wordmark, the mark keeps its size and is cut equally at both
    // ends: at width 100 it starts near -8.
    const float a = std::min(W, wordmarkWidth);
    drawWordmark(g, { (a - wordmarkWidth) / 2.0f, (H - wordmarkHeight) / 2.0f, wordmarkWidth, wordmarkHeight },
                 palette.text);

    float x = a, r = W - a;
    // Moves x right and takes the same from the remaining width r, but never more than r, so x
    // stops at the right edge. Returns the step actually taken.
    const auto skip = [&](float amount) {
        const float step = std::min(r, amount);
        x += step;
        r -= step;
        return step;
    };

    skip(14.0f);
    const float dividerSpace = skip(1.0f);
    g.setColour(palette.edge.brighter(0.3f));
    g.fillRect(x - dividerSpace + (dividerSpace - 1.0f) / 2.0f, (H - 26.0f) / 2.0f, 1.0f, 26.0f);
    skip(15.0f);

    const float ty = (H - 32.0f) / 2.0f;
    g.setColour(palette.text);
    g.setFont(fonts::brand(17.0f).withExtraKerningFactor(0.18f));
    // Both text boxes are 240 wide whatever r is left, and the pill, being a child, is painted
    // over them where they meet. A name that is too long gets no ellipsis; a tagline does.
    g.drawText(name, juce::Rectangle<float>(x, ty, 240.0f, 20.0f), juce::Justification::centredLeft, false);

    g.setColour(palette.accent);
    g.setFont(fonts::sans(8.5f, fonts::semiBold).withExtraKerningFactor(0.22f));
    g.drawText(tagline.toUpperCase(), juce::Rectangle<float>(x, ty + 20.0f, 240.0f, 12.0f),
               juce::Justification::centredLeft, true);
}
} // namespace tulo::family
