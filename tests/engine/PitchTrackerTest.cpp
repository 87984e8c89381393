// The pitch tracker measured on sines, silence and noise at the rates hosts use.
#include "PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Maps frequency to a note number with 440 Hz at 69 and 12 per octave, so 220 Hz gives 69 - 12 =
// 57.
double semitonesOf(double hz)
{
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

// Pushes a sine for the given time, calling watch(pitch, confidence) after every analysis.
template <typename Watch>
void pushSine(Nimbet::PitchTracker& tracker, double hz, double amplitude, double seconds, Watch&& watch)
{
    // The rate comes from the tracker, so prepare() must have run before this helper is called.
    const double rate = tracker.sampleRate();
    const long count = (long) (seconds * rate);
    long analyses = 0;
    for (long i = 0; i < count; ++i)
    {
        tracker.push((float) (amplitude * std::sin(2.0 * pi * hz * (double) i / rate)));
        // The count restarts at zero on each call, so it lines up with the tracker's own hops only
        // when earlier pushes ended on a hop boundary, as 48000 pushes at hop 480 do. watch gets
        // the number of hops so far and the seconds pushed in this call.
        if ((i + 1) % tracker.hop() == 0)
            watch(++analyses, (double) (i + 1) / rate);
    }
}

void pushSine(Nimbet::PitchTracker& tracker, double hz, double amplitude, double seconds)
{
    pushSine(tracker, hz, amplitude, seconds, [](long, double) {});
}
} // namespace

TEST (PitchTracker, SizesFollowTheRate)
{
    // The expected factors equal rate / 12000 rounded to the nearest whole number and at least 1:
    // 88200 gives 7.35, so 7, and 8000 gives 0.67, so 1.
    struct Case { float rate; int factor; };
    for (const Case& c : { Case { 44100.0f, 4 }, Case { 48000.0f, 4 }, Case { 96000.0f, 8 }, Case { 88200.0f, 7 },
                           Case { 22050.0f, 2 }, Case { 16000.0f, 1 }, Case { 8000.0f, 1 } })
    {
        SCOPED_TRACE (c.rate);
        Nimbet::PitchTracker tracker;
        tracker.prepare (c.rate);
        EXPECT_EQ (tracker.decimation(), c.factor);
        EXPECT_FLOAT_EQ (tracker.decimatedRate(), c.rate / (float) c.factor);
    }

    Nimbet::PitchTracker tracker;
    tracker.prepare (48000.0f);
    // At 48000 Hz and factor 4 the decimated rate is 12000, so lag 12 is 1000 Hz and lag 171 is
    // just above 70 Hz.
    EXPECT_EQ (tracker.minimumLag(), 12);
    EXPECT_EQ (tracker.maximumLag(), 171);
    EXPECT_EQ (tracker.window(), 600);
    EXPECT_EQ (tracker.refine(), 1440);
    EXPECT_EQ (tracker.hop(), 480);
}

TEST (PitchTracker, UnpreparedTrackerIgnoresInput)
{
    Nimbet::PitchTracker tracker;
    for (int i = 0; i < 2000; ++i)
        tracker.push (std::sin (0.1f * (float) i));
    // Called directly so that the check does not depend on a hop falling due during the pushes.
    tracker.analyse();
    EXPECT_EQ (tracker.confidence(), 0.0f);
    EXPECT_EQ (tracker.level(), 0.0f);
}

TEST (PitchTracker, SinesFrom110To880HzWithinATwentiethOfASemitone)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        for (double hz : { 110.0, 146.83, 220.0, 261.63, 329.63, 440.0, 587.33, 700.0, 880.0 })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz rate, tone " + std::to_string (hz));
            Nimbet::PitchTracker tracker;
            tracker.prepare (rate);
            const double expected = semitonesOf (hz);
            // Keeps the worst reading of the whole run, so a single bad analysis fails the case
            // even if the last one is right.
            double worstError = 0.0;
            float lowestConfidence = 1.0f;
            // From 0.15 s on the decimated window and the full-rate comparison hold only the tone.
            pushSine (tracker, hz, 0.5, 0.6, [&] (long, double t) {
                if (t < 0.15)
                    return;
                worstError = std::max (worstError, std::fabs (tracker.pitch() - expected));
                lowestConfidence = std::min (lowestConfidence, tracker.confidence());
            });
            EXPECT_LT (worstError, 0.05);
            // Between whole decimated lags the dip is not quite zero, so the confidence sits a little below 1.
            EXPECT_GT (lowestConfidence, 0.8f);
        }
    }
}

