// The resting engine against one that never rests: through a long silent tail and after sound returns.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define NIMBET_TEST_FLUSH_DENORMALS 1
#endif

namespace Nimbet::test
{
namespace
{
struct RestCase
{
    const char* name;
    std::function<void(Engine::Settings&)> configure;
    // Settings for the first seconds of sound only (e.g. a freeze released when the sound stops).
    std::function<void(Engine::Settings&)> whileSounding = nullptr;
    bool mustRest = true;
    // Whether the whole engine must come to rest too (a running ghost delay keeps it going).
    bool mustRestWhole = true;
    // Whether every stage but the reverb loop must come to rest while the loop still rings.
    bool mustRingAlone = false;
    // Whether the echo and the shimmer, switched on, must come to rest on their own bounds.
    bool mustRestEcho = false;
    bool mustRestShimmer = false;
    // Blocks that are no multiple of four leave a sample or three to the rest's plain paths.
    int blockSize = 256;
};

// Flushes denormals as the processor does around every block, restoring the mode afterwards.
struct FlushDenormals
{
#ifdef NIMBET_TEST_FLUSH_DENORMALS
    unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr(saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved); }
#endif
};

// Plucked tones and noise bursts, seconds long.
Stereo sound(double rate, double seconds, std::uint32_t seed)
{
    const auto n = (size_t) (seconds * rate);
    Stereo s = noise(n, 0.05f, seed);
    const float notes[] = { 261.63f, 329.63f, 392.0f, 523.25f };
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const int k = (int) (t / 0.4);
        const double since = t - 0.4 * k;
        const float tone = 0.4f * (float) (std::exp(-3.0 * since) * std::sin(2.0 * 3.14159265358979 * notes[k % 4] * t));
        s.left[i] += tone;
        s.right[i] += tone;
    }
    return s;
}

