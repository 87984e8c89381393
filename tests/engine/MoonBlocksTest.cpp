// The moons rendered a stretch at a time give, bit for bit, what they give one sample at a time.
#include "Deep.h"
#include "Echo.h"
#include "GlitterFeedback.h"
#include "Ghost.h"
#include "OctaveShifter.h"
#include "Shimmer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using namespace Nimbet;

constexpr float rate = 48000.0f;

struct Noise
{
    std::uint32_t state = 4711u;
    float operator()()
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

// Stretch lengths through odd sizes, single samples and more than a stretch of the moons.
int stretchLength(int step)
{
    const int lengths[] = { 64, 1, 37, 200, 2, 63, 512, 5, 128 };
    return lengths[step % 9];
}

// Bursts of noise and clicks with silence between, long enough for the moons to fall idle and wake again.
std::vector<float> testInput(int samples)
{
    Noise noise;
    std::vector<float> x((std::size_t) samples, 0.0f);
    for (int n = 0; n < samples; ++n)
    {
        const float t = (float) n / rate;
        const float phase = t - 4.0f * (float) (int) (t / 4.0f);
        if (phase < 0.6f)
            x[(std::size_t) n] = 0.4f * noise();
        else if (n % 9000 == 0)
            x[(std::size_t) n] = 0.9f;
    }
    return x;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b, std::size_t& at)
{
    for (at = 0; at < a.size(); ++at)
        if (std::memcmp(&a[at], &b[at], sizeof(float)) != 0)
            return false;
    return true;
}

// Per-block settings over time: amounts that rise, fall to nothing while the tail rings out, and come back.
float amountAt(double seconds)
{
    if (seconds < 3.0)
        return 1.0f;
    if (seconds < 7.0)
        return 0.0f;
    if (seconds < 9.0)
        return 0.35f;
    return 0.8f;
}

template <typename Moon>
struct Pair
{
    Moon bySample, inStretches;
};

// Runs the same input through both moons in blocks of 256 samples (the per-block settings), one sample at
// a time and in stretches of varying lengths, and compares the moon pairs.
template <typename Moon>
void expectSame(const char* name, Pair<Moon>& moons, const std::function<void(Moon&, double, int)>& set,
                const std::function<void(Moon&, const float*, float*, float*, int)>& stretch,
                const std::function<void(Moon&, float, float&, float&)>& sample)
{
    const int seconds = 12;
    const auto input = testInput(seconds * (int) rate);
    std::vector<float> aL(input.size(), 0.0f), aR(input.size(), 0.0f), bL(input.size(), 0.0f), bR(input.size(), 0.0f);
    const int block = 256;
    int step = 0;
    for (int first = 0; first < (int) input.size(); first += block)
    {
        const double t = first / (double) rate;
        set(moons.bySample, t, first / block);
        set(moons.inStretches, t, first / block);
        for (int j = first; j < first + block; ++j)
            sample(moons.bySample, input[(std::size_t) j], aL[(std::size_t) j], aR[(std::size_t) j]);
        for (int j = first; j < first + block;)
        {
            const int n = std::min(stretchLength(step++), first + block - j);
            stretch(moons.inStretches, input.data() + j, bL.data() + j, bR.data() + j, n);
            j += n;
        }
    }
    std::size_t at = 0;
    EXPECT_TRUE(sameBits(aL, bL, at)) << name << ": left differs at sample " << at;
    EXPECT_TRUE(sameBits(aR, bR, at)) << name << ": right differs at sample " << at;
    float peak = 0.0f;
    for (float v : aL)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.01f) << name << ": the moon must sound to show anything";
}

// The octave shifters' output paths: sixteen at once, eight at once, one at a time.
struct OutputWidth
{
    const char* name;
    bool wide, sixteen;
};
constexpr OutputWidth outputWidths[] = { { "sixteen at once", true, true },
                                         { "eight at once", true, false },
                                         { "one at a time", false, false } };

void allowOutputWidth(const OutputWidth& width)
{
    OctaveShifter::allowWideOutputs(width.wide);
    OctaveShifter::allowSixteenWideOutputs(width.sixteen);
}

