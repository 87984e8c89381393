// The family's on/off host parameter: it stores a bool, so it only ever reads back exactly 0 or 1.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace tulo
{
class SnappedBool : public juce::RangedAudioParameter
{
public:
    SnappedBool(const juce::ParameterID& id,
                const juce::String& name,
                bool defaultValue,
                const juce::AudioParameterBoolAttributes& attributes = {});
    ~SnappedBool() override;

    float getValue() const override;
    // Stores whether the value is at least 0.5; a value that is not finite (NaN, ±∞) leaves the switch as it
    // is. Calls no listener.
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    // Always exactly 0 or 1: a custom parser decides alone; otherwise a non-zero leading
    // integer or the words on, true or yes (any case, trimmed) read as on, anything else as off.
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    // True when the switch is on (lock-free, any thread).
    bool get() const noexcept { return value.load(); }

private:
    juce::NormalisableRange<float> range;
    std::atomic<bool> value;
    bool defaultValue;
    std::function<juce::String(bool, int)> stringFromValue;
    std::function<bool(const juce::String&)> valueFromString;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SnappedBool)
};
} // namespace tulo
