// Key detection measured on synthetic chord material: first detection, single notes, the change rule.
#include "KeyDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

using Chord = std::vector<int>; // MIDI notes

// Equal temperament with note 69 at 440 Hz, so note 57 gives 440 * 2^(-12/12) = 220 Hz.
double noteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Renders chords in turn, each for chordSeconds with 10 ms fades, as sines with a soft second harmonic.
class Material
{
public:
    // The chord list must not be empty, because next() takes the chord number modulo its size.
    // chordLength is in whole samples: 0.5 s at 44100 Hz is 22050.
    Material(std::vector<Chord> chordsToPlay, double sampleRate, double chordSeconds = 0.5)
        : chords(std::move(chordsToPlay)), rate(sampleRate), chordLength((long) (chordSeconds * sampleRate))
    {
    }

    float next()
    {
        const long index = sampleIndex++;
        // The progression loops endlessly; four chords of 0.5 s repeat every 2 s, so a test can
        // run longer than the list.
        const Chord& chord = chords[(size_t) ((index / chordLength) % (long) chords.size())];
        const long within = index % chordLength;
        const double fadeLength = 0.01 * rate;
        // The smallest of the three terms shapes both ends of the chord. At 48 kHz fadeLength is
        // 480, so sample 0 gives 0, sample 240 gives 0.5 and the last sample gives 1/480. Without
        // the fades each chord change would click and spread energy over all pitches.
        const double fade = std::min({ 1.0, within / fadeLength, (chordLength - within) / fadeLength });
        // Time counts from the start of the material, not of the chord, so the sines may begin a
        // chord at any phase; the fade from zero hides the jump.
        const double t = (double) index / rate;
        double sum = 0.0;
        for (int note : chord)
        {
            const double w = 2.0 * pi * noteHz(note) * t;
            sum += std::sin(w) + 0.3 * std::sin(2.0 * w);
        }
        // Each note peaks below 1.3, so four notes stay under 0.12 * 4 * 1.3 = 0.624, inside full
        // scale.
        return (float) (0.12 * fade * sum);
    }

private:
    std::vector<Chord> chords;
    double rate;
    long chordLength;
    long sampleIndex = 0;
};

// Chords on the first, fourth and fifth degrees, then the first again, so the home chord sounds
// for 1 s across each loop. C major and A minor use the same seven pitch classes, so only the
// weight of the notes tells them apart. F sharp major is the C major set moved by six semitones.
const std::vector<Chord> cMajor { { 48, 60, 64, 67 }, { 41, 57, 60, 65 }, { 43, 55, 59, 62 }, { 48, 60, 64, 67 } };
const std::vector<Chord> aMinor { { 45, 57, 60, 64 }, { 50, 62, 65, 69 }, { 52, 64, 67, 71 }, { 45, 57, 60, 64 } };
const std::vector<Chord> fSharpMajor { { 42, 54, 58, 61 }, { 47, 59, 63, 66 }, { 49, 61, 65, 68 }, { 42, 54, 58, 61 } };

// Feeds the detector the way the engine does: the mono input and the engine's input follower.
class Feeder
{
public:
    explicit Feeder(float sampleRate) : rate(sampleRate) { detector.prepare(sampleRate); }

    // The detector, inputLevel and elapsed carry over between calls, so a second run continues the
    // first: after a 10 s run, watch sees times from 10 s on. It is called after each sample is
    // processed, with that sample's time.
    template <typename Source, typename Watch>
    void run(Source& source, double seconds, Watch&& watch)
    {
        const long count = (long) (seconds * rate);
        for (long i = 0; i < count; ++i)
        {
            const float m = source.next();
            // Fast rise, slow fall: the level closes on a louder input over about 100 samples and
            // sinks over about 5000. The choice compares with the level before this sample's
            // update.
            const float c = std::fabs(m) > inputLevel ? 0.01f : 0.0002f;
            inputLevel += (std::fabs(m) - inputLevel) * c;
            detector.process(m, inputLevel);
            watch(elapsed);
            elapsed += 1.0 / rate;
        }
    }

    template <typename Source>
    void run(Source& source, double seconds)
    {
        run(source, seconds, [](double) {});
    }

    Nimbet::KeyDetector detector;
    float rate;
    float inputLevel = 0.0f;
    double elapsed = 0.0;
};

struct Silence
{
    float next() { return 0.0f; }
};
} // namespace

