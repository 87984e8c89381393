// Rendering a capture grain over a stretch of samples gives exactly what rendering it one sample at a time gives.
#include "CaptureGrains.h"
#include "Grains.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Nimbet;

constexpr float rate = 48000.0f;
constexpr int ringLength = 1000;

// Three different noise rings, so a wrong version, index or neighbour shows in the output.
struct NoiseCapture
{
    std::vector<float> data[3];

    NoiseCapture()
    {
        XorShift32 random { 12345u };
        for (auto& d : data)
        {
            d.resize(ringLength);
            for (auto& x : d)
                x = 2.0f * random.uniform() - 1.0f;
        }
    }

    CaptureView view() const
    {
        CaptureView v;
        for (int k = 0; k < 3; ++k)
            v.buffers[k] = data[k].data();
        v.length = ringLength;
        v.writeCount = 10 * ringLength;
        v.freezePosition = v.writeCount;
        return v;
    }
};

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct SpanCase
{
    const char* name;
    bool octave;
    double position;
    float step;
    float length;
    int version;
    std::vector<int> pieces; // stretch lengths the grain is rendered in, in turn
};

TEST(CaptureGrainSpan, MatchesOneSampleAtATimeBitForBit)
{
    const NoiseCapture capture;
    const CaptureView view = capture.view();
    const SpanCase cases[] = {
        { "plain, crosses the ring end", false, 7.0 * ringLength + 900.0, 1.37f, 300.5f, 1, { 301 } },
        { "plain, in odd stretches", false, 5.0 * ringLength + 12.0, 0.73f, 421.0f, 0, { 1, 7, 64, 3, 100, 246 } },
        { "octave, in stretches around eight", true, 2.0 * ringLength + 40.0, 1.91f, 180.0f, 2, { 9, 15, 8, 17, 131 } },
        { "plain, fast and high", false, 3.0 * ringLength + 2.0, 4.4f, 200.0f, 2, { 130, 70 } },
        { "plain, slower than the ring's low bit allows at once", false, 6.0 * ringLength + 0.5, 0.0166f, 90.0f, 0,
          { 90 } },
        { "octave, onset and decay", true, 4.0 * ringLength + 990.0, 2.03f, 2000.7f, 1, { 256, 256, 256, 1233 } },
        { "shorter than one sample", false, 8.0 * ringLength, 1.0f, 0.25f, 0, { 1 } },
    };

    // A freeze-voice grain keeps its start pan; a free grain's pan travels to its end pan. The sixteen- and
    // eight-lane paths (where the processor has them) and the four-lane one all match.
    for (const int lanes : { 16, 8, 4 })
    for (const bool movingPan : { false, true })
    for (const auto& c : cases)
    {
        limitCaptureGrainLanes(lanes);
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        SCOPED_TRACE(movingPan ? "moving pan" : "fixed pan");
        Grain g;
        g.active = true;
        g.octave = c.octave;
        g.version = c.version;
        g.position = c.position;
        g.step = c.step;
        g.gain = 0.8f;
        g.panStartL = 0.6f;
        g.panStartR = 0.8f;
        g.panEndL = 0.95f;
        g.panEndR = 0.3f;
        g.length = c.length;
        Grain reference = g;

        const int total = samplesLeft(g);
        int pieceSum = 0;
        for (int p : c.pieces)
            pieceSum += p;
        ASSERT_EQ(pieceSum, total) << c.name;

        std::vector<float> left((size_t) total, 0.0f), right((size_t) total, 0.0f);
        int done = 0;
        for (int p : c.pieces)
        {
            renderCaptureGrainSpan(g, view, rate, left.data() + done, right.data() + done, p, movingPan);
            done += p;
            EXPECT_EQ(g.active, done < total) << c.name;
        }

        for (int t = 0; t < total; ++t)
        {
            ASSERT_TRUE(reference.active) << c.name << " ended early at " << t;
            float l = 0.0f, r = 0.0f;
            renderCaptureGrain(reference, view, rate, movingPan, l, r);
            ASSERT_TRUE(sameBits(l, left[(size_t) t]) && sameBits(r, right[(size_t) t]))
                << c.name << " differs at sample " << t << ": " << l << " vs " << left[(size_t) t];
        }
        EXPECT_FALSE(reference.active) << c.name;
        EXPECT_EQ(reference.position, g.position) << c.name;
        EXPECT_EQ(reference.phase, g.phase) << c.name;
        EXPECT_EQ(reference.wrapBase, g.wrapBase) << c.name;
    }
    limitCaptureGrainLanes(16);
}
} // namespace

