// The host parameters that ignore values that are not finite.
#include "FiniteParameters.h"

#include <atomic>
#include <cmath>

namespace tulo
{
namespace
{
// JUCE keeps each parameter's stored value private and sets it only in the setValue replaced here, and a call to
// the base version of a private virtual function cannot be written. An explicit instantiation may name a private
// member (the language exempts such names from access checks); this one hands out a pointer to the stored value.
template <typename Tag, typename Tag::Pointer member>
struct StoredValueAccess
{
    friend typename Tag::Pointer storedValue(Tag) { return member; }
};

struct FloatValue
{
    using Pointer = std::atomic<float> juce::AudioParameterFloat::*;
    friend Pointer storedValue(FloatValue);
};

struct ChoiceValue
{
    using Pointer = std::atomic<float> juce::AudioParameterChoice::*;
    friend Pointer storedValue(ChoiceValue);
};

struct IntValue
{
    using Pointer = std::atomic<float> juce::AudioParameterInt::*;
    friend Pointer storedValue(IntValue);
};

template struct StoredValueAccess<FloatValue, &juce::AudioParameterFloat::value>;
template struct StoredValueAccess<ChoiceValue, &juce::AudioParameterChoice::value>;
template struct StoredValueAccess<IntValue, &juce::AudioParameterInt::value>;
} // namespace

// Each finite branch is the base class's own setValue: store the converted value, then tell the subclass hook.

void FiniteFloat::setValue(float newValue)
{
    if (! std::isfinite(newValue))
        return;
    this->*storedValue(FloatValue {}) = convertFrom0to1(newValue);
    valueChanged(get());
}

void FiniteChoice::setValue(float newValue)
{
    if (! std::isfinite(newValue))
        return;
    this->*storedValue(ChoiceValue {}) = convertFrom0to1(newValue);
    valueChanged(getIndex());
}

void FiniteInt::setValue(float newValue)
{
    if (! std::isfinite(newValue))
        return;
    this->*storedValue(IntValue {}) = convertFrom0to1(newValue);
    valueChanged(get());
}
} // namespace tulo
