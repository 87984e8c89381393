// The texts the moons panel shows for each moon's kind: the kind's name and a short hint of what it does.
#include "MoonKinds.h"

#include "Deep.h"
#include "Echo.h"
#include "Ghost.h"

namespace NimbetUI::moonKinds
{
// Maps a moon's kind index to its name and hint. The echo, deep and ghost names come from their
// engine classes, while the shimmer names and the hints are written here.
juce::String echoText(int index)
{
    return Nimbet::Echo::timeName(juce::jlimit(0, 7, index));
}

juce::String echoHint(int index)
{
    const int i = juce::jlimit(0, 7, index);
    if (i == Nimbet::Echo::unwindChoice)
        return "quick repeats that slow down";
    // The hint follows the wording of the name, so renaming a dotted time changes its hint too.
    return echoText(i).contains("dotted") ? "dotted, in time with the song" : "in time with the song";
}

juce::String shimmerText(int index)
{
    if (index <= 0)
        return "1 octave";
    // The comparisons do the limiting: below 0 reads as 0 and above 2 as "Climb".
    return index == 1 ? "2 octaves" : "Climb";
}

juce::String shimmerHint(int index)
{
    return index >= 2 ? "an octave up, swelling higher and higher" : "up, rising a little as it hangs";
}

juce::String deepText(int index)
{
    return Nimbet::Deep::tailName(juce::jlimit(0, 4, index));
}

juce::String deepHint(int index)
{
    // One hint per tail, in the order of the tail indexes; the limit below must match this list's
    // length.
    static const char* const hints[] = { "an octave down, tight under you", "an octave down, blooming",
                                         "an octave down, clean: just weight", "a long dark space that slowly heaves",
                                         "two octaves down: huge" };
    return hints[juce::jlimit(0, 4, index)];
}

juce::String ghostText(int index)
{
    return Nimbet::Ghost::kindName(juce::jlimit(0, 2, index));
}

juce::String ghostHint(int)
{
    return "on: plays 1 s late";
}
} // namespace NimbetUI::moonKinds