TEST (KeyDetector, DecimatesToAboutTwelveKilohertz)
{
    // The expected factors equal the rate over 12000 rounded to the nearest whole number: 44100
    // gives 3.675, so 4, and 16000 gives 1.33, so 1.
    struct Case { float rate; int factor; float decimated; };
    for (const Case& c : { Case { 44100.0f, 4, 11025.0f }, Case { 48000.0f, 4, 12000.0f }, Case { 96000.0f, 8, 12000.0f },
                           Case { 22050.0f, 2, 11025.0f }, Case { 16000.0f, 1, 16000.0f } })
    {
        SCOPED_TRACE (c.rate);
        Nimbet::KeyDetector detector;
        detector.prepare (c.rate);
        EXPECT_EQ (detector.decimation(), c.factor);
        EXPECT_FLOAT_EQ (detector.decimatedRate(), c.decimated);
    }
}

TEST (KeyDetector, FindsMajorAndMinorKeysWithinAFewSeconds)
{
    struct Case { const char* name; const std::vector<Chord>* chords; int root; int scale; };
    for (float rate : { 44100.0f, 48000.0f })
    {
        for (const Case& c : { Case { "C major", &cMajor, 0, 0 }, Case { "A minor", &aMinor, 9, 1 },
                               Case { "F# major", &fSharpMajor, 6, 0 } })
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) rate));
            Feeder feeder (rate);
            Material material (*c.chords, rate);
            double detectedAt = -1.0;
            feeder.run (material, 12.0, [&] (double t) {
                // Checks the key at the very moment of the first detection, so a wrong first guess
                // that is corrected later still fails.
                if (detectedAt < 0.0 && feeder.detector.keyDetected())
                {
                    detectedAt = t;
                    EXPECT_EQ (feeder.detector.detectedRoot(), c.root);
                    EXPECT_EQ (feeder.detector.detectedScale(), c.scale);
                }
            });
            // Must come before the time limit: with no detection detectedAt stays at -1 and would
            // pass the check below.
            ASSERT_TRUE (feeder.detector.keyDetected());
            EXPECT_LT (detectedAt, 6.0);
            EXPECT_EQ (feeder.detector.detectedRoot(), c.root);
            EXPECT_EQ (feeder.detector.detectedScale(), c.scale);
        }
    }
}

TEST (KeyDetector, SingleNotesAndSilenceNeverDetect)
{
    // Harmonic h has amplitude 1/h. With four harmonics on 220 Hz the third, 660 Hz, adds a second
    // pitch class, a fifth above, which must still not count as a key.
    struct Tone
    {
        double hz, rate;
        int harmonics;
        long n = 0;
        float next()
        {
            double sum = 0.0;
            const double t = (double) n++ / rate;
            for (int h = 1; h <= harmonics; ++h)
                sum += std::sin (2.0 * pi * hz * h * t) / h;
            return (float) (0.3 * sum);
        }
    };

    for (int harmonics : { 1, 4 })
    {
        SCOPED_TRACE (harmonics);
        Feeder feeder (48000.0f);
        Tone tone { noteHz (57), 48000.0, harmonics };
        feeder.run (tone, 20.0);
        EXPECT_FALSE (feeder.detector.keyDetected());
    }

    Feeder feeder (44100.0f);
    Silence silence;
    feeder.run (silence, 10.0);
    EXPECT_FALSE (feeder.detector.keyDetected());
    for (float p : feeder.detector.keyProfile())
        EXPECT_EQ (p, 0.0f);
}