TEST(MoonBlocks, OctaveShiftersInStretchesMatchSampleBySample)
{
    // Up and down, with windows from the moons' down to one too short for the line to take a stretch at once.
    struct Case
    {
        float speed, window;
        int line;
    };
    // Sixteen outputs at once (where the processor has AVX-512), eight (where it has AVX) and one at a time.
    for (const OutputWidth width : outputWidths)
    for (const Case c : { Case { 2.0f, 3360.0f, 6740 }, Case { 0.5f, 5280.0f, 10580 }, Case { 2.0f, 40.0f, 100 } })
    {
        allowOutputWidth(width);
        SCOPED_TRACE(width.name);
        OctaveShifter bySample { c.speed }, inStretches { c.speed };
        bySample.prepare(c.window, c.line);
        inStretches.prepare(c.window, c.line);
        const auto input = testInput(3 * (int) rate);
        std::vector<float> a(input.size()), b(input.size());
        for (std::size_t j = 0; j < input.size(); ++j)
            a[j] = bySample.process(input[j]);
        int step = 0;
        for (std::size_t j = 0; j < input.size();)
        {
            const int n = std::min(stretchLength(step++), (int) (input.size() - j));
            // In place, as the moons call it.
            std::copy(input.begin() + (long) j, input.begin() + (long) j + n, b.begin() + (long) j);
            inStretches.processBlock(b.data() + j, b.data() + j, n);
            j += (std::size_t) n;
        }
        std::size_t at = 0;
        EXPECT_TRUE(sameBits(a, b, at)) << "speed " << c.speed << ", window " << c.window << ": differs at " << at;
        EXPECT_EQ(bySample.sweepPhase(), inStretches.sweepPhase());
    }
    allowOutputWidth(outputWidths[0]);
}

// The glitter feedback as the engine drives it around the main reverb: the samples it knows ahead, then the
// reverb's outputs for all but the last of them as known, then the last one worked out.
TEST(MoonBlocks, GlitterKnownAheadMatchesSampleBySample)
{
    for (const OutputWidth width : outputWidths)
    {
        allowOutputWidth(width);
        SCOPED_TRACE(width.name);
        GlitterFeedback bySample, ahead;
        for (auto* g : { &bySample, &ahead })
        {
            g->prepare(rate);
            g->set(0.7f, 0.4f);
        }
        const auto left = testInput(3 * (int) rate);
        std::vector<float> right(left.size());
        for (std::size_t j = 0; j < left.size(); ++j)
            right[j] = 0.5f * left[(j * 7) % left.size()];
        // What the feedback adds to the reverb's input at every sample.
        std::vector<float> a(left.size()), b(left.size());
        for (std::size_t j = 0; j < left.size(); ++j)
        {
            a[j] = bySample.sample();
            bySample.process(left[j], right[j]);
        }
        int step = 0, shortRuns = 0;
        for (std::size_t j = 0; j < left.size();)
        {
            const int wanted = std::min({ stretchLength(step++), 64, (int) (left.size() - j) });
            float known[64];
            const int count = ahead.peek(known, wanted);
            shortRuns += count < wanted ? 1 : 0;
            std::copy(known, known + count, b.begin() + (long) j);
            for (int k = 0; k + 1 < count; ++k)
                ahead.processKnown(left[j + (std::size_t) k], right[j + (std::size_t) k], known[k + 1]);
            ahead.process(left[j + (std::size_t) count - 1], right[j + (std::size_t) count - 1]);
            j += (std::size_t) count;
        }
        std::size_t at = 0;
        EXPECT_TRUE(sameBits(a, b, at)) << "differs at " << at;
        EXPECT_EQ(bySample.sample(), ahead.sample());
        EXPECT_GT(shortRuns, 0) << "the taps must come near the write index to show the known runs end right";
        float peak = 0.0f;
        for (float v : a)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.001f) << "the feedback must sound to show anything";
    }
    allowOutputWidth(outputWidths[0]);
}

TEST(MoonBlocks, ShimmerInStretchesMatchesSampleBySample)
{
    for (const int height : { (int) Shimmer::oneOctave, (int) Shimmer::twoOctaves, (int) Shimmer::climb })
    {
        Pair<Shimmer::Moon> moons;
        for (auto* m : { &moons.bySample, &moons.inStretches })
            m->prepare(rate);
        expectSame<Shimmer::Moon>(
            "shimmer", moons,
            [height](Shimmer::Moon& m, double t, int) { m.set(amountAt(t), height, 120.0, t > 5.0 ? 1.0f : 0.0f); },
            [](Shimmer::Moon& m, const float* in, float* l, float* r, int n) { m.processBlock(in, l, r, n); },
            [](Shimmer::Moon& m, float in, float& l, float& r) { m.process(in, l, r); });
    }
}

