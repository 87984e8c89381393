// The ghost moon: the exact one-second delay, swells that end just before the delayed onset, and six swell slots.
#include "Ghost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Runs the ghost with the switch on until the delay is in force; the input is silent meanwhile.
void switchOn(Nimbet::Ghost& ghost, float amount, int kind, float rate)
{
    // The 20 ms of silence that follow (960 samples at 48 kHz) are the time the switch gets to
    // complete, and both checks below must hold by then. Silence also keeps stray sound out of the
    // delay before a test sends its own input.
    ghost.set(amount, kind, true, 120.0);
    for (int i = 0; i < (int) (0.02f * rate); ++i)
    {
        float l = 0.0f, r = 0.0f;
        ghost.process(l, r);
    }
    // ASSERT macros return from the function they stand in without a value, so this helper has to
    // be void.
    ASSERT_TRUE(ghost.isInForce());
    ASSERT_EQ(ghost.switchFade(), 1.0f);
}

struct Run
{
    // Index i in all four vectors is the i-th sample of one renderClicks call, not of the ghost's
    // whole life.
    std::vector<float> delayedL, delayedR; // the input pair as the rest of the engine hears it
    std::vector<float> swellL, swellR;     // what the ghost adds to the moon pair
};

// Clicks (both channels at 1) at the given sample indices, silence elsewhere.
Run renderClicks(Nimbet::Ghost& ghost, const std::vector<int>& clicks, int length)
{
    // The ghost keeps its state between calls, so a second call carries on where the first stopped
    // while its indices start again at 0.
    Run run;
    for (int i = 0; i < length; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (int c : clicks)
            if (c == i)
                l = r = 1.0f;
        // process works in place: l and r go in as the click and come out as the delayed pair. The
        // swell pair starts at zero because addOutput adds to what it is given, so gl and gr end
        // up holding the swell alone.
        ghost.process(l, r);
        float gl = 0.0f, gr = 0.0f;
        ghost.addOutput(gl, gr);
        run.delayedL.push_back(l);
        run.delayedR.push_back(r);
        run.swellL.push_back(gl);
        run.swellR.push_back(gr);
    }
    return run;
}
} // namespace

TEST(Ghost, InputComesOutExactlyTheReportedLatencyLater)
{
    // Through the engine's path, the bypassed path, and from one into the other.
    enum Path { engine, bypassed, engineThenBypassed };
    struct Case { float rate; Path path; };
    const Case cases[] = {
        { 44100.0f, engine }, { 48000.0f, engine }, { 44100.0f, bypassed },
        { 48000.0f, bypassed }, { 48000.0f, engineThenBypassed }, { 96000.0f, engine },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " path " << (int) c.path);
        Nimbet::Ghost ghost;
        ghost.prepare(c.rate);
        // One second is as many samples as the sample rate, so the expected delay is 48000 samples
        // at 48 kHz and 44100 at 44.1 kHz.
        const int latency = (int) c.rate;
        ASSERT_EQ(ghost.delaySamples(), latency);

        const int click = 1000;
        const int length = click + latency + 500;
        std::vector<float> left((size_t) length, 0.0f), right((size_t) length, 0.0f);
        // The two channels get different values and signs, so swapped or mixed channels would fail
        // the check as surely as a wrong delay.
        left[(size_t) click] = 1.0f;
        right[(size_t) click] = -0.5f;

        if (c.path == bypassed)
        {
            // This path runs on a ghost that was only prepared: passBypassed has to give the full
            // delay without set or process having been called.
            ghost.passBypassed(left.data(), right.data(), length, true);
        }
        else
        {
            // An amount of 0 leaves only the delay to be tested. The click index counts from the
            // end of the silence that switchOn sends.
            switchOn(ghost, 0.0f, 1, c.rate);
            // In the mixed case the engine takes 1010 samples, so the click at 1000 is already in
            // the delay when the bypassed path takes over. It must still come out at 49000, which
            // needs both paths to share one delay line and position.
            const int engineSamples = c.path == engine ? length : click + 10;
            for (int i = 0; i < engineSamples; ++i)
                ghost.process(left[(size_t) i], right[(size_t) i]);
            if (c.path == engineThenBypassed)
                ghost.passBypassed(left.data() + engineSamples, right.data() + engineSamples, length - engineSamples, true);
        }

        // Each sample is compared exactly, including index 1000 itself, where the undelayed click
        // must be gone from the buffer.
        for (int i = 0; i < length; ++i)
        {
            const bool atEcho = i == click + latency;
            ASSERT_EQ(left[(size_t) i], atEcho ? 1.0f : 0.0f) << i;
            ASSERT_EQ(right[(size_t) i], atEcho ? -0.5f : 0.0f) << i;
        }
    }
}

