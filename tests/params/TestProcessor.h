// A bare audio processor owning a parameter tree built from a given layout, and a listener that
// counts each parameter's host notifications and change gestures.
#pragma once

#include "StubProcessor.h"

#include <map>

struct TestProcessor : StubProcessor
{
    explicit TestProcessor(juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : parameters(*this, nullptr, "NIMBET", std::move(layout))
    {
    }


    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        auto* p = parameters.getParameter(id);
        jassert(p != nullptr);
        return *p;
    }

    juce::AudioProcessorValueTreeState parameters;
};

// Host-side view of a processor: notifications and gestures per parameter id.
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostRecorder() override { processor.removeListener(this); }

    juce::String idAt(int index) const
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        return p != nullptr ? p->getParameterID() : juce::String();
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { ++changes[idAt(index)]; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[idAt(index)]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[idAt(index)]; }

    juce::AudioProcessor& processor;
    std::map<juce::String, int> changes, begins, ends;
};
