// Key detection: a chromagram of the decimated mono input matched against major and minor key profiles.
#pragma once

#include "Fft.h"
#include "Filters.h"

#include <array>
#include <complex>
#include <vector>

namespace Nimbet
{
class KeyDetector
{
public:
    // Sizes the ring, window, frame and transform for the rate and zeroes the counters and the chroma.
    // The only call that allocates; before it, process() does nothing.
    void prepare(float sampleRate);

    // Clears the ring and the pre-filter and forgets the detected key (minor, no pending candidate).
    // The accumulated profile, the counters and the frame timer keep their values.
    void reset();

    // One sample of the mono input; inputLevel is the engine's input follower, which weights each frame.
    void process(float mono, float inputLevel);
    // n samples as n calls of process, with the filters' states in locals between the frames.
    void processBlock(const float* mono, const float* inputLevels, int n);

    int detectedRoot() const { return root; }
    int detectedScale() const { return scaleKind; } // 0 major, 1 natural minor
    bool keyDetected() const { return detected; }

    // The candidate waiting to replace the detected key (root × 2 + scale, -1 none) and its time in seconds.
    int pendingCandidate() const { return pending; }
    float pendingSeconds() const { return pendingTime; }

    int decimation() const { return decimationFactor; }
    float decimatedRate() const { return decimatedSampleRate; }
    const std::array<float, 12>& chroma() const { return frameChroma; }
    const std::array<float, 12>& keyProfile() const { return profile; }

    static constexpr int frameSize = 4096;
    static constexpr int frameHop = 2048;
    // The hop in seconds at a 12 kHz analysis rate; used as the frame time at every rate.
    static constexpr float frameSeconds = 0.17066666f;

private:
    void analyseFrame(float inputLevel);
    void evaluate(float secondsSinceLastEvaluation);
    // Profile match of one key with the penalty for energy outside its scale.
    float score(int keyRoot, int keyScale, float total) const;

    bool prepared = false;
    ButterworthCoefficients preFilter;
    BiquadState preFilterFirst, preFilterSecond;

    int decimationFactor = 4;
    int decimationCounter = 0;
    float decimatedSampleRate = 12000.0f;

    std::vector<float> ring;
    int ringIndex = 0;
    int frameCounter = 0;
    std::vector<float> hann;
    std::vector<float> frame;                   // the windowed frame, oldest sample first
    std::vector<std::complex<float>> spectrum; // its bins 0 .. frameSize / 2
    std::vector<float> magnitudes;
    Fft fft;

    std::array<float, 12> frameChroma {};
    std::array<float, 12> profile {};
    int root = 0;
    int scaleKind = 1;
    bool detected = false;
    int pending = -1;
    float pendingTime = 0.0f;
    float frameTimer = 0.0f;
};
} // namespace Nimbet
