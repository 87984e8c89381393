// The family footer bar: the help strip and the window-size button.
#include "Footer.h"

#include "Fonts.h"
#include "Help.h"

namespace tulo::family
{
namespace
{
constexpr int sizeButtonWidth = 84;
constexpr int sizeButtonHeight = 24;
} // namespace

Footer::SizeButton::SizeButton(const Palette& paletteToUse) : juce::Button("Size"), palette(paletteToUse) {}

Footer::SizeButton::~SizeButton() = default;

void Footer::SizeButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth(), h = std::max(getHeight(), 0);
    if (highlighted || down)
    {
        g.setColour(palette.buttonHover);
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    }

    // Ten pixels stay free at each side; the word gets up to 32 of the rest and the percentage
    // what is left: 32 and 32 at width 84, but 20 and 0 at width 40.
    const int inner = std::max(w - 20, 0);
    const int lw = std::min(inner, 32);

    g.setColour(highlighted ? palette.text : palette.text.withAlpha((juce::uint8) 191));
    g.setFont(fonts::sans(10.0f, fonts::semiBold).withExtraKerningFactor(0.16f));
    g.drawText("SIZE", juce::Rectangle<int>(10, 0, lw, h), juce::Justification::centredLeft, true);

    g.setColour(palette.dim);
    g.setFont(fonts::mono(10.0f, false));
    g.drawText(juce::String(percent) + "%", juce::Rectangle<int>(10 + lw, 0, inner - lw, h),
               juce::Justification::centredLeft, true);
}

// `root` must outlive the footer: the strip listens to its mouse events and unregisters from it
// when destroyed.
Footer::Footer(juce::Component& root, const Palette& paletteToUse)
    : palette(paletteToUse), strip(root), size(paletteToUse)
{
    strip.setColours(palette.text, palette.dim, palette.edge, palette.text);
    addAndMakeVisible(strip);

    // onSize is looked up at the click, so the owner may set it after construction or leave it
    // empty.
    size.onClick = [this] {
        if (onSize)
            onSize(size);
    };
    setHelp(size, "Window Size", "Choose a size for the window. You can also drag its bottom-right corner.");
    addAndMakeVisible(size);
}

Footer::~Footer() = default;

void Footer::resized()
{
    const int w = getWidth(), h = getHeight();
    // The button keeps its full width in a narrow footer and is centred on the space there is. At
    // width 600 it starts at 516 and the strip is 506 wide; at 60 it starts at -12 and the strip
    // has no width.
    const int c = std::min(w, sizeButtonWidth);
    size.setBounds(w - c - (sizeButtonWidth - c) / 2, (h - sizeButtonHeight) / 2, sizeButtonWidth, sizeButtonHeight);
    strip.setBounds(0, 0, w - c - std::min(w - c, 10), h);
}
} // namespace tulo::family
