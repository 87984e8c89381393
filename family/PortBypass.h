// The bypass a plug-in wrapper drives from the host's on/off port on every block, passed on to the plug-in's own switch only when the port moves.
#pragma once

#include "SnappedBool.h"

#include <atomic>

namespace tulo
{
// JUCE's LV2 wrapper writes its "enabled" port into the bypass parameter with setValueNotifyingHost before every
// block, and every such call goes back to the host as a parameter event, changed or not. Handed to the wrapper in
// place of the switch itself, this parameter passes a change of the port on to the switch (whose listeners and
// host then hear of it once) and swallows the repeats. It belongs to no processor, so its own notifications reach
// no one. The switch keeps a value set through its own host parameter or the editor until the port moves again.
class PortBypass : public juce::AudioProcessorParameter
{
public:
    explicit PortBypass(SnappedBool& bypassSwitch);
    ~PortBypass() override;

    float getValue() const override;
    // Passes a port change (at least 0.5 is bypassed; NaN counts as not) on to the switch; a repeat does nothing.
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;

private:
    SnappedBool& target;
    // What the port last asked for; a host starts with the plug-in enabled.
    std::atomic<bool> portBypassed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PortBypass)
};
} // namespace tulo
