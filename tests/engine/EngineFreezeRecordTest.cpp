// Freeze takes the captured tail into the frozen sound and restores it at any rate; recording protocol.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <thread>

using Nimbet::Engine;
namespace t = Nimbet::test;

namespace
{
Engine::Settings ringing()
{
    Engine::Settings s;
    s.keyScale = 1;
    s.bloom = 1.0f;
    s.drumsIn = true; // the tone excites the bank at once
    return s;
}

// Feeds a tone for the given time, then a tenth of a second with freeze on (the take of the frozen
// sound is spread over a few blocks).
void playThenFreeze(Engine& engine, double rate, double seconds)
{
    auto s = ringing();
    t::Stereo tone = t::sine ((size_t) (seconds * rate), 261.63f, 0.4f, rate);
    t::render (engine, tone, s, 480);
    s.freeze = true;
    t::Stereo block = t::sine ((size_t) (0.1 * rate), 261.63f, 0.4f, rate);
    t::render (engine, block, s, 480);
}
} // namespace

struct TakeCase
{
    double seconds;
    double expectedTakenSeconds;
};

void PrintTo(const TakeCase& c, std::ostream* os)
{
    *os << c.seconds << " s played";
}

class FrozenSoundTake : public ::testing::TestWithParam<TakeCase>
{
};

TEST_P (FrozenSoundTake, FrozenSoundIsTheCapturedTail)
{
    const double rate = 48000.0;
    auto engine = t::preparedEngine (rate);
    playThenFreeze (*engine, rate, GetParam().seconds);

    const auto& capture = engine->capture;
    ASSERT_TRUE (engine->isFrozen());
    EXPECT_EQ (capture.freezePosition, (std::int64_t) (GetParam().seconds * rate));

    std::lock_guard<std::mutex> hold (engine->frozenLock);
    const int n = engine->frozenCount;
    EXPECT_EQ (n, (int) (GetParam().expectedTakenSeconds * rate));
    EXPECT_EQ (engine->frozenRate, (float) rate);
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto at = (size_t) ((capture.freezePosition - n + i) % capture.captureLength);
        ASSERT_EQ (engine->frozenSound[(size_t) i], capture.buffers[0][at]) << i;
        energy += (double) engine->frozenSound[(size_t) i] * engine->frozenSound[(size_t) i];
    }
    EXPECT_GT (energy / n, 1e-6); // the bank was ringing
    EXPECT_GE (engine->frozenNote, 48);
}

INSTANTIATE_TEST_SUITE_P (Lengths, FrozenSoundTake,
                          ::testing::Values (TakeCase { 1.0, 1.0 },   // less than 3 s: only what was captured
                                             TakeCase { 5.0, 3.0 })); // at most 3 s

TEST (FrozenSound, CaptureStaysPutWhileFrozenAndTheOutputKeepsRinging)
{
    const double rate = 48000.0;
    auto engine = t::preparedEngine (rate);
    playThenFreeze (*engine, rate, 2.0);
    const auto position = engine->capture.writeCount;

    auto s = ringing();
    s.freeze = true;
    s.mix = 1.0f;
    t::Stereo silence (96000);
    t::render (*engine, silence, s, 480);
    EXPECT_EQ (engine->capture.writeCount, position);
    // The held resonators keep sounding with constant amplitude through the silence.
    const double early = t::rms (silence.left, 24000, 48000), late = t::rms (silence.left, 72000, 96000);
    EXPECT_GT (early, 1e-3);
    EXPECT_NEAR (t::decibels (late / early), 0.0, 3.0);
}

struct RestoreCase
{
    double takeRate;
    double restoreRate;
};

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.takeRate << " Hz to " << c.restoreRate << " Hz";
}

class FrozenSoundRestore : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P (FrozenSoundRestore, NextBlockSpreadsTheFrozenSoundResampled)
{
    const auto c = GetParam();
    auto engine = t::preparedEngine (c.takeRate);
    playThenFreeze (*engine, c.takeRate, 1.5);

    std::vector<float> taken;
    {
        std::lock_guard<std::mutex> hold (engine->frozenLock);
        taken.assign (engine->frozenSound.begin(), engine->frozenSound.begin() + engine->frozenCount);
    }
    const int note = engine->frozenNote;

