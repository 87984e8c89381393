// The scene view's text rules: the preset lines, the heard note, the tail, the meter scale, the KEY
// header's title and the bottom row's state lines, as pure functions.
#pragma once

#include <juce_core/juce_core.h>

namespace NimbetUI::heroText
{
// What is blooming: the user preset's name, else the factory preset's, else "Default".
juce::String presetName(const juce::String& userPreset, const juce::String* factoryName);

// The bank line: "YOURS" for a user preset, else the part of the factory bank after its last colon,
// trimmed, in capitals; "INIT" when that is empty or no factory preset is current.
juce::String presetBank(const juce::String& userPreset, const juce::String* factoryBank);

// The heard note's name from the tracked pitch, or a dash when nothing is heard or the sound is frozen.
juce::String hearing(float pitch, bool frozen);
// What hearing names: the heard pitch class (0 for C), or -1 for the dash.
int heardNote(float pitch, bool frozen);
// The name hearing gives a heardNote.
juce::String hearing(int heard);

// The reverb tail with one decimal and " s", or the endless frozen tail.
juce::String tail(float seconds, bool frozen);

// A peak level on the meters' 60 dB scale: 0 at -60 dBFS and below, 1 at 0 dBFS.
float meterLevel(float peak);

// A normalised amount as a whole percent, such as "40%".
juce::String percent(float normalised);

// The shimmer's height choice in words.
juce::String shimmerHeightName(float plainHeight);

// One state line of the bottom row: the kind's name, a comma and the amount's percent.
juce::String stateLine(const juce::String& kind, float normalisedAmount);

// The KEY header's title: LISTENING while the key is still being found, else a held chord in capitals,
// else the key in force.
juce::String keyHeaderTitle(bool listening, bool chordOn, int chordMask, int lowestNote, int root, int scale);
} // namespace NimbetUI::heroText
