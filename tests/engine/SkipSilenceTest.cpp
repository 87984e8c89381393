// The stages' silence skips against the same silence rendered sample by sample: afterwards both copies of the
// stage must render new sound bit for bit alike.
#include "EngineTestSupport.h"

#include "DrumGuard.h"
#include "Ghost.h"
#include "PitchTracker.h"
#include "Reverb.h"

#include <gtest/gtest.h>

#include <cstring>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Nimbet::test
{
namespace
{
constexpr float rate = 48000.0f;

// Odd lengths, lengths past a hop, a frame and a modulation period, and one longer than any ring.
const int skipLengths[] = { 1, 7, 15, 16, 17, 64, 333, 1024, 4097, 70000 };

// Flushes denormals as the processor does around every block, restoring the mode afterwards.
struct FlushDenormals
{
#if defined(__SSE__) || defined(__x86_64__)
    unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr(saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved); }
#endif
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// A second of plucked tone and noise: loud enough to fill every ring and state.
std::vector<float> burst(std::uint32_t seed)
{
    const Stereo s = noise((size_t) rate, 0.1f, seed);
    std::vector<float> x(s.left);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += 0.5f * std::exp(-3.0f * (float) i / rate) * std::sin(0.0575f * (float) i);
    return x;
}

TEST(SkipSilence, PitchTrackerSkipsAsItPushes)
{
    for (const int length : skipLengths)
    {
        SCOPED_TRACE(length);
        PitchTracker skipping, pushing;
        skipping.prepare(rate);
        pushing.prepare(rate);
        for (const float x : burst(3u))
        {
            skipping.push(x);
            pushing.push(x);
        }
        int waited = 0;
        while (! skipping.restsOnSilence() && waited < (int) (60.0f * rate))
        {
            skipping.push(0.0f);
            pushing.push(0.0f);
            ++waited;
        }
        ASSERT_TRUE(skipping.restsOnSilence());
        // The skip in uneven pieces, the pushes one by one.
        for (int done = 0, piece = 1; done < 3 * length; done += piece, piece = piece * 3 % 61 + 1)
        {
            const int n = std::min(piece, 3 * length - done);
            skipping.skipSilence(n);
            for (int j = 0; j < n; ++j)
                pushing.push(0.0f);
        }
        for (const float x : burst(5u))
        {
            skipping.push(x);
            pushing.push(x);
            ASSERT_TRUE(sameBits(skipping.pitch(), pushing.pitch()));
            ASSERT_TRUE(sameBits(skipping.confidence(), pushing.confidence()));
        }
    }
}

TEST(SkipSilence, DrumGuardSkipsAsItRenders)
{
    // Drums In off: with it on the high-pass stops a hair short of 0 and the guard never rests.
    FlushDenormals flush;
    for (const int length : skipLengths)
    {
        SCOPED_TRACE(length);
        DrumGuard skipping, rendering;
        skipping.prepare(rate);
        rendering.prepare(rate);
        float highPassed = 0.0f;
        for (const float x : burst(11u))
            ASSERT_TRUE(sameBits(skipping.process(x, highPassed), rendering.process(x, highPassed)));
        int waited = 0;
        while (! skipping.restsOnSilence(false, highPassed) && waited < (int) (60.0f * rate))
        {
            skipping.process(0.0f, highPassed);
            rendering.process(0.0f, highPassed);
            ++waited;
        }
        ASSERT_TRUE(skipping.restsOnSilence(false, highPassed));
        for (int done = 0, piece = 1; done < 3 * length; done += piece, piece = piece * 3 % 61 + 1)
        {
            const int n = std::min(piece, 3 * length - done);
            skipping.skipSilence(n);
            for (int j = 0; j < n; ++j)
                rendering.process(0.0f, highPassed);
        }
        float a = 0.0f, b = 0.0f;
        for (const float x : burst(13u))
        {
            ASSERT_TRUE(sameBits(skipping.process(x, a), rendering.process(x, b)));
            ASSERT_TRUE(sameBits(a, b));
        }
    }
}

TEST(SkipSilence, EmptiedReverbSkipsAsItRendersSilence)
{
    // A size glide and a gain glide under way while the lines rest, and the plain case.
    for (const bool gliding : { false, true })
        for (const int length : skipLengths)
        {
            SCOPED_TRACE(testing::Message() << "gliding " << gliding << ", " << length);
            Reverb skipping, rendering;
            for (Reverb* r : { &skipping, &rendering })
            {
                r->prepare(rate);
                r->set({ 6.0f, 0.6f, 0.8f });
            }
            const std::vector<float> first = burst(17u);
            std::vector<float> outL(first.size()), outR(first.size()), otherL(first.size()), otherR(first.size());
            skipping.processBlock(first.data(), first.data(), outL.data(), outR.data(), (int) first.size());
            rendering.processBlock(first.data(), first.data(), otherL.data(), otherR.data(), (int) first.size());
            if (gliding)
                for (Reverb* r : { &skipping, &rendering })
                    r->set({ 2.0f, 0.6f, 0.2f });
            skipping.clearSound();
            rendering.clearSound();
            const std::vector<float> silence((size_t) length, 0.0f);
            std::vector<float> ignoredL((size_t) length), ignoredR((size_t) length);
            for (int done = 0, piece = 1; done < length; done += piece, piece = piece * 3 % 61 + 1)
            {
                const int n = std::min(piece, length - done);
                skipping.skipSilence(n);
                rendering.processBlock(silence.data(), silence.data(), ignoredL.data(), ignoredR.data(), n);
            }
            const std::vector<float> again = burst(19u);
            skipping.processBlock(again.data(), again.data(), outL.data(), outR.data(), (int) again.size());
            rendering.processBlock(again.data(), again.data(), otherL.data(), otherR.data(), (int) again.size());
            for (size_t i = 0; i < again.size(); ++i)
            {
                ASSERT_TRUE(sameBits(outL[i], otherL[i])) << "sample " << i;
                ASSERT_TRUE(sameBits(outR[i], otherR[i])) << "sample " << i;
            }
        }
}
TEST(SkipSilence, GhostRingsTakeSilenceAsProcessWritesIt)
{
    // Silence shorter than the rings (what they held must stay where it is not overwritten), about their length,
    // and longer; then the ghost switched on plays the second the rings hold.
    FlushDenormals flush;
    for (const int length : { 333, 4097, 70000, 150000 })
    {
        SCOPED_TRACE(length);
        Ghost skipping, processing;
        for (Ghost* g : { &skipping, &processing })
        {
            g->prepare(rate);
            g->set(0.8f, 1, false, 120.0);
        }
        const std::vector<float> first = burst(23u);
        for (const float x : first)
        {
            float l = x, r = -x, l2 = x, r2 = -x;
            skipping.process(l, r);
            processing.process(l2, r2);
        }
        for (int done = 0, piece = 1; done < length; done += piece, piece = piece * 3 % 61 + 1)
        {
            const int n = std::min(piece, length - done);
            skipping.writeSilence(n);
            for (int j = 0; j < n; ++j)
            {
                float l = 0.0f, r = 0.0f;
                processing.process(l, r);
            }
        }
        skipping.set(0.8f, 1, true, 120.0);
        processing.set(0.8f, 1, true, 120.0);
        for (const float x : burst(29u))
        {
            float l = x, r = 0.5f * x, l2 = x, r2 = 0.5f * x;
            skipping.process(l, r);
            processing.process(l2, r2);
            ASSERT_TRUE(sameBits(l, l2) && sameBits(r, r2));
        }
    }
}
} // namespace
} // namespace Nimbet::test
