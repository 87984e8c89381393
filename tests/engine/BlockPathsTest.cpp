// Stages that render stretches of samples at once give, sample for sample, what they give one sample at a time.
#include "Capture.h"
#include "DrumGuard.h"
#include "Echo.h"
#include "GlitterFeedback.h"
#include "Grains.h"
#include "OctaveShifter.h"
#include "ResonatorDrive.h"
#include "Resonators.h"
#include "Scale.h"
#include "Reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// The seed is fixed, so two renders that each make their own Noise and draw from it in the same
// order get identical input. One extra or missing draw in either path would shift everything after
// it.
struct Noise
{
    std::uint32_t state = 99u;
    float operator()()
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, and
        // subtracting 1 moves that to the range from -1 up to just under 1.
        return (float) (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

// Stretch lengths that run through odd sizes, single samples and more than a stage takes at once.
int stretchLength(int step)
{
    // The eight lengths add up to 884 samples and then repeat, so stretch boundaries keep falling
    // at different offsets from any fixed block size inside a stage.
    const int lengths[] = { 64, 1, 37, 200, 2, 63, 512, 5 };
    return lengths[step % 8];
}

// An input with sound, silence and sound again.
float inputAt(Noise& noise, int n, float rate)
{
    const float t = (float) n / rate;
    // During silence the generator is not called and its state stands still. Callers must
    // therefore ask for the same sample numbers in the same order in both renders.
    return (t < 0.5f || (t > 1.5f && t < 1.6f)) ? 0.5f * noise() : 0.0f;
}

// A difference in size counts as one, so a render that is too short cannot pass on its common
// part. The comparison is exact, without tolerance, and a NaN differs even from another NaN.
int countDiffering(const std::vector<float>& a, const std::vector<float>& b)
{
    int differing = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return differing;
}

// Used beside the equality checks, because two silent renders would also be equal.
float peakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float v : samples)
        peak = std::max(peak, std::abs(v));
    return peak;
}
} // namespace

// The parameter is the sample rate in Hz.
class BlockPathsAtRates : public ::testing::TestWithParam<float>
{
};

TEST_P (BlockPathsAtRates, ReverbBlocksRenderAsSampleBySample)
{
    const float rate = GetParam();
    // Each call builds a new reverb and a new noise source, so the blocks flag is the only thing
    // that differs between two renders.
    const auto render = [rate] (bool blocks) {
        Nimbet::Reverb reverb;
        reverb.prepare (rate);
        reverb.set ({ 3.0f, 0.7f, 0.3f });
        Noise noise;
        std::vector<float> out;
        const int total = (int) (2.5f * rate);
        for (int n = 0, step = 0; n < total; ++step)
        {
            // Settings change only at stretch starts, which lie at most 512 samples apart. The
            // window of 600 samples is wider than that, so at least one start falls inside it at
            // every rate.
            if (n > (int) (0.3f * rate) && n < (int) (0.3f * rate) + 600)
                reverb.set ({ 8.0f, 0.2f, 1.0f }); // a new decay and a size glide running on
            // Integer division switches the decay every 700 samples: n from 700 to 1399 gives 1
            // and so 5.0, while 1400 to 2099 gives 2 and so 2.0.
            if (n > (int) (1.8f * rate))
                reverb.set ({ (n / 700) % 2 == 0 ? 2.0f : 5.0f, 0.2f, 1.0f }); // new decays alone: gains glide, lengths stay
            // The last stretch is cut to fit, so both renders give exactly total samples per
            // channel.
            const int length = std::min (stretchLength (step), total - n);
            std::vector<float> inL ((size_t) length), inR ((size_t) length), l ((size_t) length), r ((size_t) length);
            for (int j = 0; j < length; ++j)
            {
                inL[(size_t) j] = inputAt (noise, n + j, rate);
                // The right channel draws its own noise even while the left is silent, so the two
                // sides are never plain copies and a swapped channel would show.
                inR[(size_t) j] = 0.3f * inL[(size_t) j] + 0.1f * noise();
            }
            if (blocks)
                reverb.processBlock (inL.data(), inR.data(), l.data(), r.data(), length);
            else
                for (int j = 0; j < length; ++j)
                    reverb.process (inL[(size_t) j], inR[(size_t) j], l[(size_t) j], r[(size_t) j]);
            for (int j = 0; j < length; ++j)
            {
                out.push_back (l[(size_t) j]);
                out.push_back (r[(size_t) j]);
            }
            n += length;
        }
        return out;
    };
    // The sample-by-sample render is made once and serves as the reference for both widths of the
    // block path.
    const auto samples = render (false);
    // The blocks' all-passes sixteen samples a step (where the processor has AVX-512) and four.
    for (const bool sixteen : { true, false })
    {
        Nimbet::Reverb::allowSixteenWideAllPasses (sixteen);
        EXPECT_EQ (countDiffering (render (true), samples), 0) << (sixteen ? "sixteen a step" : "four a step");
    }
    // The switch belongs to the class and not to one reverb, so the setting left by the loop would
    // carry over into later tests.
    Nimbet::Reverb::allowSixteenWideAllPasses (true);
}

