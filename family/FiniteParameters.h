// JUCE's float, choice and integer host parameters, made to keep their value when a host sets one that is not finite.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tulo
{
// A host can pass setValue a NaN or an infinity (a broken automation lane, a controller that divided by zero).
// JUCE's parameters store a NaN as it comes, so it reaches the raw value, the sound and the saved state, and they
// take ±∞ as an end of the range. These keep their present value instead (the default until something set one);
// every finite value, in range or out of it, is taken exactly as JUCE takes it.
class FiniteFloat : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    void setValue(float newValue) override;
};

class FiniteChoice : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    void setValue(float newValue) override;
};

class FiniteInt : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

private:
    void setValue(float newValue) override;
};
} // namespace tulo
