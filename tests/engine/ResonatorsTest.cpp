// The resonator bank: lists per key, tuning and gain, levels, key changes, gates and long freezes.
#include "AllocationCounter.h"
#include "Resonators.h"
#include "Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using Nimbet::Resonator;
using Nimbet::Resonators;
using Nimbet::Scale;

constexpr double pi = 3.14159265358979323846;

double noteFrequency(int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

struct Noise
{
    std::uint32_t state = 2463534242u;
    float operator()()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (std::int32_t) state * (1.0f / 2147483648.0f);
    }
};

// Index of the record of the given note, or -1.
int indexOf(const Resonators& bank, int note)
{
    for (int i = 0; i < bank.count; ++i)
        if (bank.note[i] == note)
            return i;
    return -1;
}

TEST (Resonators, ListHoldsEveryNoteOfTheKeyFrom48To96)
{
    const struct
    {
        int root;
        int kind;
        int count;
        int lowestDegree;
    } cases[] = {
        { 0, 1, 29, 0 },  // C major: the white keys
        { 0, 0, 49, 0 },  // all twelve notes, below the capacity of 50
        { 9, 2, 29, 2 },  // A minor: note 48 is C, the minor third
        { 6, 7, 20, 3 },  // F# minor pentatonic: 48 (C) is not in it, 49 (C#) is its fourth note
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "root " << c.root << " kind " << c.kind);
        Resonators bank;
        const Scale scale = Scale::ofKind (c.kind);
        bank.set (c.root, scale, 120.0f, 0.5f, 0.5f);
        ASSERT_EQ (bank.count, c.count);

        int previous = 47;
        for (int i = 0; i < bank.count; ++i)
        {
            const Resonator r = bank.record (i);
            EXPECT_GT (r.note, previous);
            EXPECT_LE (r.note, 96);
            EXPECT_EQ (((r.note - c.root) % 12 + 12) % 12, scale.notes[r.degree]);
            EXPECT_NEAR (r.leftGain * r.leftGain + r.rightGain * r.rightGain, 1.0f, 1e-5f);
            previous = r.note;
        }
        // No note of the key between 48 and 96 is missing.
        int inKey = 0;
        for (int note = 48; note <= 96; ++note)
            if ((scale.pitchClassMask (c.root) >> (note % 12)) & 1)
                ++inKey;
        EXPECT_EQ (inKey, bank.count);
        EXPECT_EQ (bank.degree[0], c.lowestDegree);
    }
}

// Drives the bank with a sine and returns the peak of the given note's output over the last 0.1 s.
double steadyPeak(Resonators& bank, int note, double frequency, float rate)
{
    const int r = indexOf (bank, note);
    const double settle = 12.0 * 400.0 / (pi * frequency); // twelve time constants at the narrowest band
    const int total = (int) (settle * rate) + (int) (0.1f * rate);
    double peak = 0.0;
    const double amplitude = 0.1;
    for (int n = 0; n < total; ++n)
    {
        float l, rr;
        bank.process ((float) (amplitude * std::sin (2.0 * pi * frequency * n / rate)), 0.0f, false, l, rr);
        if (n >= total - (int) (0.1f * rate))
            peak = std::max (peak, std::fabs (bank.y1[r]));
    }
    return peak / amplitude;
}

