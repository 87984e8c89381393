// Where and how the family's shared settings files are kept.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tulo::detail
{
// The options both family settings files use; `applicationName` is the file's name without suffix.
juce::PropertiesFile::Options settingsOptions(const juce::String& applicationName);

// The file for those options: ~/Library/Application Support/dorudovir/<name>.settings on macOS,
// ~/.config/dorudovir/<name>.settings elsewhere.
juce::File settingsFile(const juce::PropertiesFile::Options& options);

// Writes the file at once, creating its folder first when missing. False when it could not be written.
bool saveNow(juce::PropertiesFile& properties);

// The file's modification time in milliseconds since 1970, 0 when it does not exist.
juce::int64 modificationTime(const juce::File& file);
} // namespace tulo::detail
