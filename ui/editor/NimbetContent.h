// The editor's root component: the family chrome, the KEY panel and the layout of the scene and pedal views.
#pragma once

#include "AboutPanel.h"
#include "BigKnob.h"
#include "BigSwitch.h"
#include "BypassButton.h"
#include "EnginePicture.h"
#include "Footer.h"
#include "FrameValve.h"
#include "Header.h"
#include "Hero.h"
#include "KeyPicker.h"
#include "LockButton.h"
#include "MoonsPanel.h"
#include "OutputKnob.h"
#include "PaintCache.h"
#include "PointerWatch.h"
#include "Palette.h"
#include "PedalView.h"
#include "PresetPill.h"
#include "RandomButton.h"
#include "UndoButton.h"
#include "ViewButton.h"
#include "WindowList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class NimbetProcessor;

class NimbetContent : public juce::Component, public juce::FileDragAndDropTarget, private juce::Timer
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

    // One frame: follows "pedalView", runs the shown view's frame, then refreshes the bloom knob's tail
    // caption, the undo button and the KEY panel's title, subtitle and chips.
    void tick();

    // The frame timer (33 ms, 100 ms while nobody can see the window): one frame through the frame-cost
    // valve, which skips every other one while engaged; the first frame after the window shows again is
    // never skipped. It also looks for the processor's follow-up first, whose own timer rests meanwhile.
    void timerCallback() override;

    static constexpr int seenFrameMs = 33;
    static constexpr int unseenFrameMs = 100;
    // The frame timer's interval in milliseconds; 0 while it is stopped.
    int frameInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    // Sound-file drop: one WAV, AIFF, FLAC, MP3 or Ogg file becomes the user's sound.
    static bool isSoundFile(const juce::String& path);
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // Open the About panel or the key picker over the whole content; each replaces one already shown and
    // goes on a later pass of the message loop once it asks to close.
    void showAbout();
    void showKeyPicker();

    // The commands the children run.
    // Shows a text in an asynchronous message box titled "VARELIN" with an information icon and "OK".
    void showMessage(const juce::String& text);
    // The scene chose a moon: the moons panel selects it (held to its list) and tells moonSelected.
    void selectMoonFromScene(int moon);
    // The moons panel chose a moon: the processor remembers it and the panel's help names it.
    void moonSelected(int moon);
    // The bloom knob's caption: a menu of the three tail lengths, the present one ticked.
    void showTailMenu();
    // Takes back the last change, then enables the undo button only while more can be taken back.
    void undoLastChange();
    // Rolls a new sound with one generator kept for the program's whole run.
    void randomiseSound();
    // Switches between the scene and the pedal view ("pedalView"); the pedal edition only re-applies its view.
    void toggleView();
    // The moons panel's help text for a moon, held to 0..3.
    static juce::String moonHelp(int moon);

    // What the About panel shows: name, tagline, version and the review page; the tips stay empty.
    static tulo::family::AboutPanel::Info aboutInfo();

    // The preset menu's dialogs: ask for a name and save the present sound; ask before deleting the
    // loaded user preset's file.
    void askToSavePreset();
    void askToDeletePreset();

    static constexpr int sceneWidth = 1300;
    static constexpr int pedalWidth = 460;
    static constexpr int viewHeight = 830;

    std::function<void(int, int)> onViewSize;          // the new unscaled size after a view was applied
    std::function<void(juce::Component&)> onSizeMenu;  // the footer's size button was clicked
    std::function<void(bool)> onSeenChange;            // a frame found the window seen (true) or unseen again

    // How the content shows its pop-up menus and message boxes, both asynchronously; tests replace them to
    // run without a display. A menu's result gets the chosen item id, 0 when dismissed.
    std::function<void(juce::PopupMenu, juce::PopupMenu::Options, std::function<void(int)>)> showMenu { showPopupMenu };
    std::function<void(const juce::MessageBoxOptions&)> showMessageBox { showAlert };

    NimbetProcessor& processor;
    const tulo::family::Palette palette;

    // The cache of the pills' changed test. Declared before the pills, which poll their source as soon as
    // they are made and so may fill it during the header's construction.
    juce::String cachedPresetName;       // the user preset whose file the pills' source read last
    juce::ValueTree cachedPresetTree;    // what UserPresets::read kept of that file; invalid when unread or unreadable

    tulo::family::Header header;
    std::unique_ptr<tulo::family::AboutPanel> aboutPanel;
    // The pointer over the scene view as its mouse events last told it, for the frame's hover (made before the
    // view, which holds it as a listener, and so gone after it).
    tulo::PointerWatch pointerWatch;
    NimbetUI::Hero hero;
    std::unique_ptr<NimbetUI::KeyPicker> keyPicker;
    std::unique_ptr<juce::AlertWindow> saveDialog;

    // The scene view's controls.
    std::vector<std::unique_ptr<NimbetUI::BigKnob>> knobs; // glitter, swirl, bloom, massive, mix, duck, tone
    std::unique_ptr<NimbetUI::LockButton> lockButton;
    NimbetUI::UndoButton undoButton;
    NimbetUI::RandomButton randomButton;
    std::unique_ptr<NimbetUI::BypassButton> bypassButton;
    std::unique_ptr<NimbetUI::OutputKnob> outputKnob;
    std::unique_ptr<NimbetUI::BigSwitch> freezeSwitch;
    std::unique_ptr<NimbetUI::MoonsPanel> moonsPanel;

    tulo::family::Footer footer;
    NimbetUI::PedalView pedalView;
    tulo::family::PresetPill pedalPill;
    NimbetUI::ViewButton viewButton;
    bool pedalShown = false;

    // Invisible carriers of the KEY panel's help; clicks pass through them to the content.
    juce::Component keyZone, autoZone, drumsZone, chordsZone, playZone, allOnZone;

    juce::Rectangle<int> knobPanel, headerArea, autoChip, drumsChip, chordsChip, titleArea, playChip, allOnChip;
    bool picksActive = false;
    juce::String title, subtitle;
    bool keyAuto = true, drumsIn = false, chords = false, midiRecent = false, play = false;
    double lastTick = 0.0;
    int dividerX = 0;
    // Whether the last frame found the content in a window nobody can see; such a frame draws nothing, and
    // the periodic work around it slows or stops until a frame finds the window seen again.
    bool windowHidden = false;

    // The frame's clock in milliseconds (the high-resolution counter); tests replace it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Whether other windows cover the content's window completely, asked of the window system every 300 ms.
    tulo::windowlist::CoverWatch coverWatch { 300.0, [this] { return clock(); } };

    tulo::FrameValve frameValve;

    // The knob row's panel and the KEY panel as last drawn, kept while their size and contents stay.
    NimbetUI::look::PaintCache knobPanelCache, keyPanelCache;

