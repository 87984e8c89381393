// The family header bar: wordmark, product name and tagline, preset pill and the About button.
#pragma once

#include "Palette.h"
#include "PresetPill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tulo::family
{
// The round "i" button that opens the About panel.
class InfoButton : public juce::Button
{
public:
    explicit InfoButton(const Palette& palette);
    ~InfoButton() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    const Palette& palette;
};

class Header : public juce::Component
{
public:
    Header(const Palette& palette, juce::String name, juce::String tagline, PresetPill::Source source);
    ~Header() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onInfo; // called when the info button is clicked
    int style = 0;                 // the only style there is
    const Palette& palette;
    juce::String name;
    juce::String tagline;
    PresetPill pill;
    InfoButton info;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Header)
};
} // namespace tulo::family
