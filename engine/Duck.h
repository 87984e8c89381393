// Duck: lowers the wet signal while the input is loud and lets it swell back in the gaps.
#pragma once

namespace Nimbet
{
// The wet signal starts to duck at -42 dBFS of input and reaches the full depth at -18 dBFS.
class Duck
{
public:
    void prepare(float sampleRate);
    void reset();

    // Depth in dB for the block: 20 × clamp(amount, 0, 1).
    void set(float amount);

    // One sample of the mono input; returns the duck gain (1 = no ducking).
    float process(float mono);
    // n samples of process at once: the gain for each mono input sample.
    void processBlock(const float* mono, float* gains, int n);

    float gain() const { return duckGain; }
    // Whether a sample of silence leaves the envelope and the gain where they are (process(0) returns gain()).
    bool settledOnSilence() const;

private:
    float attackCoef = 1.0f, releaseCoef = 1.0f; // envelope: τ 5 ms and 120 ms
    float fallCoef = 1.0f, riseCoef = 1.0f;      // gain: τ 25 ms and 450 ms
    float depthDb = 0.0f;
    float envelope = 0.0f;
    float duckGain = 1.0f;
};
} // namespace Nimbet