private:
    void paintPanelBack(juce::Graphics& g, juce::Rectangle<int> panel);
    void paintKeyPanel(juce::Graphics& g);
    // The pedal view's part of a frame (the scene view stays untouched while it is hidden).
    void pedalFrame(float dt);
    // The scene view's part of a frame: the picture copied into the scene view and faded while no fresh
    // blocks arrive (or while bypassed), the view's easing, the particle model and, when `drawn`, the
    // sample strip and the repaint.
    void sceneFrame(float dt, bool drawn);
    // Whether nobody can see the content's window: hidden, minimised, unmapped or covered by other windows.
    bool windowUnseen();
    // The frame timer's rate, the preset pills' and the help strip's polling and the processor's picture
    // rate, after the window was found seen or unseen; a pill of the view not shown polls nothing.
    void applySeen();
    void refreshTailCaption();
    void refreshUndoButton();
    void refreshKeyHeader();
    void layOutScene();
    void layOutPedal();
    void toggle(const char* parameterId, bool shownState);
    void addControls();
    void layOutHeaderRow();
    void layOutKnobs();
    void showOverlay(juce::Component& overlay);
    static void showPopupMenu(juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void(int)> result);
    static void showAlert(const juce::MessageBoxOptions& options);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NimbetContent)
};