TEST(MoonBlocks, DeepInStretchesMatchesSampleBySample)
{
    // Tails switched while the layer sounds crossfade; the dry layer (the massive sub) skips the reverb.
    for (const bool dry : { false, true })
    {
        Pair<Deep> moons;
        for (auto* m : { &moons.bySample, &moons.inStretches })
        {
            m->dry = dry;
            m->prepare(rate);
        }
        expectSame<Deep>(
            dry ? "dry deep" : "deep", moons,
            [](Deep& m, double t, int block) {
                m.speed = block % 50 < 25 ? 1.0f : 0.08f;
                m.set(amountAt(t), (block / 60) % 5, 120.0);
            },
            [](Deep& m, const float* in, float* l, float* r, int n) { m.processBlock(in, l, r, n); },
            [](Deep& m, float in, float& l, float& r) { m.process(in, l, r); });
    }
}

TEST(MoonBlocks, EchoInStretchesMatchesSampleBySample)
{
    // For the first 2.7 s every echo time, the smear and pan width of massive, a change of tempo and a rising and
    // falling send come and go while the echo sounds; then the delay settles while the echo falls idle, and it
    // wakes settled, massive's smear coming and going once more. The hover moves throughout; Unwind comes once,
    // late, so both its burst and the echo before it run.
    Pair<Echo> moons;
    for (auto* m : { &moons.bySample, &moons.inStretches })
        m->prepare(rate);
    expectSame<Echo>(
        "echo", moons,
        [](Echo& m, double t, int block) {
            const bool churning = block < 500;
            m.setHoverFactor(block % 40 < 20 ? 1.0f : 0.08f);
            const int time = block >= 1900 && block < 1950 ? Echo::unwindChoice : churning ? (block / 45) % 7 : 3;
            const float amount = amountAt(t) * (churning && block % 7 >= 3 ? 0.6f : 1.0f);
            const double bpm = churning && block % 180 >= 90 ? 160.0 : 120.0;
            const bool smear = (churning && block % 70 < 30) || (block >= 1500 && block < 1600);
            m.set(amount, time, bpm, 4.0, smear ? 0.9f : 0.0f);
        },
        [](Echo& m, const float* in, float* l, float* r, int n) { m.processBlock(in, l, r, n); },
        [](Echo& m, float in, float& l, float& r) { m.process(in, l, r); });
}

TEST(MoonBlocks, GhostInStretchesMatchesSampleBySample)
{
    // The switch goes on, off and on again (the fades around it), with each swell kind; the moon pair takes the
    // swells and the delayed input pair, which the ghost passes on, is compared as well.
    Pair<Ghost> moons;
    for (auto* m : { &moons.bySample, &moons.inStretches })
        m->prepare(rate);
    std::vector<float> delayedA, delayedB;
    expectSame<Ghost>(
        "ghost", moons,
        [](Ghost& m, double t, int block) {
            const bool on = t > 0.3 && ! (t > 6.0 && t < 6.5);
            m.setHoverFactor(block % 40 < 20 ? 1.0f : 0.08f);
            m.set(amountAt(t), (block / 70) % 3, on, 120.0);
        },
        [&](Ghost& m, const float* in, float* l, float* r, int n) {
            std::vector<float> x(in, in + n), y(in, in + n), fades((std::size_t) n);
            std::vector<float> pairL((std::size_t) n, -0.0f), pairR((std::size_t) n, -0.0f);
            m.processBlock(x.data(), y.data(), fades.data(), pairL.data(), pairR.data(), n);
            for (int j = 0; j < n; ++j)
            {
                l[j] = pairL[(std::size_t) j] + x[(std::size_t) j] * fades[(std::size_t) j];
                r[j] = pairR[(std::size_t) j] + y[(std::size_t) j];
            }
        },
        [](Ghost& m, float in, float& l, float& r) {
            float x = in, y = in;
            m.process(x, y);
            const float fade = m.switchFade();
            float pairL = -0.0f, pairR = -0.0f;
            m.addOutput(pairL, pairR);
            l = pairL + x * fade;
            r = pairR + y;
        });
}
} // namespace
