// The panel, knob and button style of the editor: its colours and the drawing functions the controls share.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI::look::deck9
{
inline const juce::Colour panelTop { 0xff101218 };
inline const juce::Colour panelBottom { 0xff0d0f13 };
inline const juce::Colour edge { 0xff1d212a };
inline const juce::Colour track { 0xff22262e };
inline const juce::Colour label { 0xff9aa0ac };
inline const juce::Colour caption { 0xff646a76 };
inline const juce::Colour faint { 0xff464c57 };
inline const juce::Colour button { 0xff0f1115 };
inline const juce::Colour buttonHover { 0xff171a20 };
inline const juce::Colour knobTop { 0xff2b2f37 };
inline const juce::Colour knobBottom { 0xff15171c };
inline const juce::Colour knobRim { 0xff3a3f48 };
inline const juce::Colour accent { 0xff6fd3c0 };

// A soft glow of `colour` around `path` (a drop shadow without offset) whose work stays within the glow's
// own area, also in scaled editors.
void drawGlow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius);

// A rounded button with its text, optionally with an LED at its left.
void drawButton(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool on, bool hover,
                bool led, bool enabled);

// A knob: track arc, value arc from `origin` to `position` (both 0..1) with its glow, body and pointer.
void drawKnob(juce::Graphics& g, juce::Point<float> centre, float arcRadius, float bodyRadius, float position,
              float origin, bool hover, bool enabled);

// A section title in capitals, glowing in the accent.
void drawSectionName(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification);

// One line of text filled in `colour`, with a soft glow of the same colour (glow 0 = none, 1 = full).
void drawGlowingText(juce::Graphics& g, const juce::String& text, juce::Font font, juce::Rectangle<float> area,
                     juce::Justification justification, juce::Colour colour, float glow);
} // namespace NimbetUI::look::deck9