TEST_P (BlockPathsAtRates, ShifterOutputsPeekedAheadAreTheOnesItGives)
{
    // Through whole sweeps, so the peeks meet taps close to their write (where fewer are known) many times.
    const float rate = GetParam();
    for (const float speed : { 2.0f, 0.5f })
    {
        // Both shifters get the same setup and the same input. One is asked for its outputs in
        // advance, and the other, which is never peeked, supplies the expected values.
        Nimbet::OctaveShifter peeked { speed }, plain { speed };
        peeked.prepare (0.08f * rate, (int) (0.2f * rate) + 4);
        plain.prepare (0.08f * rate, (int) (0.2f * rate) + 4);
        Noise noise;
        int shortPeeks = 0;
        for (int n = 0, step = 0; n < (int) (0.6f * rate); ++step)
        {
            float ahead[64];
            // The request is capped at 64, the size of ahead. The answer may be smaller, since
            // outputs that depend on input not yet written cannot be known.
            const int known = peeked.peek (ahead, std::min (stretchLength (step), 64));
            ASSERT_GE (known, 0);
            shortPeeks += known < std::min (stretchLength (step), 64) ? 1 : 0;
            // At least one sample is taken per round, because with known at 0 the loop would
            // otherwise never advance n.
            for (int j = 0; j < std::max (known, 1); ++j, ++n)
            {
                const float x = noise();
                const float expected = plain.process (x);
                if (j < known)
                {
                    ASSERT_EQ (ahead[j], expected) << "sample " << n;
                    // The output for this sample was already handed out by peek, so only the input
                    // is stored. When nothing was known, process does both and its result is
                    // compared instead.
                    peeked.write (x);
                }
                else
                    ASSERT_EQ (peeked.process (x), expected) << "sample " << n;
            }
        }
        // Without a shortened peek the test would have covered only the easy case, where
        // everything asked for is known.
        EXPECT_GT (shortPeeks, 0) << "the taps came close to the write";
    }
}

