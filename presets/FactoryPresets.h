// The plug-in's 75 factory presets in 10 banks, in program order.
#pragma once

#include "PresetList.h"

#include <utility>
#include <vector>

namespace NimbetPresets
{
using Values = std::vector<std::pair<juce::String, float>>;

// The 75 presets; program k is element k - 1.
std::vector<tulo::Preset> make();

// ("glitter", glitter), ("swirl", swirl), ("bloom", bloom), ("mix", mix), stored unchanged.
Values nimbet(float glitter, float swirl, float bloom, float mix);

// Each moon's switch, and only for an amount above 0 its amount and its choice index. The shimmer
// and deep arguments are engine levels: stored as the parameter positions the engine turns back
// into them (shimmer^0.4, deep^(1/2.2)).
Values moons(float echo, int echoTime, float shimmer, int shimmerHeight, float deep, int deepTail);
} // namespace NimbetPresets
