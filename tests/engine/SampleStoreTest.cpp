// The user-sample store: intake limits, the three versions, root folding, and the lock-free takeover.
#include "AllocationCounter.h"
#include "Grains.h"
#include "SampleStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Nimbet;

// The phase is worked out afresh from the index in double and narrowed to float at the end, so no
// rounding error piles up over the 1,323,000 samples the longest caller asks for.
std::vector<float> sine(int n, float hz, float rate, float amplitude = 0.5f)
{
    std::vector<float> x((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin(2.0 * 3.14159265358979323846 * hz * i / rate);
    return x;
}

// Takes the half-open stretch from `from` up to but not including `to`; `to` must lie above
// `from`, or the division has no samples to divide by. The squares add up in double.
double rms(const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt(e / (to - from));
}
} // namespace

// Both rate limits belong to the accepted range: 8000 and 768000 are stored, 7999 and 768001 are
// not.
TEST(SampleStore, LoadRefusesUnusableInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::string name;
        // Passes a null pointer with an otherwise good count and rate, so the pointer alone can be
        // the reason for the refusal.
        bool nullSamples;
        int count;
        float rate;
        bool stored;
    };
    const std::vector<Case> cases = {
        { "below 8 kHz", false, 1000, 7999.0f, false },
        { "8 kHz", false, 1000, 8000.0f, true },
        { "768 kHz", false, 1000, 768000.0f, true },
        { "above 768 kHz", false, 1000, 768001.0f, false },
        { "infinite rate", false, 1000, inf, false },
        { "negative infinite rate", false, 1000, -inf, false },
        { "rate not a number", false, 1000, nan, false },
        { "no samples", true, 1000, 48000.0f, false },
        { "count 0", false, 0, 48000.0f, false },
    };
    const auto sound = sine(1000, 440.0f, 48000.0f);
    for (const auto& c : cases)
    {
        // A fresh store per case, so a sample accepted in one row cannot make a refused row look
        // stored.
        SampleStore store;
        store.loadSample(c.nullSamples ? nullptr : sound.data(), c.count, c.rate, 69.0f);
        // The two flags and the kept samples have to agree: a refused load leaves both flags down
        // and nothing in userSample.
        EXPECT_EQ(store.hasSample.load(), c.stored) << c.name;
        EXPECT_EQ(store.sampleRebuilt.load(), c.stored) << c.name;
        EXPECT_EQ(store.userSample.empty(), ! c.stored) << c.name;
    }
}

