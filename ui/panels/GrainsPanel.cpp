// The pop-over panel of small knobs that set how the user's own sound is played.
#include "GrainsPanel.h"

#include "Deck9.h"
#include "Fonts.h"
#include "Help.h"
#include "PluginProcessor.h"

namespace NimbetUI
{
// Builds eight small knobs and a close button for the grain settings, and lays them out as two
// rows of four. The constructor creates the knobs in a fixed order through add, and that order
// alone decides where resized puts each one. Painting goes through a cache: paint gathers what the
// background depends on into a key, and paintBackground draws only what lies behind the knobs,
// which are child components that draw themselves.
GrainsPanel::GrainsPanel(NimbetProcessor& p) : processor(p)
{
    add("grainSize", "SIZE", "Grain Size", "How long each grain is, from tiny and buzzy to long and smooth.");
    add("grainShape", "SHAPE", "Grain Shape", "The grains' edges: hard and choppy, soft, or thin, breathy puffs.");
    add("grainReverse", "REVERSE", "Grain Reverse", "How many of the grains play backwards.");
    add("grainColour", "COLOUR", "Grain Colour",
        "Makes each grain darker by a different amount, for a dusty, shifting tone.");
    add("grainDrift", "DRIFT", "Grain Drift", "The notes wander slowly round the marker, so the sound keeps changing.");
    add("glideSpeed", "SPEED", "Glide Speed", "How fast GLIDE moves through your sound. Below zero it goes backwards.");
    add("noteAttack", "ATTACK", "Note Attack", "How quickly a note swells in.");
    add("noteRelease", "RELEASE", "Note Release", "How long a note takes to fade once you let go.");

    // SPEED only acts while GLIDE is on; it stays usable and only looks so.
    const auto* glide = processor.parameters.getRawParameterValue("glide");
    // Index 5 relies on the calls above having each added a knob, in this order. The test reads
    // the parameter whenever it is called, so it follows later changes of GLIDE.
    knobs[5]->enabledWhen = [glide] { return glide != nullptr && glide->load() >= 0.5f; };

    closeButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(closeButton);
    tulo::setHelp(closeButton, "Close", "Closes the GRAINS panel. Your settings stay.");
}

void GrainsPanel::add(const char* id, const char* label, const char* name, const char* help)
{
    auto* parameter = processor.parameters.getParameter(id);
    jassert(parameter != nullptr); // every grains id exists in both editions
    // In a release build the assertion does nothing, so this return skips the knob. Later knobs
    // then move up a place, in the layout as well as in the list.
    if (parameter == nullptr)
        return;
    auto knob = std::make_unique<SmallKnob>(*parameter, label);
    tulo::setHelp(*knob, name, help);
    addAndMakeVisible(*knob);
    knobs.push_back(std::move(knob));
}

void GrainsPanel::resized()
{
    // At 340 by 210 the inner width is 320, so a column is 80 wide. Rows are (210 - 50) / 2 = 80
    // high and start at 32 and 122, which leaves 8 below the second.
    const int w = getWidth();
    const int h = getHeight();

    auto inner = juce::Rectangle<int>(10, 8, std::max(w - 20, 0), std::max(h - 16, 0));
    auto header = inner.removeFromTop(16);
    closeButton.setBounds(header.removeFromRight(16));

    const int column = inner.getWidth() / 4;
    const int rowHeight = std::max(0, (h - 40 - 10) / 2);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const int x = inner.getX() + column * (int) (i % 4);
        const int y = i < 4 ? 32 : 32 + rowHeight + 10;
        knobs[i]->setBounds(x, y, std::max(0, std::min(column, inner.getRight() - x)), rowHeight);
    }
}

void GrainsPanel::paint(juce::Graphics& g)
{
    // Anything paintBackground reads that can change belongs in this key. The knob positions are
    // in it because the line between the rows is placed from them.
    look::PaintKey key;
    key << getWidth() << getHeight();
    if (knobs.size() == 8)
        key << knobs[0]->getBounds() << knobs[4]->getY();
    cache.draw(g, getLocalBounds(), key, [this](juce::Graphics& kept) { paintBackground(kept); });
}

void GrainsPanel::paintBackground(juce::Graphics& g)
{
    namespace deck9 = look::deck9;
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0c1016), 0.0f, 0.0f, juce::Colour(0xff07090d), 0.0f, h,
                                           false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 5.0f);

    juce::ColourGradient highlight(deck9::accent.withAlpha(0.0f), 0.0f, 0.0f, deck9::accent.withAlpha(0.0f), w, 0.0f,
                                   false);
    highlight.addColour(0.3, deck9::accent.withAlpha((juce::uint8) 0x61));
    g.setGradientFill(highlight);
    g.fillRect(6.0f, 0.0f, std::max(w - 12.0f, 0.0f), 1.0f);

    if (knobs.size() == 8)
    {
        // Halfway between the bottom of the first row and the top of the second: with rows at 32
        // and 122, each 80 high, that is (112 + 122) / 2 = 117.
        const int y = (knobs[0]->getY() + knobs[0]->getHeight() + knobs[4]->getY()) / 2;
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x0f));
        g.fillRect(18.0f, (float) y, std::max(w - 36.0f, 0.0f), 1.0f);
    }

    const float rowHeight = std::max(0.0f, std::min(16.0f, h - 16.0f));
    deck9::drawSectionName(g, "Grains", { 10.0f, 8.0f, std::max(w - 20.0f, 0.0f), rowHeight },
                           juce::Justification::centredLeft);

    g.setColour(deck9::caption);
    g.setFont(tulo::fonts::sans(9.5f, tulo::fonts::regular));
    // The caption ends at w - 32, which is 6 short of the close button's left edge at w - 26.
    g.drawText("how your sound is played", juce::Rectangle<float>(84.0f, 8.0f, std::max(0.0f, w - 116.0f), rowHeight),
               juce::Justification::centredLeft, false);
}
} // namespace NimbetUI
