// A plug-in's factory presets and the one place that applies them and knows the current one.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace tulo
{
// One factory preset: plain parameter values by id. A parameter it does not list loads its default.
struct Preset
{
    juce::String name;
    juce::String bank; // group, colon, blank, sub-group: "Sound Design: Atmospheres"
    std::vector<std::pair<juce::String, float>> values;
};

// Preset numbers: 0 is "Default" (every parameter at its default), k = 1..count is presets[k - 1].
// The number and name of the current preset live in the state tree's properties "preset" and
// "presetName", so they travel with the host's saved state.
class PresetList : private juce::ValueTree::Listener
{
public:
    PresetList(juce::AudioProcessorValueTreeState& state, std::vector<Preset> presets);
    ~PresetList() override;

    // The current preset number, 0..count. Safe from any thread: it answers from a value the
    // thread that changes the state tree keeps up to date, and never reads the tree itself.
    int getCurrent() const;

    // Applies preset `number` (held to 0..count) to every parameter not ignored, each inside a
    // change gesture and only when it moves by more than 1e-6, then remembers the number.
    void load(int number);

    // The part of `load` that any thread may do, since parameter values are atomics: applies the
    // values of preset `number` (held to 0..count) and makes getCurrent answer it at once. The tree's
    // properties are left alone; the thread that owns the tree writes them with `remember` later.
    void loadValuesAhead(int number);

    bool isIgnored(const juce::RangedAudioParameter& parameter) const;

    // The normalised value `load(number)` gives the parameter (number held to 0..count): the
    // preset's first entry for its id through the parameter's range, else its default. A value
    // that is not finite counts as missing.
    float targetValue(int number, const juce::RangedAudioParameter& parameter) const;

    // Writes "preset" (unchanged) and "presetName" ("Default" out of range) without touching parameters.
    void remember(int number);

    int count() const { return (int) presets.size(); }

    juce::AudioProcessorValueTreeState& state;
    const std::vector<Preset> presets;
    juce::StringArray ignored;
    std::function<bool(const juce::String&)> ignoreWhen;

    // The state tree's lock. A copy of the tree (AudioProcessorValueTreeState::copyState) first writes the
    // parameter values into it and calls its listeners on the copying thread, which may be a host's own:
    // every other write of the tree, and every copy taken off the message thread, holds this lock, so the
    // tree and its listener lists are used by one thread at a time. `remember` takes it itself. It is
    // always taken before the value tree state's own lock and never on the audio thread.
    juce::CriticalSection treeLock;

private:
    void applyValues(int number);
    int resolveCurrent() const;
    void refreshCurrent();
    juce::String nameOf(int number) const;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected(juce::ValueTree& tree) override;

    std::atomic<int> current { 0 };
    std::atomic<bool> remembering { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetList)
};
} // namespace tulo