TEST (Resonators, UnityPeakAtTheNoteAndMinusThreeDecibelsHalfABandwidthAway)
{
    const struct
    {
        float rate;
        int note;
        float bloom;
    } cases[] = { { 48000.0f, 48, 0.0f }, { 48000.0f, 69, 1.0f }, { 96000.0f, 96, 0.5f }, { 44100.0f, 60, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, note " << c.note << ", bloom " << c.bloom);
        const float q = 120.0f + 280.0f * c.bloom;
        const double f = noteFrequency (c.note);

        // Coefficients made at one rate must follow a new rate even when the controls stay.
        Resonators bank;
        bank.set (0, Scale::ofKind (0), q, 0.5f, c.bloom);
        bank.prepare (c.rate);
        bank.set (0, Scale::ofKind (0), q, 0.5f, c.bloom);

        EXPECT_NEAR (steadyPeak (bank, c.note, f, c.rate), 1.0, 0.02);
        EXPECT_EQ (bank.loudestNote(), c.note);

        const double halfBand = f / q / 2.0;
        for (double offset : { -halfBand, halfBand })
        {
            bank.reset();
            EXPECT_NEAR (steadyPeak (bank, c.note, f + offset, c.rate), std::sqrt (0.5), 0.03) << "offset " << offset;
        }
    }
}

TEST (Resonators, LevelsFollowBloomAtTheBottomAndGlitterAtTheTop)
{
    const struct
    {
        int note;
        float glitter;
        float bloom;
        float level;
    } cases[] = {
        { 96, 0.0f, 0.7f, 0.25f }, { 48, 0.3f, 0.0f, 0.35f }, { 96, 1.0f, 0.0f, 1.2f },
        { 48, 0.0f, 1.0f, 1.0f },  { 72, 0.5f, 0.5f, 0.7f },
    };
    for (const auto& c : cases)
    {
        Resonators bank;
        bank.set (0, Scale::ofKind (0), 200.0f, c.glitter, c.bloom);
        EXPECT_NEAR (bank.level[indexOf (bank, c.note)], c.level, 1e-5f) << "note " << c.note;
    }
}

TEST (Resonators, CoefficientsFollowOnlyChangesBeyondTheirSteps)
{
    const struct
    {
        float qStep;
        float glitterStep;
        bool recomputes;
    } cases[] = { { 0.0f, 0.004f, false }, { 0.0f, 0.006f, true }, { 0.5f, 0.0f, false }, { 0.6f, 0.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "q +" << c.qStep << ", glitter +" << c.glitterStep);
        Resonators bank;
        bank.set (0, Scale::ofKind (0), 200.0f, 0.5f, 0.5f);
        const Resonator before = bank.record (indexOf (bank, 96));
        bank.set (0, Scale::ofKind (0), 200.0f + c.qStep, 0.5f + c.glitterStep, 0.5f);
        const Resonator after = bank.record (indexOf (bank, 96));
        const bool changed = after.level != before.level || after.a1 != before.a1 || after.a2 != before.a2;
        EXPECT_EQ (changed, c.recomputes);
    }
}

TEST (Resonators, KeyChangeKeepsTheSharedNotesRinging)
{
    const float rate = 48000.0f;
    Resonators bank, reference;
    for (auto* b : { &bank, &reference })
    {
        b->prepare (rate);
        b->set (0, Scale::ofKind (1), 250.0f, 0.5f, 0.5f);
    }

    Noise noise;
    for (int n = 0; n < (int) (0.5f * rate); ++n)
    {
        const float x = 0.2f * noise();
        float l, r;
        bank.process (x, 0.0f, false, l, r);
        reference.process (x, 0.0f, false, l, r);
    }

    // C major to G major: F (pitch class 5) leaves, F# (6) enters, the rest stay.
    bank.set (7, Scale::ofKind (1), 250.0f, 0.5f, 0.5f);
    ASSERT_EQ (bank.count, 29);
    for (int n = 0; n < 2000; ++n)
    {
        float l, r;
        bank.process (0.0f, 0.0f, false, l, r);
        reference.process (0.0f, 0.0f, false, l, r);
    }

    int ringing = 0;
    for (int i = 0; i < bank.count; ++i)
    {
        const Resonator r = bank.record (i);
        const int pitchClass = r.note % 12;
        EXPECT_NE (pitchClass, 5);
        if (pitchClass == 6)
        {
            EXPECT_EQ (r.y1, 0.0) << "new note " << r.note;
            EXPECT_EQ (r.energy, 0.0f);
        }
        else
        {
            const int kept = indexOf (reference, r.note);
            ASSERT_GE (kept, 0);
            EXPECT_EQ (r.y1, reference.y1[kept]) << "note " << r.note;
            EXPECT_EQ (r.gate, reference.gate[kept]);
            if (std::fabs (r.y1) > 1e-4)
                ++ringing;
        }
    }
    EXPECT_GT (ringing, 10);
}

// The run covers the records in groups of four; after the list shrinks, the notes that left fade out
// over the ramp, and then the entries past the last record must stay out of the sum however loudly
// they rang before.
TEST (Resonators, OutputIsThePannedSumOfTheRecordsAfterTheListShrinks)
{
    const float rate = 48000.0f;
    Resonators bank;
    bank.prepare (rate);
    bank.set (0, Scale::ofKind (0), 200.0f, 0.5f, 0.5f);
    ASSERT_EQ (bank.count, 49);
    Noise noise;
    float l, r;
    for (int n = 0; n < 4800; ++n)
        bank.process (0.3f * noise(), 0.0f, false, l, r);

    bank.set (0, Scale::ofKind (1), 200.0f, 0.5f, 0.5f);
    ASSERT_EQ (bank.count, 29);
    EXPECT_EQ (bank.leavingCount(), 20);
    for (int n = 0; n < (int) (Resonators::rampSeconds * rate); ++n)
        bank.process (0.3f * noise(), 0.0f, false, l, r);
    ASSERT_EQ (bank.leavingCount(), 0);
    for (int n = 0; n < 200; ++n)
    {
        bank.process (0.3f * noise(), 0.0f, n % 2 == 1, l, r);
        double expectedLeft = 0.0, expectedRight = 0.0;
        for (int i = 0; i < bank.count; ++i)
        {
            const float o = (float) bank.y1[i] * bank.level[i];
            expectedLeft += o * bank.leftGain[i];
            expectedRight += o * bank.rightGain[i];
        }
        ASSERT_NEAR (l, expectedLeft, 1e-6 + 1e-5 * std::fabs (expectedLeft)) << "sample " << n;
        ASSERT_NEAR (r, expectedRight, 1e-6 + 1e-5 * std::fabs (expectedRight)) << "sample " << n;
    }
}

TEST (Resonators, MaskedNoteEntersClosedOpensInThirtyMillisecondsAndClosesInHalfASecond)
{
    const float rate = 48000.0f;
    Resonators bank;
    bank.prepare (rate);
    bank.mask = Scale::ofKind (1).pitchClassMask (0); // C major pitch classes may sound
    bank.set (0, Scale::ofKind (1), 200.0f, 0.5f, 0.5f);
    bank.set (7, Scale::ofKind (1), 200.0f, 0.5f, 0.5f); // F# enters while masked out

    const int fSharp = indexOf (bank, 66);
    ASSERT_GE (fSharp, 0);
    EXPECT_EQ (bank.gate[fSharp], 0.0f);
    EXPECT_TRUE (bank.gatesMoving);

    Noise noise;
    auto run = [&] (float seconds) {
        for (int n = 0; n < (int) (seconds * rate); ++n)
        {
            float l, r;
            bank.process (0.2f * noise(), 0.0f, false, l, r);
        }
    };
    run (0.3f);
    EXPECT_LT (bank.gate[fSharp], 1e-6f);
    EXPECT_EQ (bank.energy[fSharp], 0.0f); // silent: its input and output are scaled by its closed gate
    EXPECT_GT (bank.energy[indexOf (bank, 67)], 1e-7f);

    bank.mask |= 1 << 6;
    run (0.0208f); // 30 ms × ln 2
    EXPECT_NEAR (bank.gate[fSharp], 0.5f, 0.02f);
    run (0.5f);
    EXPECT_EQ (bank.gate[fSharp], 1.0f);

    bank.mask &= ~(1 << 6);
    run (0.5f);
    EXPECT_NEAR (bank.gate[fSharp], std::exp (-1.0f), 0.01f);
}

TEST (Resonators, FrozenBankHoldsItsLevelWithoutAllocating)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE (rate);
        Resonators bank;
        bank.prepare (rate);
        bank.set (0, Scale::ofKind (1), 400.0f, 0.6f, 1.0f);

        Noise noise;
        float l, r;
        for (int n = 0; n < (int) rate; ++n)
            bank.process (noise(), 0.0f, false, l, r);

        const long allocationsBefore = Nimbet::test::allocationsOnThisThread();
        auto frozenPower = [&] {
            double sum = 0.0;
            for (int n = 0; n < (int) rate; ++n)
            {
                bank.process (0.0f, 0.0f, true, l, r);
                sum += (double) l * l + (double) r * r;
            }
            return sum / rate;
        };
        const double first = frozenPower();
        for (int second = 1; second < 10; ++second)
            frozenPower();
        const double last = frozenPower();
        EXPECT_EQ (Nimbet::test::allocationsOnThisThread(), allocationsBefore);

        EXPECT_GT (first, 1e-6);
        EXPECT_NEAR (10.0 * std::log10 (last / first), 0.0, 0.1);
    }
}