TEST (KeyDetector, ChangesKeyOnlyAfterTheCandidateLeadsForThreeSeconds)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        SCOPED_TRACE (rate);
        Feeder feeder (rate);
        Material first (cMajor, rate);
        feeder.run (first, 10.0);
        ASSERT_TRUE (feeder.detector.keyDetected());
        ASSERT_EQ (feeder.detector.detectedRoot(), 0);
        ASSERT_EQ (feeder.detector.detectedScale(), 0);

        // Switch to a distant key and watch the pending candidate until the key changes.
        Material second (fSharpMajor, rate);
        double pendingSince = -1.0, changedAt = -1.0, pendingSpan = 0.0;
        int lastPending = -1;
        feeder.run (second, 60.0, [&] (double t) {
            const auto& d = feeder.detector;
            if (changedAt >= 0.0)
                return;
            if (d.detectedRoot() != 0 || d.detectedScale() != 0)
            {
                changedAt = t;
                pendingSpan = t - pendingSince;
                // Root and scale are packed as root * 2 + scale, so F sharp major is 12. The
                // comparison uses the value from the sample before, since the detector's own
                // candidate is already back at -1 here.
                EXPECT_EQ (d.detectedRoot() * 2 + d.detectedScale(), lastPending);
                EXPECT_EQ (d.pendingCandidate(), -1);
                return;
            }
            // Every change of candidate restarts the clock, so pendingSpan covers just the last
            // unbroken lead. This must run before lastPending is overwritten.
            if (d.pendingCandidate() != lastPending)
                pendingSince = t;
            lastPending = d.pendingCandidate();
        });

        ASSERT_GE (changedAt, 0.0) << "the key never changed";
        EXPECT_EQ (feeder.detector.detectedRoot(), 6);
        EXPECT_EQ (feeder.detector.detectedScale(), 0);

        // The candidate entered with one evaluation's worth of time (three frames) and needs 3 s in all,
        // so it stays pending for five more evaluations of three frames each.
        const double frameSeconds = Nimbet::KeyDetector::frameHop / (double) feeder.detector.decimatedRate();
        // Five holds only while one evaluation covers at least 0.5 s but less than 0.6 s at both
        // rates: six then reach 3 s and five do not. A change to the hop or the frames per
        // evaluation means working it out again.
        EXPECT_NEAR (pendingSpan, 5 * 3 * frameSeconds, 0.01);
    }
}

TEST (KeyDetector, ResetForgetsTheKey)
{
    Feeder feeder (48000.0f);
    Material material (aMinor, 48000.0f);
    feeder.run (material, 8.0);
    ASSERT_TRUE (feeder.detector.keyDetected());
    ASSERT_EQ (feeder.detector.detectedScale(), 1);

    feeder.detector.reset();
    EXPECT_FALSE (feeder.detector.keyDetected());
    // The scale keeps its last value through a reset, so keyDetected() decides whether the root
    // and scale mean anything.
    EXPECT_EQ (feeder.detector.detectedScale(), 1);
    EXPECT_EQ (feeder.detector.pendingCandidate(), -1);
}

// In blocks of varied lengths the detector hears, frames and decides exactly as sample by sample.
TEST (KeyDetector, BlocksDetectAsSampleBySample)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        Nimbet::KeyDetector bySample, inBlocks;
        bySample.prepare (rate);
        inBlocks.prepare (rate);
        Material material (aMinor, rate);
        const int lengths[] = { 64, 1, 37, 512, 3, 1000 };
        float level = 0.0f;
        int detections = 0;
        for (long done = 0, k = 0; done < (long) (8.0 * rate); ++k)
        {
            const int n = lengths[k % 6];
            std::vector<float> mono ((size_t) n), levels ((size_t) n);
            for (int j = 0; j < n; ++j)
            {
                mono[(size_t) j] = material.next();
                // The same follower as in Feeder, written out here because both detectors need
                // identical levels, one by one and as an array.
                level += (std::fabs (mono[(size_t) j]) - level) * (std::fabs (mono[(size_t) j]) > level ? 0.01f : 0.0002f);
                levels[(size_t) j] = level;
                bySample.process (mono[(size_t) j], level);
            }
            inBlocks.processBlock (mono.data(), levels.data(), n);
            done += n;
            ASSERT_EQ (bySample.keyDetected(), inBlocks.keyDetected()) << rate << " Hz at " << done;
            ASSERT_EQ (bySample.detectedRoot(), inBlocks.detectedRoot());
            ASSERT_EQ (bySample.detectedScale(), inBlocks.detectedScale());
            ASSERT_EQ (bySample.pendingCandidate(), inBlocks.pendingCandidate());
            // Compares bits, not values, so even 0.0 against -0.0 would fail.
            ASSERT_EQ (0, std::memcmp (bySample.chroma().data(), inBlocks.chroma().data(), sizeof (float) * 12));
            ASSERT_EQ (0, std::memcmp (bySample.keyProfile().data(), inBlocks.keyProfile().data(), sizeof (float) * 12));
            detections += inBlocks.keyDetected() ? 1 : 0;
        }
        EXPECT_GT (detections, 0) << rate << " Hz: a key must be found to show anything";
    }
}
