// The family window settings file: the zoom of each kind of editor, shared by every family editor.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tulo::settings
{
// The zoom stored under "zoom." + id, or `fallback` when it is missing or not a finite positive number
// (the file is shared and can be edited by hand).
double zoomFor(const juce::String& id, double fallback);

// Stores the zoom under "zoom." + id and writes the file at once, unless it already holds about that value.
void saveZoom(const juce::String& id, double zoom);

namespace detail
{
// The process-wide window settings file, read once when first used.
juce::PropertiesFile& windowFile();
} // namespace detail
} // namespace tulo::settings
