// The family's preset selector: previous and next zones at its ends, bank label and name between them.
#pragma once

#include "Palette.h"
#include "PausableTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tulo
{
class PresetList;

namespace family
{
namespace detail
{
// A small open chevron centred at `centre`: direction -1 points left, +1 right, 0 down.
void drawChevron(juce::Graphics& g, juce::Point<float> centre, int direction, juce::Colour colour);
} // namespace detail

class PresetPill : public juce::Component, private PausableTimer
{
public:
    // What the pill reads and drives; any member may be empty, and the pill then skips that call.
    struct Source
    {
        std::function<juce::String()> label;             // short bank label shown before the name
        std::function<juce::String()> name;              // the current preset's name
        std::function<bool()> changed;                   // the sound differs from the current preset
        std::function<void(int)> step;                   // load the previous (-1) or next (+1) preset
        std::function<void(juce::Component&)> showMenu;  // show the preset menu at the component
    };

    // The source over a plain factory list; the list must outlive it.
    static Source sourceFor(PresetList& list);

    PresetPill(const Palette& palette, Source source);
    ~PresetPill() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // Reads the source again, as the 200 ms timer does.
    void poll() { timerCallback(); }

    // Stops reading the source (a pill nobody can see); resumed, it reads it again at once.
    using PausableTimer::setPaused;
    using PausableTimer::isPaused;

    const juce::String& getShownName() const { return shownName; }
    const juce::String& getShownLabel() const { return shownLabel; }

    int style = 0; // 0 boxed, 1 bare

private:
    enum class Zone { none, left, middle, right };
    Zone hoverZone() const;
    void paintBoxed(juce::Graphics& g, Zone zone);
    void paintBare(juce::Graphics& g, Zone zone);
    void timerCallback() override;

    const Palette& palette;
    Source source;
    juce::String shownName;
    juce::String shownLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetPill)
};
} // namespace family
} // namespace tulo
