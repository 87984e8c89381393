// Monophonic pitch tracker: a normalised difference function on a ~12 kHz copy, refined at the full rate.
#pragma once

#include <array>
#include <vector>

namespace Nimbet
{
class PitchTracker
{
public:
    // Sizes the buffers and sets the coefficients for the rate, then clears. The only call that allocates;
    // before it, push() and analyse() do nothing.
    void prepare(float sampleRate);

    // Zeroes both rings, indices, the decimation counter, the filter states, pitch, confidence and level,
    // and restarts the hop countdown. Sizes and coefficients stay.
    void clear();

    // One input sample; analyses once every hop (10 ms).
    // Returns true when this sample completed a hop and an analysis ran.
    bool push(float x);
    // n samples as n calls of push, with the state in locals between the analyses.
    void pushBlock(const float* x, int n);

    // Resting: whether input 0 would leave both low-passes and the level where they are with the level below
    // what analyse hears; and n samples of input 0 as push would take them when it does (the rings take
    // the same values each sample, and every analysis due finds silence).
    bool restsOnSilence() const;
    void skipSilence(int n);

    // Updates pitch and confidence from the newest samples; the pitch is kept whenever confidence becomes 0.
    void analyse();

    float pitch() const { return lastPitch; }           // MIDI note with fraction, 69 = 440 Hz
    float confidence() const { return lastConfidence; } // 0..1, 0 means no pitch
    float level() const { return inputLevel; }

    float sampleRate() const { return rate; }
    float decimatedRate() const { return decimatedSampleRate; }
    int decimation() const { return factor; }
    int window() const { return windowLength; }
    int minimumLag() const { return minLag; }
    int maximumLag() const { return maxLag; }
    int hop() const { return hopLength; }
    int refine() const { return refineLength; }

    static constexpr int maximumFineLags = 64;

private:
    bool isPrepared() const { return ! decimatedRing.empty(); }

    // Values of a tracker prepared at 48 kHz, with no buffers yet.
    float rate = 48000.0f;
    float decimatedSampleRate = 12000.0f;
    int factor = 4;
    int windowLength = 600;
    int maxLag = 171;
    int minLag = 12;
    int hopLength = 480;
    int decimatedIndex = 0;
    int decimationCounter = 0;
    int hopCountdown = 480;
    std::vector<float> decimatedRing;
    std::vector<float> frame;
    std::vector<float> difference;
    std::vector<float> fullRing;
    std::vector<float> fullFrame; // the newest full-rate samples, newest first, for the fine search
    int fullIndex = 0;
    int refineLength = 1440;
    float lowPassCoefficient = 1.0f;
    float lowPass1 = 0.0f;
    float lowPass2 = 0.0f;
    float lastPitch = 0.0f;
    float lastConfidence = 0.0f;
    float inputLevel = 0.0f;
    // The level follower's per-sample coefficient (0.0005 at 48 kHz): silence is detected after the
    // same time at every rate.
    float levelCoefficient = 0.0005f;
    std::array<double, maximumFineLags> fineErrors {};
};
} // namespace Nimbet
