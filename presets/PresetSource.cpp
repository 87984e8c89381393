// The preset pills' source: the factory presets and the user's own preset files joined.
#include "PresetSource.h"

#include "NimbetContent.h"
#include "PluginProcessor.h"
#include "PresetMenu.h"
#include "UserPresets.h"

// Joins factory and user presets into one menu, carries out the choice made in it, and supplies
// the functions a preset pill calls for its text, its changed mark, stepping and the menu. Most of
// these ask first whether a user preset is loaded and otherwise fall back on the factory source.
// The loaded name lives in the processor's state, while the content caches that preset's tree for
// the comparison.
juce::PopupMenu buildJoinedPresetMenu(NimbetProcessor& processor, const juce::StringArray& list)
{
    const auto user = UserPresets::loaded(processor);
    auto menu = tulo::buildPresetMenu(processor.presets, user.isNotEmpty() ? -1 : processor.getCurrentProgram());

    menu.addSeparator();
    menu.addSectionHeader("Your presets");

    if (list.isEmpty())
        menu.addItem(PresetMenuIds::none, "(none yet: Save As... keeps the sound you have now)", false, false);

    // Ids come from the position in the list: entry 0 gets 10000, entry 10000 gets 20000, and
    // entry 10001 skips the commands to 20004.
    for (int i = 0; i < list.size(); ++i)
        menu.addItem(PresetMenuIds::forUser(i), list[i], true, list[i] == user);

    menu.addSeparator();
    menu.addItem(PresetMenuIds::saveAs, "Save As...", true, false);

    if (user.isNotEmpty())
        menu.addItem(PresetMenuIds::remove, "Delete \"" + user + "\"", true, false);

    menu.addItem(PresetMenuIds::showFolder, "Show Presets Folder", true, false);
    return menu;
}

// The commands are tested by exact id first, because their ids lie above firstUser and would
// otherwise fall into the user preset branch. An id of 0 (menu dismissed) or below does nothing.
void handlePresetMenuResult(int id, NimbetProcessor& processor, NimbetContent& content,
                            const juce::StringArray& list)
{
    if (id <= 0)
        return;

    if (id == PresetMenuIds::showFolder)
    {
        // Finding the folder does not create it, so it is created before it is shown.
        const auto dir = UserPresets::folder();
        dir.createDirectory();
        dir.revealToUser();
    }
    else if (id == PresetMenuIds::remove)
    {
        content.askToDeletePreset();
    }
    else if (id == PresetMenuIds::saveAs)
    {
        content.askToSavePreset();
    }
    else if (id < PresetMenuIds::firstUser)
    {
        // Factory ids start at 1 and programs at 0: id 10 selects program 9.
        processor.setCurrentProgram(id - 1);
    }
    else
    {
        // The list was taken when the menu opened; a preset whose file has gone since loads nothing.
        const auto name = list[PresetMenuIds::userIndex(id)];
        // A StringArray gives an empty string for an index out of range, so an id that fits no
        // entry ends here.
        if (name.isNotEmpty())
            UserPresets::load(name, processor);
    }
}

tulo::family::PresetPill::Source presetSource(NimbetProcessor& processor, NimbetContent& content)
{
    // The closures below copy the functions they need out of this local, and test each one because
    // calling an empty std::function throws.
    auto factory = tulo::family::PresetPill::sourceFor(processor.presets);
    tulo::family::PresetPill::Source source;

    source.label = [&processor, factoryLabel = factory.label] {
        if (UserPresets::loaded(processor).isNotEmpty())
            return juce::String("Yours");
        return factoryLabel ? factoryLabel() : juce::String();
    };

    source.name = [&processor, factoryName = factory.name] {
        const auto user = UserPresets::loaded(processor);
        if (user.isNotEmpty())
            return user;
        return factoryName ? factoryName() : juce::String();
    };

    source.changed = [&processor, &content, factoryChanged = factory.changed] {
        const auto user = UserPresets::loaded(processor);
        if (user.isEmpty())
            return factoryChanged ? factoryChanged() : false;

        // The file is read once per name, not on each query. Code that rewrites or deletes a
        // preset file must clear this cache, as the save and delete dialogs do.
        if (user != content.cachedPresetName)
        {
            content.cachedPresetName = user;
            content.cachedPresetTree = UserPresets::read(user, processor);
        }

        // With no readable file there is nothing to compare with, so the sound counts as
        // unchanged.
        if (! content.cachedPresetTree.isValid())
            return false;

        for (auto* p : processor.getParameters())
        {
            // Parameters that loading leaves alone are skipped, or moving one would mark the
            // preset as changed.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
            if (parameter == nullptr || UserPresets::keptAsIs(parameter->paramID, processor))
                continue;
            // Both sides are normalised: 0.500 against 0.5005 still counts as equal, 0.500 against
            // 0.502 does not.
            if (std::abs(parameter->getValue() - UserPresets::targetIn(content.cachedPresetTree, *parameter)) > 0.001f)
                return true;
        }
        return false;
    };

    source.step = [&processor](int delta) {
        const auto list = UserPresets::names();
        const auto user = UserPresets::loaded(processor);

        if (user.isNotEmpty() && ! list.isEmpty())
        {
            const int n = list.size();
            const int index = list.indexOf(user);
            // Adding n before the remainder wraps backward steps: with 5 presets, -1 from index 0
            // gives 4. A delta below -n could leave a negative index. A loaded name that is not
            // listed counts as index 0.
            UserPresets::load(list[(delta + std::max(index, 0) + n) % n], processor);
            return;
        }

        const int n = processor.getNumPrograms();
        // The same wrap over the programs: -1 from program 0 gives the last one.
        processor.setCurrentProgram((delta + n + processor.getCurrentProgram()) % n);
    };

    source.showMenu = [&processor, &content](juce::Component& target) {
        // One list serves both the menu and its result, so an id keeps its meaning even if the
        // folder changes while the menu is open.
        const auto list = UserPresets::names();
        buildJoinedPresetMenu(processor, list)
            .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target),
                           [&processor, list, safeContent = juce::Component::SafePointer<NimbetContent>(&content),
                            safeTarget = juce::Component::SafePointer<juce::Component>(&target)](int id) {
                               // The editor may close while the menu is open, so content and
                               // target are each checked before use.
                               auto* owner = safeContent.getComponent();
                               if (id <= 0 || owner == nullptr)
                                   return;
                               handlePresetMenuResult(id, processor, *owner, list);
                               if (auto* t = safeTarget.getComponent())
                                   t->repaint();
                           });
    };

    return source;
}