// Amplitude of the sinusoid through a held record's last two outputs: with y[n] = c y[n-1] - y[n-2]
// the quantity y1² - c y1 y2 + y2² equals A² sin² w exactly, so it measures the level sample by sample.
double heldAmplitude(const Resonator& r)
{
    const double c = r.twoCos;
    const double sinSquared = 1.0 - c * c / 4.0;
    return std::sqrt ((r.y1 * r.y1 - c * r.y1 * r.y2 + r.y2 * r.y2) / sinSquared);
}

TEST (Resonators, EveryHeldRecordKeepsItsAmplitudeThroughAMinuteOfFreeze)
{
    // A rounding error per sample in the undamped recurrence walks the amplitude away; low notes at
    // high rates feel it most. A minute at 96 kHz stays within a thousandth of a decibel.
    const float rate = 96000.0f;
    Resonators bank;
    bank.prepare (rate);
    bank.set (0, Scale::ofKind (0), 400.0f, 0.5f, 1.0f);
    Noise noise;
    float l, r;
    for (int n = 0; n < (int) rate; ++n)
        bank.process (noise(), 0.0f, false, l, r);

    bank.process (0.0f, 0.0f, true, l, r);
    double before[Resonators::capacity];
    for (int i = 0; i < bank.count; ++i)
        before[i] = heldAmplitude (bank.record (i));
    for (int n = 0; n < 60 * (int) rate; ++n)
        bank.process (0.0f, 0.0f, true, l, r);
    for (int i = 0; i < bank.count; ++i)
    {
        ASSERT_GT (before[i], 1e-6) << "note " << bank.note[i];
        EXPECT_NEAR (20.0 * std::log10 (heldAmplitude (bank.record (i)) / before[i]), 0.0, 0.001)
            << "note " << bank.note[i];
    }
}

