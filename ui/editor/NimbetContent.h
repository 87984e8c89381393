// The editor's root component: the family chrome, the KEY panel and the layout of the scene and pedal views.
#pragma once

#include "AboutPanel.h"
#include "Footer.h"
#include "FrameValve.h"
#include "Header.h"
#include "Palette.h"
#include "PedalView.h"
#include "PresetPill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class NimbetProcessor;

class NimbetContent : public juce::Component, private juce::Timer
{
public:
    explicit NimbetContent(NimbetProcessor& processor);
    ~NimbetContent() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // Shows the view that "pedalView" names (always the pedal view in the pedal edition), re-sizes the
    // content to it and tells onViewSize.
    void applyView();

    // One frame: follows "pedalView" and refreshes the KEY panel's title, subtitle and chips.
    void tick();

    // Opens the About panel over the whole content.
    void showAbout();

    // The preset menu's dialogs: ask for a name and save the present sound; ask before deleting the
    // loaded user preset's file.
    void askToSavePreset();
    void askToDeletePreset();

    static constexpr int sceneWidth = 1300;
    static constexpr int pedalWidth = 460;
    static constexpr int viewHeight = 830;

    std::function<void(int, int)> onViewSize;          // the new unscaled size after a view was applied
    std::function<void(juce::Component&)> onSizeMenu;  // the footer's size button was clicked

    NimbetProcessor& processor;
    const tulo::family::Palette palette;

    // The cache of the pills' changed test. Declared before the pills, which poll their source as soon as
    // they are made and so may fill it during the header's construction.
    juce::String cachedPresetName;       // the user preset whose file the pills' source read last
    juce::ValueTree cachedPresetTree;    // that file's tree; invalid when unread or unreadable

    tulo::family::Header header;
    std::unique_ptr<tulo::family::AboutPanel> aboutPanel;
    std::unique_ptr<juce::AlertWindow> saveDialog;

    tulo::family::Footer footer;
    NimbetUI::PedalView pedalView;
    tulo::family::PresetPill pedalPill;
    bool pedalShown = false;

    // Invisible carriers of the KEY panel's help; clicks pass through them to the content.
    juce::Component keyZone, autoZone, drumsZone, chordsZone, playZone, allOnZone;

    juce::Rectangle<int> knobPanel, headerArea, autoChip, drumsChip, chordsChip, titleArea, playChip, allOnChip;
    bool picksActive = false;
    juce::String title, subtitle;
    bool keyAuto = true, drumsIn = false, chords = false, midiRecent = false, play = false;
    double lastTick = 0.0;
    int dividerX = 0;

    tulo::FrameValve frameValve;

private:
    void timerCallback() override;
    void layOutScene();
    void layOutPedal();
    void toggle(const char* parameterId, bool shownState);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NimbetContent)
};
