// The texts the moons panel shows for each moon's kind: the kind's name and a short hint of what it does.
#pragma once

#include <juce_core/juce_core.h>

namespace NimbetUI::moonKinds
{
// Each takes a kind index and holds it to the moon's range first.
juce::String echoText(int index);
juce::String echoHint(int index);
juce::String shimmerText(int index);
juce::String shimmerHint(int index);
juce::String deepText(int index);
juce::String deepHint(int index);
juce::String ghostText(int index);
juce::String ghostHint(int index);
} // namespace NimbetUI::moonKinds
