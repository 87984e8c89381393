// The family footer bar: the help strip and the window-size button.
#pragma once

#include "InfoStrip.h"
#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tulo::family
{
class Footer : public juce::Component
{
public:
    // Shows "SIZE" and the zoom in percent; the owner writes `percent` and repaints the button.
    class SizeButton : public juce::Button
    {
    public:
        explicit SizeButton(const Palette& palette);
        ~SizeButton() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        const Palette& palette;
        int percent = 100;
    };

    // The help strip looks for help inside `root`.
    Footer(juce::Component& root, const Palette& palette);
    ~Footer() override;

    void resized() override;

    std::function<void(juce::Component&)> onSize; // called with the size button when it is clicked
    const Palette& palette;
    InfoStrip strip;
    SizeButton size;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Footer)
};
} // namespace tulo::family
