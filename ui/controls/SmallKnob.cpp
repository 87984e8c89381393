// A small labelled knob bound to one parameter, dragged vertically; the grains panel's control.
#include "SmallKnob.h"

#include "Deck9.h"
#include "Fonts.h"

namespace NimbetUI
{
// The attachment's callback drops the value it is given and just repaints, since paint reads the
// parameter itself.
SmallKnob::SmallKnob(juce::RangedAudioParameter& p, juce::String text)
    : parameter(p), label(std::move(text)), attachment(p, [this](float) { repaint(); })
{
    attachment.sendInitialUpdate();
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

void SmallKnob::paint(juce::Graphics& g)
{
    // The key holds what paintFace depends on. A new input to the drawing has to be added here
    // too, or the kept picture goes stale.
    look::PaintKey key;
    key << getWidth() << getHeight() << parameter.getValue() << parameter.getCurrentValueAsText() << isEnabledNow()
        << isMouseOverOrDragging() << label;
    cache.draw(g, getLocalBounds(), key, [this](juce::Graphics& kept) { paintFace(kept); });
}

void SmallKnob::paintFace(juce::Graphics& g)
{
    namespace deck9 = look::deck9;
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const bool enabled = isEnabledNow();
    const bool hot = enabled && isMouseOverOrDragging();

    // The label gets the top 12 pixels and the value the bottom 12, less when the height runs out.
    // At h = 60 the knob's centre is 12 + 36 / 2 = 30.
    const float t = std::min(h, 12.0f);
    g.setFont(tulo::fonts::sans(8.5f, tulo::fonts::medium).withExtraKerningFactor(0.16f));
    g.setColour(hot ? juce::Colour(0xebffffff) : enabled ? deck9::label : deck9::faint);
    g.drawText(label, juce::Rectangle<float>(0.0f, 0.0f, w, t), juce::Justification::centred, false);

    const float b = std::min(h - t, 12.0f);
    // Snapped first, so the origin is a value the range can hold even when the default lies
    // between two steps.
    const float origin = parameter.convertTo0to1(
        parameter.getNormalisableRange().snapToLegalValue(parameter.convertFrom0to1(parameter.getDefaultValue())));
    deck9::drawKnob(g, { w / 2.0f, t + (h - t - b) / 2.0f }, 13.0f, 9.0f, parameter.getValue(), origin, hot,
                    enabled);

    if (hot)
        deck9::drawGlowingText(g, parameter.getCurrentValueAsText(), tulo::fonts::mono(9.0f, false),
                               juce::Rectangle<float>(0.0f, h - b, w, b), juce::Justification::centred,
                               deck9::accent.interpolatedWith(juce::Colours::white, 0.45f), 0.8f);
}

void SmallKnob::mouseDown(const juce::MouseEvent&)
{
    dragStart = parameter.getValue();
    attachment.beginGesture();
}

void SmallKnob::mouseDrag(const juce::MouseEvent& e)
{
    // Measured from the press in whole pixels: 40 up from 0.5 gives 0.5 + 40 / 160 = 0.75, or 0.55
    // with Shift.
    const int dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    const float distance = e.mods.isShiftDown() ? fineTravel : travel;
    const float v = juce::jlimit(0.0f, 1.0f, dragStart - (float) dy / distance);
    // The attachment takes real units, not the 0..1 value, so v is converted back.
    attachment.setValueAsPartOfGesture(parameter.convertFrom0to1(v));
}

void SmallKnob::mouseUp(const juce::MouseEvent&)
{
    attachment.endGesture();
}

void SmallKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture(parameter.convertFrom0to1(parameter.getDefaultValue()));
}
} // namespace NimbetUI