TEST_P (BlockPathsAtRates, ReverbWithGlitterInStretchesRendersAsSampleBySample)
{
    // The loop as the engine runs it: the glitter's next samples as far as known, the reverb over them, then
    // the glitter fed with the reverb's output.
    const float rate = GetParam();
    const auto render = [rate] (bool blocks) {
        Nimbet::Reverb reverb;
        reverb.prepare (rate);
        reverb.set ({ 12.0f, 0.85f, 1.0f });
        Nimbet::GlitterFeedback glitter;
        glitter.prepare (rate);
        glitter.set (1.0f, 1.0f);
        Noise noise;
        std::vector<float> out;
        const int total = (int) (2.0f * rate);
        for (int n = 0, step = 0; n < total; ++step)
        {
            // Stretches are held to 64 because the block path below works in fixed arrays of that
            // size.
            const int length = std::min ({ stretchLength (step), 64, total - n });
            if (! blocks)
            {
                for (int j = 0; j < length; ++j, ++n)
                {
                    const float x = inputAt (noise, n, rate);
                    float l = 0.0f, r = 0.0f;
                    // The dry signal enters with opposite signs on the two sides, while the
                    // glitter goes equally into both. The glitter sample must be read before
                    // glitter.process moves it on.
                    reverb.process (x + glitter.sample(), -x + glitter.sample(), l, r);
                    glitter.process (l, r);
                    out.push_back (l);
                    out.push_back (r);
                }
                // The inner loop has already advanced n sample by sample, so the addition at the
                // end of the outer loop must be skipped.
                continue;
            }
            // A stretch is split into as many pieces as peek allows. With 64 samples wanted and 40
            // known, the reverb renders 40, the glitter is fed with them, and the next peek can
            // then see further. Each peek has to give at least one sample for this to end.
            for (int done = 0; done < length;)
            {
                float known[64], inL[64], inR[64], l[64], r[64];
                const int count = glitter.peek (known, length - done);
                for (int j = 0; j < count; ++j)
                {
                    const float x = inputAt (noise, n + done + j, rate);
                    inL[j] = x + known[j];
                    inR[j] = -x + known[j];
                }
                reverb.processBlock (inL, inR, l, r, count);
                for (int j = 0; j < count; ++j)
                {
                    // Feeding sample j moves the glitter on to sample j + 1, whose value peek
                    // already gave. With count = 3 the first two calls pass known[1] and known[2];
                    // the last has no known successor, so process has to work it out.
                    if (j + 1 < count)
                        glitter.processKnown (l[j], r[j], known[j + 1]);
                    else
                        glitter.process (l[j], r[j]);
                    out.push_back (l[j]);
                    out.push_back (r[j]);
                }
                done += count;
            }
            n += length;
        }
        return out;
    };
    const auto blocks = render (true);
    const auto samples = render (false);
    // Any error in the feedback returns through the reverb, so a single wrong sample would go on
    // to disturb the ones after it.
    EXPECT_EQ (countDiffering (blocks, samples), 0);
    EXPECT_GT (peakOf (samples), 0.01f);
}

TEST_P (BlockPathsAtRates, DrumGuardBlocksRenderAsSampleBySample)
{
    // Sound, a silence long enough for the guard to skip frames, sound again, and a Drums In turn in between.
    const float rate = GetParam();
    const auto render = [rate] (bool blocks) {
        Nimbet::DrumGuard guard;
        guard.prepare (rate);
        Noise noise;
        std::vector<float> out;
        const int total = (int) (4.0f * rate);
        for (int n = 0, step = 0; n < total; ++step)
        {
            // The switch is set once per stretch in both renders, so it takes effect on the same
            // sample in each.
            guard.setDrumsIn (n > (int) (0.2f * rate) && n < (int) (0.3f * rate));
            const int length = std::min (stretchLength (step), total - n);
            std::vector<float> mono ((size_t) length), guarded ((size_t) length), highPassed ((size_t) length);
            for (int j = 0; j < length; ++j)
            {
                const float t = (float) (n + j) / rate;
                // inputAt is silent from 1.6 s on, so the noise that returns at 3 s ends a pause
                // of 1.4 s and tests the step from skipped frames back to working ones.
                mono[(size_t) j] = t < 3.0f ? inputAt (noise, n + j, rate) : 0.3f * noise();
            }
            if (blocks)
                guard.processBlock (mono.data(), guarded.data(), highPassed.data(), length);
            else
                for (int j = 0; j < length; ++j)
                    guarded[(size_t) j] = guard.process (mono[(size_t) j], highPassed[(size_t) j]);
            for (int j = 0; j < length; ++j)
            {
                // Both results are compared: the guarded signal, which process returns, and the
                // high-passed one, which it writes through its reference argument.
                out.push_back (guarded[(size_t) j]);
                out.push_back (highPassed[(size_t) j]);
            }
            n += length;
        }
        return out;
    };
    EXPECT_EQ (countDiffering (render (true), render (false)), 0);
}

