// The bypass driven from the host's on/off port.
#include "PortBypass.h"

namespace tulo
{
// Forwards value, name, text and default queries to the switch and answers the step and type
// queries itself, while setValue compares each write with the last port state and touches the
// switch only on a change.
PortBypass::PortBypass(SnappedBool& bypassSwitch) : target(bypassSwitch) {}

PortBypass::~PortBypass() = default;

float PortBypass::getValue() const
{
    return target.getValue();
}

void PortBypass::setValue(float newValue)
{
    const bool bypassed = newValue >= 0.5f;
    // The exchange stores the new port state and returns the old one in a single step. After a
    // write of 1.0, a further 0.7 also means bypassed and returns here.
    if (portBypassed.exchange(bypassed) == bypassed)
        return;
    if (target.get() != bypassed)
        target.setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
}

float PortBypass::getDefaultValue() const
{
    return target.getDefaultValue();
}

juce::String PortBypass::getName(int maximumStringLength) const
{
    return target.getName(maximumStringLength);
}

juce::String PortBypass::getLabel() const
{
    return target.getLabel();
}

juce::String PortBypass::getText(float normalisedValue, int maximumStringLength) const
{
    return target.getText(normalisedValue, maximumStringLength);
}

float PortBypass::getValueForText(const juce::String& text) const
{
    return target.getValueForText(text);
}

int PortBypass::getNumSteps() const
{
    return 2;
}

bool PortBypass::isDiscrete() const
{
    return true;
}

bool PortBypass::isBoolean() const
{
    return true;
}
} // namespace tulo
