// The output level control of the header row: its word, a small knob drawn from 0 dB, and the level.
#include "OutputKnob.h"

#include "Deck9.h"
#include "Fonts.h"
#include "KnobDrag.h"

namespace NimbetUI
{
namespace deck9 = look::deck9;

// Edits one level parameter by vertical drag and draws it as a word, a knob and a value text side
// by side. A press opens a gesture, drags set values inside it and the release closes it, so the
// three must stay paired. Painting goes through a cache, and the attachment asks for a repaint
// when the parameter changes.
OutputKnob::OutputKnob(juce::AudioProcessorValueTreeState& state, const char* parameterId)
    : parameter(state.getParameter(parameterId)), attachment(*parameter, [this](float) { repaint(); }, nullptr)
{
    setRepaintsOnMouseActivity(true);
    attachment.sendInitialUpdate();
}

void OutputKnob::mouseDown(const juce::MouseEvent&)
{
    // Kept in 0..1 form, because the drag rule works on normalised values.
    dragStart = parameter->getValue();
    attachment.beginGesture();
}

void OutputKnob::mouseDrag(const juce::MouseEvent& e)
{
    const float v = knobDrag::valueAfter(dragStart, e.position.y - e.mouseDownPosition.y, e.mods.isShiftDown());
    attachment.setValueAsPartOfGesture(parameter->convertFrom0to1(v));
}

void OutputKnob::mouseUp(const juce::MouseEvent&)
{
    attachment.endGesture();
}

void OutputKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    // The attachment takes real units, so this is the level itself and not the low end of the
    // range.
    attachment.setValueAsCompleteGesture(0.0f); // 0 dB
}

void OutputKnob::paint(juce::Graphics& g)
{
    look::PaintKey key;
    key << getWidth() << getHeight() << parameter->getValue() << parameter->getCurrentValueAsText()
        << isMouseOverOrDragging();
    cache.draw(g, getLocalBounds(), key, [this](juce::Graphics& kept) { paintFace(kept); });
}

void OutputKnob::paintFace(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool hovered = isMouseOverOrDragging();

    // The width is shared from left to right, and each part takes what is left up to its limit. At
    // 120 px the word gets 58, the knob 36 and the text 26 less a gap of 8; at 70 px the knob
    // shrinks to 12 and the text gets nothing, but no width turns negative.
    const float a = std::min(w, 58.0f);
    g.setFont(tulo::fonts::sans(9.0f, tulo::fonts::medium).withExtraKerningFactor(0.16f));
    g.setColour(hovered ? juce::Colour(0xebffffff) : deck9::label);
    g.drawText("OUTPUT", juce::Rectangle<float>(0.0f, 0.0f, a, h), juce::Justification::centredLeft, false);

    const float k = std::min(w - a, 36.0f);
    // The arc starts where 0 dB lies in the range, so it shows boost or cut.
    deck9::drawKnob(g, { a + k / 2.0f, h / 2.0f }, 14.0f, 10.0f, parameter->getValue(), parameter->convertTo0to1(0.0f),
                    hovered, true);

    const float r = w - a - k;
    const float gap = std::min(r, 8.0f);
    deck9::drawGlowingText(g, parameter->getCurrentValueAsText(), tulo::fonts::mono(10.0f, false),
                           { a + k + gap, 0.0f, r - gap, h }, juce::Justification::centredLeft,
                           deck9::accent.interpolatedWith(juce::Colours::white, 0.45f), hovered ? 0.9f : 0.3f);
}
} // namespace NimbetUI
