// The family's plug-in editor base: one content component laid out at a fixed base size and scaled as a whole.
#pragma once

#include "HostWindows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tulo
{
namespace detail
{
// The largest of the wanted zoom and the steps 1.0, 0.9, 0.85, 0.75, 0.6 (each applied only while the
// content does not fit) at which base × zoom fits 95 % of the user area's width and its height less 80.
double fitZoom(double wanted, int baseWidth, int baseHeight, juce::Rectangle<int> userArea);
} // namespace detail

class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    // The content must already have its final unscaled size. The zoom saved for `settingsId` (0.9 when none)
    // is reduced until the editor fits the main display, without overwriting the saved zoom.
    ScaledEditor(juce::AudioProcessor& processor, juce::Component& content, juce::String settingsId,
                 double minZoom, double maxZoom);
    ~ScaledEditor() override;

    void resized() override;

    // The wanted zoom reduced until the editor fits the main display; never below minZoom.
    double fitted(double wanted);

    // Re-bases the editor on a new unscaled content size (a view switch): the saved zoom, or the present
    // one when none is saved, fitted to the display.
    void setBaseSize(int width, int height);

    // The zoom steps within range, the present one ticked; each item resizes the editor while it exists.
    juce::PopupMenu buildSizeMenu();
    void showSizeMenu(juce::Component& target);

    double currentZoom() const { return getWidth() / (double) baseWidth; }

protected:
    juce::Component* content;
    juce::String settingsId;
    double minZoom, maxZoom;
    int baseWidth = 1, baseHeight = 1;
    bool justFitted = false; // the last fitted() measured the display: the resize applying it saves nothing
    juce::ComponentBoundsConstrainer constrainer;
    hostwindows::KeepClickable keepClickable;

private:
    void applyLimits();
    void applyZoom(double zoom);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScaledEditor)
};
} // namespace tulo
