// What the content's children ask of it: the message box, the TAIL menu, moon selection, undo, randomise
// and the view toggle.
#include "NimbetContent.h"

#include "PluginProcessor.h"

void NimbetContent::showPopupMenu(juce::PopupMenu menu, juce::PopupMenu::Options options,
                                  std::function<void(int)> result)
{
    menu.showMenuAsync(options, std::move(result));
}

void NimbetContent::showAlert(const juce::MessageBoxOptions& options)
{
    juce::AlertWindow::showAsync(options, nullptr);
}

void NimbetContent::showMessage(const juce::String& text)
{
    showMessageBox(juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::InfoIcon)
                       .withTitle("VARELIN")
                       .withMessage(text)
                       .withButton("OK")
                       .withAssociatedComponent(this));
}