TEST_P (BlockPathsAtRates, ResonatorDriveBlocksRenderAsSampleBySample)
{
    // Through chord noise and boost coming and going, a freeze and silence, so every branch of the drive runs.
    const float rate = GetParam();
    const auto render = [rate] (bool blocks) {
        Nimbet::Resonators bank;
        bank.prepare (rate);
        bank.set (0, Nimbet::Scale::ofKind (1), 200.0f, 0.5f, 0.5f);
        Nimbet::ResonatorDrive drive;
        drive.prepare (rate);
        Noise noise;
        std::vector<float> out;
        const int total = (int) (2.5f * rate);
        for (int n = 0, step = 0; n < total; ++step)
        {
            // The time is taken at the start of the stretch, so drive and mask stay constant
            // within it. A block call has no way to change them half-way.
            const float t = (float) n / rate;
            const bool chord = t > 0.2f && t < 0.9f;
            drive.set (chord ? 0.8f : 0.0f, chord ? 1.8f : 1.0f, t > 1.2f && t < 1.4f);
            // 0x091 has bits 0, 4 and 7 set, and 0xFFF has all twelve.
            bank.mask = chord ? 0x091 : 0xFFF; // the noise excites only through gates in force
            const int length = std::min (stretchLength (step), total - n);
            std::vector<float> guarded ((size_t) length), highPassed ((size_t) length), l ((size_t) length),
                r ((size_t) length), levels ((size_t) length);
            for (int j = 0; j < length; ++j)
            {
                guarded[(size_t) j] = inputAt (noise, n + j, rate);
                // The small extra noise keeps this input alive while the guarded one is silent, so
                // the two inputs are not simply scaled copies of each other.
                highPassed[(size_t) j] = 0.5f * guarded[(size_t) j] + 0.01f * noise();
            }
            if (blocks)
                drive.processBlock (guarded.data(), highPassed.data(), bank, l.data(), r.data(), levels.data(), length);
            else
                for (int j = 0; j < length; ++j)
                {
                    drive.process (guarded[(size_t) j], highPassed[(size_t) j], bank, l[(size_t) j], r[(size_t) j]);
                    // resonatorLevel holds just the latest value, so it is copied after each
                    // sample to match the one level per sample that processBlock writes.
                    levels[(size_t) j] = drive.resonatorLevel;
                }
            for (int j = 0; j < length; ++j)
            {
                out.push_back (l[(size_t) j]);
                out.push_back (r[(size_t) j]);
                out.push_back (levels[(size_t) j]);
            }
            n += length;
        }
        return out;
    };
    const auto blocks = render (true);
    EXPECT_EQ (countDiffering (blocks, render (false)), 0);
    EXPECT_GT (peakOf (blocks), 0.01f);
}

