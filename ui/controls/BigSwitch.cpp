// A large on/off switch on its own panel: its name, a ring that glows when on, a knob with an icon, the state word.
#include "BigSwitch.h"

#include "Deck9.h"
#include "Fonts.h"

namespace NimbetUI
{
namespace deck9 = look::deck9;

// Flips one parameter between its two ends on each press and draws the side of 0.5 on which the
// value lies. The press does not touch the picture itself: the attachment's callback asks for a
// repaint when the parameter changes, so host automation shows in the same way. paint() then
// reuses the cached picture unless its key has changed. The parameter must exist before the
// attachment binds to it, which the member order in the header ensures.
BigSwitch::BigSwitch(juce::AudioProcessorValueTreeState& state, const char* parameterId, const juce::String& labelToUse,
                     juce::Path iconToUse)
    : label(labelToUse),
      icon(std::move(iconToUse)),
      parameter(state.getParameter(parameterId)),
      attachment(*parameter, [this](float) { repaint(); }, nullptr)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity(true);
    attachment.sendInitialUpdate();
}

void BigSwitch::mouseDown(const juce::MouseEvent&)
{
    // Values from 0.5 up count as on, so 0.7 goes to 0 and 0.3 goes to 1. The attachment takes
    // real units, hence the conversion.
    attachment.setValueAsCompleteGesture(parameter->convertFrom0to1(parameter->getValue() >= 0.5f ? 0.0f : 1.0f));
}

void BigSwitch::paint(juce::Graphics& g)
{
    look::PaintKey key;
    // The state enters the key as on or off, so a value moving from 0.6 to 0.9 does not redraw the
    // face. Anything new that paintFace() depends on must be added here.
    key << getWidth() << getHeight() << (parameter->getValue() >= 0.5f) << isMouseOver(false) << label << icon;
    cache.draw(g, getLocalBounds(), key, [this](juce::Graphics& kept) { paintFace(kept); });
}

void BigSwitch::paintFace(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool on = parameter->getValue() >= 0.5f;
    const bool hover = isMouseOver(false);
    const auto towardsWhite = deck9::accent.interpolatedWith(juce::Colours::white, 0.45f);

    g.setGradientFill(juce::ColourGradient(deck9::panelTop, 0.0f, 0.0f, deck9::panelBottom, 0.0f, h, false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);
    g.setColour(deck9::edge);
    g.drawRoundedRectangle(juce::Rectangle<float>(0.0f, 0.0f, w, h).reduced(0.5f), 6.0f, 1.0f);

    deck9::drawSectionName(g, label, { 0.0f, 9.0f, w, 20.0f }, juce::Justification::centred);

    // Ring, knob and icon box share the centre (w / 2, 70): 43 + 27, 49 + 21 and 59 + 11. Moving
    // one means moving all three.
    const juce::Rectangle<float> ring(w / 2.0f - 27.0f, 43.0f, 54.0f, 54.0f);
    if (on)
    {
        juce::Path circle, outline;
        circle.addEllipse(ring);
        // The glow is given the stroked band as a shape, since the bare ellipse would describe the
        // whole disc.
        juce::PathStrokeType(2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath(outline, circle);
        deck9::drawGlow(g, outline, deck9::accent.withAlpha(0.55f), 9);
    }
    g.setColour(on ? deck9::accent : hover ? deck9::track.brighter(0.4f) : deck9::track);
    g.drawEllipse(ring, 2.0f);

    const juce::Rectangle<float> knob(w / 2.0f - 21.0f, 49.0f, 42.0f, 42.0f);
    g.setColour(juce::Colour(0x99000000));
    g.fillEllipse(knob.translated(0.0f, 1.5f));
    g.setGradientFill(juce::ColourGradient(deck9::knobTop, w / 2.0f, 49.0f, deck9::knobBottom, w / 2.0f, 91.0f, false));
    g.fillEllipse(knob);
    g.setColour(deck9::knobRim);
    g.drawEllipse(knob.reduced(0.4f), 0.8f);

    // Scaling works on a copy; changing the member would alter the cache key and scale the icon
    // again at the next drawing.
    auto shown = icon;
    const auto bounds = shown.getBounds();
    // A path without width or height has no ratio to scale by, so it is stroked as it stands.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        shown.applyTransform(shown.getTransformToScaleToFit({ w / 2.0f - 11.0f, 59.0f, 22.0f, 22.0f }, true));
    g.setColour(on ? towardsWhite : hover ? juce::Colour(0xd9ffffff) : deck9::label);
    // Stroked after scaling, so the line is 1.4 px thick whatever units the icon uses.
    g.strokePath(shown, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    deck9::drawGlowingText(g, on ? "FROZEN" : "OFF", tulo::fonts::mono(10.0f, false), { 0.0f, 104.0f, w, 14.0f },
                           juce::Justification::centredTop, on ? towardsWhite : deck9::label, on ? 0.8f : 0.0f);
}
} // namespace NimbetUI
