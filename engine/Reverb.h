// Stereo feedback-delay-network reverb: eight modulated, damped lines through a Hadamard matrix.
#pragma once

#include "DelayLine.h"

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

    // Sizes every buffer for the rate, clears the sound and marks the settings stale.
    // Allocates: call only while no audio runs. `set` must follow before the next `process`.
    void prepare(float sampleRate);

    // Recomputes lengths, feedback gains and damping when the triple changed or after `prepare`.
    void set(const Settings& settings);

    // One stereo sample. Never allocates.
    void process(float inL, float inR, float& outL, float& outR);

    // Clears the sound and restarts the modulation; keeps the settings.
    void reset();

    // Read access for display and tests.
    float sampleRate() const { return rate; }
    const Settings& settings() const { return lastSettings; }
    const DelayLine& line(int k) const { return lines[k]; }
    const DelayLine& allPass(int k) const { return allPasses[k]; }
    float baseLength(int k) const { return baseLengths[k]; }
    float length(int k) const { return lengths[k]; }
    float gain(int k) const { return gains[k]; }
    float dampingCoefficient(int k) const { return damping[k].coefficient; }
    int allPassLength(int k) const { return allPassLengths[k]; }

private:
    struct OnePole
    {
        float coefficient = 1.0f;
        float state = 0.0f;
    };

    float rate = 48000.0f;
    DelayLine lines[lineCount];
    float baseLengths[lineCount] = {};
    float lengths[lineCount] = {};
    float gains[lineCount] = {};
    OnePole damping[lineCount];
    DelayLine allPasses[allPassCount];
    int allPassLengths[allPassCount] = {};
    double time = 0.0;
    float modulationOffsets[lineCount] = {};
    float modulationSteps[lineCount] = {};
    int countdown = 0;
    Settings lastSettings;
    bool stale = true;
};
} // namespace Nimbet