TEST(Ghost, SwellRisesAndEndsJustBeforeTheDelayedClick)
{
    const float rate = 48000.0f;
    // The seconds are the expected swell length of the kind: 0.25 s is 12000 samples at 48 kHz,
    // 0.48 s is 23040.
    struct Case { int kind; float seconds; };
    for (const Case c : { Case { 0, 0.25f }, Case { 1, 0.48f }, Case { 2, 0.48f } })
    {
        SCOPED_TRACE(Nimbet::Ghost::kindName(c.kind));
        Nimbet::Ghost ghost;
        ghost.prepare(rate);
        switchOn(ghost, 1.0f, c.kind, rate);

        const int click = 2000;
        // The click at 2000 returns at 50000, and the run goes 0.3 s further so that a swell which
        // overshoots its end would be seen.
        const int delayedClick = click + (int) rate;
        const auto run = renderClicks(ghost, { click }, delayedClick + (int) (0.3f * rate));
        ASSERT_EQ(run.delayedL[(size_t) delayedClick], 1.0f);

        // Finds the first and last audible sample of the swell; -1 stands for none found.
        int first = -1, last = -1;
        for (int i = 0; i < (int) run.swellL.size(); ++i)
        {
            if (std::abs(run.swellL[(size_t) i]) + std::abs(run.swellR[(size_t) i]) > 1e-7f)
            {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        // Has to be fatal: with first still at -1 the energy sums below would index outside the
        // vectors.
        ASSERT_GE(first, 0);

        // The swell lasts its kind's length and stops within 12 ms before the delayed click.
        const int length = (int) (c.seconds * rate);
        // With these numbers the last audible sample must lie after 49424 and before 50000.
        EXPECT_LT(last, delayedClick);
        EXPECT_GT(last, delayedClick - (int) (0.012f * rate));
        // The start may come up to 3 ms (144 samples) earlier than the swell length alone allows.
        // For kind 0 that is 50000 - 144 - 12000 = 37856 at the earliest.
        EXPECT_GE(first, delayedClick - (int) (0.003f * rate) - length);
        // At least nine tenths of the length must be audible, which leaves room for a quiet
        // beginning below the threshold.
        EXPECT_GT(last - first, (int) (0.9f * (float) length));

        // It grows into the click: the last quarter is much louder than the first.
        auto energy = [&run](int from, int to) {
            double e = 0.0;
            for (int i = from; i < to; ++i)
                e += (double) run.swellL[(size_t) i] * run.swellL[(size_t) i] + (double) run.swellR[(size_t) i] * run.swellR[(size_t) i];
            return e;
        };
        const int quarter = (last - first) / 4;
        // The upper bound of energy is exclusive, hence last + 1 to take in the final sample.
        EXPECT_GT(energy(last - quarter, last + 1), 10.0 * energy(first, first + quarter));
    }
}

TEST(Ghost, SixSwellSlotsAndOneSwellPer120Milliseconds)
{
    const float rate = 48000.0f;
    const int start = 1000;
    // 130 ms is about 6240 samples, just over the 120 ms spacing. Six gaps make 780 ms, less than
    // the one-second delay, so the first swell is still running when a seventh click arrives.
    const int gap = (int) (0.13f * rate);
    auto clicksAt = [&](std::vector<int> steps) {
        std::vector<int> clicks;
        for (int s : steps)
            clicks.push_back(start + s * gap);
        return clicks;
    };

    struct Case { const char* name; std::vector<int> clicks; int expectedSwells; bool lastClickHasSwell; };
    // The six-click case starts at step 1 so that its last click falls on the same sample as in
    // the seven-click case. The two then differ only in the extra click at step 0, which takes the
    // slot the last one needs.
    const Case cases[] = {
        { "two clicks 100 ms apart", { start, start + (int) (0.1f * rate) }, 1, false },
        { "two clicks 130 ms apart", clicksAt({ 0, 1 }), 2, true },
        { "six clicks", clicksAt({ 1, 2, 3, 4, 5, 6 }), 6, true },
        { "a seventh click while six swell", clicksAt({ 0, 1, 2, 3, 4, 5, 6 }), 6, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Nimbet::Ghost ghost;
        ghost.prepare(rate);
        switchOn(ghost, 1.0f, 0, rate);

        const int lastClick = c.clicks.back();
        // Rendering stops right after the last click, so the count is taken while every accepted
        // swell still holds its slot. A swell counts from its click on, even before it can be
        // heard.
        renderClicks(ghost, c.clicks, lastClick + 1);
        EXPECT_EQ(ghost.activeSwells(), c.expectedSwells);

        // The last 100 ms before the last click's delayed arrival belong to its swell alone.
        const int delayedLast = lastClick + (int) rate;
        // Sample 0 of this second run follows the last click directly, which is why the index
        // below subtracts lastClick + 1. The run ends one sample before the delayed click.
        const auto run = renderClicks(ghost, {}, delayedLast - lastClick - 1);
        double energy = 0.0;
        for (int i = delayedLast - (int) (0.1f * rate); i < delayedLast; ++i)
        {
            const size_t k = (size_t) (i - lastClick - 1);
            energy += (double) run.swellL[k] * run.swellL[k] + (double) run.swellR[k] * run.swellR[k];
        }
        // A refused click must leave exact silence in this window, since earlier swells end before
        // their own delayed clicks, at least 100 ms sooner.
        if (c.lastClickHasSwell)
            EXPECT_GT(energy, 1e-4);
        else
            EXPECT_EQ(energy, 0.0);
    }
}

TEST(Ghost, OffGhostTouchesNothing)
{
    const float rate = 48000.0f;
    Nimbet::Ghost ghost;
    ghost.prepare(rate);
    // The amount is at its full 1 here, so only the switch can be what keeps the ghost quiet.
    ghost.set(1.0f, 1, false, 120.0);
    for (int i = 0; i < 2000; ++i)
    {
        // Every fifth right sample is negative zero. Adding even a silent swell would turn it into
        // positive zero, and since the two compare equal, the sign bit is checked as well.
        const float inL = std::sin(0.01f * (float) i), inR = i % 5 == 0 ? -0.0f : 0.25f;
        float l = inL, r = inR;
        ghost.process(l, r);
        float ml = -0.0f, mr = 0.5f;
        ghost.addOutput(ml, mr);
        ASSERT_EQ(l, inL);
        ASSERT_EQ(std::signbit(r), std::signbit(inR));
        ASSERT_EQ(r, inR);
        ASSERT_TRUE(std::signbit(ml));
        ASSERT_EQ(mr, 0.5f);
        // The fade reads 1 here with the switch off, just as it does after switchOn, so it does
        // not tell on from off.
        ASSERT_EQ(ghost.switchFade(), 1.0f);
    }
}

TEST(Ghost, KindNamesFollowTheChoices)
{
    // The index is the same kind number that set takes, so the order of the names must not change
    // on its own.
    EXPECT_STREQ(Nimbet::Ghost::kindName(0), "Short");
    EXPECT_STREQ(Nimbet::Ghost::kindName(1), "Long");
    EXPECT_STREQ(Nimbet::Ghost::kindName(2), "Dark");
}
