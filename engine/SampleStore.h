// The user-sample store: the user's sound, its three playable versions, and the lock-free handover to audio.
#pragma once

#include "GrainInputs.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace Nimbet
{
// The message thread builds new versions into the pending set under sampleLock and raises sampleRebuilt;
// the audio thread swaps pending and live when a try-lock succeeds, so it never waits, allocates or frees.
class SampleStore
{
public:
    using VersionSet = std::array<std::vector<float>, 3>;

    static constexpr float lowestRate = 8000.0f;
    static constexpr float highestRate = 768000.0f;

    std::mutex sampleLock;

    // Guarded by sampleLock.
    std::vector<float> userSample;  // the stored sound at its own rate, at most 20 s
    float userSampleRate = 48000.0f;
    float userSampleRoot = -1.0f;   // MIDI note with fraction, -1 when none was found
    float foldedRoot = 60.0f;
    float period = 0.0f;            // as last computed by buildSample
    VersionSet pendingSet;
    int pendingLength = 0;
    float pendingRoot = 60.0f;
    float pendingPeriod = 0.0f;

    // Audio thread (and the preparation for playback, while audio is stopped).
    VersionSet liveSet;
    int liveLength = 0;
    float liveRoot = 60.0f;
    float livePeriod = 0.0f;

    std::atomic<bool> sampleRebuilt { false };
    std::atomic<bool> hasSample { false };

    // Message thread. Stores at most 20 s of the sound and rebuilds the pending set. Ignored for null
    // samples, a count below 1, and a rate that is not finite or lies outside 8 kHz .. 768 kHz.
    void loadSample(const float* samples, int count, float rate, float root);

    // Message thread. Empties the stored sound and publishes the empty rebuild, as a load does.
    void clearSample();

    // Builds the three versions of the stored sound at the engine rate into out; returns the length.
    // The caller holds sampleLock.
    int buildSample(VersionSet& out);

    // Preparation for playback (audio stopped): remembers the engine rate and rebuilds the live set for it.
    void prepare(float engineRate);

    // Audio thread, once per block before any sample: takes a waiting rebuild over when the lock is free.
    // Returns true when it did (the caller then releases its sample voices fast).
    bool takeOverPending();

    // The playing set as the sample voices read it; valid until the next takeover or preparation.
    SampleView liveView() const;

    // The root folded into 47.5 <= r < 71.5; a missing (negative) root counts as 60.
    static float foldRoot(float root);

    float engineRate() const { return rate; }

private:
    float rate = 48000.0f;

    void rebuildPendingLocked();
};
} // namespace Nimbet