TEST (Resonators, RebuildAndGatedRunDoNotAllocate)
{
    Resonators bank;
    bank.prepare (48000.0f);
    bank.mask = 0x0f0;
    const long before = Nimbet::test::allocationsOnThisThread();
    for (int root = 0; root < 12; ++root)
    {
        bank.set (root, Scale::ofKind (root % 9), 120.0f + root, 0.5f, 0.5f);
        float l, r;
        for (int n = 0; n < 64; ++n)
            bank.process (0.1f, 0.05f, root % 2 == 0, l, r);
    }
    EXPECT_EQ (Nimbet::test::allocationsOnThisThread(), before);
}
} // namespace

// Once rung out with no input the bank rests, giving exact silence; the first input wakes it, and it then
// sounds as a fresh bank does.
TEST (Resonators, RungOutBankRestsAndWakesOnInput)
{
    const float rate = 48000.0f;
    Resonators used, fresh;
    for (auto* bank : { &used, &fresh })
    {
        bank->prepare (rate);
        bank->set (0, Scale::ofKind (1), 200.0f, 0.5f, 0.5f);
    }
    Noise noise;
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < 4800; ++n)
        used.process (0.3f * noise(), 0.0f, false, l, r);
    EXPECT_FALSE (used.isResting());

    int samples = 0;
    while (! used.isResting() && samples < (int) (30.0f * rate))
    {
        used.process (0.0f, 0.0f, false, l, r);
        ++samples;
    }
    ASSERT_TRUE (used.isResting());
    EXPECT_GT (samples, (int) (0.5f * rate)); // it rang on first
    used.process (0.0f, 0.0f, false, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);

    for (int n = 0; n < 2000; ++n)
    {
        const float x = n == 0 ? 0.5f : 0.0f;
        float fl = 0.0f, fr = 0.0f;
        used.process (x, 0.0f, false, l, r);
        fresh.process (x, 0.0f, false, fl, fr);
        ASSERT_EQ (l, fl) << n;
        ASSERT_EQ (r, fr) << n;
    }
    EXPECT_FALSE (used.isResting());
}

