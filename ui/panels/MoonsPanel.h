// The MOONS panel: the four moons listed with their LEDs, the selected moon's amount, switch and kind.
#pragma once

#include "BigKnob.h"
#include "PaintCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace NimbetUI
{
class MoonsPanel : public juce::Component
{
public:
    // One moon of the list: its texts, its amount knob and its switch and kind parameters.
    class Moon
    {
    public:
        Moon(MoonsPanel& panel, juce::AudioProcessorValueTreeState& state, const juce::String& name,
             const char* amountId, const char* onId, const char* kindId, const juce::String& kindLabel,
             std::function<juce::String(int)> kindText, std::function<juce::String(int)> kindHint);

        bool isOn() const { return onParameter->getValue() >= 0.5f; }
        // The kind in force, as the choice index.
        int kind() const;
        // The largest kind index.
        int lastKind() const;
        // The kind's text as the panel shows it, cut before " dotted" (the hint tells that part).
        juce::String shownKindText(int index) const;

        const juce::String name;
        const juce::String kindLabel;
        const std::function<juce::String(int)> kindText;
        const std::function<juce::String(int)> kindHint;
        BigKnob knob;
        juce::RangedAudioParameter* const onParameter;
        juce::RangedAudioParameter* const kindParameter;
        juce::ParameterAttachment onAttachment;
        juce::ParameterAttachment kindAttachment;

        JUCE_DECLARE_NON_COPYABLE(Moon)
    };

    using MenuShower = std::function<void(juce::PopupMenu, std::function<void(int)>)>;

    explicit MoonsPanel(juce::AudioProcessorValueTreeState& state);

    void add(juce::AudioProcessorValueTreeState& state, const juce::String& name, const char* amountId,
             const char* onId, const char* kindId, const juce::String& kindLabel,
             std::function<juce::String(int)> kindText, std::function<juce::String(int)> kindHint);

    // Selects the moon `index`, held to the list; shows only its knob, then tells onSelect.
    void select(int index);

    // The kind menu of the moon selected now: one item per kind (id = kind + 1), the present one ticked.
    juce::PopupMenu kindMenu() const;

    // Where row `index` of the list sits: its LED and name start at its left, 18 high.
    juce::Rectangle<float> row(int index) const;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void(int)> onSelect;
    std::vector<std::unique_ptr<Moon>> moons;
    int selected = 0;
    juce::Rectangle<float> listArea, kindArea, toggleArea;

    // Shows a menu and calls back with the chosen item id (0 when dismissed), possibly after the panel is
    // gone. The default shows it asynchronously at the mouse; tests replace it.
    MenuShower showMenu;

    // The panel's drawing (its knob draws itself), kept while the selection, the moons' switches and kinds,
    // what the mouse is over and the size stay.
    look::PaintCache cache;

private:
    // What the mouse at `mouse` lights: bit i for list row i, bit 8 the switch, bit 9 the kind's text.
    int hoverAt(juce::Point<float> mouse) const;
    void paintPanel(juce::Graphics& g, int hover);
    void openKindMenu();

    int shownHover = 0; // what the last mouse move found lit, so a move that lights nothing new repaints nothing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MoonsPanel)
};
} // namespace NimbetUI
