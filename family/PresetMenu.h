// The popup menu of a factory preset list, with the current preset ticked.
#pragma once

#include "PresetList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tulo
{
// Item ids: "Default" is 1, preset k is k + 1; ids above count + 1 are free for the caller.
// `current` 0 ticks "Default", k ticks preset k, anything else ticks nothing. A list whose flat
// form would exceed 30 rows puts each bank into a submenu; a shorter one uses section headers.
juce::PopupMenu buildPresetMenu(const PresetList& list, int current);
} // namespace tulo
