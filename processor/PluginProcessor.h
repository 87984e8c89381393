// The audio processor that hosts and the standalone application drive: parameters, programs, MIDI,
// bypass, latency, state, the user sample, undo and the display picture around one sound engine.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Engine.h"
#include "EnginePicture.h"
#include "PresetList.h"
#include "PortBypass.h"
#include "SnappedBool.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class NimbetProcessor : public juce::AudioProcessor,
                        private juce::AudioProcessorListener,
                        private juce::AsyncUpdater,
                        private juce::Timer
{
public:
    // The UI's copy of the user sample's description.
    struct SampleView
    {
        juce::String name;
        std::vector<float> peaks;
        float seconds = 0.0f;
        float root = -1.0f;
        int generation = 0;
    };

    // One undo entry: every parameter's normalised value, the factory preset and the user preset's name.
    struct Snapshot
    {
        std::vector<float> values;
        int preset = 0;
        juce::String userPreset;
    };

    // Pointers to every parameter, taken once; null where the edition has no such parameter.
    struct ParameterCache
    {
        tulo::SnappedBool* bypass = nullptr;
        tulo::SnappedBool* freeze = nullptr;
        tulo::SnappedBool* keyAuto = nullptr;
        tulo::SnappedBool* echoOn = nullptr;
        tulo::SnappedBool* shimmerOn = nullptr;
        tulo::SnappedBool* deepOn = nullptr;
        tulo::SnappedBool* drumsIn = nullptr;
        std::atomic<float>* glitter = nullptr;
        std::atomic<float>* swirl = nullptr;
        std::atomic<float>* bloom = nullptr;
        std::atomic<float>* tail = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* massive = nullptr;
        std::atomic<float>* keyRoot = nullptr;
        std::atomic<float>* keyScale = nullptr;
        std::atomic<float>* picks[12] = {};
        std::atomic<float>* picksFor = nullptr;
        std::atomic<float>* echo = nullptr;
        std::atomic<float>* echoTime = nullptr;
        std::atomic<float>* shimmer = nullptr;
        std::atomic<float>* shimmerHeight = nullptr;
        std::atomic<float>* deep = nullptr;
        std::atomic<float>* deepTail = nullptr;
        std::atomic<float>* duck = nullptr;
        std::atomic<float>* tone = nullptr;
        std::atomic<float>* output = nullptr;
        tulo::SnappedBool* mixLock = nullptr;
        tulo::SnappedBool* chords = nullptr;
        tulo::SnappedBool* play = nullptr;
        tulo::SnappedBool* glide = nullptr;
        std::atomic<float>* position = nullptr;
        std::atomic<float>* grainSize = nullptr;
        std::atomic<float>* grainShape = nullptr;
        std::atomic<float>* grainReverse = nullptr;
        std::atomic<float>* grainColour = nullptr;
        std::atomic<float>* grainDrift = nullptr;
        std::atomic<float>* glideSpeed = nullptr;
        std::atomic<float>* noteAttack = nullptr;
        std::atomic<float>* noteRelease = nullptr;
        tulo::SnappedBool* ghostOn = nullptr;
        std::atomic<float>* ghost = nullptr;
        std::atomic<float>* ghostSwell = nullptr;
    };

    NimbetProcessor();
    ~NimbetProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // The open editor tells (message thread) whether anyone can see its window. While nobody can, the
    // picture is published a twelfth as often, and a follow-up asked for off the message thread is looked
    // for only when the editor's own frames call pollFollowUp (every 100 ms), not every 10 ms by a timer of
    // the processor's; seen again, both return at once.
    void setEditorUnseen (bool unseen);
    // The open editor tells (message thread) that its frames call pollFollowUp: while they do, the
    // processor's own 10 ms timer rests, so the message thread is not woken a hundred times a second beside
    // the frames for a look that a frame can take (every 33 ms, 100 ms while unseen).
    void setFramesPollFollowUp (bool polled);
    // Turns a follow-up asked for off the message thread into the asynchronous update (message thread).
    void pollFollowUp();

    // The editor's view choice, kept in the state tree ("pedalView").
    bool isPedalView() const;

    // Sets a property of the parameter tree (message thread) under the tree's lock, after a state a host
    // restored on its own thread has reached the tree. Every write of the tree's own properties goes here.
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    // User sample (message thread). Each returns an empty text on success, else the message to show.
    juce::String useSample (std::vector<float> samples, float rate, const juce::String& name);
    juce::String finishRecording();
    void describeSample (const std::vector<float>& samples, float rate, float root, const juce::String& name);
    SampleView getSampleView() const;
    // Empties the engine's user sample and the view (the sample strip's CLEAR).
    void clearSample();

    // Note picks (message thread): bit n of mask picks the note n semitones above the root.
    void setNotePicks (int mask, int scaleKind);

    // Undo (message thread).
    Snapshot snapshotNow() const;
    bool canUndo() const;
    void undo();

    // Rolls new values for the main controls and the echo, shimmer and deep moons (message thread).
    void randomise (juce::Random& random);

    // The clock the undo window is measured with, in milliseconds; tests replace it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    tulo::PresetList presets;
    std::atomic<bool> editorOpen { false };
    // Raised while nobody can see the open editor's window: the picture is then published 10 times a second
    // instead of 120, again at the seen rate from the first block after it is lowered.
    std::atomic<bool> editorUnseen { false };
    // Whether an editor's frames look for the follow-up (message thread only).
    bool framesPollFollowUp = false;
    std::atomic<int> hoverMoon { -1 };
    int selectedMoon = 0;

    std::vector<Snapshot> snapshots;
    double lastGestureTime = 0.0;
    // Raised while undo writes its snapshot back; read by the gesture listener, which a host thread's
    // program change also reaches.
    std::atomic<bool> restoring { false };

    Nimbet::Engine engine;
    // The engine's settings for the next block, from the parameters and the play state (audio thread).
    Nimbet::Engine::Settings buildSettings() const;

    ParameterCache cache;
    // What JUCE's LV2 wrapper gets as the bypass: it sets it from the host's on/off port before every block.
    std::unique_ptr<tulo::PortBypass> portBypass;

    std::atomic<bool> recordingEndPosted { false };

    std::atomic<int> midiMask { 0 };
    std::atomic<int> lowestHeldPitch { 0 };
    std::atomic<double> lastNoteTime { -1.0e9 };

    juce::SpinLock pictureLock;
    Nimbet::EnginePicture picture;

    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<double> lastBlockTime { 0.0 };

    static constexpr int maxSnapshots = 50;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void handleAsyncUpdate() override;

    // Off the message thread the follow-up is only asked for with an atomic flag, which a message-thread
    // timer turns into the asynchronous update: posting a message takes a lock, which the audio thread never may.
    void requestFollowUp() { followUpWanted.store (true); }
    void timerCallback() override;
    // Stops the follow-up timer, or starts it unless it runs.
    void restFollowUpTimer (bool rest);

    void fillParameterCache();
    // Whether a cached switch exists and is on; a switch the edition lacks counts as off.
    static bool isOn (const tulo::SnappedBool* parameter) { return parameter != nullptr && parameter->get(); }
    bool ghostSwitchOn() const { return isOn (cache.ghostOn); }
    void applyLatency();
    bool isExcludedFromUndo (const juce::AudioProcessorParameter* parameter) const;
    bool differsFromSnapshot (const Snapshot& stored, const Snapshot& now) const;
    // Sets the value (held to 0..1) as one host gesture.
    static void writeNormalised (juce::AudioProcessorParameter& parameter, float normalised);
    static bool onMessageThread();

    // Block processing pieces (audio thread).
    void handleMidi (const juce::MidiBuffer& midi, int numSamples);
    void noteOffProcessorSide (int key, std::int64_t time);
    void publishChordMask();
    void releaseVoicesForKey (int key);
    void buildPicture (Nimbet::EnginePicture& record) const;

    // State restore. On the message thread the whole tree is replaced. From a host thread the parameter
    // values are set at once (as automation would set them) and the tree waits for the message thread,
    // which replaces the live tree with it (`applyPendingState`); until then a save writes the waiting tree.
    void applyStateTree (const juce::ValueTree& tree);
    void applyParameterValues (const juce::ValueTree& tree);
    void applyPendingState();
    // Writes each parameter's present value into the tree's PARAM children where it differs, as the value
    // tree state's own flush does.
    void writeCurrentValues (juce::ValueTree& tree) const;
    // Brings one child of the live tree into line with the restored tree's child of the same kind and id.
    void syncChild (juce::ValueTree child, const juce::ValueTree& wanted) const;
    juce::ValueTree sanitisedTree (const juce::ValueTree& tree) const;

    mutable juce::CriticalSection sampleViewLock;
    SampleView sampleView;

    double hostBpm = 120.0;
    double hostBarBeats = 4.0;
    std::atomic<bool> ghostSeen { false };
    std::atomic<int> pendingProgram { -1 };
    std::atomic<bool> followUpWanted { false };
    bool ghostApplied = false;

    int heldNotes[128] = {};
    std::int64_t releaseTimes[128] = {};
    std::int64_t midiClock = 0;
    int heldTotal = 0;
    int recentMask = 0;
    std::int64_t chordStart = 0; // midiClock time of the note-on that began the present chord
    int deferredOffs[128] = {};
    bool sustainHeld = false;
    bool chordChanged = false;

    juce::AudioBuffer<float> monoScratch;
    int pictureCountdown = 1 << 20;
    bool wasBypassed = false;

    // A restored tree waiting for the message thread; guarded by the tree's lock (`presets.treeLock`).
    juce::ValueTree pendingTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NimbetProcessor)
};