TEST(EngineRest, RestingMatchesTheEngineThatNeverRests)
{
    FlushDenormals flush;
    constexpr double rate = 48000.0;
    const std::vector<RestCase> cases = {
        { "defaults", [](Engine::Settings&) {} },
        { "defaults, blocks of 61", [](Engine::Settings&) {}, nullptr, true, true, true, false, false, 61 },
        { "short tail", [](Engine::Settings& s) { s.tail = 0; } },
        { "endless tail", [](Engine::Settings& s) { s.tail = 2; }, nullptr, false, false, true },
        { "drums in", [](Engine::Settings& s) {
              s.tail = 0;
              s.drumsIn = true;
          }, nullptr, true, false },
        // The chord noise keeps the bank stirring below any level: the loop never rests, and must not err.
        { "chords", [](Engine::Settings& s) {
              s.tail = 0;
              s.chords = true;
              s.midiMask = 0x91;
          }, nullptr, false, false },
        { "editor closed, key auto", [](Engine::Settings& s) {
              s.tail = 0;
              s.editorOpen = false;
              s.keyAuto = true;
          } },
        { "typical", [](Engine::Settings& s) {
              s.tail = 0;
              s.echo = 0.5f;
              s.shimmer = 0.5f;
              s.editorOpen = false;
          }, nullptr, true, true, false, true, true },
        // The shimmer's loudest and most fed-back heights, the loop's tail longer than the moon's.
        { "shimmer, climbing", [](Engine::Settings& s) {
              s.shimmer = 1.0f;
              s.shimmerHeight = 2;
          }, nullptr, true, true, false, false, true },
        { "shimmer, two octaves", [](Engine::Settings& s) {
              s.tail = 0;
              s.shimmer = 0.7f;
              s.shimmerHeight = 1;
          }, nullptr, true, true, false, false, true },
        // The longest echo the bound covers, a dotted quarter at the largest feedback it allows.
        { "echo, long and strong", [](Engine::Settings& s) {
              s.tail = 0;
              s.echo = 0.58f;
              s.echoTime = 4;
              s.bpm = 60.0;
          }, nullptr, true, true, false, true },
        { "every moon", [](Engine::Settings& s) {
              s.tail = 0;
              s.echo = s.shimmer = s.deep = s.ghost = 0.6f;
              s.ghostOn = true;
              s.shimmerHeight = 2;
              s.keyAuto = true;
          }, nullptr, true, false },
        { "unwind", [](Engine::Settings& s) {
              s.tail = 0;
              s.echo = 0.7f;
              s.echoTime = 7;
          } },
        { "freeze released", [](Engine::Settings& s) { s.tail = 0; },
          [](Engine::Settings& s) { s.freeze = true; } },
        { "tone and gain", [](Engine::Settings& s) {
              s.tail = 0;
              s.tone = 0.8f;
              s.outputGain = 2.0f;
              s.mix = 1.0f;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int blockSize = c.blockSize;
        Engine resting, plain;
        resting.prepare(rate, blockSize);
        plain.prepare(rate, blockSize);
        plain.restAllowed = false;
        Engine::Settings settings;
        c.configure(settings);

        // Sound, a long silence, sound again, a short silence.
        const Stereo first = sound(rate, 2.0, 7u);
        const Stereo again = sound(rate, 1.0, 99u);
        const size_t silenceLength = (size_t) (30.0 * rate);
        Stereo input(first.size() + silenceLength + again.size() + (size_t) rate);
        std::copy(first.left.begin(), first.left.end(), input.left.begin());
        std::copy(first.right.begin(), first.right.end(), input.right.begin());
        const size_t wake = first.size() + silenceLength;
        std::copy(again.left.begin(), again.left.end(), input.left.begin() + (std::ptrdiff_t) wake);
        std::copy(again.right.begin(), again.right.end(), input.right.begin() + (std::ptrdiff_t) wake);

        Stereo a = input, b = input;
        bool rested = false, restedBeforeWake = false, restedWhole = false, rangAlone = false, echoRested = false,
             shimmerRested = false;
        double worst = 0.0;
        size_t firstRest = input.size();
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const int n = (int) std::min((size_t) blockSize, input.size() - start);
            Engine::Settings blockSettings = settings;
            if (c.whileSounding && start < first.size())
                c.whileSounding(blockSettings);
            resting.process(a.left.data() + start, a.right.data() + start, n, blockSettings);
            plain.process(b.left.data() + start, b.right.data() + start, n, blockSettings);
            if ((resting.isResting() || resting.isEchoResting() || resting.isShimmerResting()) && ! rested)
            {
                rested = true;
                firstRest = start;
            }
            restedBeforeWake = restedBeforeWake || (resting.isResting() && start < wake);
            restedWhole = restedWhole || (resting.isRestingWhole() && start < wake);
            rangAlone = rangAlone || (resting.isRestingWhole() && ! resting.isResting() && start < wake);
            echoRested = echoRested || (resting.isEchoResting() && start < wake);
            shimmerRested = shimmerRested || (resting.isShimmerResting() && start < wake);
            for (size_t i = start; i < start + (size_t) n; ++i)
            {
                if (! rested)
                {
                    // Until the first rest the two engines are the same engine.
                    ASSERT_EQ(std::memcmp(&a.left[i], &b.left[i], sizeof(float)), 0) << "sample " << i;
                    ASSERT_EQ(std::memcmp(&a.right[i], &b.right[i], sizeof(float)), 0) << "sample " << i;
                }
                worst = std::max({ worst, (double) std::abs(a.left[i] - b.left[i]), (double) std::abs(a.right[i] - b.right[i]) });
            }
        }
        EXPECT_LE(worst, 1.0e-6);
        if (c.mustRest)
        {
            EXPECT_TRUE(restedBeforeWake);
            EXPECT_LT(firstRest, wake);
        }
        // The rested engine woke with the sound and rendered it.
        EXPECT_FALSE(resting.isResting() && rms(a.left, wake, wake + again.size()) == 0.0);
        EXPECT_GT(rms(a.left, wake, wake + again.size()), 1.0e-3);
        if (c.mustRestWhole)
            EXPECT_TRUE(restedWhole);
        if (c.mustRingAlone)
            EXPECT_TRUE(rangAlone);
        if (c.mustRestEcho)
            EXPECT_TRUE(echoRested);
        if (c.mustRestShimmer)
            EXPECT_TRUE(shimmerRested);
        // What moves with time alone moved the same.
        EXPECT_EQ(resting.scopeWriteIndex, plain.scopeWriteIndex);
        EXPECT_EQ(resting.capture.writeCount, plain.capture.writeCount);
        EXPECT_EQ(resting.capture.writeIndex, plain.capture.writeIndex);
        EXPECT_NEAR(resting.inputLevel, plain.inputLevel, 1.0e-6);
        EXPECT_NEAR(resting.highLevel, plain.highLevel, 1.0e-6);
        EXPECT_NEAR(resting.resonatorLevel(), plain.resonatorLevel(), 1.0e-6);
        EXPECT_NEAR(resting.trackedPitch(), plain.trackedPitch(), 1.0e-3);
        EXPECT_EQ(resting.pitchConfidence() > 0.5f, plain.pitchConfidence() > 0.5f);
        EXPECT_EQ(resting.echo.oscillatorPhase(), plain.echo.oscillatorPhase());
        for (int k = 0; k < Engine::scopeLength; ++k)
            ASSERT_NEAR(resting.scope[(size_t) k], plain.scope[(size_t) k], 1.0e-6) << "scope " << k;
        std::printf("%-34s first rest at %.2f s%s%s%s%s, worst difference %.3g\n", c.name, (double) firstRest / rate,
                    restedWhole ? " (whole engine too)" : "", rangAlone ? " (the loop rang alone)" : "",
                    echoRested ? " (the echo rested)" : "", shimmerRested ? " (the shimmer rested)" : "", worst);
    }
}
TEST(EngineRest, ARecordingThroughTheRestTakesWhatThePlainEngineTakes)
{
    // Recording starts while the engine rests and runs on into sound; the buffer fills to its end, once more than
    // its size of silence was offered at the end.
    FlushDenormals flush;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    Engine resting, plain;
    resting.prepare(rate, blockSize);
    plain.prepare(rate, blockSize);
    plain.restAllowed = false;
    Engine::Settings settings;
    settings.tail = 0;
    const Stereo first = sound(rate, 1.0, 5u), again = sound(rate, 1.0, 6u);
    const size_t silenceLength = (size_t) (25.0 * rate), recordFrom = first.size() + (size_t) (20.0 * rate);
    const size_t wake = first.size() + silenceLength;
    Stereo input(wake + again.size() + (size_t) (12.0 * rate));
    for (size_t i = 0; i < first.size(); ++i)
        input.left[i] = first.left[i], input.right[i] = first.right[i];
    for (size_t i = 0; i < again.size(); ++i)
        input.left[wake + i] = again.left[i], input.right[wake + i] = again.right[i];
    Stereo a = input, b = input;
    bool restedWhileRecording = false;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = (int) std::min((size_t) blockSize, input.size() - start);
        if (start >= recordFrom && start < recordFrom + blockSize)
        {
            resting.recState.store(1);
            plain.recState.store(1);
        }
        resting.process(a.left.data() + start, a.right.data() + start, n, settings);
        plain.process(b.left.data() + start, b.right.data() + start, n, settings);
        restedWhileRecording = restedWhileRecording || (start >= recordFrom && start < wake && resting.isRestingWhole());
    }
    EXPECT_TRUE(restedWhileRecording);
    EXPECT_EQ(plain.recState.load(), 2);
    EXPECT_EQ(resting.recState.load(), plain.recState.load());
    EXPECT_EQ(resting.recCount.load(), plain.recCount.load());
    ASSERT_EQ(resting.recBuffer.size(), plain.recBuffer.size());
    EXPECT_EQ(std::memcmp(resting.recBuffer.data(), plain.recBuffer.data(), resting.recBuffer.size() * sizeof(float)), 0);
}
TEST(EngineRest, TheGhostSwitchedOnAfterTheRestPlaysTheSecondThePlainEngineHeld)
{
    // The ghost's one-second rings take the silence while the engine rests; sound comes back for a moment and
    // the ghost is switched on while it still holds that sound.
    FlushDenormals flush;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    Engine resting, plain;
    resting.prepare(rate, blockSize);
    plain.prepare(rate, blockSize);
    plain.restAllowed = false;
    Engine::Settings settings;
    settings.tail = 0;
    settings.ghost = 0.8f;
    const Stereo first = sound(rate, 1.0, 8u), again = sound(rate, 0.4, 9u);
    const size_t wake = first.size() + (size_t) (25.0 * rate), switchOn = wake + again.size();
    Stereo input(switchOn + (size_t) (3.0 * rate));
    for (size_t i = 0; i < first.size(); ++i)
        input.left[i] = first.left[i], input.right[i] = first.right[i];
    for (size_t i = 0; i < again.size(); ++i)
        input.left[wake + i] = again.left[i], input.right[wake + i] = again.right[i];
    Stereo a = input, b = input;
    bool restedWhole = false;
    double worst = 0.0;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = (int) std::min((size_t) blockSize, input.size() - start);
        settings.ghostOn = start >= switchOn;
        resting.process(a.left.data() + start, a.right.data() + start, n, settings);
        plain.process(b.left.data() + start, b.right.data() + start, n, settings);
        restedWhole = restedWhole || resting.isRestingWhole();
        for (size_t i = start; i < start + (size_t) n; ++i)
            worst = std::max({ worst, (double) std::abs(a.left[i] - b.left[i]), (double) std::abs(a.right[i] - b.right[i]) });
    }
    EXPECT_TRUE(restedWhole);
    EXPECT_GT(rms(a.left, switchOn, input.size()), 1.0e-3);
    EXPECT_LE(worst, 1.0e-6);
}
} // namespace
} // namespace Nimbet::test
