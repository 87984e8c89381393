// The plug-in's host parameters and the naming functions for notes, keys and chords.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Params
{
// Every host parameter in host order: 53 in the full edition, 40 in the pedal edition
// (which has no note picks). New parameter objects on every call.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Id of note pick 0..11 ("pick0" .. "pick11"); an index outside that gives an empty text.
juce::String pickId(int index);

// The twelve note names by pitch class, with the sharp and flat signs ("C", "C♯", ... "B").
const juce::StringArray& noteNames();

// "ALL NOTES" for scale 0, else the root's note name and the upper-cased scale name.
juce::String keyTitle(int root, int scale);

// The chord a pitch-class mask makes, read from the lowest held pitch class where it fits
// (such as "C MAJOR / E"); the note names joined by two blanks when no chord shape matches.
juce::String chordTitle(int mask, int lowest);

// The names of a key's notes in the order of its degrees, spelled for that key: seven-note scales give
// every letter once (with double sharps or flats where the key needs them), pentatonic and blues scales
// take sharps or flats from their major reference, and "All notes" gives `noteNames`.
juce::StringArray scaleNoteNames(int root, int scale);
} // namespace Params
