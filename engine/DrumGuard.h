// Drum guard: input high-pass, median-filter harmonic/percussive separation and the Drums In crossfade.
#pragma once

#include "Fft.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace Nimbet
{
// Keeps drums from ringing the resonators: the sustained part of the high-passed input is found by a
// short-time spectrum whose bins are masked with a time median (harmonic) against a frequency median
// (percussive). Drums In fades to the full high-passed input, which has no lag.
class DrumGuard
{
public:
    static constexpr int historyFrames = 15;
    static constexpr int percussiveSpan = 17;

    // Sizes every ring, table and history for the rate; allocates.
    void prepare(float sampleRate);

    // Clears rings, histories and filter states.
    void reset();

    // Drums In on: the full high-passed input passes; off: only the harmonic part.
    void setDrumsIn(bool on) { drumsTarget = on ? 1.0f : 0.0f; }

    // One sample of the mono input; returns the guarded signal and leaves the high-passed input in highPassed.
    float process(float mono, float& highPassed);

    // n samples (any count), each exactly as `process` renders it, in runs that end where a frame is analysed at the latest.
    void processBlock(const float* mono, float* guarded, float* highPassed, int n);

    // Whether the medians may take their fast steps: each moved on from the last, sixteen bins at once where the
    // processor has AVX-512, eight where it has AVX (four for the percussive one without), in place of sorting each
    // bin's frames and sliding a sorted window one bin at a time. Both ways give identical results; turning it off is
    // for checking exactly that.
    static void allowWideSteps(bool allowed);
    // Whether the wide steps may take sixteen bins at once where the processor has AVX-512, in place of eight; both
    // give identical results; turning it off is for checking that.
    static void allowSixteenWideSteps(bool allowed);

    // Resting (the engine's silence gating): whether +0 input would give +0 out and start no frame, with the
    // high-pass where silence leaves it (its output then in highPassed), the history silent, the output ring
    // empty (scanned unless known so) and either nothing high-passed or Drums In off; and n samples of +0
    // input as process would take them when it does (only rings, counters and the crossfade move).
    bool restsOnSilence(bool outputRingKnownEmpty, float& highPassed) const;
    void skipSilence(int n);

    int frameSize() const { return fftSize; }
    int hopSize() const { return hop; }

private:
    // The end of a hop: the frame's analysis, or only its slot moving on through a long silence.
    void endHop();
    void analyseFrame();
    void updateHarmonic(bool wide);
    void updatePercussive(bool wide);

    // Per-bin arrays are padded to a multiple of eight bins; the sixteen-bin steps take the multiples of sixteen within
    // and leave the rest to the eight-bin ones (the percussive medians write only the bins).
    static constexpr int lanesAtMost = 8;
    // The longest run processBlock renders at once.
    static constexpr int maximumRun = 64;

    float highPassCoef = 1.0f;
    float highPassState = 0.0f;

    int fftSize = 0;
    int hop = 1;
    int bins = 0;
    int binStride = 0; // bins rounded up to a multiple of lanesAtMost
    Fft fft;
    std::vector<float> inputRing;
    int inputWrite = 0;
    std::vector<float> outputRing;
    int outputRead = 0;
    // Entries from outputRead on that may still hold sound (at most a frame: the last overlap-add reaches no
    // further); every entry past them is zero, so the check for an empty ring reads only these.
    int outputLive = 0;
    int hopCounter = 0;
    std::int64_t frameCounter = 0;
    int quietSamples = 0; // samples of exact silence in a row, counted up to one frame
    int silentFrames = 0; // frames of silence analysed in a row, counted up to the history's length
    // The history holds one row of binStride per frame slot (slot = frame mod historyFrames), so the same entry of
    // neighbouring bins lies side by side for the wide steps.
    std::vector<float> magnitudeHistory; // historyFrames × binStride
    std::vector<float> harmonic;         // binStride, each bin's median over the history
    std::vector<float> percussive;       // binStride, the median across neighbouring bins
    std::vector<float> magnitudes;       // binStride, of the current frame; zero past the last bin
    std::vector<float> acrossRows;       // the percussive windows' values, lanes side by side (see updatePercussive)
    std::vector<float> acrossMedians;    // their medians, lanes side by side, before they go to their bins
    std::vector<float> window;           // N, √Hann
    std::vector<float> frame;            // N, the windowed input, then the masked frame back in time
    std::vector<std::complex<float>> spectrum; // bins; the real input makes the others their conjugates

    float drumsMix = 0.0f;
    float drumsTarget = 0.0f;
};
} // namespace Nimbet
