// The plug-in's editor: the content, scaled to the window by the family's zoomable editor base.
#pragma once

#include "NimbetContentHolder.h"
#include "ScaledEditor.h"

class NimbetProcessor;

class NimbetEditor : private NimbetContentHolder, public tulo::ScaledEditor
{
public:
    explicit NimbetEditor(NimbetProcessor& owner);
    ~NimbetEditor() override;

    void resized() override;
    // Only the sliver at the edges that the scaled content leaves is filled: the editor is opaque, so
    // nothing behind it (the host's or the standalone window's background) is painted under the content.
    void paint(juce::Graphics& g) override;

private:
    void showZoomOnSizeButton();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NimbetEditor)
};