TEST_P (BlockPathsAtRates, CaptureWriterWritesAsSampleBySample)
{
    // Sound, then silence the cascades decay into, then sound again, past the end of the ring and around it.
    const float rate = GetParam();
    // Here both paths run side by side in one loop and share each input value, so a single noise
    // source is enough.
    Nimbet::Capture bySample, writer;
    bySample.prepare (rate);
    writer.prepare (rate);
    Noise noise;
    // Writing 0.7 s more than the capture length makes the write position wrap, so the comparison
    // also covers samples that replaced older ones.
    const int total = bySample.captureLength + (int) (0.7f * rate);
    for (int n = 0, step = 0; n < total; ++step)
    {
        const int length = std::min (stretchLength (step), total - n);
        // The stretch writer starts from the state of the capture, and commit hands its progress
        // back. The commit must come before the next stretch builds its own writer, or that one
        // would start from old state.
        Nimbet::Capture::Writer stretch (writer);
        for (int j = 0; j < length; ++j)
        {
            // The input pattern repeats every 2 s, since inputAt alone would stay silent after 1.6
            // s for the rest of the ring.
            const float v = inputAt (noise, (n + j) % (int) (2.0f * rate), rate);
            bySample.write (v);
            stretch.write (v);
        }
        stretch.commit (writer);
        n += length;
    }
    for (int version = 0; version < Nimbet::Capture::versions; ++version)
        EXPECT_EQ (countDiffering (writer.buffers[version], bySample.buffers[version]), 0) << version;
    // Equal buffers are not enough: a wrong index or count would only show up in later writes or
    // in readers of the capture.
    EXPECT_EQ (writer.writeIndex, bySample.writeIndex);
    EXPECT_EQ (writer.writeCount, bySample.writeCount);
    EXPECT_GT (peakOf (writer.buffers[2]), 0.1f);
}

TEST_P (BlockPathsAtRates, GrainsBlocksRenderAsSampleBySample)
{
    // Free grains while the sound rings and stops ringing, while frozen, and with freeze voices playing and
    // fading out; the capture moves on while it is not frozen.
    const float rate = GetParam();
    Nimbet::Capture capture;
    capture.prepare (rate);
    Noise noise;
    // The capture is filled once, before either render, and not written again. During the renders
    // only the view's write count moves, so both read the same material.
    for (int j = 0; j < capture.captureLength; ++j)
        capture.write (0.5f * noise());
    Nimbet::GrainSettings settings;
    settings.bloom = 0.7f;
    settings.swirl = 0.6f;
    settings.glitter = 0.8f;
    settings.massive = 0.7f;
    float held[128] = {};
    held[48] = held[55] = held[64] = 0.8f;

    const auto render = [&] (bool blocks) {
        Nimbet::Grains grains;
        grains.prepare (rate);
        grains.setGrainRates (settings);
        // Each render takes its own view, so the write count and freeze position changed by the
        // first do not leak into the second.
        Nimbet::CaptureView view = Nimbet::CaptureView::of (capture);
        std::vector<float> out;
        const int total = (int) (3.0f * rate);
        bool frozen = false;
        for (int n = 0, step = 0; n < total; ++step)
        {
            const float t = (float) n / rate;
            const bool freezeNow = t > 1.0f && t < 2.2f;
            // At this point frozen still holds the previous stretch's state, so the position is
            // taken once, as the freeze begins, and stays put until it is released.
            if (freezeNow && ! frozen)
                view.freezePosition = view.writeCount;
            frozen = freezeNow;
            // The voices are asked for between 1.4 and 1.9 s, inside the freeze from 1.0 to 2.2 s,
            // which leaves time for them to fade out while still frozen.
            grains.updatePlay (t > 1.4f && t < 1.9f, frozen, Nimbet::SampleView {}, held, Nimbet::BaseNoteContext {});
            const int length = std::min (stretchLength (step), total - n);
            grains.beginBlock (length, frozen, view);
            std::vector<float> levels ((size_t) length), l ((size_t) length), r ((size_t) length);
            // Each turn lasts 0.05 s and every third one is still. At 48000 Hz samples 0 to 4799
            // get 0.01, samples 4800 to 7199 get 0, and then it repeats.
            for (int j = 0; j < length; ++j) // ringing, then still, in turns
                levels[(size_t) j] = ((n + j) / (int) (0.05f * rate)) % 3 == 2 ? 0.0f : 0.01f;
            const bool writes = ! frozen;
            const std::int64_t before = view.writeCount;
            if (blocks)
                grains.renderBlock (view, frozen, writes, before, levels.data(), l.data(), r.data(), length);
            else
                for (int j = 0; j < length; ++j)
                {
                    // Sample j counts as written before its grains are spawned, hence the + 1.
                    // renderBlock receives the starting count and has to arrive at the same values
                    // by itself.
                    if (writes)
                        view.writeCount = before + j + 1;
                    float left = 0.0f, right = 0.0f;
                    grains.spawnFreeGrains (view, frozen, levels[(size_t) j]);
                    grains.renderGrains (view, left, right);
                    l[(size_t) j] = left;
                    r[(size_t) j] = right;
                }
            for (int j = 0; j < length; ++j)
            {
                out.push_back (l[(size_t) j]);
                out.push_back (r[(size_t) j]);
            }
            out.push_back ((float) grains.freeGrains.activeCount());
            // The low 16 bits of the generator state fit a float exactly, which all 32 would not.
            // If one path drew more random numbers than the other, this would very likely show it
            // even where the sound happens to agree.
            out.push_back ((float) (grains.random.state & 0xFFFFu));
            // Shows that renderBlock moves the write count by the stretch length while writing and
            // leaves it alone while frozen.
            out.push_back ((float) (view.writeCount - before));
            n += length;
        }
        return out;
    };
    const auto blocks = render (true);
    EXPECT_EQ (countDiffering (blocks, render (false)), 0);
    EXPECT_GT (peakOf (blocks), 0.01f);
}

