// The user-sample store: storing, resampling and filtering into three versions, and the takeover.
#include "SampleStore.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
void SampleStore::loadSample(const float* samples, int count, float sampleRate, float root)
{
    if (samples == nullptr || count <= 0)
        return;
    if (! std::isfinite(sampleRate) || sampleRate < lowestRate || sampleRate > highestRate)
        return;

    std::lock_guard<std::mutex> lock(sampleLock);
    // The rate check above keeps this product finite and within int: 20 s at 768 kHz is 15,360,000
    // samples.
    const int kept = std::min(count, (int) (20.0f * sampleRate));
    userSample.assign(samples, samples + kept);
    userSampleRate = sampleRate;
    // A root that is not a number cannot be tuned to: the sound plays as if none was found.
    userSampleRoot = std::isfinite(root) ? root : -1.0f;
    rebuildPendingLocked();
}

void SampleStore::clearSample()
{
    std::lock_guard<std::mutex> lock(sampleLock);
    userSample.clear();
    rebuildPendingLocked();
}

// Needs sampleLock held. The flag is raised last but still under the lock, so takeOverPending may
// see it, fail its try-lock and succeed on a later call.
void SampleStore::rebuildPendingLocked()
{
    const int n = buildSample(pendingSet);
    pendingLength = n;
    pendingRoot = foldedRoot;
    pendingPeriod = period;
    hasSample.store(n != 0);
    sampleRebuilt.store(true);
}

float SampleStore::foldRoot(float root)
{
    float r = root >= 0.0f ? root : 60.0f;
    // A root of 10000 becomes 47.5 + 4.5 = 52. Very large floats need this step, because
    // subtracting 12 from them rounds back to the same value and the loop below would never end.
    if (r >= 1.0e4f)
        r = 47.5f + (float) std::fmod((double) r - 47.5, 12.0); // far roots in one step, not thousands
    while (r >= 71.5f)
        r -= 12.0f;
    while (r < 47.5f)
        r += 12.0f;
    return r;
}

int SampleStore::buildSample(VersionSet& out)
{
    // Stored samples per engine sample: 44100 Hz into 48000 Hz gives 0.91875, so 44100 stored
    // samples become 48000.
    const double ratio = (double) userSampleRate / (double) rate;
    int n = 0;
    if (! userSample.empty() && userSampleRate > 0.0f)
        n = (int) std::min((double) userSample.size() / ratio, (double) (int) (20.0f * rate));

    // Sixteen zeros follow the sound in each version and are not counted in the returned length.
    for (auto& version : out)
        version.assign((size_t) n + 16, 0.0f);
    if (n == 0)
        return 0;

    const auto brighter = ButterworthCoefficients::lowPass(9000.0f, rate);
    const auto darker = ButterworthCoefficients::lowPass(4200.0f, rate);
    BiquadState brighterA, brighterB, darkerA, darkerB;

    const float* raw = userSample.data();
    const std::size_t last = userSample.size() - 1;
    for (int i = 0; i < n; ++i)
    {
        const double position = (double) i * ratio;
        const std::size_t k = (std::size_t) position;
        const float a = raw[std::min(k, last)];
        // Clamping both indices makes the final stored sample interpolate with itself instead of
        // reading past the end.
        const float b = raw[std::min(k + 1, last)];
        const float x = a + (b - a) * (float) (position - (double) k);
        out[0][(size_t) i] = x;
        out[1][(size_t) i] = brighterB.process(brighterA.process(x, brighter), brighter);
        out[2][(size_t) i] = darkerB.process(darkerA.process(x, darker), darker);
    }

    // Cycle length in engine samples, from the unfolded root: at 48 kHz, root 81 gives about 54.5,
    // while foldRoot turns the same root into 69.
    period = userSampleRoot > 0.0f ? (float) ((double) rate / (440.0 * std::pow(2.0, ((double) userSampleRoot - 69.0) / 12.0)))
                                   : 0.0f;
    foldedRoot = foldRoot(userSampleRoot);
    return n;
}

void SampleStore::prepare(float engineRate)
{
    std::lock_guard<std::mutex> lock(sampleLock);
    rate = engineRate;
    const int n = buildSample(liveSet);
    liveLength = n;
    liveRoot = foldedRoot;
    livePeriod = period;
    hasSample.store(n != 0);
    // The live set now holds the current sound, so a rebuild still waiting, made for the earlier
    // rate, must not replace it.
    sampleRebuilt.store(false);
}

bool SampleStore::takeOverPending()
{
    if (! sampleRebuilt.load())
        return false;
    std::unique_lock<std::mutex> lock(sampleLock, std::try_to_lock);
    if (! lock.owns_lock())
        return false;
    // The old live buffers land in the pending set, where the next rebuild reuses or reallocates
    // them off the audio thread.
    std::swap(liveSet, pendingSet); // exchanges the vectors' storage; nothing is copied or freed here
    liveLength = pendingLength;
    liveRoot = pendingRoot;
    livePeriod = pendingPeriod;
    // Lowered before the lock is released, so a rebuild that follows cannot have its flag erased.
    sampleRebuilt.store(false);
    return true;
}

SampleView SampleStore::liveView() const
{
    SampleView view;
    // If this fails, the view keeps its default length and pointers, but root and period are still
    // filled in.
    if (liveLength > 0 && liveSet[0].size() >= (size_t) liveLength && liveSet[1].size() >= (size_t) liveLength
        && liveSet[2].size() >= (size_t) liveLength)
    {
        for (int v = 0; v < 3; ++v)
            view.versions[v] = liveSet[(size_t) v].data();
        view.length = liveLength;
    }
    view.root = liveRoot;
    view.period = livePeriod;
    return view;
}
} // namespace Nimbet