TEST (PitchTracker, TonesOutsideSeventyToAThousandHertzAreNotReportedAtTheirOwnPitch)
{
    // At 12000 Hz decimated, 1500 Hz has a period of 8 samples, below the shortest lag of 12, and
    // 50 Hz has 240, above the longest of 171.
    for (double hz : { 50.0, 1500.0 })
    {
        SCOPED_TRACE (hz);
        Nimbet::PitchTracker tracker;
        tracker.prepare (48000.0f);
        pushSine (tracker, hz, 0.5, 0.6, [&] (long, double t) {
            if (t >= 0.15 && tracker.confidence() > 0.0f)
            {
                // A confident reading elsewhere is accepted: two periods of 1500 Hz span 16
                // samples, which reads as 750 Hz, 12 semitones lower.
                EXPECT_GT (std::fabs (tracker.pitch() - semitonesOf (hz)), 0.5);
            }
        });
    }
}

TEST (PitchTracker, SilenceGivesNoConfidenceAndKeepsTheLastPitch)
{
    Nimbet::PitchTracker tracker;
    tracker.prepare (48000.0f);
    // Zero amplitude makes the helper push pure silence while still checking after each hop.
    pushSine (tracker, 0.0, 0.0, 1.0, [&] (long, double) { EXPECT_EQ (tracker.confidence(), 0.0f); });

    pushSine (tracker, 220.0, 0.5, 0.5);
    // The tracker must have locked on first, or the held pitch checked after the silence would
    // prove nothing.
    ASSERT_GT (tracker.confidence(), 0.9f);
    ASSERT_NEAR (tracker.pitch(), 57.0f, 0.05f);

    pushSine (tracker, 0.0, 0.0, 1.0);
    EXPECT_EQ (tracker.confidence(), 0.0f);
    EXPECT_NEAR (tracker.pitch(), 57.0f, 0.05f);
}

TEST (PitchTracker, WhiteNoiseGivesNoConfidence)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        Nimbet::PitchTracker tracker;
        tracker.prepare (rate);
        // A fixed seed repeats the same noise on each run; it must not be zero, because the shifts
        // and xors would then stay at zero.
        uint32_t state = 795580957u;
        long analyses = 0, confident = 0;
        const long count = (long) (3.0f * rate);
        for (long i = 0; i < count; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            tracker.push ((float) ((double) state / 4294967295.0 - 0.5));
            if ((i + 1) % tracker.hop() == 0 && i > (long) (0.15f * rate))
            {
                ++analyses;
                if (tracker.confidence() > 0.0f)
                    ++confident;
            }
        }
        // A few stray confident analyses are tolerated, as long as they stay under one in fifty.
        EXPECT_LT ((double) confident / (double) analyses, 0.02);
    }
}

TEST (PitchTrackerClear, ForgetsEverythingAndTracksAfresh)
{
    Nimbet::PitchTracker tracker;
    tracker.prepare (44100.0f);
    pushSine (tracker, 220.0, 0.5, 0.5);
    ASSERT_GT (tracker.confidence(), 0.9f);

    tracker.clear();
    // Clearing drops the pitch to 0, whereas silence alone keeps the last one.
    EXPECT_EQ (tracker.pitch(), 0.0f);
    EXPECT_EQ (tracker.confidence(), 0.0f);
    EXPECT_EQ (tracker.level(), 0.0f);

    // The first analysis comes a whole hop after clearing, and the new tone is read once the window holds it.
    long analysesSeen = 0;
    // No second prepare() is made, so the rate has to survive clear(). The tone is an octave above
    // the first, so a reading left from before would be 12 semitones off.
    pushSine (tracker, 440.0, 0.5, 0.3, [&] (long n, double t) {
        analysesSeen = n;
        if (t >= 0.15)
        {
            EXPECT_NEAR (tracker.pitch(), 69.0f, 0.05f);
        }
    });
    // Integer division drops an unfinished last hop, just as the helper makes no call for one.
    EXPECT_EQ (analysesSeen, (long) (0.3 * 44100.0) / tracker.hop());
}