TEST_P (BlockPathsAtRates, EchoBlocksRenderAsSampleBySample)
{
    // The echo on, then off while its tail dies away into idle, then on again with Unwind.
    const float rate = GetParam();
    const auto render = [rate] (bool blocks) {
        Nimbet::Echo echo;
        echo.prepare (rate);
        Noise noise;
        std::vector<float> out;
        const int total = (int) (6.0f * rate);
        for (int n = 0, step = 0; n < total; ++step)
        {
            const float t = (float) n / rate;
            echo.set (t < 0.4f || t > 5.0f ? 0.8f : 0.0f, t > 5.0f ? 7 : 3, 120.0, 4.0, 0.0f);
            // The hover factor changes while the echo is turned off, so the changes at 2 s and 3 s
            // meet its tail or its idle state.
            echo.setHoverFactor (t > 2.0f && t < 3.0f ? 0.08f : 1.0f);
            const int length = std::min (stretchLength (step), total - n);
            std::vector<float> mono ((size_t) length), l ((size_t) length, 0.0f), r ((size_t) length, 0.0f);
            for (int j = 0; j < length; ++j)
                mono[(size_t) j] = inputAt (noise, n + j, rate);
            if (blocks)
                echo.processBlock (mono.data(), l.data(), r.data(), length);
            else
                for (int j = 0; j < length; ++j)
                    echo.process (mono[(size_t) j], l[(size_t) j], r[(size_t) j]);
            for (int j = 0; j < length; ++j)
            {
                out.push_back (l[(size_t) j]);
                out.push_back (r[(size_t) j]);
            }
            // The phase is recorded once per stretch, so an oscillator that runs on in one path
            // and stands still in the other is caught even while the output is silent.
            out.push_back (echo.oscillatorPhase());
            n += length;
        }
        return out;
    };
    const auto blocks = render (true);
    EXPECT_EQ (countDiffering (blocks, render (false)), 0);
    EXPECT_GT (peakOf (blocks), 0.01f);
}

// Every test runs at each of these rates. Times are given in seconds but stretch lengths in
// samples, so 0.3 s is 6615 samples at 22050 Hz and 28800 at 96000 Hz, and events fall at
// different places within the stretches.
INSTANTIATE_TEST_SUITE_P (Rates, BlockPathsAtRates, ::testing::Values (22050.0f, 44100.0f, 48000.0f, 96000.0f));
