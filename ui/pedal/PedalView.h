// The pedal view: an effects pedal drawn from embedded artwork, with six knobs, three three-way switches,
// two footswitches with their LEDs, and a name plate that sets the key from the note being played.
#pragma once

#include "Footswitch.h"
#include "PaintCache.h"
#include "PedalKnob.h"
#include "PedalToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class NimbetProcessor;

namespace NimbetUI
{
class PedalView : public juce::Component
{
public:
    explicit PedalView(NimbetProcessor& processor);

    // One frame: repaints what changed, reads the playing note and key root, runs the key-set blink and
    // keeps the name plate's help current. `seconds` is the time since the last frame.
    void tick(float seconds);

    // The moon shown on the MOON switch: 0 echo, 1 shimmer, 2 deep.
    int moon() const;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The area knob `index` repaints: its film frame joined with its hit area.
    juce::Rectangle<int> knobArea(int index) const;

    // Where knob `index`'s film frame is drawn, in whole view pixels.
    static juce::Rectangle<int> knobFrameArea(int index);

    static constexpr int viewWidth = 460;
    static constexpr int viewHeight = 774;

    NimbetProcessor& processor;

    juce::Image baseArt, labelArt, knobStrip, footUp, footDown, bypassLed, freezeLed;
    juce::Image toggleArt[3][3];

    std::vector<std::unique_ptr<PedalKnob>> pedalKnobs;
    std::vector<std::unique_ptr<PedalToggle>> pedalToggles;
    Footswitch bypassSwitch, freezeSwitch;
    juce::RangedAudioParameter* bypassParameter = nullptr;
    juce::RangedAudioParameter* freezeParameter = nullptr;
    juce::Component namePlate;

    bool freezeLatched = false;
    bool bypassLit = false, freezeLit = false;
    float playingNote = -1.0f;
    float blinkLeft = 0.0f;
    juce::String shownKey;

    // Each piece of artwork as last drawn at the display's density, kept while its image and place stay:
    // the base, the two LEDs, the three switches, the six knobs, the two footswitches and the labels.
    enum Piece { base, bypassLight, freezeLight, firstSwitch, firstKnob = firstSwitch + 3, bypassFoot = firstKnob + 6,
                 freezeFoot, labels, pieceCount };
    look::PaintCache pieces[pieceCount];

private:
    void addKnob(std::function<juce::RangedAudioParameter*()> getter, const juce::String& title,
                 const juce::String& text);
    void addSwitches();
    void addFootswitches();
    void repaintLeds();
    float plain(const char* parameterId) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PedalView)
};
} // namespace NimbetUI
