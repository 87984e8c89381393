// The preset menu's save and delete dialogs, opened on the editor content.
#include "NimbetContent.h"
#include "PluginProcessor.h"
#include "UserPresets.h"

namespace
{
// Asks for a name to save the present sound under, or for a yes before deleting the loaded user
// preset, and reports a failure in a message box. Nothing here blocks: each dialog returns at once
// and its work is done in a callback, which first checks that the editor content still exists.
// Both callbacks clear the content's cached preset and repaint it.
void tellUser(juce::Component& owner, const juce::String& title, const juce::String& message)
{
    // The empty function is given its full type to select the overload that takes a std::function;
    // a bare nullptr would fit the callback pointer overload too.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::InfoIcon)
                                     .withTitle(title)
                                     .withMessage(message)
                                     .withButton("OK")
                                     .withAssociatedComponent(&owner),
                                 std::function<void(int)>());
}
} // namespace

void NimbetContent::askToSavePreset()
{
    // A loaded user preset's name comes first, so saving again under it takes one key press.
    // Otherwise the factory name is offered: program 9 is element 8, "Monolith".
    auto suggestion = UserPresets::loaded(processor);
    if (suggestion.isEmpty())
    {
        const int current = processor.getCurrentProgram();
        suggestion = current >= 1 && current <= processor.presets.count()
                         ? processor.presets.presets[(size_t) (current - 1)].name
                         : juce::String("Default");
    }
    // "Default" stands for no preset, so the field starts empty.
    if (suggestion == "Default")
        suggestion = {};

    saveDialog = std::make_unique<juce::AlertWindow>("Save Preset",
                                                     "Save the sound you have now as a preset of your own:",
                                                     juce::MessageBoxIconType::NoIcon, this);
    saveDialog->addTextEditor("name", suggestion, {});
    saveDialog->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    saveDialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    if (auto* field = saveDialog->getTextEditor("name"))
        field->selectAll();

    // The last argument, false, keeps the window from deleting itself when dismissed: saveDialog
    // owns it, and the callback frees it.
    saveDialog->enterModalState(
        true,
        juce::ModalCallbackFunction::create([safe = juce::Component::SafePointer<NimbetContent>(this)](int result) {
            auto* content = safe.getComponent();
            if (content == nullptr)
                return;

            juce::String name;
            if (content->saveDialog != nullptr)
                if (auto* field = content->saveDialog->getTextEditor("name"))
                    name = field->getText().trim();
            // The name has to be read before this, since the text field goes with the window.
            // Cancel passes here too, so the window is freed either way.
            content->saveDialog.reset();

            if (result != 1 || name.isEmpty())
                return;

            // Saving over the loaded preset leaves its name as it was, and the cache is looked up
            // by name alone; without this the pills would go on comparing with the old file's
            // values.
            content->cachedPresetName = {};
            content->cachedPresetTree = {};

            // A name made only of characters that file names cannot hold would become a hidden file
            // with an empty name, which the list could never show or delete.
            if (! UserPresets::canHold(name))
            {
                tellUser(*content, "Could Not Save",
                         "The preset could not be saved: a file name cannot hold any character of\n" + name);
            }
            else if (! UserPresets::save(name, content->processor))
            {
                tellUser(*content, "Could Not Save",
                         "The preset could not be written to\n" + UserPresets::fileFor(name).getFullPathName());
            }
            content->repaint();
        }),
        false);
}

void NimbetContent::askToDeletePreset()
{
    const auto user = UserPresets::loaded(processor);
    if (user.isEmpty())
        return;

    // The name is captured by value, so the file deleted is the one named in the question.
    juce::AlertWindow::showAsync(
        juce::MessageBoxOptions()
            .withIconType(juce::MessageBoxIconType::QuestionIcon)
            .withTitle("Delete Preset")
            .withMessage("Delete \"" + user + "\"? The sound you have now stays as it is.")
            .withButton("Delete")
            .withButton("Cancel")
            .withAssociatedComponent(this),
        [safe = juce::Component::SafePointer<NimbetContent>(this), user](int result) {
            auto* content = safe.getComponent();
            if (content == nullptr || result != 1)
                return;

            const auto file = UserPresets::fileFor(user);
            // A failed delete counts only while the file is still there; one that has vanished
            // meanwhile is treated as deleted.
            if (! file.deleteFile() && file.exists())
            {
                // The file is still listed: it stays the loaded preset, and the user learns why.
                tellUser(*content, "Could Not Delete",
                         "The preset could not be deleted from\n" + file.getFullPathName());
            }
            else
            {
                // Forgets the name only; no parameter is set.
                content->processor.setStateProperty("userPreset", juce::String());
            }

            content->cachedPresetName = {};
            content->cachedPresetTree = {};
            content->repaint();
        });
}
