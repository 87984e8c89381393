// The preset pills' source: the factory presets and the user's own preset files joined.
#pragma once

#include "PresetPill.h"

class NimbetProcessor;
class NimbetContent;

// Item ids of the joined preset menu, besides the factory ids 1 .. count + 1.
namespace PresetMenuIds
{
inline constexpr int none = -1;         // the disabled placeholder while there are no user presets
inline constexpr int firstUser = 10000; // user preset 0 of the list taken when the menu opened
inline constexpr int saveAs = 20001;
inline constexpr int remove = 20002;
inline constexpr int showFolder = 20003;
inline constexpr int afterCommands = 20004; // where user presets go on when more are listed than fit below saveAs

// How many user presets fit between firstUser and the first command.
inline constexpr int usersBeforeCommands = saveAs - firstUser;

// The item id of user preset `index` (0-based) of the list: firstUser + index while that stays below the
// commands, then on from afterCommands, so that no user preset ever takes a command's id.
constexpr int forUser(int index)
{
    return index < usersBeforeCommands ? firstUser + index : afterCommands + (index - usersBeforeCommands);
}

// The index of the user preset an item id stands for; -1 for the id of anything else.
constexpr int userIndex(int id)
{
    if (id >= firstUser && id < saveAs)
        return id - firstUser;
    if (id >= afterCommands)
        return usersBeforeCommands + (id - afterCommands);
    return -1;
}
} // namespace PresetMenuIds

// The menu of the joined source: the factory menu (nothing ticked while a user preset is loaded), then
// "Your presets" with the user's presets in `list` order, "Save As...", the delete item while a user preset
// is loaded, and "Show Presets Folder".
juce::PopupMenu buildJoinedPresetMenu(NimbetProcessor& processor, const juce::StringArray& list);

// What choosing `id` from that menu does; `list` is the user-preset list the menu was built from.
void handlePresetMenuResult(int id, NimbetProcessor& processor, NimbetContent& content,
                            const juce::StringArray& list);

// The source of one of the editor's pills. The processor and the content must outlive it: the content
// owns the pills, and the content holds the cache of the loaded user preset's file.
tulo::family::PresetPill::Source presetSource(NimbetProcessor& processor, NimbetContent& content);
