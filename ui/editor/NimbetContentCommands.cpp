// What the content's children ask of it: the message box, the TAIL menu, moon selection, undo, randomise
// and the view toggle.
#include "NimbetContent.h"

#include "Edition.h"
#include "Help.h"
#include "ParameterGesture.h"
#include "PluginProcessor.h"

#include <cmath>

void NimbetContent::showPopupMenu(juce::PopupMenu menu, juce::PopupMenu::Options options,
                                  std::function<void(int)> result)
{
    menu.showMenuAsync(options, std::move(result));
}

void NimbetContent::showAlert(const juce::MessageBoxOptions& options)
{
    // The null callback means nobody is told when the box closes, which is enough for a message
    // whose button decides nothing.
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

void NimbetContent::selectMoonFromScene(int moon)
{
    moonsPanel->select(moon);
}

juce::String NimbetContent::moonHelp(int moon)
{
    static const char* const texts[] = {
        "ECHO: echoes of your sound, sweeping left and right. TIME sets the gap.",
        "SHIMMER: your sound an octave or two up, in a bright space that climbs.",
        "DEEP: your sound an octave down, as a warm, dark glow underneath.",
        "GHOST: a backwards swell into each word. While it's on, VARELIN plays 1 second late.",
    };
    // Held to the table's ends, so -1 gives the ECHO text and 7 the GHOST text. The upper limit
    // has to follow the number of texts.
    return texts[juce::jlimit(0, 3, moon)];
}

void NimbetContent::moonSelected(int moon)
{
    processor.selectedMoon = moon;
    tulo::setHelp(*moonsPanel, "Moons", moonHelp(moon));
}

void NimbetContent::showTailMenu()
{
    auto* tail = processor.parameters.getParameter("tail");
    if (tail == nullptr)
        return;
    // The parameter stores a 0 to 1 value; converted back and rounded to the nearest whole number,
    // a result such as 0.9999 still ticks Normal.
    const int current = (int) std::nearbyint(tail->convertFrom0to1(tail->getValue()));

    juce::PopupMenu menu;
    menu.addSectionHeader("TAIL");
    // Item ids are the tail value plus one, because a menu reports 0 when it is dismissed.
    menu.addItem(1, "Short", true, current == 0);
    menu.addItem(2, "Normal (as BLOOM sets it)", true, current == 1);
    menu.addItem(3, "Endless", true, current == 2);

    // The result may come after the editor closed; it needs only the parameter, which the processor keeps.
    showMenu(std::move(menu), juce::PopupMenu::Options().withTargetComponent(knobs[2].get()), [tail](int id) {
        if (id < 1)
            return;
        // Undoes that offset: Endless, id 3, becomes tail value 2 and is then normalised for the
        // parameter.
        const float value = tail->convertTo0to1((float) (id - 1));
        // The value is read afresh, since it may have changed while the menu was open. Choosing
        // the setting already in force starts no gesture.
        if (std::abs(tail->getValue() - value) < 0.000001f)
            return;
        tulo::setAsGesture(*tail, value);
    });
}

void NimbetContent::undoLastChange()
{
    processor.undo();
    // Asked after the undo, which may have used up the last step.
    undoButton.setEnabled(processor.canUndo());
}

void NimbetContent::randomiseSound()
{
    // One generator for the program's whole run, so later clicks continue its sequence.
    static juce::Random random;
    processor.randomise(random);
}

void NimbetContent::toggleView()
{
    // The property is written before applyView runs, because that call takes the view to show from
    // it.
    if (! pedalEdition)
        processor.setStateProperty("pedalView", ! processor.isPedalView());
    applyView();
}
