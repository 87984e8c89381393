// The plug-in's editor: the content, scaled to the window by the family's zoomable editor base.
#include "NimbetEditor.h"

#include "Edition.h"
#include "NimbetColours.h"
#include "PluginProcessor.h"

#include <cmath>

NimbetEditor::NimbetEditor(NimbetProcessor& owner)
    : NimbetContentHolder(owner),
      tulo::ScaledEditor(owner, heldContent, pedalEdition ? "VARELIN Pedal" : "VARELIN", 0.6, 1.6)
{
    heldContent.onSizeMenu = [this](juce::Component& button) { showSizeMenu(button); };
    heldContent.onViewSize = [this](int width, int height) {
        setBaseSize(width, height);
        showZoomOnSizeButton();
    };
    // Nobody clicks an editor nobody can see: the host-window watch rests meanwhile.
    heldContent.onSeenChange = [this](bool seen) { keepClickable.setPaused(! seen); };
    showZoomOnSizeButton();
    setOpaque(true);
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

void NimbetEditor::paint(juce::Graphics& g)
{
    // The whole pixels the content covers: it fills its own area, and a pixel it covers only in part is filled
    // here first.
    const auto covered = heldContent.getBounds().toFloat().transformedBy(heldContent.getTransform());
    const int left = (int) std::ceil(covered.getX()), top = (int) std::ceil(covered.getY());
    const int right = (int) std::floor(covered.getRight()), bottom = (int) std::floor(covered.getBottom());
    if (right > left && bottom > top)
        g.excludeClipRegion({ left, top, right - left, bottom - top });
    if (! g.isClipEmpty())
        g.fillAll(NimbetUI::colours::window);
}

void NimbetEditor::showZoomOnSizeButton()
{
    heldContent.footer.size.percent = juce::roundToInt(100.0 * getWidth() / baseWidth);
    heldContent.footer.size.repaint();
}
