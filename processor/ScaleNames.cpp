// Display names of the nine scale kinds.
#include "ScaleNames.h"

namespace Nimbet
{
juce::String scaleName(int kind)
{
    static const char* const names[] = { "All notes",      "Major",           "Minor",
                                         "Dorian",         "Mixolydian",      "Harmonic minor",
                                         "Major pentatonic", "Minor pentatonic", "Blues" };
    return names[(kind >= 0 && kind <= 8) ? kind : 0];
}
} // namespace Nimbet
