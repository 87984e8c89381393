// The family's preset selector: previous and next zones at its ends, bank label and name between them.
#include "PresetPill.h"

#include "Fonts.h"

namespace tulo::family
{
namespace
{
// Shows the preset's label and name and turns clicks into calls on the source's callbacks. A poll
// every 200 ms asks those callbacks for the current strings and repaints only when they differ
// from the cached pair, which both paint styles read. A click runs the same poll straight after
// its action, so a step shows without waiting for the next tick.
constexpr float zoneWidth = 34.0f;
}

namespace detail
{
// Direction 0 points down; otherwise the sign mirrors the shape about its centre. With +1 the tip
// lies 1.75 to the right of x and the open ends 1.75 to the left, and -1 swaps them.
void drawChevron(juce::Graphics& g, juce::Point<float> centre, int direction, juce::Colour colour)
{
    const float x = centre.x, y = centre.y;
    juce::Path path;
    if (direction == 0)
    {
        path.startNewSubPath(x - 3.5f, y - 1.5f);
        path.lineTo(x, y + 2.0f);
        path.lineTo(x + 3.5f, y - 1.5f);
    }
    else
    {
        const float d = (float) direction;
        path.startNewSubPath(x - 1.75f * d, y - 4.0f);
        path.lineTo(x + 1.75f * d, y);
        path.lineTo(x - 1.75f * d, y + 4.0f);
    }
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace detail

PresetPill::PresetPill(const Palette& paletteToUse, Source sourceToUse)
    : palette(paletteToUse), source(std::move(sourceToUse))
{
    setRepaintsOnMouseActivity(true);
    // Fills the cached strings at once, as a paint may come before the first tick.
    timerCallback();
    startTimer(200);
}

PresetPill::~PresetPill() = default;

void PresetPill::mouseMove(const juce::MouseEvent&)
{
    // The automatic repaint covers entering, leaving and buttons but not movement inside, where
    // the pointer can pass from one zone to another.
    repaint();
}

void PresetPill::mouseDown(const juce::MouseEvent& e)
{
    const float x = e.position.x;
    if (x < zoneWidth)
    {
        if (source.step)
            source.step(-1);
    }
    else if (x > (float) getWidth() - zoneWidth)
    {
        if (source.step)
            source.step(+1);
    }
    else if (source.showMenu)
    {
        source.showMenu(*this);
    }
    timerCallback();
}

void PresetPill::timerCallback()
{
    juce::String shown = source.name ? source.name() : juce::String();
    // The mark becomes part of the compared string, so an edit that leaves the name alone still
    // triggers a repaint.
    if (source.changed && source.changed())
        shown << " *";
    const juce::String lbl = source.label ? source.label() : juce::String();

    if (shown != shownName || lbl != shownLabel)
    {
        shownName = shown;
        shownLabel = lbl;
        repaint();
    }
}

PresetPill::Zone PresetPill::hoverZone() const
{
    // The relative mouse position can be read even when the pointer is elsewhere, so without this
    // test a zone would light up with no mouse over it.
    if (! isMouseOverOrDragging())
        return Zone::none;

    // W leaves half a pixel free on either side. At width 200 it is 199, and the right zone begins
    // past 165.5, the left edge of the divider paintBoxed draws.
    const float W = (float) std::max(getWidth() - 1, 0);
    const auto mx = (float) getMouseXYRelative().x;
    if (mx < zoneWidth)
        return Zone::left;
    if (mx > W + 0.5f - zoneWidth)
        return Zone::right;
    return Zone::middle;
}

void PresetPill::paint(juce::Graphics& g)
{
    const auto zone = hoverZone();
    if (style == 1)
        paintBare(g, zone);
    else
        paintBoxed(g, zone);
}

void PresetPill::paintBoxed(juce::Graphics& g, Zone zone)
{
    const float W = (float) std::max(getWidth() - 1, 0);
    const float H = (float) std::max(getHeight() - 1, 0);
    const float cy = H / 2.0f + 0.5f;
    const float radius = palette.cornerRadius < 0.0f ? H / 2.0f : palette.cornerRadius;

    g.setColour(zone == Zone::middle ? palette.buttonHover : palette.button);
    g.fillRoundedRectangle(0.5f, 0.5f, W, H, radius);

    g.setColour(palette.edge.brighter(0.2f));
    // A one-pixel stroke reaches half a pixel to each side of its path, so this further inset
    // keeps the outline's outer edge on the edge of the fill.
    g.drawRoundedRectangle(1.0f, 1.0f, W - 1.0f, H - 1.0f, radius, 1.0f);

    g.setColour(palette.edge.brighter(0.15f));
    g.fillRect(34.5f, 9.5f, 1.0f, H - 18.0f);
    g.fillRect(W + 0.5f - zoneWidth, 9.5f, 1.0f, H - 18.0f);

    // Width left for the text and the menu chevron. With W at 240, m is 140: the chevron is
    // centred at 186.5, and the text may run from 50.5 to 172.5, as avail takes off 18. Both stop
    // at zero in a narrow pill.
    const float m = std::max(W - 100.0f, 0.0f);
    const auto chevronColour = [&](Zone z) { return zone == z ? palette.text : palette.dim; };
    detail::drawChevron(g, { 18.5f, cy }, -1, chevronColour(Zone::left));
    detail::drawChevron(g, { W + 0.5f - 18.0f, cy }, +1, chevronColour(Zone::right));
    detail::drawChevron(g, { 46.5f + m, cy }, 0, chevronColour(Zone::middle));

    const auto label = shownLabel.isEmpty() ? juce::String("INIT") : shownLabel.toUpperCase();
    const auto labelFont = fonts::sans(9.0f, fonts::semiBold).withExtraKerningFactor(0.16f);
    const auto nameFont = fonts::sans(13.0f, fonts::medium);

    const float avail = m - std::min(m, 18.0f);
    // The label box includes a gap of 12 before the name and is held to half the space, so a long
    // label cannot crowd the name out. With avail at 122 it gets at most 61.
    const float labelBox = std::min(labelFont.getStringWidthFloat(label) + 12.0f, avail / 2.0f);
    const float total = std::min(nameFont.getStringWidthFloat(shownName) + labelBox, avail);
    // Label and name are centred as one block: a total of 80 in 122 leaves 42 spare, so the text
    // starts 21 further right, at 71.5.
    const float x0 = 50.5f + (avail - total) / 2.0f;
    const float lw = std::min(total, labelBox);

    g.setColour(palette.accent);
    g.setFont(labelFont);
    g.drawText(label, juce::Rectangle<float>(x0, 0.5f, lw, H), juce::Justification::centredLeft, true);
    g.setColour(palette.text);
    g.setFont(nameFont);
    g.drawText(shownName, juce::Rectangle<float>(x0 + lw, 0.5f, total - lw, H), juce::Justification::centredLeft, true);
}

void PresetPill::paintBare(juce::Graphics& g, Zone zone)
{
    const float W = (float) std::max(getWidth() - 1, 0);
    const float H = (float) std::max(getHeight() - 1, 0);
    const float cy = H / 2.0f + 0.5f;

    const auto label = shownLabel.isEmpty() ? juce::String("Init") : shownLabel;
    const auto labelFont = fonts::sans(9.0f, fonts::medium).withExtraKerningFactor(0.08f);
    const auto nameFont = fonts::sans(13.0f, fonts::medium);

    const float labelBox = labelFont.getStringWidthFloat(label) + 10.0f;
    const float total = nameFont.getStringWidthFloat(shownName) + labelBox;
    // Unlike the boxed style, nothing is shortened here: the block takes its full measured width
    // and is centred on the whole component.
    const float x0 = (W - total) / 2.0f + 0.5f;
    const float lw = std::min(total, labelBox);

    g.setColour(palette.dim);
    g.setFont(labelFont);
    g.drawText(label, juce::Rectangle<float>(x0, 0.5f, lw, H), juce::Justification::centredLeft, false);
    g.setColour(zone == Zone::middle ? juce::Colours::white : palette.text);
    g.setFont(nameFont);
    g.drawText(shownName, juce::Rectangle<float>(x0 + lw, 0.5f, total - lw, H), juce::Justification::centredLeft, false);

    const auto chevronColour = [&](Zone z) { return zone == z ? palette.text : palette.dim; };
    // The chevrons follow the text, 26 beyond either end. With W at 199 and a total of 120 they
    // sit at 14 and 186, while the hover zones stay at the component's ends.
    detail::drawChevron(g, { W / 2.0f + 0.5f - total / 2.0f - 26.0f, cy }, -1, chevronColour(Zone::left));
    detail::drawChevron(g, { W / 2.0f + 0.5f + total / 2.0f + 26.0f, cy }, +1, chevronColour(Zone::right));
}
} // namespace tulo::family