TEST(SampleStore, KeepsTwentySecondsAndResamplesToTheEngineRate)
{
    SampleStore store;
    store.prepare(48000.0f);
    // 30 s at 44.1 kHz. The first 20 s are kept, 20 × 44100 = 882000 samples at the source rate,
    // and these become 882000 × 48000 / 44100 = 960000 at the engine rate.
    const auto sound = sine(30 * 44100, 440.0f, 44100.0f);
    store.loadSample(sound.data(), (int) sound.size(), 44100.0f, 69.0f);
    EXPECT_EQ(store.userSample.size(), 882000u);
    // The resampled length is known while the set is still pending; the live view shows it after
    // the takeover. The buffers then hold 16 entries more than the 960000 that count as sound.
    EXPECT_EQ(store.pendingLength, 960000);
    ASSERT_TRUE(store.takeOverPending());
    const auto view = store.liveView();
    ASSERT_EQ(view.length, 960000);
    for (const auto& version : store.liveSet)
        EXPECT_EQ(version.size(), 960016u);

    // The resampled tone still has 440 Hz: zero crossings per second at the engine rate.
    int crossings = 0;
    // A sine changes sign twice per cycle, so one second holds 880 changes, give or take one at
    // the ends. Samples copied without resampling would give about 958, because 48000 of them span
    // 1.088 s at 44.1 kHz. An exact zero counts as positive, so a crossing through it is not
    // counted twice.
    for (int i = 1; i < 48000; ++i)
        crossings += (view.versions[0][i - 1] < 0.0f) != (view.versions[0][i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR(crossings, 880, 2);
    EXPECT_NEAR(view.period, 48000.0f / 440.0f, 1e-3f);
}

TEST(SampleStore, VersionsAreThePlainCopyAndTwoDarkerOnes)
{
    struct Case
    {
        float engineRate;
        float toneHz;
        bool darkerEqual; // both corners held to the same 0.45 × rate
    };
    // The limit of 0.45 × rate decides the rows. At 48 kHz it is 21.6 kHz and touches neither
    // corner, at 16 kHz it is 7.2 kHz and lowers the 9 kHz corner, and at 8 kHz it is 3.6 kHz and
    // lowers both, which makes the two darker versions the same.
    for (const auto& c : std::vector<Case> { { 48000.0f, 6000.0f, false }, { 16000.0f, 6000.0f, false }, { 8000.0f, 3000.0f, true } })
    {
        SampleStore store;
        store.prepare(c.engineRate);
        const auto tone = sine((int) c.engineRate, c.toneHz, c.engineRate);
        store.loadSample(tone.data(), (int) tone.size(), c.engineRate, -1.0f);
        ASSERT_TRUE(store.takeOverPending());
        const auto& v = store.liveSet;
        const int n = store.liveLength;
        ASSERT_EQ(n, (int) tone.size());

        // The comparison runs over the tone's length, so the extra entries at the end of the
        // version stay out of it.
        EXPECT_TRUE(std::equal(tone.begin(), tone.end(), v[0].begin())) << c.engineRate; // ratio 1: unchanged
        // Levels are taken from the second half, where the filters' response to the tone's sudden
        // start has died away.
        const double plain = rms(v[0], n / 2, n);
        const double brighter = rms(v[1], n / 2, n);
        const double darker = rms(v[2], n / 2, n);
        if (c.darkerEqual)
        {
            EXPECT_TRUE(std::equal(v[1].begin(), v[1].end(), v[2].begin())) << c.engineRate;
        }
        else
        {
            EXPECT_GT(brighter, 0.7 * plain) << c.engineRate;  // 6 kHz passes the 9 kHz (or 7.2 kHz) pair
            EXPECT_LT(darker, 0.35 * plain) << c.engineRate;   // and is cut by the 4.2 kHz pair
        }
    }
}

TEST(SampleStore, RootsFoldIntoOneRangeAndGiveThePeriod)
{
    struct Case
    {
        float root;
        float folded;
        // Follows the root as given, not the folded one: 83 folds to 71, yet its period is that of
        // 987.8 Hz, about 48.6 samples. A period of 0 means no pitch is known.
        float period; // at 48 kHz
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        { 45.2f, 57.2f, (float) (48000.0 / (440.0 * std::pow(2.0, (45.2 - 69.0) / 12.0))) },
        { 83.0f, 71.0f, (float) (48000.0 / (440.0 * std::pow(2.0, 14.0 / 12.0))) },
        { 71.5f, 59.5f, (float) (48000.0 / (440.0 * std::pow(2.0, 2.5 / 12.0))) },
        { 69.0f, 69.0f, 48000.0f / 440.0f },
        { -1.0f, 60.0f, 0.0f },
        { 0.0f, 48.0f, 0.0f },
        { inf, 60.0f, 0.0f },  // unusable root: played as if none was found
    };
    const std::vector<float> sound(4800, 0.25f);
    for (const auto& c : cases)
    {
        SampleStore store;
        store.prepare(48000.0f);
        store.loadSample(sound.data(), (int) sound.size(), 48000.0f, c.root);
        // The folded root and the period are already set in the pending half, so no takeover is
        // needed. Root -1 gives 60, where adding octaves would have given 59: it is taken as no
        // root, not as a note.
        EXPECT_NEAR(store.pendingRoot, c.folded, 1e-4f) << "root " << c.root;
        EXPECT_NEAR(store.pendingPeriod, c.period, 1e-3f) << "root " << c.root;
    }
    // Near 1e30 neighbouring floats lie far more than 12 apart, so taking off one octave at a time
    // would leave the value as it is and never end.
    const float far = SampleStore::foldRoot(1.0e30f);
    EXPECT_TRUE(far >= 47.5f && far < 71.5f);
}

TEST(SampleStore, LiveSetChangesOnlyAtTakeoverAndClearingEmptiesIt)
{
    SampleStore store;
    store.prepare(48000.0f);
    const std::vector<float> first(1000, 0.1f), second(2000, 0.2f);

    store.loadSample(first.data(), 1000, 48000.0f, 60.0f);
    // The second load replaces the first while that one is still waiting. Length 2000 and value
    // 0.2 after the takeover show which of the two arrived.
    store.loadSample(second.data(), 2000, 48000.0f, 60.0f);
    EXPECT_EQ(store.liveLength, 0);
    ASSERT_TRUE(store.takeOverPending());
    EXPECT_EQ(store.liveLength, 2000);
    EXPECT_EQ(store.liveSet[0][0], 0.2f);
    EXPECT_FALSE(store.takeOverPending()); // nothing waits any more

    // Clearing also goes through the takeover: hasSample and userSample change at once, while the
    // live set keeps sounding with 2000 samples until the swap.
    store.clearSample();
    EXPECT_FALSE(store.hasSample.load());
    EXPECT_TRUE(store.userSample.empty());
    EXPECT_EQ(store.liveLength, 2000);
    ASSERT_TRUE(store.takeOverPending());
    EXPECT_EQ(store.liveLength, 0);
    EXPECT_EQ(store.liveView().length, 0);
    for (const auto& version : store.liveSet)
        EXPECT_EQ(version, std::vector<float>(16, 0.0f));
}

TEST(SampleStore, PreparingRebuildsTheLiveSetForTheNewRate)
{
    SampleStore store;
    const std::vector<float> sound(44100, 0.3f);
    store.loadSample(sound.data(), 44100, 44100.0f, 57.0f); // before any preparation
    // Preparing puts the rebuilt sound straight into the live set and leaves nothing pending, so
    // no takeover follows. One second of sound becomes 96000 samples, and root 57 is 220 Hz.
    store.prepare(96000.0f);
    EXPECT_FALSE(store.sampleRebuilt.load());
    EXPECT_TRUE(store.hasSample.load());
    EXPECT_EQ(store.liveLength, 96000);
    EXPECT_NEAR(store.livePeriod, 96000.0f / 220.0f, 1e-3f);
}

TEST(SampleStore, TakeoverWaitsWhileAnotherThreadHoldsTheLock)
{
    SampleStore store;
    store.prepare(48000.0f);
    const std::vector<float> old(48000, 0.5f), fresh(24000, 0.25f);
    // The two sounds differ in length and value, so the later checks can tell which one is live.
    store.loadSample(old.data(), (int) old.size(), 48000.0f, 60.0f);

    Grains grains;
    grains.prepare(48000.0f);
    GrainSettings controls;
    grains.setSampleVoiceControls(controls);
    grains.setGrainRates(controls);
    ASSERT_TRUE(grains.takeOverSample(store));
    std::array<float, 128> held {};
    held[60] = 1.0f;
    grains.updatePlay(true, false, store.liveView(), held.data(), {});
    ASSERT_EQ(grains.activeSampleVoices(), 1);

    // The new sound is waiting before the other thread takes sampleLock, so the takeover is what
    // meets the held lock.
    store.loadSample(fresh.data(), (int) fresh.size(), 48000.0f, 60.0f);

    // A second thread holds the sample lock until told to let go.
    std::mutex m;
    std::condition_variable cv;
    bool holding = false, letGo = false;
    std::thread holder([&] {
        // sampleLock is taken before `holding` is raised, and waiting on the condition gives up
        // `m` but not sampleLock. Once the main thread sees `holding`, the lock is certain to be
        // held.
        std::lock_guard<std::mutex> sampleLock(store.sampleLock);
        std::unique_lock<std::mutex> lock(m);
        holding = true;
        cv.notify_all();
        cv.wait(lock, [&] { return letGo; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return holding; });
    }

    for (int block = 0; block < 3; ++block)
    {
        const long before = test::allocationsOnThisThread();
        // A takeover that waited for the lock would hang here, since the holder is let go further
        // down. A failed ASSERT would return early and destroy a thread that can still be joined,
        // which ends the program; EXPECT carries on to the join.
        EXPECT_FALSE(grains.takeOverSample(store));
        EXPECT_EQ(test::allocationsOnThisThread(), before);
    }
    // A refused takeover changes nothing: the flag stays up for the next block to try again, and
    // the old sound and its voice play on.
    EXPECT_TRUE(store.sampleRebuilt.load());
    EXPECT_EQ(store.liveLength, 48000);
    EXPECT_FALSE(grains.sampleVoices.voices[0].killed);
    EXPECT_TRUE(grains.sampleVoicesByPlay());

    {
        std::lock_guard<std::mutex> lock(m);
        letGo = true;
    }
    cv.notify_all();
    // After the join sampleLock is certainly free, so the next attempt cannot fail by chance.
    holder.join();

    // The next block takes the new sound over without allocating and releases the voices fast.
    const long before = test::allocationsOnThisThread();
    EXPECT_TRUE(grains.takeOverSample(store));
    EXPECT_EQ(test::allocationsOnThisThread(), before);
    EXPECT_FALSE(store.sampleRebuilt.load());
    EXPECT_EQ(store.liveLength, 24000);
    EXPECT_EQ(store.liveView().versions[0][0], 0.25f);
    EXPECT_TRUE(grains.sampleVoices.voices[0].released && grains.sampleVoices.voices[0].killed);
    // With the voices released, play no longer counts as having started them, which lets the next
    // updatePlay start the held note again.
    EXPECT_FALSE(grains.sampleVoicesByPlay());

    // Play still on: the same block restarts the held note on the new sound.
    grains.updatePlay(true, false, store.liveView(), held.data(), {});
    EXPECT_TRUE(grains.sampleVoicesByPlay());
    EXPECT_FALSE(grains.sampleVoices.voices[0].killed);
}
