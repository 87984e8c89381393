// The plug-in's editor: the content, scaled to the window by the family's zoomable editor base.
#include "NimbetEditor.h"

#include "Edition.h"
#include "PluginProcessor.h"

NimbetEditor::NimbetEditor(NimbetProcessor& owner)
    : NimbetContentHolder(owner),
      tulo::ScaledEditor(owner, heldContent, pedalEdition ? "VARELIN Pedal" : "VARELIN", 0.6, 1.6)
{
    heldContent.onSizeMenu = [this](juce::Component& button) { showSizeMenu(button); };
    heldContent.onViewSize = [this](int width, int height) {
        setBaseSize(width, height);
        showZoomOnSizeButton();
    };
    showZoomOnSizeButton();
    heldContent.processor.editorOpen.store(true);
}

NimbetEditor::~NimbetEditor()
{
    heldContent.processor.editorOpen.store(false);
}

void NimbetEditor::resized()
{
    tulo::ScaledEditor::resized();
    showZoomOnSizeButton();
}

void NimbetEditor::showZoomOnSizeButton()
{
    heldContent.footer.size.percent = juce::roundToInt(100.0 * getWidth() / baseWidth);
    heldContent.footer.size.repaint();
}
