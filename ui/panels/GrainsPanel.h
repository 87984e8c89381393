// The pop-over panel of small knobs that set how the user's own sound is played.
#pragma once

#include "CloseButton.h"
#include "PaintCache.h"
#include "SmallKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class NimbetProcessor;

namespace NimbetUI
{
class GrainsPanel : public juce::Component
{
public:
    using SmallKnob = NimbetUI::SmallKnob;
    using CloseButton = NimbetUI::CloseButton;

    explicit GrainsPanel(NimbetProcessor& processor);

    // Adds one knob for the parameter `id`, with its label and help.
    void add(const char* id, const char* label, const char* name, const char* help);

    void paint(juce::Graphics& g) override;
    void resized() override;

    NimbetProcessor& processor;
    std::vector<std::unique_ptr<SmallKnob>> knobs;
    CloseButton closeButton;
    // The panel's background, lines and title, kept while the size and the knobs' rows stay.
    look::PaintCache cache;

private:
    void paintBackground(juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GrainsPanel)
};
} // namespace NimbetUI