    // A rate change: prepare then the first block with freeze on.
    engine->prepare (c.restoreRate, 512);
    EXPECT_FALSE (engine->isFrozen());
    auto s = ringing();
    s.freeze = true;
    float l = 0.0f, r = 0.0f;
    engine->process (&l, &r, 1, s);

    ASSERT_TRUE (engine->isFrozen());
    const auto& capture = engine->capture;
    const auto n = (std::int64_t) (c.restoreRate * (double) taken.size() / c.takeRate);
    EXPECT_EQ (capture.writeCount, n);
    EXPECT_EQ (capture.freezePosition, n);
    EXPECT_EQ (capture.freezeNote, note);
    EXPECT_FALSE (engine->restorePending.load());

    const double step = c.takeRate / c.restoreRate;
    for (int i = 0; i < (int) n; i += 97)
    {
        const double pos = i * step;
        const int k = (int) pos;
        const float a = taken[(size_t) std::min (k, (int) taken.size() - 1)];
        const float b = taken[(size_t) std::min (k + 1, (int) taken.size() - 1)];
        ASSERT_NEAR (capture.buffers[0][(size_t) i], a + (b - a) * (float) (pos - k), 1e-6f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, FrozenSoundRestore,
                          ::testing::Values (RestoreCase { 48000.0, 48000.0 }, RestoreCase { 48000.0, 96000.0 },
                                             RestoreCase { 96000.0, 44100.0 }));

TEST (FrozenSound, RestoreWithFreezeOffIsDroppedAndABusyLockWaits)
{
    auto engine = t::preparedEngine (48000.0);
    {
        std::lock_guard<std::mutex> hold (engine->frozenLock);
        std::fill (engine->frozenSound.begin(), engine->frozenSound.begin() + 4800, 0.25f);
        engine->frozenCount = 4800;
        engine->frozenRate = 48000.0f;
        engine->frozenNote = 64;
    }
    engine->restorePending.store (true);

    auto s = ringing();
    s.freeze = true;
    float l = 0.0f, r = 0.0f;
    {
        // The message thread holds the lock: the block skips the restore and keeps the request.
        std::unique_lock<std::mutex> hold (engine->frozenLock);
        std::thread audio ([&] { engine->process (&l, &r, 1, s); });
        audio.join();
    }
    EXPECT_TRUE (engine->restorePending.load());
    EXPECT_EQ (engine->capture.writeCount, 0);

    s.freeze = false;
    engine->process (&l, &r, 1, s);
    EXPECT_FALSE (engine->restorePending.load());
    EXPECT_FALSE (engine->isFrozen());
    EXPECT_EQ (engine->capture.buffers[0][0], 0.0f);
}

TEST (FrozenSound, PendingRestoreIsNotOverwrittenByTheTake)
{
    // After a reset the capture is empty; a freeze engaged now must not replace the stored sound
    // with that emptiness while the restore still waits for the lock.
    Nimbet::Capture capture;
    capture.prepare (48000.0f);
    {
        std::lock_guard<std::mutex> hold (capture.frozenLock);
        std::fill (capture.frozenSound.begin(), capture.frozenSound.begin() + 4800, 0.25f);
        capture.frozenCount = 4800;
        capture.frozenRate = 48000.0f;
    }
    capture.restorePending.store (true);
    capture.engage (-1);
    capture.takeIfDue(); // the lock is free here, as when the message thread let go between the two steps

    EXPECT_EQ (capture.frozenCount, 4800);
    EXPECT_EQ (capture.restoreIfPending (true), Nimbet::Capture::Restore::restored);
    EXPECT_EQ (capture.writeCount, 4800);
    EXPECT_EQ (capture.buffers[0][100], 0.25f);
}

TEST (FrozenSound, TakeIsSpreadOverCallsAndYieldsToASoundStoredMeanwhile)
{
    // Three seconds to take at 48 kHz: several chunks, the frozen sound counting 0 until the last.
    Nimbet::Capture capture;
    capture.prepare (48000.0f);
    for (int i = 0; i < 4 * 48000 + 1000; ++i)
        capture.write ((float) (i % 1000) * 1e-3f);
    capture.engage (-1);
    const std::int64_t n = 3 * 48000;
    int calls = 0;
    while (! capture.frozenTaken && calls < 100)
    {
        capture.takeIfDue();
        ++calls;
        if (! capture.frozenTaken)
            EXPECT_EQ (capture.frozenCount, 0);
    }
    EXPECT_EQ (calls, (int) ((n + Nimbet::Capture::takeChunk - 1) / Nimbet::Capture::takeChunk));
    ASSERT_EQ (capture.frozenCount, (int) n);
    for (std::int64_t i = 0; i < n; i += 997)
        ASSERT_EQ (capture.frozenSound[(size_t) i],
                   capture.buffers[0][(size_t) ((capture.freezePosition - n + i) % capture.captureLength)]) << i;

    // A state restored on the message thread between two chunks keeps its sound.
    capture.release();
    capture.engage (-1);
    capture.takeIfDue();
    {
        std::lock_guard<std::mutex> hold (capture.frozenLock);
        std::fill (capture.frozenSound.begin(), capture.frozenSound.begin() + 4800, 0.25f);
        capture.frozenCount = 4800;
    }
    capture.takeIfDue();
    capture.takeIfDue();
    EXPECT_EQ (capture.frozenCount, 4800);
    EXPECT_EQ (capture.frozenSound[100], 0.25f);
    EXPECT_TRUE (capture.frozenTaken);
}

// ---- Recording ----

TEST (Recording, RecordsTheRawInputMeanWhileStateIsOne)
{
    auto engine = t::preparedEngine (8000.0);
    Engine::Settings s;
    t::Stereo input = t::noise (1000, 0.5f, 4);
    t::Stereo work = input;

    t::render (*engine, work, s, 100); // idle: nothing recorded
    EXPECT_EQ (engine->recCount.load(), 0);

    engine->recState.store (1);
    work = input;
    t::render (*engine, work, s, 100);
    ASSERT_EQ (engine->recCount.load(), 1000);
    EXPECT_EQ (engine->recState.load(), 1);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (engine->recBuffer[i], 0.5f * (input.left[i] + input.right[i])) << i;
}

struct FullCase
{
    int startBelowFull; // recCount = size - this when the block starts
    int blockLength;
    int expectedState;
};

void PrintTo(const FullCase& c, std::ostream* os)
{
    *os << c.startBelowFull << " below full, block " << c.blockLength;
}

class RecordingFull : public ::testing::TestWithParam<FullCase>
{
};

TEST_P (RecordingFull, FullBufferIsMarkedFinished)
{
    const auto c = GetParam();
    auto engine = t::preparedEngine (8000.0);
    const int size = (int) engine->recBuffer.size();
    ASSERT_EQ (size, 80016);
    engine->recCount.store (size - c.startBelowFull);
    engine->recState.store (1);

    t::Stereo block = t::noise ((size_t) c.blockLength, 0.5f, 8);
    t::render (*engine, block, Engine::Settings {}, c.blockLength);
    EXPECT_EQ (engine->recState.load(), c.expectedState);
    EXPECT_EQ (engine->recCount.load(), std::min (size, size - c.startBelowFull + c.blockLength));
}

INSTANTIATE_TEST_SUITE_P (Cases, RecordingFull,
                          ::testing::Values (FullCase { 10, 64, 2 },  // fills during the block
                                             FullCase { 0, 64, 2 },   // started already full
                                             FullCase { 64, 64, 2 },  // fills on the last sample
                                             FullCase { 65, 64, 1 })); // one sample short

TEST (Recording, StopDuringTheFillingBlockIsNotOverwritten)
{
    Nimbet::Recorder recorder;
    recorder.prepare (8000.0f);
    const int size = (int) recorder.recBuffer.size();
    recorder.recCount.store (size - 5);
    recorder.recState.store (1);

    recorder.beginBlock();
    for (int i = 0; i < 32; ++i)
    {
        if (i == 10)
            recorder.recState.store (0); // the user presses stop while the block runs
        recorder.record (0.1f);
    }
    recorder.endBlock();

    EXPECT_EQ (recorder.recState.load(), 0);
    EXPECT_EQ (recorder.recCount.load(), size - 5); // the stopped count stays the message thread's
}
