// The scene view's text rules as pure functions.
#include "HeroText.h"

#include "Params.h"

#include <cmath>

namespace NimbetUI::heroText
{
// Only a null factory name gives "Default"; an empty one is returned as it is.
juce::String presetName(const juce::String& userPreset, const juce::String* factoryName)
{
    if (userPreset.isNotEmpty())
        return userPreset;
    if (factoryName != nullptr)
        return *factoryName;
    return "Default";
}

juce::String presetBank(const juce::String& userPreset, const juce::String* factoryBank)
{
    if (userPreset.isNotEmpty())
        return "YOURS";
    if (factoryBank == nullptr)
        return "INIT";
    // Without a colon the whole bank name is kept: "Factory: Pads " gives "PADS", and "Pads" does
    // too.
    const auto group = factoryBank->fromLastOccurrenceOf(":", false, false).trim().toUpperCase();
    return group.isEmpty() ? juce::String("INIT") : group;
}

juce::String hearing(float pitch, bool frozen)
{
    return hearing(heardNote(pitch, frozen));
}

int heardNote(float pitch, bool frozen)
{
    // Written as a negated comparison so that NaN fails it along with negative pitches; infinity
    // needs the separate test, as it cannot be rounded to a note.
    if (frozen || ! (pitch >= 0.0f) || ! std::isfinite(pitch))
        return -1;
    // Rounds to the nearest semitone before folding octaves: 61.6 becomes 62, pitch class 2.
    const long note = std::lround(pitch);
    return (int) (((note % 12) + 12) % 12);
}

juce::String hearing(int heard)
{
    if (heard < 0)
        return juce::String::fromUTF8("\xe2\x80\x94");
    // The value indexes the names directly, so it must be a pitch class of 0 to 11, as heardNote
    // returns.
    return Params::noteNames()[heard];
}

juce::String tail(float seconds, bool frozen)
{
    // Frozen takes precedence, and the seconds are then ignored.
    if (frozen)
        return juce::String::fromUTF8("\xe2\x88\x9e  frozen");
    return juce::String(seconds, 1) + " s";
}

float meterLevel(float peak)
{
    // Zero, negative and NaN peaks stop here, before the logarithm.
    if (! (peak > 0.0f))
        return 0.0f;
    const float db = std::max(20.0f * std::log10(peak), -100.0f);
    // A peak of 0.1 is -20 dB and gives 40 / 60, about 0.67; peaks above 1 stay at 1.
    return juce::jlimit(0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

juce::String percent(float normalised)
{
    // The amount is not clamped: 1.2 would read "120%".
    return juce::String(juce::roundToInt(100.0f * normalised)) + "%";
}

juce::String shimmerHeightName(float plainHeight)
{
    const int n = juce::roundToInt(plainHeight);
    // Everything below 1 after rounding, negatives included, reads as one octave, and everything
    // from 2 up as "Climb".
    if (n < 1)
        return "1 octave";
    return n == 1 ? "2 octaves" : "Climb";
}

juce::String stateLine(const juce::String& kind, float normalisedAmount)
{
    return kind + ", " + percent(normalisedAmount);
}

juce::String keyHeaderTitle(bool listening, bool chordOn, int chordMask, int lowestNote, int root, int scale)
{
    if (listening)
        return "LISTENING";
    // An empty chord mask falls through to the key even with chords on, so no title is asked for a
    // chord without notes.
    if (chordOn && chordMask != 0)
        return Params::chordTitle(chordMask, lowestNote).toUpperCase();
    return Params::keyTitle(root, scale);
}
} // namespace NimbetUI::heroText
