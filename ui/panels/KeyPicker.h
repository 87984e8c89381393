// The overlay in which the user sets the key by hand: a root, then a scale, all notes, or automatic finding.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace NimbetUI
{
class KeyPicker : public juce::Component
{
public:
    // `anchor` is the KEY panel in the picker's coordinates; the box sits just above it.
    KeyPicker(juce::AudioProcessorValueTreeState& state, juce::Rectangle<float> anchor);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // Lets the whole new key ring: "picksFor" := 0 in one gesture; the picks themselves stay. Nothing in an
    // edition without note picks.
    void resetPicks();

    // Where the parts of the box are, in the picker's coordinates.
    juce::Rectangle<float> rootCell(int pitchClass) const;
    juce::Rectangle<float> scaleChoice(int kind) const; // kinds 1..8
    juce::Rectangle<float> allNotesChoice() const;
    juce::Rectangle<float> autoChoice() const;

    std::function<void()> onClose; // asks the owner to remove the picker; may be empty

    juce::AudioProcessorValueTreeState& state;
    const juce::Rectangle<float> anchor;
    juce::Rectangle<float> box;
    int root = 0;
    const int scaleKind;
    const bool autoOn;
    bool rootPicked = false;

    static constexpr float boxWidth = 464.0f;
    static constexpr float boxHeight = 250.0f;

private:
    void drawChoice(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool chosen,
                    juce::Point<int> mouse) const;
    void write(const char* parameterId, float value);
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyPicker)
};
} // namespace NimbetUI
