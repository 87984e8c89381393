// The user's own preset files: where they live, their names, loading one, and which one is loaded.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class NimbetProcessor;

namespace UserPresets
{
// ~/.config/Veltmark/VARELIN/Presets, the same for both editions; finding it never creates it.
juce::File folder();

// The extension of every preset file, ".varelinpreset".
const juce::String& extension();

// The file a preset of that name lives in: the trimmed name made a legal file name, plus the extension.
juce::File fileFor(const juce::String& name);

// Whether a file of that name can hold a preset that the list can show: false when the legal file name
// would be empty or blank (the name was blank, or held only characters that file names cannot hold).
bool canHold(const juce::String& name);

// The names of the preset files directly in the folder, in natural order (Pad 2 before Pad 10, case
// ignored); empty when the folder does not exist.
juce::StringArray names();

// The preset file of that name as the tree its targets are found in: of the root's children only the first
// whose "id" names each parameter of the processor, the one targetIn finds, so searching it costs the same
// whatever else the file holds. Invalid when the file is missing, unreadable, not well-formed XML, or nested
// deeper or written otherwise than ShallowXml reads (a file this program saved always reads).
juce::ValueTree read(const juce::String& name, const NimbetProcessor& processor);

// Applies the preset file of that name to the parameters and remembers the name in "userPreset".
// A missing or unreadable file changes nothing.
void load(const juce::String& name, NimbetProcessor& processor);

// The state property "userPreset": the preset loaded or saved last, empty when none.
juce::String loaded(const NimbetProcessor& processor);

// Writes the present sound (the parameter state without "userPreset" and "pedalView") to fileFor(name),
// creating the folder when missing and replacing a file of that name; on success sets "userPreset" to the
// file's name without extension. Returns whether the file was written; the parameters are not touched.
bool save(const juce::String& name, NimbetProcessor& processor);

// Whether a user preset leaves this parameter alone.
bool keptAsIs(const juce::String& id, const NimbetProcessor& processor);

// The normalised value the preset tree gives this parameter: the first child whose "id" matches, its
// "value" snapped to the parameter's range; the parameter's default when no child matches or the value
// is not a finite number.
float targetIn(const juce::ValueTree& preset, const juce::RangedAudioParameter& parameter);
} // namespace UserPresets
