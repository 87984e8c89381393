// The family's on/off host parameter.
#include "SnappedBool.h"

#include <cmath>

namespace tulo
{
namespace
{
// Reads a leading decimal integer the way atoi does (blanks, optional sign, digits up to the
// first non-digit) but only reports whether it is non-zero, so a long run of digits cannot overflow.
bool leadingIntegerIsNonZero(const char* text)
{
    if (text == nullptr)
        return false;

    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r')
        ++text;

    if (*text == '+' || *text == '-')
        ++text;

    // Leading zeros are passed over, so "007" is on, while "0", "-0" and "0x5" stop without a
    // non-zero digit.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (*text != '0')
            return true;

    return false;
}
} // namespace

// Either text function may be empty, so getText() and getValueForText() test theirs before calling
// it. The range runs from 0 to 1 in steps of 1, unskewed, so plain and normalised values are the
// same.
SnappedBool::SnappedBool(const juce::ParameterID& id,
                         const juce::String& parameterName,
                         bool defaultState,
                         const juce::AudioParameterBoolAttributes& attributes)
    : juce::RangedAudioParameter(id, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      range(0.0f, 1.0f, 1.0f, 1.0f, false),
      value(defaultState),
      defaultValue(defaultState),
      stringFromValue(attributes.getStringFromValueFunction()),
      valueFromString(attributes.getValueFromStringFunction())
{
}

SnappedBool::~SnappedBool() = default;

float SnappedBool::getValue() const
{
    return value.load() ? 1.0f : 0.0f;
}

void SnappedBool::setValue(float newValue)
{
    // Without this test NaN would fail the comparison below and switch off, and positive infinity
    // would switch on.
    if (! std::isfinite(newValue))
        return;
    value.exchange(newValue >= 0.5f);
}

float SnappedBool::getDefaultValue() const
{
    return defaultValue ? 1.0f : 0.0f;
}

int SnappedBool::getNumSteps() const
{
    return 2;
}

bool SnappedBool::isDiscrete() const
{
    return true;
}

bool SnappedBool::isBoolean() const
{
    return true;
}

juce::String SnappedBool::getText(float normalisedValue, int maximumStringLength) const
{
    // The same threshold as in setValue(), so the text for 0.5 is that of the state 0.5 would
    // store.
    const bool on = normalisedValue >= 0.5f;

    // Only a custom function receives the length limit; the built-in words ignore it.
    if (stringFromValue)
        return stringFromValue(on, maximumStringLength);

    return on ? "On" : "Off";
}

float SnappedBool::getValueForText(const juce::String& text) const
{
    if (valueFromString)
        return valueFromString(text) ? 1.0f : 0.0f;

    // Tried before the words, so "2 x" is on; "0 yes" falls through and is off, because the whole
    // trimmed text must equal a word.
    if (leadingIntegerIsNonZero(text.toRawUTF8()))
        return 1.0f;

    const auto word = text.trim();
    for (const char* on : { "on", "true", "yes" })
        if (word.equalsIgnoreCase(on))
            return 1.0f;

    return 0.0f;
}

const juce::NormalisableRange<float>& SnappedBool::getNormalisableRange() const
{
    // The reference is to a member, so it is valid only while the parameter exists.
    return range;
}
} // namespace tulo
