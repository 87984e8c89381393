// One pill button of the sample strip, driven by functions its owner fills in.
#include "SamplePill.h"

#include "Deck9.h"
#include "Fonts.h"

namespace NimbetUI
{
// Draws one button and passes on its clicks, asking its owner's functions for text and state at
// paint time instead of storing them. paint gathers the answers into a key, and the cache keeps
// the drawn pill for as long as that key stays the same. mouseUp asks enabledWhen again, so a
// change since the last paint still counts. Nothing here watches the owner's state, so the owner
// has to repaint the pill when an answer changes.
SamplePill::SamplePill()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
}

void SamplePill::paint(juce::Graphics& g)
{
    const bool on = isOnNow();
    const bool enabled = isEnabledNow();
    const bool hover = isMouseOver() && enabled;
    const auto text = label ? label() : juce::String();
    // Whatever paintPill reads has to be in this key, or a stale picture stays. The LED goes in as
    // presence and colour, so having none differs from having one of the default colour.
    look::PaintKey key;
    key << getWidth() << getHeight() << text << on << enabled << hover << showLed << opensPanel << led.has_value()
        << led.value_or(juce::Colour());
    cache.draw(g, getLocalBounds(), key, [&](juce::Graphics& kept) { paintPill(kept, text, on, enabled, hover); });
}

void SamplePill::paintPill(juce::Graphics& g, const juce::String& text, bool on, bool enabled, bool hover)
{
    namespace deck9 = look::deck9;
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const juce::Rectangle<float> area(0.0f, 0.0f, w, h);

    if (opensPanel)
    {
        // The button gets an empty text because the label is drawn below, centred in a width 14 px
        // shorter to leave the chevron room.
        deck9::drawButton(g, area, {}, on, hover, false, enabled);
        const auto colour = ! enabled ? deck9::faint
                            : on      ? deck9::accent.interpolatedWith(juce::Colours::white, 0.45f)
                            : hover   ? juce::Colour(0xe6ffffff)
                                      : deck9::label;
        g.setColour(colour);
        g.setFont(tulo::fonts::sans(9.0f, tulo::fonts::medium).withExtraKerningFactor(0.16f));
        g.drawText(text, juce::Rectangle<float>(0.0f, 0.0f, std::max(w - 14.0f, 0.0f), h),
                   juce::Justification::centred, false);

        juce::Path chevron;
        chevron.startNewSubPath(w - 18.5f, h / 2.0f + 1.8f);
        chevron.lineTo(w - 15.0f, h / 2.0f - 1.8f);
        chevron.lineTo(w - 11.5f, h / 2.0f + 1.8f);
        g.strokePath(chevron, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // A pill with its own LED is drawn as an off button even while on; the glow and dot below show
    // the state instead.
    deck9::drawButton(g, area, text, on && ! led.has_value(), hover, showLed, enabled);
    if (on && led.has_value())
    {
        const auto colour = *led;
        const juce::Point<float> centre(11.5f, h / 2.0f);
        g.setGradientFill(juce::ColourGradient(colour.withAlpha((juce::uint8) 0x8c), centre,
                                               colour.withAlpha((juce::uint8) 0), centre.translated(7.0f, 0.0f), true));
        g.fillEllipse(3.5f, h / 2.0f - 8.0f, 16.0f, 16.0f);
        g.setColour(colour);
        g.fillEllipse(8.5f, h / 2.0f - 3.0f, 6.0f, 6.0f);
    }
}

void SamplePill::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    if (isEnabledNow() && onClick)
        onClick();
}
} // namespace NimbetUI
