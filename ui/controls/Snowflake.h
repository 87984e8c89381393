// The freeze switch's icon: a snowflake of three crossed arms with chevrons at both ends.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI
{
// Nine open sub-paths, 20 units across; only its proportions matter (it is scaled when drawn).
juce::Path makeSnowflake();
} // namespace NimbetUI
