// Value texts and parsers of the float parameters, in plain units (not normalised).
#pragma once

#include <juce_core/juce_core.h>

namespace Params
{
// Each text function takes the plain value and the host's length limit (which none applies).
juce::String percentText(float value, int maximumLength);
juce::String toneText(float value, int maximumLength);
juce::String levelText(float value, int maximumLength);
juce::String sizeText(float value, int maximumLength);
juce::String shapeText(float value, int maximumLength);
juce::String speedText(float value, int maximumLength);
juce::String timeText(float value, int maximumLength);

// Each parser reads a typed text back to a plain value. "level" has none of its own:
// the float parameter's default (the number at the start of the text) reads it.
float percentFromText(const juce::String& text);
float toneFromText(const juce::String& text);
float sizeFromText(const juce::String& text);
float shapeFromText(const juce::String& text);
float speedFromText(const juce::String& text);
float timeFromText(const juce::String& text);
} // namespace Params