namespace
{
// Freeze voices rendered ahead a block at a time match the same voices rendered sample by sample: the same
// grains start on the same samples (the generator ends in the same state) and the sound differs only by the
// rounding of the order each voice sums its grains in.
TEST(CaptureGrainSpan, FreezeVoicesRenderedAheadMatchSampleBySample)
{
    std::vector<float> data[3];
    XorShift32 noise { 777u };
    for (auto& d : data)
    {
        d.resize((std::size_t) (4 * rate));
        for (auto& x : d)
            x = 2.0f * noise.uniform() - 1.0f;
    }
    CaptureView view;
    for (int k = 0; k < 3; ++k)
        view.buffers[k] = data[k].data();
    view.length = (int) data[0].size();
    view.writeCount = 3 * view.length + 123;
    view.freezePosition = view.writeCount;

    GrainSettings settings;
    settings.glitter = settings.swirl = settings.bloom = settings.massive = 1.0f;
    float held[128] = {};
    for (int note : { 36, 48, 52, 55, 59, 64, 71, 86 })
        held[note] = 0.8f;

    Grains ahead, bySample;
    for (Grains* g : { &ahead, &bySample })
    {
        g->prepare(rate);
        g->setGrainRates(settings);
        g->updatePlay(true, true, SampleView {}, held, BaseNoteContext {});
    }

    const int blockSize = 300; // more than one stretch
    double worst = 0.0, peak = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        if (block == 120) // the voices fade out and end part-way through a block
            for (Grains* g : { &ahead, &bySample })
                g->updatePlay(false, true, SampleView {}, held, BaseNoteContext {});
        ahead.beginBlock(blockSize, true, view);
        for (int i = 0; i < blockSize; ++i)
        {
            float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
            ahead.renderGrains(view, aL, aR);
            bySample.renderGrains(view, bL, bR);
            worst = std::max({ worst, (double) std::abs(aL - bL), (double) std::abs(aR - bR) });
            peak = std::max(peak, (double) std::abs(bL));
        }
        ASSERT_EQ(ahead.random.state, bySample.random.state) << "block " << block;
        ASSERT_EQ(ahead.activeMidiVoices(), bySample.activeMidiVoices()) << "block " << block;
    }
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(worst, 1.0e-5 * peak);
    EXPECT_EQ(ahead.activeMidiVoices(), 0);
}
} // namespace

namespace
{
// Free grains handed out from stretches rendered ahead match the pool rendered sample by sample: the same grains
// start in the same slots on the same samples (a slot stays taken until its grain's last sample is out) and the
// sound differs only by the rounding of the order a grain started within a stretch is summed in.
TEST(CaptureGrainSpan, FreeGrainsRenderedInStretchesMatchSampleBySample)
{
    // A capture that keeps being written, so grains start from fresh material all the time.
    const int ringSamples = (int) (4 * rate);
    std::vector<float> data[3];
    XorShift32 noise { 4242u };
    for (auto& d : data)
    {
        d.resize((std::size_t) ringSamples);
        for (auto& x : d)
            x = 2.0f * noise.uniform() - 1.0f;
    }
    CaptureView view;
    for (int k = 0; k < 3; ++k)
        view.buffers[k] = data[k].data();
    view.length = ringSamples;

    CaptureGrainControls controls;
    controls.rate = rate;
    controls.bloom = 0.9f;
    controls.swirl = 0.7f;
    controls.massive = 0.8f;     // octave grains whose pan travels
    controls.grainRate = 400.0f; // dense: slots are taken and given back within stretches
    controls.octaveRate = 60.0f;

    struct Run
    {
        std::vector<float> left, right;
        std::vector<int> slotsInUse;
    };
    const auto run = [&](int blockSize) {
        FreeGrains pool;
        XorShift32 random { 99u };
        Run out;
        const int total = (int) (1.5f * rate);
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min(blockSize, total - start);
            if (blockSize > 1)
                pool.beginBlock(n);
            for (int i = 0; i < n; ++i)
            {
                view.writeCount = (std::int64_t) ringSamples + start + i;
                pool.spawn(false, controls, view, random);
                float l = 0.0f, r = 0.0f;
                pool.render(view, rate, l, r);
                out.left.push_back(l);
                out.right.push_back(r);
                out.slotsInUse.push_back(pool.activeCount());
            }
        }
        return out;
    };

    const Run bySample = run(1);
    for (const int blockSize : { 512, 37 })
    {
        const Run inStretches = run(blockSize);
        ASSERT_EQ(inStretches.left.size(), bySample.left.size());
        EXPECT_EQ(inStretches.slotsInUse, bySample.slotsInUse) << blockSize;
        double difference = 0.0, level = 0.0;
        for (std::size_t t = 0; t < bySample.left.size(); ++t)
        {
            const double dl = (double) inStretches.left[t] - bySample.left[t];
            const double dr = (double) inStretches.right[t] - bySample.right[t];
            difference += dl * dl + dr * dr;
            level += (double) bySample.left[t] * bySample.left[t] + (double) bySample.right[t] * bySample.right[t];
        }
        ASSERT_GT(level, 0.0);
        EXPECT_LT(10.0 * std::log10(difference / level + 1e-300), -120.0) << blockSize;
    }
}
} // namespace
