// Display names of the nine scale kinds, in the order of the "keyScale" choices.
#pragma once

#include <juce_core/juce_core.h>

namespace Nimbet
{
// "All notes", "Major", ... "Blues" for kinds 0..8; any other kind gives "All notes".
juce::String scaleName(int kind);
} // namespace Nimbet
