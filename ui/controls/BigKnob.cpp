// A large parameter knob: arc and body, name, glowing value and an optional clickable caption.
#include "BigKnob.h"

#include "Deck9.h"
#include "Fonts.h"
#include "KnobDrag.h"

namespace NimbetUI
{
namespace deck9 = look::deck9;

// Turns mouse gestures into changes of one parameter and draws whatever value that parameter
// holds. A press either runs the caption callback or opens a gesture; drags then set values inside
// the gesture and the release closes it. The attachment repaints the knob when the parameter
// changes, from here or elsewhere, and paint() goes through a cache keyed on what the face shows.
// The parameter id must exist, because the attachment dereferences the pointer while the knob is
// constructed.
BigKnob::BigKnob(juce::AudioProcessorValueTreeState& state, const char* parameterId, const juce::String& nameToUse,
                 const juce::String& captionToUse)
    : name(nameToUse),
      caption(captionToUse),
      parameter(state.getParameter(parameterId)),
      attachment(*parameter, [this](float) { repaint(); }, nullptr)
{
    attachment.sendInitialUpdate();
}

void BigKnob::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void BigKnob::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void BigKnob::mouseDown(const juce::MouseEvent& e)
{
    // The choice made at the press holds until the release, even if the pointer leaves the
    // caption. Without a callback the caption area turns the knob like the rest.
    captionPress = onCaptionClick != nullptr && e.position.y >= (float) captionTop;
    if (captionPress)
    {
        onCaptionClick();
        return;
    }
    dragStart = parameter->getValue();
    attachment.beginGesture();
}

void BigKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (captionPress)
        return;
    // Measured from the press, not from the last drag event, so rounding does not add up. From
    // 0.5, dragging up 50 px gives 0.5 + 50/200 = 0.75, or 0.55 with Shift; pressing Shift midway
    // rescales the whole distance.
    const float v = knobDrag::valueAfter(dragStart, e.position.y - e.mouseDownPosition.y, e.mods.isShiftDown());
    attachment.setValueAsPartOfGesture(parameter->convertFrom0to1(v));
}

void BigKnob::mouseUp(const juce::MouseEvent&)
{
    // A caption press opened no gesture, so there is none to end.
    if (! captionPress)
        attachment.endGesture();
    captionPress = false;
    repaint();
}

void BigKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture(parameter->convertFrom0to1(parameter->getDefaultValue()));
}

void BigKnob::paint(juce::Graphics& g)
{
    look::PaintKey key;
    // Everything paintFace() reads from the knob has to be in this key, or a change to it would
    // leave the old picture on screen.
    key << getWidth() << getHeight() << parameter->getValue() << parameter->getCurrentValueAsText()
        << isMouseOverOrDragging() << isEnabled() << large << bipolar << name << caption << (onCaptionClick != nullptr);
    cache.draw(g, getLocalBounds(), key, [this](juce::Graphics& kept) { paintFace(kept); });
}

void BigKnob::paintFace(juce::Graphics& g)
{
    const float w = (float) getWidth();
    const bool hovered = isMouseOverOrDragging();

    const juce::Point<float> centre(w / 2.0f, large ? 44.0f : 42.0f);
    // The arc starts at the middle for a bipolar knob, otherwise at the low end.
    deck9::drawKnob(g, centre, large ? 39.0f : 30.0f, large ? 29.0f : 22.0f, parameter->getValue(),
                    bipolar ? 0.5f : 0.0f, hovered, isEnabled());

    g.setFont(tulo::fonts::sans(large ? 10.5f : 9.5f, tulo::fonts::medium).withExtraKerningFactor(0.16f));
    g.setColour(hovered || large ? juce::Colour(0xebffffff) : deck9::label);
    g.drawText(name, juce::Rectangle<float>(-6.0f, large ? 89.0f : 82.0f, w + 12.0f, 13.0f),
               juce::Justification::centred, false);

    const auto towardsWhite = deck9::accent.interpolatedWith(juce::Colours::white, 0.45f);
    deck9::drawGlowingText(g, parameter->getCurrentValueAsText(), tulo::fonts::mono(large ? 11.0f : 10.0f, false),
                           { -6.0f, large ? 104.0f : 97.0f, w + 12.0f, 14.0f }, juce::Justification::centredTop,
                           towardsWhite, hovered ? 1.0f : (large ? 0.55f : 0.35f));

    if (caption.isNotEmpty() && onCaptionClick != nullptr)
    {
        g.setColour(deck9::caption);
        g.setFont(tulo::fonts::sans(9.5f, tulo::fonts::regular));
        g.drawText(caption, juce::Rectangle<float>(-8.0f, large ? 121.0f : 118.0f, w + 16.0f, 14.0f),
                   juce::Justification::centred, false);
    }
}
} // namespace NimbetUI
