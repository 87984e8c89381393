// The popup menu of a factory preset list, with the current preset ticked.
#include "PresetMenu.h"

namespace tulo
{
namespace
{
// Builds the menu in one of two shapes, chosen by counting rows before the first item goes in.
// Both walk the presets in list order and start a new section or submenu wherever the bank
// changes.
constexpr int maximumFlatRows = 30;

int countBankRuns(const std::vector<Preset>& presets)
{
    // Counts changes of bank, not distinct banks: A, A, B, A gives 3, as the flat menu would
    // repeat the header of A. Leading presets without a bank add nothing.
    int runs = 0;
    juce::String bank;
    for (const auto& preset : presets)
    {
        if (preset.bank != bank)
        {
            bank = preset.bank;
            ++runs;
        }
    }
    return runs;
}

void addPreset(juce::PopupMenu& menu, const Preset& preset, int number, int current)
{
    // PopupMenu reports 0 when it is dismissed, so the shift by one keeps that id off every item.
    menu.addItem(number + 1, preset.name, true, number == current);
}
} // namespace

juce::PopupMenu buildPresetMenu(const PresetList& list, int current)
{
    const auto& presets = list.presets;
    const int count = (int) presets.size();
    // With Default as the extra row, 26 presets in 3 runs make 30 and stay flat, while 27 make 31
    // and use submenus.
    const bool useSubmenus = count + countBankRuns(presets) + 1 > maximumFlatRows;

    juce::PopupMenu menu;
    menu.addItem(1, "Default", true, current == 0);

    juce::String bank;

    if (! useSubmenus)
    {
        for (int number = 1; number <= count; ++number)
        {
            const auto& preset = presets[(size_t) (number - 1)];
            if (preset.bank != bank)
            {
                bank = preset.bank;
                menu.addSectionHeader(bank);
            }
            addPreset(menu, preset, number, current);
        }
        return menu;
    }

    menu.addSeparator();
    juce::PopupMenu pending;

    for (int number = 1; number <= count; ++number)
    {
        const auto& preset = presets[(size_t) (number - 1)];
        if (preset.bank != bank)
        {
            if (bank.isNotEmpty())
                menu.addSubMenu(bank, pending, true);
            pending = juce::PopupMenu();
            bank = preset.bank;
        }

        if (bank.isNotEmpty())
        {
            addPreset(pending, preset, number, current);
        }
        else
        {
            addPreset(menu, preset, number, current);
            menu.addSeparator();
        }
    }

    // The loop adds a bank's submenu only when the next bank begins, so the last one is still
    // pending here.
    if (bank.isNotEmpty())
        menu.addSubMenu(bank, pending, true);

    return menu;
}
} // namespace tulo
