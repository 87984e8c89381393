// The whole sound engine: renders one stereo block in place from a settings record.
#pragma once

#include "Capture.h"
#include "DcBlocker.h"
#include "Deep.h"
#include "DrumGuard.h"
#include "Duck.h"
#include "Echo.h"
#include "EnginePicture.h"
#include "EngineSettings.h"
#include "Ghost.h"
#include "GlitterFeedback.h"
#include "Grains.h"
#include "InputGuard.h"
#include "KeyDetector.h"
#include "MassiveStage.h"
#include "PitchTracker.h"
#include "PoisonGuard.h"
#include "Recorder.h"
#include "ResonatorDrive.h"
#include "Resonators.h"
#include "Reverb.h"
#include "SampleStore.h"
#include "Scale.h"
#include "Shimmer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace Nimbet
{
// The input excites a bank of resonators tuned to the key; their output is captured for the grains;
// grains, resonators and a little input feed the main reverb; the moons run on the input in parallel
// and join after the reverb; tone, mix, output gain, soft clip and the bypass fade finish the block.
//
// Threads: prepare runs while no block is processed; process and reset run on the audio thread only.
// The message thread touches the engine only through the frozen sound (frozenLock, then
// restorePending) and the recording atomics (recState, recCount, then recBuffer once stopped).
class Engine
{
public:
    using Settings = EngineSettings;
    using Picture = EnginePicture;
    using Grain = Nimbet::Grain;
    using Voice = Nimbet::Voice;

    static constexpr int scopeLength = 8192;

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Sizes every rate-dependent buffer, computes the coefficients, prepares the stages and resets.
    // Allocates and takes the frozen-sound lock: never call it while a block is being processed.
    void prepare(double sampleRate, int maximumBlockSize);

    // Returns the running sound to silence; settings-derived values stay. A frozen sound that was
    // taken is spread back into the capture buffers by the next block.
    void reset();

    // Renders numSamples in place. Never allocates, never waits for a lock.
    void process(float* left, float* right, int numSamples, const Settings& settings);

    // ---- MIDI, from the processor on the audio thread before process ----

    // A key that plays the frozen sound (freeze voices).
    void startVoice(int note, float velocity);
    // A key that plays the user sample (sample voices), on the sample playing now.
    void startSampleVoice(int note, float velocity);
    // A note-off: the last matching note-on releases the key's voices, or holds them while the
    // sustain pedal is down; an earlier one only lowers the count.
    void noteOff(int key);
    // Pedal up: sustained voices whose keys are no longer held are released.
    void releaseSustainedVoices();
    // All notes off: forgets every held key and the pedal and releases every voice.
    void releaseAllNotes();

    bool freezeVoicesOn() const { return grains.freezeVoicesOn(); }
    bool sampleVoicesByPlay() const { return grains.sampleVoicesByPlay(); }
    // The note that plays the frozen sound at its own pitch.
    int baseNote() const { return grains.baseNote(); }

    // ---- Bypass, from the processor ----

    // With the ghost on, the block passes through the one-second delay so the latency stays the
    // same; left may equal right for a mono output.
    void passBypassed(float* left, float* right, int numSamples, bool ghostOn);
    // Empties the one-second delay (the processor's reset).
    void clearGhostDelay() { ghost.clearDelayRings(); }

    // ---- Read by the processor and the display, on the audio thread after process ----
    float rate = 48000.0f;

    // Key in force this block.
    Scale scale;
    int keyRoot = 0;
    int keyKind = 0;
    bool keyFound = true;
    bool chordsOn = false;
    int chordMask = 0;
    int picksInForce = -1;
    float chordNoise = 1.0f;

    // Followers of the mono input (display) and of the resonator output.
    float inputLevel = 0.0f;
    float highLevel = 0.0f;
    float resonatorLevel() const { return drive.resonatorLevel; }
    float duckGain() const { return duck.gain(); }
    bool isFrozen() const { return capture.frozen; }

    // Display amounts of the moons, rewritten every block from the settings.
    float echoAmount = 0.0f;
    float shimmerAmount = 0.0f;
    float deepAmount = 0.0f;

    // Speed factor of each moon's oscillator (0 echo, 1 shimmer, 2 deep, 3 ghost); hovering slows it.
    float hoverFactor[4] = { 1.0f, 1.0f, 1.0f, 1.0f };

    // The last scopeLength mono output samples and the next write index.
    std::vector<float> scope;
    int scopeWriteIndex = 0;

    // Tracked pitch (MIDI note with fraction) and its confidence; the tracker runs while an editor is open.
    float trackedPitch() const { return pitchTracker.pitch(); }
    float pitchConfidence() const { return pitchTracker.confidence(); }
    // Pitch hold: the last confident pitch and the samples since it.
    float lastPitch = 60.0f;
    std::int64_t sinceConfident = std::int64_t(1) << 30;

    // ---- Play state kept by the processor's MIDI handling ----
    float heldVelocity[128] = {};
    std::uint8_t noteCount[128] = {};
    bool sustainPedal = false;

    // ---- Resting: a main reverb whose whole loop has died away below the bound in EngineRest.cpp stops
    // rendering until sound reaches it again. Off renders everything in full (for comparisons). ----
    bool restAllowed = true;
    bool isResting() const { return resting; }
    // Whether the last sub-block was rendered by the whole engine's rest (only what moves with time ran).
    bool isRestingWhole() const { return wholeResting; }
    // Whether the echo, switched on, rests on its own bound (its line emptied, only its clocks moving).
    bool isEchoResting() const { return echoResting; }
    bool isShimmerResting() const { return shimmerResting; }

    // ---- Bypass: 0 wet .. 1 fully dry; the processor sets 1 when bypass ends ----
    float bypassFade = 0.0f;

    // ---- Stages ----
    PitchTracker pitchTracker;
    KeyDetector keyDetector;
    Resonators resonators;
    DrumGuard drumGuard;
    ResonatorDrive drive;
    Capture capture;
    Recorder recorder;
    Reverb mainReverb;
    // The dry feed into the main reverb, whose damping passes DC, is cleared of any offset first.
    DcBlocker dryFeedDcBlocker[2];
    GlitterFeedback glitter;
    Echo echo;
    Shimmer::Moon shimmer;
    Deep deep;
    Ghost ghost;
    Deep massiveDeep;
    MassiveStage massiveStage;
    Grains grains;
    SampleStore sampleStore;
    Duck duck;
    PoisonGuard poisonGuard;

    // ---- Shared with the message thread (names as the processor knows them) ----
    std::atomic<int>& recState = recorder.recState;
    std::atomic<int>& recCount = recorder.recCount;
    std::vector<float>& recBuffer = recorder.recBuffer;
    std::mutex& frozenLock = capture.frozenLock;
    std::vector<float>& frozenSound = capture.frozenSound;
    int& frozenCount = capture.frozenCount;
    int& frozenNote = capture.frozenNote;
    float& frozenRate = capture.frozenRate;
    std::atomic<bool>& restorePending = capture.restorePending;

private:
    void applyKey(const Settings& s);
    void applyResonators(const Settings& s);
    void applyFreeze(const Settings& s);
    void applyBlockControls(const Settings& s, int numSamples);
    // After a block that came out with a value that is not finite (EngineRecovery.cpp).
    void clearPoisonedSound();
    // Every stage that carries sound from one sample to the next, back to silence.
    void resetSoundStages();
    // The main reverb and its glitter feedback over a sub-block (at most Resonators::blockLength samples) fed
    // feedL/feedR; the reverb's output into outL/outR.
    void runLoop(const float* feedL, const float* feedR, float* outL, float* outR, int length);
    // runLoop with the caller's work beside the glitter's steps (Engine.cpp): once the reverb has rendered samples
    // from..from + count - 1 into outL/outR, beside.ready(from, count) runs, then beside.step(j) for each of them.
    template <typename Beside>
    void runLoopWith(const float* feedL, const float* feedR, float* outL, float* outR, int length, Beside& beside);
    // Whether the main reverb and its glitter feedback rest over this sub-block, given what would feed them
    // (EngineRest.cpp); when they do, they have moved on by the sub-block and their output counts as 0.
    // Given clocks to turn alongside, a resting loop turns them by the sub-block with its own (then the caller
    // stores them); a loop that does not rest leaves them to the caller.
    bool reverbRests(const float* feedL, const float* feedR, int length, const Settings& s,
                     RestClocks* alongside = nullptr);
    // The most the resting loop could still add to the output with these settings, per unit it holds.
    float restOutputGain(const Settings& s) const;
    // The whole engine's rest (EngineRest.cpp): with the loop resting, the input sub-block silent and every
    // other stage at a point silence does not move, renders the sub-block by running only what silence still
    // moves (followers, counters, positions, the moons and the output side) and returns true; otherwise
    // changes nothing and returns false.
    bool restWhole(float* left, float* right, int length, const Settings& s);
    // The echo's and the shimmer's own rests within restWhole: each resting moon moves on by the sub-block and
    // keeps its flag set; the others are left to render it, with a look now and then whether they may rest.
    void moonsRest(int length);

    // Views the grains read this block: the capture buffers and the playing user sample.
    CaptureView captureView;
    SampleView sampleView;

    // Output stage controls: each moves toward its target per sample.
    struct Smoothed
    {
        float coef = 1.0f;
        float current = 0.0f;
        float target = 0.0f;

        float next() { return current += (target - current) * coef; }

        // out[j] = next() for j < n. A step that leaves the value's bits as they were is the same step every
        // time after it (same operands, same result), so from there on the run is one value.
        void fill(float* out, int n)
        {
            for (int j = 0; j < n; ++j)
            {
                const float before = current;
                out[j] = next();
                if (std::memcmp(&before, &current, sizeof(float)) == 0)
                {
                    std::fill(out + j + 1, out + n, current);
                    return;
                }
            }
        }
    };

    Smoothed mix;
    Smoothed dryFeed { 1.0f, 1.0f, 1.0f };
    Smoothed toneLow { 1.0f, 1.0f, 1.0f };
    Smoothed toneHigh { 1.0f, 1.0f, 1.0f };
    Smoothed outputGain { 1.0f, 1.0f, 1.0f };
    Smoothed massive;

    int harmonyMask = 0xFFF;
    float lastMassive = -1.0f;
    float lastTone = -2.0f;
    bool lastEditorOpen = true;
    // The hover factors' step per block, for the block length and rate it was worked out for.
    float hoverStep = 0.0f;
    int hoverStepSamples = -1;
    float hoverStepRate = 0.0f;

    float toneCoef = 1.0f;
    float toneState[2] = {};
    float highBandCoef = 1.0f;
    float highBandState = 0.0f;
    float grainLowCutCoef = 1.0f;
    float grainLowCutState[2] = {};
    float resonatorFade = 1.0f;
    float resonatorFadeCoef = 1.0f;
    float bypassStep = 1.0f;

    bool resting = false;
    int silentFeedRun = 0; // samples in a row with nothing fed to the main reverb, while not resting
    double restEntryRoot = 0.0; // the root of the energy the loop held when it began to rest
    double restFeedSum = 0.0;   // the sum of |feed| let pass since then
    bool wholeResting = false;  // the last sub-block was rendered by restWhole
    bool echoResting = false;   // the echo's line was emptied and only its clocks move
    int echoSilentRun = 0;      // samples of silence the echo has had since its last look, while not resting
    bool shimmerResting = false;
    int shimmerSilentRun = 0;
    std::int64_t captureSilentRun = 0; // zeros restWhole wrote into the capture in a row
};
} // namespace Nimbet
