// Duck: lowers the wet signal while the input is loud and lets it swell back in the gaps.
#pragma once

#include <cmath>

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

    // processBlock a sample at a time in the caller's own loop, so other recursions can run beside it: the
    // envelope and the gain are held in the stepper until commit hands them back.
    class Stepper
    {
    public:
        explicit Stepper(const Duck& d)
            : duck(d), attack(d.attackCoef), release(d.releaseCoef), rise(d.riseCoef), fall(d.fallCoef),
              ducks(d.depthDb > 0.0f), follower(d.envelope), g(d.duckGain)
        {
        }

        // One sample of the mono input; returns the duck gain.
        float step(float mono)
        {
            const float level = std::abs(mono);
            follower += (level - follower) * (level > follower ? attack : release);
            const float target = ducks && follower > 0.0079f ? duck.targetFor(follower) : 1.0f;
            g += (target - g) * (g <= target ? rise : fall);
            return g;
        }

        void commit(Duck& d) const
        {
            d.envelope = follower;
            d.duckGain = g;
        }

    private:
        const Duck& duck;
        const float attack, release, rise, fall;
        const bool ducks;
        float follower, g;
    };

    float gain() const { return duckGain; }
    // Whether a sample of silence leaves the envelope and the gain where they are (process(0) returns gain()).
    bool settledOnSilence() const;

private:
    // The gain the envelope asks for while it is above the level where the duck starts.
    float targetFor(float follower) const;

    float attackCoef = 1.0f, releaseCoef = 1.0f; // envelope: τ 5 ms and 120 ms
    float fallCoef = 1.0f, riseCoef = 1.0f;      // gain: τ 25 ms and 450 ms
    float depthDb = 0.0f;
    float envelope = 0.0f;
    float duckGain = 1.0f;
};
} // namespace Nimbet
