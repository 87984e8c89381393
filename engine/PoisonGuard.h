// The engine's output edge: a block holding a value that is not finite is silenced from there on and the sound fades back in.
#pragma once

namespace Nimbet
{
// With the input guarded nothing should make a value that is not finite, but should one ever appear in a line
// its feedback would keep it there for good. The guard looks at the finished block (one vector pass); from the
// first sample that is not finite the block is silent, the engine clears its sound, and the output fades in
// again over fadeSeconds.
class PoisonGuard
{
public:
    static constexpr float fadeSeconds = 0.02f;

    void prepare(float sampleRate);
    // Ends a fade in progress.
    void reset() { gain = 1.0f; }

    // Checks the pair and, during a fade, scales it. Returns true when it held a sample that is not finite: the
    // caller then clears the state that made it.
    bool process(float* left, float* right, int numSamples);

    bool isFadingIn() const { return gain < 1.0f; }

private:
    void fade(float* left, float* right, int numSamples);

    float step = 1.0f / 960.0f;
    float gain = 1.0f;
};
} // namespace Nimbet