TEST (Resonators, WideAndNarrowStepsGiveTheSameSamples)
{
    // Damped with input, a key change (gates and fades moving), then held: every sample must be identical
    // whichever way the run is taken.
    auto render = [] (bool wide) {
        Resonators::allowWideSteps (wide);
        Resonators bank;
        bank.prepare (48000.0f);
        bank.set (0, Scale::ofKind (1), 400.0f, 0.6f, 0.8f);
        Noise noise;
        std::vector<float> out;
        float l, r;
        for (int n = 0; n < 24000; ++n)
        {
            if (n == 9000)
                bank.set (2, Scale::ofKind (2), 400.0f, 0.7f, 0.5f);
            bank.process (n < 12000 ? noise() * 0.3f : 0.0f, 0.0f, n >= 18000, l, r);
            out.push_back (l);
            out.push_back (r);
        }
        Resonators::allowWideSteps (true);
        return out;
    };
    const auto wide = render (true);
    const auto narrow = render (false);
    ASSERT_EQ (wide.size(), narrow.size());
    int differing = 0;
    for (size_t i = 0; i < wide.size(); ++i)
        differing += wide[i] != narrow[i] ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

// Records outer and samples inner in blocks of any length (four or eight records per step), through key changes,
// masks, chord noise, freeze, input and silence long enough to rest: the same output and the same energy followers,
// sample for sample, as one sample at a time with the wide steps and with the narrow ones.
TEST (Resonators, BlocksRenderAsSampleBySample)
{
    using namespace Nimbet;
    enum class Way { blocksEightWide, blocksFourWide, samplesWide, samplesNarrow };
    const auto render = [] (Way way) {
        const bool blocks = way == Way::blocksEightWide || way == Way::blocksFourWide;
        Resonators::allowEightWideSteps (way != Way::blocksFourWide);
        Resonators::allowWideSteps (way != Way::samplesNarrow);
        Resonators bank;
        bank.prepare (48000.0f);
        bank.set (0, Scale::ofKind (1), 400.0f, 0.6f, 0.8f);
        Noise noise;
        std::vector<float> out;
        const int lengths[] = { 64, 1, 37, 200, 5, 64, 300, 2 };
        int n = 0;
        for (int step = 0; n < 1000000; ++step)
        {
            const int length = lengths[step % 8];
            if (n >= 9000 && n < 9000 + length)
                bank.set (2, Scale::ofKind (2), 400.0f, 0.7f, 0.5f);
            if (n >= 30000 && n < 30000 + length)
                bank.mask = 0x0F0;
            if (n >= 33000 && n < 33000 + length)
                bank.mask = 0xFFF;
            if (n >= 50000 && n < 50000 + length)
                bank.set (0, Scale::ofKind (0), 300.0f, 0.6f, 0.6f); // every note: 49 records
            std::vector<float> excitation ((size_t) length), chord ((size_t) length), l ((size_t) length), r ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                const int t = n + i;
                excitation[(size_t) i] = (t < 12000 || (t > 40000 && t < 41000) || (t > 52000 && t < 70000)) ? noise() * 0.3f : 0.0f;
                chord[(size_t) i] = (t > 34000 && t < 35000) || (t > 60000 && t < 60100) ? noise() * 0.01f : 0.0f;
            }
            const bool frozen = n >= 18000 && n < 20000;
            if (blocks)
                bank.processBlock (excitation.data(), chord.data(), frozen, l.data(), r.data(), length);
            else
                for (int i = 0; i < length; ++i)
                    bank.process (excitation[(size_t) i], chord[(size_t) i], frozen, l[(size_t) i], r[(size_t) i]);
            for (int i = 0; i < length; ++i)
            {
                out.push_back (l[(size_t) i]);
                out.push_back (r[(size_t) i]);
            }
            if (step % 16 == 0)
                for (int i = 0; i < Resonators::capacity; ++i)
                    out.push_back (bank.energy[i]);
            n += length;
        }
        EXPECT_TRUE (bank.isResting()) << "the silence at the end lets the bank rest";
        Resonators::allowEightWideSteps (true);
        Resonators::allowWideSteps (true);
        return out;
    };
    const auto samples = render (Way::samplesNarrow);
    for (Way way : { Way::blocksEightWide, Way::blocksFourWide, Way::samplesWide })
    {
        const auto other = render (way);
        ASSERT_EQ (other.size(), samples.size());
        int differing = 0;
        for (size_t i = 0; i < other.size(); ++i)
            differing += other[i] != samples[i] ? 1 : 0;
        EXPECT_EQ (differing, 0) << "way " << (int) way;
    }
}
