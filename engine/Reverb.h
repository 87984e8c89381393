// Stereo feedback-delay-network reverb: eight modulated, damped lines through a Hadamard matrix.
#pragma once

#include "DelayLine.h"
#include "IdleClocks.h"

namespace Nimbet
{
class Reverb
{
public:
    // The three controls of one reverb, applied only when they change.
    struct Settings
    {
        float decay = 6.0f;      // seconds to fall by 60 dB, at least 0.1
        float brightness = 0.6f; // 0..1: damping corner 2500 + 11500 × brightness Hz
        float size = 0.8f;       // 0..1: every line length × (0.55 + 0.45 × size)
    };

    static constexpr int lineCount = 8;
    static constexpr int allPassCount = 8;

    Reverb() = default;
    // The reverb keeps raw pointers into its own buffers: a copy would share them.
    Reverb(const Reverb&) = delete;
    Reverb& operator=(const Reverb&) = delete;

    // Sizes every buffer for the rate, clears the sound and marks the settings stale.
    // Allocates: call only while no audio runs. `set` must follow before the next `process`.
    void prepare(float sampleRate);

    // Recomputes lengths, feedback gains and damping when the triple changed or after `prepare`. New
    // feedback gains are reached over about 20 ms. A new size is not jumped to: the line lengths glide there (see process), so a turn of the size is heard
    // as the space changing, not as the crackle of read positions leaping through the lines. The first
    // `set` after `prepare` applies the size and the gains at once.
    void set(const Settings& settings);

    // One stereo sample. Never allocates.
    void process(float inL, float inR, float& outL, float& outR);

    // n stereo samples (any count), each exactly as process renders it: the all-passes each run over a
    // stretch of samples before the next, then the lines sample by sample. Never allocates.
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int n);
    static constexpr int maximumBlock = 64;
    // Whether processBlock's all-passes may take sixteen samples a step where the processor has AVX-512 (the
    // default) in place of four; both give identical results; turning it off is for tests that check that.
    static void allowSixteenWideAllPasses(bool allowed);

    // Clears the sound and restarts the modulation; keeps the settings.
    void reset();

    // Resting (the engine's silence gating): the sum of squares of everything the reverb still holds (lines,
    // all-passes, damping states); emptying those alone; and moving the modulation, the gain glide and the
    // size glide on by n samples exactly as n samples through emptied lines would, without touching them.
    double heldEnergy() const;
    void clearSound();
    void skipSilence(int n);
    // The same with the caller's clocks and sweeps turned beside the modulation, n samples of them.
    void skipSilence(int n, RestClocks& alongside);

    // Read access for display and tests.
    float sampleRate() const { return rate; }
    const Settings& settings() const { return lastSettings; }
    // The lines and all-passes themselves (size and contents); their write index is the reverb's
    // running position masked by the line's size, not the line's own writeIndex.
    const DelayLine& line(int k) const { return lines[k]; }
    const DelayLine& allPass(int k) const { return allPasses[k]; }
    float baseLength(int k) const { return baseLengths[k]; }
    // The line's delay in force: during a glide it moves toward base length × the size scale.
    float length(int k) const { return lengths[k]; }
    bool isGliding() const { return gliding; }
    float gain(int k) const { return gains[k]; }
    float dampingCoefficient(int k) const { return dampingCoefficients[k]; }
    int allPassLength(int k) const { return allPassLengths[k]; }

private:
    // A read `whole` samples behind the write index (b), or, when `between` is set, a + (b - a) × weight
    // with a one sample further back. Made for the unmodulated lines whenever their lengths change.
    struct SteadyRead
    {
        int whole = 1;
        bool between = false;
        float weight = 1.0f;
    };

    void updateModulation();
    // Lengths of every line and the steady lines' reads for the size scale in force.
    void applyScale();
    // One sample's step of the size scale toward its target; the lines then read at the new lengths.
    void glide();
    // Steps 2 to 5 of one sample (modulation, reads, feedback and writes, outputs) at the given position.
    void feedbackStep(unsigned position, float injectLeft, float injectRight, float& outL, float& outR);

    float rate = 48000.0f;
    // Every line and all-pass is written once per sample, all from the same start, so one running
    // position masked per line stands for all their write indices (the lines' own stay at 0).
    unsigned writePosition = 0;
    DelayLine lines[lineCount];
    float baseLengths[lineCount] = {};
    float lengths[lineCount] = {};
    float gains[lineCount] = {};
    // Per line: the Hadamard scale times the feedback gain, and the damping one-pole; in lanes for SSE.
    alignas(16) float feedbackGains[lineCount] = {};
    alignas(16) float dampingCoefficients[lineCount] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    alignas(16) float dampingStates[lineCount] = {};
    SteadyRead steadyReads[lineCount];
    DelayLine allPasses[allPassCount];
    int allPassLengths[allPassCount] = {};
    // The four modulation sines as rotating phasors (cos, sin) in double: each update reads the sine and
    // turns the phasor on by the angle the oscillator covers in one update period.
    double phasorCos[4] = {}, phasorSin[4] = {};
    double turnCos[4] = {}, turnSin[4] = {};
    // Raw buffer pointers and masks of the lines and all-passes, fixed from `prepare` on.
    float* lineData[lineCount] = {};
    unsigned lineMasks[lineCount] = {};
    float* allPassData[allPassCount] = {};
    unsigned allPassMasks[allPassCount] = {};
    float modulationOffsets[lineCount] = {};
    float modulationSteps[lineCount] = {};
    int countdown = 0;
    // A new decay is not jumped to either: the feedback gains glide to the new ones in the modulation
    // updates over about 20 ms, so a change of the tail does not step the whole recirculating sound.
    alignas(16) float targetFeedbackGains[lineCount] = {};
    int gainUpdatesLeft = 0;
    int gainGlideUpdates = 1;
    Settings lastSettings;
    bool stale = true;
    // The size scale (0.55 .. 1) in force and the one the last settings ask for; while they differ the
    // lengths glide at scaleStep per sample, a full sweep of the size taking 1.5 s.
    double currentScale = 1.0;
    double targetScale = 1.0;
    double scaleStep = 0.0;
    bool gliding = false;
    int blockLimit = 1; // the longest stretch processBlock renders at once
};
} // namespace Nimbet
