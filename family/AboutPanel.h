// The family's About card, shown over the whole editor: wordmark, name, version, tips and a review link.
#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tulo::family
{
class AboutPanel : public juce::Component
{
public:
    struct Info
    {
        juce::String name;
        juce::String tagline;
        juce::String version;
        juce::String tips;
        juce::String reviewUrl; // the review page on the maker's web site; no link when empty
    };

    AboutPanel(const Palette& palette, Info info);
    ~AboutPanel() override;

    // The card: 520 wide, 230 + tipsHeight() high, centred in the panel.
    juce::Rectangle<float> card() const;
    // The card less 32 at the left and right and 28 at the top and bottom.
    juce::Rectangle<float> contentArea() const;
    float tipsHeight() const;
    juce::Rectangle<float> reviewLink() const;

    bool isLinkHovered() const { return linkHover; }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

    std::function<void()> onClose; // the user dismissed the panel (Escape, or a click outside the card)

    // Opens the review page; the default hands it to the user's web browser. Failure is ignored.
    std::function<void(const juce::URL&)> openLink;

private:
    bool linkHit(juce::Point<float> position) const;

    bool linkHover = false;
    const Palette& palette;
    Info info;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutPanel)
};
} // namespace tulo::family
