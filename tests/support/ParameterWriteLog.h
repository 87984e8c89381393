// Records the parameter writes a processor hears, one "id=value" entry per gesture, in order.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <set>

// Listens while it lives. Each gesture end logs the parameter's id and its plain value at that moment;
// a value change outside a gesture logs "unwrapped id".
struct ParameterWriteLog : juce::AudioProcessorListener
{
    explicit ParameterWriteLog(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~ParameterWriteLog() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (open.count(index) == 0)
            entries.add("unwrapped " + idOf(index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { open.insert(index); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        open.erase(index);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
        const float plain = parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : 0.0f;
        const bool whole = plain == std::floor(plain);
        entries.add(idOf(index) + "=" + (whole ? juce::String((int) plain) : juce::String(plain, 3, false)));
    }

    juce::String idOf(int index) const
    {
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]))
            return parameter->paramID;
        return juce::String(index);
    }

    juce::AudioProcessor& processor;
    std::set<int> open;
    juce::StringArray entries;
};
