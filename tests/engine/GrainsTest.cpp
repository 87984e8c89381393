// Grain players: voice choice and stealing, base notes, windows, capture-grain gating and sample voices.
#include "AllocationCounter.h"
#include "Capture.h"
#include "Grains.h"
#include "SinSquared.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace Nimbet;

constexpr float rate = 48000.0f;

// A capture of three equal buffers holding a constant, so a grain's output is its window times its gain.
struct ConstantCapture
{
    // Four seconds, 192000 samples, the same length as the engine's own capture in the last test.
    std::vector<float> data = std::vector<float>((size_t) (4 * rate), 1.0f);

    // The view points into data, so the ConstantCapture must outlive it. Both counts are running
    // totals and may exceed the buffer length, as in the overwritten-stretch case below.
    CaptureView view(std::int64_t writeCount, std::int64_t freezePosition = 0) const
    {
        CaptureView v;
        for (auto& b : v.buffers)
            b = data.data();
        v.length = (int) data.size();
        v.writeCount = writeCount;
        v.freezePosition = freezePosition;
        return v;
    }
};

// A user sample of the given length in three equal versions (plus the 16 trailing zeros of the store).
struct TestSample
{
    // The view points into this vector, so a copied TestSample would still refer to the data of
    // the one it was copied from.
    std::vector<float> data;
    SampleView view;

    TestSample(int length, float value, float root = 60.0f, float period = 0.0f)
        : data((size_t) length + 16, 0.0f)
    {
        // Only the first length samples are filled. The padding stays zero and is not counted in
        // the view's length.
        std::fill(data.begin(), data.begin() + length, value);
        for (auto& v : view.versions)
            v = data.data();
        view.length = length;
        view.root = root;
        view.period = period;
    }
};

GrainSettings quietControls()
{
    // Sets the four controls that the grain numbers in these tests depend on to zero; the rest
    // keep the defaults of GrainSettings.
    GrainSettings s;
    s.swirl = 0.0f;
    s.bloom = 0.0f;
    s.massive = 0.0f;
    s.glitter = 0.0f;
    return s;
}

// prepare comes first so that the rate is known when the controls are applied. Settings with other
// values go through the same steps.
Grains preparedGrains(const GrainSettings& settings = quietControls())
{
    Grains g;
    g.prepare(rate);
    g.setSampleVoiceControls(settings);
    g.setGrainRates(settings);
    return g;
}

// Inactive voices give -1, so a note left over in a stopped voice cannot pass for a sounding one.
std::vector<int> notesOf(const std::array<Voice, voicesPerArray>& voices)
{
    std::vector<int> notes;
    for (const auto& v : voices)
        notes.push_back(v.active ? v.note : -1);
    return notes;
}

int activeGrains(const Voice& v)
{
    int n = 0;
    for (const auto& g : v.grains)
        n += g.active ? 1 : 0;
    return n;
}

double energy(const std::vector<float>& x)
{
    double e = 0.0;
    for (float s : x)
        e += (double) s * s;
    return e;
}
} // namespace

TEST(VoiceChoice, AllocationAndStealing)
{
    struct Case
    {
        std::string name;
        // For example, -4 releases the voice at index 3, which in the last case holds note 63.
        std::vector<int> notes;   // note-ons in order; a negative entry -k releases the voice at index k-1
        std::vector<int> expected; // note per voice index, -1 inactive
        int active;
    };
    // Age counts from the latest start. After 60 to 67 and a second 60, voice 0 is the newest and
    // 61 the oldest, so 70 lands at index 1. In the release case voice 3 gains no priority for
    // being released, and 70 still takes index 0.
    const std::vector<Case> cases = {
        { "eight notes take the voices in order", { 60, 61, 62, 63, 64, 65, 66, 67 }, { 60, 61, 62, 63, 64, 65, 66, 67 }, 8 },
        { "a ninth note steals the oldest start", { 60, 61, 62, 63, 64, 65, 66, 67, 70 }, { 70, 61, 62, 63, 64, 65, 66, 67 }, 8 },
        { "a repeated note retriggers its own voice", { 60, 62, 60 }, { 60, 62, -1, -1, -1, -1, -1, -1 }, 2 },
        { "a retrigger makes the voice the newest", { 60, 61, 62, 63, 64, 65, 66, 67, 60, 70 }, { 60, 70, 62, 63, 64, 65, 66, 67 }, 8 },
        { "a released but sounding voice is still stolen by age only", { 60, 61, 62, 63, 64, 65, 66, 67, -4, 70 }, { 70, 61, 62, 63, 64, 65, 66, 67 }, 8 },
    };

    for (const auto& c : cases)
    {
        // The same notes go to both kinds of voice, each in its own Grains, because both must
        // choose and steal by the same rule.
        Grains freeze = preparedGrains();
        Grains sample = preparedGrains();
        const TestSample sound(48000, 0.5f);
        for (int n : c.notes)
        {
            if (n < 0)
            {
                // The flag is set directly and nothing is rendered, so the voice is released but
                // still active and the count stays at 8.
                freeze.freezeVoices.voices[(size_t) (-n - 1)].released = true;
                sample.sampleVoices.voices[(size_t) (-n - 1)].released = true;
                continue;
            }
            freeze.startVoice(n, 0.8f);
            sample.startSampleVoice(n, 0.8f, sound.view);
        }
        EXPECT_EQ(notesOf(freeze.freezeVoices.voices), c.expected) << c.name;
        EXPECT_EQ(freeze.activeMidiVoices(), c.active) << c.name;
        EXPECT_EQ(notesOf(sample.sampleVoices.voices), c.expected) << c.name << " (sample voices)";
        EXPECT_EQ(sample.activeSampleVoices(), c.active) << c.name << " (sample voices)";
    }
}

TEST(VoiceChoice, RetriggerAndStealKeepTheEnvelopeAndOneCounterNumbersBothArrays)
{
    Grains g = preparedGrains();
    const TestSample sound(48000, 0.5f);
    g.startSampleVoice(60, 1.0f, sound.view);
    // 2000 samples, about 42 ms, let the envelope climb past one half and the first grains start.
    // Without that the comparisons below would hold for a voice that had been reset too.
    for (int i = 0; i < 2000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        g.renderSampleVoices(sound.view, l, r);
    }
    // A reference into the voice array, so the checks after the retrigger read the live voice and
    // not a copy.
    Voice& voice = g.sampleVoices.voices[0];
    const float envelope = voice.envelope;
    ASSERT_GT(envelope, 0.5f);
    const int grainsBefore = activeGrains(voice);
    ASSERT_GT(grainsBefore, 0);

    g.startSampleVoice(60, 1.0f, sound.view); // retrigger
    // Compared exactly: a retrigger must go on from the present level, as a jump back to zero
    // would be heard as a click.
    EXPECT_EQ(voice.envelope, envelope);
    EXPECT_EQ(activeGrains(voice), grainsBefore);
    EXPECT_EQ(g.activeSampleVoices(), 1);

    g.startVoice(48, 1.0f);
    g.startSampleVoice(62, 1.0f, sound.view);
    // Four starts in a row: 60 takes number 1, its retrigger 2, the freeze voice 3 and note 62
    // takes 4. Voice 0 shows 2 because the retrigger replaced its first number.
    EXPECT_EQ(g.sampleVoices.voices[0].order, 2);
    EXPECT_EQ(g.freezeVoices.voices[0].order, 3);
    EXPECT_EQ(g.sampleVoices.voices[1].order, 4);
    EXPECT_EQ(g.voiceOrder, 4);
}

TEST(FreezeVoices, BaseNoteFoldsIntoTwoOctavesAndSetsThePitchAndLevel)
{
    struct Case
    {
        BaseNoteContext context;
        int expected;
    };
    // The frozen note moves by whole octaves into 48 to 71. So 35 goes up twice to 59, 100 comes
    // down three times to 64, and 71 stays put. With a chord held, bits 4 and 7 give 60 + 4 = 64
    // and the key root 9 is ignored.
    const std::vector<Case> cases = {
        { { 0, false, 0, 0 }, 48 },
        { { 35, false, 0, 0 }, 59 },
        { { 72, false, 0, 0 }, 60 },
        { { 100, false, 0, 0 }, 64 },
        { { 71, false, 0, 0 }, 71 },
        { { -1, false, 0, 9 }, 69 },                      // no frozen note: 60 + key root
        { { -1, true, (1 << 4) | (1 << 7), 9 }, 64 },     // chord held: its lowest pitch class wins
        { { -1, true, 0, 2 }, 62 },                       // chords on, nothing held: the key root
    };
    std::array<float, 128> held {};
    // One held key at full velocity, the same for all cases, so only the base note changes the
    // interval.
    held[67] = 1.0f;

    for (const auto& c : cases)
    {
        Grains g = preparedGrains();
        // The empty SampleView means no sample is loaded, which leaves the held keys to the frozen
        // sound.
        g.updatePlay(true, true, SampleView {}, held.data(), c.context);
        EXPECT_TRUE(g.freezeVoicesOn());
        EXPECT_EQ(g.baseNote(), c.expected) << "freezeNote " << c.context.freezeNote;

        // The held key starts a voice transposed from the base note; beyond an octave it fades.
        const Voice& v = g.freezeVoices.voices[0];
        ASSERT_TRUE(v.active);
        // From base 48 the interval is 19 semitones, 7 beyond the octave, so the fade is 1 - 7/12,
        // about 0.417, and the gain about 0.667. From base 71 it is -4: the ratio drops to about
        // 0.794 and the gain is the full 1.6.
        const int interval = 67 - c.expected;
        EXPECT_NEAR(v.ratio, std::pow(2.0f, (float) interval / 12.0f), 1e-5f);
        const float fade = std::max(0.0f, 1.0f - std::max(0, std::abs(interval) - 12) / 12.0f);
        // The factor 1.0 is the held key's velocity and 1.6 the level of a freeze voice.
        EXPECT_NEAR(v.gain, fade * 1.0f * 1.6f, 1e-5f);
    }
}

TEST(FreezeVoices, PlayTransitionsBeginOnceAndEndFast)
{
    std::array<float, 128> held {};
    held[60] = 0.5f;
    held[64] = 0.5f;
    Grains g = preparedGrains();
    const BaseNoteContext context { 60, false, 0, 0 };

    g.updatePlay(true, true, SampleView {}, held.data(), context);
    EXPECT_EQ(g.activeMidiVoices(), 2);
    g.updatePlay(true, true, SampleView {}, held.data(), context); // already on: nothing new
    // The order counter is the telling check here. A repeated note reuses its own voice, so the
    // active count would stay at 2 even if both keys had been started again.
    EXPECT_EQ(g.voiceOrder, 2);

    // A loaded sample takes the keys away from the frozen sound.
    const TestSample sound(48000, 0.5f);
    g.updatePlay(true, true, sound.view, held.data(), context);
    EXPECT_FALSE(g.freezeVoicesOn());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(g.freezeVoices.voices[(size_t) i].released && g.freezeVoices.voices[(size_t) i].killed);
    // The keys that are still held start sample voices in the same call that ends the freeze
    // voices.
    EXPECT_TRUE(g.sampleVoicesByPlay());
    EXPECT_EQ(g.activeSampleVoices(), 2);

    // With the first argument false the sample voices must end as well, though the sample is still
    // loaded and the keys are still held.
    g.updatePlay(false, true, sound.view, held.data(), context);
    EXPECT_FALSE(g.sampleVoicesByPlay());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(g.sampleVoices.voices[(size_t) i].killed);
}

TEST(FreezeVoices, GrainsAboveFourAndAHalfTimesArePitchedOut)
{
    ConstantCapture capture;
    const auto view = capture.view((std::int64_t) (3 * rate), (std::int64_t) (3 * rate));
    // The ratio is 2 to the power of interval / 12: 24 semitones give 4, below the limit of 4.5,
    // while 27 give about 4.76 and must start no grain.
    for (const auto& [interval, expectGrains] : std::vector<std::pair<int, bool>> { { 0, true }, { 24, true }, { 27, false } })
    {
        Grains g = preparedGrains();
        std::array<float, 128> held {};
        // No key is held, so this call only turns the freeze voices on with base note 48. The
        // voice started next is then the one at index 0.
        g.updatePlay(true, true, SampleView {}, held.data(), { 48, false, 0, 0 });
        g.startVoice(48 + interval, 1.0f);
        int started = 0;
        for (int i = 0; i < (int) rate; ++i)
        {
            float l = 0.0f, r = 0.0f;
            g.renderGrains(view, l, r);
            // Grains are counted instead of measuring sound because at 24 semitones the level fade
            // of the base-note test reaches zero. The highest count is kept, as grains may have
            // ended by the last sample.
            started = std::max(started, activeGrains(g.freezeVoices.voices[0]));
        }
        EXPECT_EQ(started > 0, expectGrains) << "interval " << interval;
    }
}

TEST(GrainWindows, WindowGainKeepsHalfTheMeanForEveryShape)
{
    struct Case
    {
        float shape;
        float expectedGain; // < 0: only the numeric check
    };
    // The gain is the square root of 0.5 divided by the window's mean. The hard window loses half
    // of each 3 % fade, so its mean is 0.97 and its gain about 0.718. Plain sin² has mean 0.5 and
    // gain 1. Its 7th power has a mean of about 0.2095, which gives 1.545.
    const std::vector<Case> cases = {
        { 0.0f, std::sqrt(0.5f / 0.97f) },  // hard: flat top with 3 % fades
        { 0.5f, 1.0f },                     // plain sin²
        { 1.0f, 1.5450f },                  // thin: sin² to the 7th power
        { 0.25f, -1.0f },
        { 0.75f, -1.0f },
        { 0.5001f, -1.0f },
    };
    for (const auto& c : cases)
    {
        ShapedWindow w;
        w.set(c.shape);
        if (c.expectedGain > 0.0f)
            EXPECT_NEAR(w.windowGain(), c.expectedGain, 2e-4f) << "shape " << c.shape;

        // The gain must match the window actually drawn: gain² × (measured mean) = 0.5.
        const int n = 200000;
        // The window is sampled at the middle of each of n equal steps and summed in double, which
        // keeps rounding well below the tolerance.
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += w.at(((float) i + 0.5f) / (float) n);
        const double mean = sum / n;
        EXPECT_NEAR(w.windowGain() * w.windowGain() * mean, 0.5, 2e-3) << "shape " << c.shape;
    }

    // Exactly 0.5 is the plain window; a hair above already thins it.
    ShapedWindow plain, thin;
    plain.set(0.5f);
    thin.set(0.5001f);
    // Exact equality shows that shape 0.5 adds nothing to the plain window, not even rounding.
    EXPECT_EQ(plain.at(0.3f), sinSquared(0.3f));
    // sin² at 0.3 is below 1, so any exponent above 1 must make the value smaller.
    EXPECT_GT(thin.exponent(), 1.0f);
    EXPECT_LT(thin.at(0.3f), sinSquared(0.3f));
}

TEST(FreeGrains, StartsOnlyWhereTheCaptureStillHoldsTheirSamples)
{
    struct Case
    {
        std::string name;
        bool frozen;
        double writeSeconds;
        double freezeSeconds;
        bool expectSound;
    };
    // In the last case 240000 samples were written into a buffer of 192000, so the oldest one
    // still held is number 48000. The freeze happened at 48000, which means that everything before
    // it is gone.
    const std::vector<Case> cases = {
        { "just after reset", false, 0.0, 0.0, false },
        { "less captured than the shortest grain", false, 0.1, 0.0, false },
        { "two seconds captured", false, 2.0, 0.0, true },
        { "frozen on two seconds", true, 2.0, 2.0, true },
        { "frozen early: only what was captured", true, 0.05, 0.05, false },
        { "frozen stretch overwritten since", false, 5.0, 1.0, false },
    };
    // The buffer is full of ones whatever the counts say. A grain that started without enough
    // captured samples would therefore be heard, and the test would catch it.
    ConstantCapture capture;
    for (const auto& c : cases)
    {
        Grains g = preparedGrains();
        // The view stays fixed while a whole second is rendered, so the outcome depends on the two
        // counts alone and not on new sound coming in.
        const auto view = capture.view((std::int64_t) (c.writeSeconds * rate), (std::int64_t) (c.freezeSeconds * rate));
        std::vector<float> out((size_t) rate);
        for (auto& s : out)
        {
            float l = 0.0f, r = 0.0f;
            // The stale-stretch case asks for frozen grains of a freeze long past.
            g.spawnFreeGrains(view, c.frozen || c.freezeSeconds > 0.0, 1.0f);
            // Spawning comes before rendering in each sample, so a grain can sound from the sample
            // in which it starts.
            g.renderGrains(view, l, r);
            s = l + r;
        }
        EXPECT_EQ(energy(out) > 1.0, c.expectSound) << c.name;
        EXPECT_EQ(g.freeGrains.activeCount() > 0, c.expectSound) << c.name;
    }
}

TEST(FreeGrains, SpawnOnlyWhileFrozenOrRingingAndNeverDuringFreezeVoices)
{
    ConstantCapture capture;
    const auto view = capture.view((std::int64_t) (2 * rate), (std::int64_t) (2 * rate));
    struct Case
    {
        bool frozen;
        float resonatorLevel;
        bool freezeVoices;
        bool expectGrains;
    };
    // A resonator level as small as 0.001 is enough to allow grains without a freeze, while freeze
    // voices suppress them even when the capture is frozen.
    for (const auto& c : std::vector<Case> { { false, 0.0f, false, false }, { false, 0.001f, false, true },
                                             { true, 0.0f, false, true }, { true, 0.0f, true, false } })
    {
        Grains g = preparedGrains();
        if (c.freezeVoices)
            g.freezeVoices.on = true;
        // Only spawning is called here, for half a second. Whether any grain was started is all
        // that matters, so nothing is rendered.
        for (int i = 0; i < (int) rate / 2; ++i)
            g.spawnFreeGrains(view, c.frozen, c.resonatorLevel);
        EXPECT_EQ(g.freeGrains.activeCount() > 0, c.expectGrains)
            << c.frozen << " " << c.resonatorLevel << " " << c.freezeVoices;
    }
}

TEST(FreeGrains, DetuneWidensWithMassiveAndSwirl)
{
    ConstantCapture capture;
    const auto view = capture.view((std::int64_t) (3 * rate));
    // Both controls move together: at 0 the detune stays within 3 cents, at 1 within 30.
    for (const auto& [amount, maxCents] : std::vector<std::pair<float, float>> { { 0.0f, 3.0f }, { 1.0f, 30.0f } })
    {
        GrainSettings s = quietControls();
        s.massive = amount;
        s.swirl = amount;
        Grains g = preparedGrains(s);
        float widest = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            // Clearing all grains first makes the next one land in slot 0, where it is read. The
            // random source is not reset, so the 2000 tries give different detunes.
            g.freeGrains.stopAll();
            g.freeGrains.startGrain(false, false, g.captureControls(), view, g.random);
            const Grain& grain = g.freeGrains.grains[0];
            if (! grain.active)
                continue;
            // Grains play near the original speed or an octave up. Even 30 cents changes the step
            // by less than 2 %, so 1.5 separates the two groups clearly, and the detune is
            // measured from the nearer one.
            const float base = grain.step < 1.5f ? 1.0f : 2.0f;
            widest = std::max(widest, std::abs(1200.0f * std::log2(grain.step / base)));
        }
        EXPECT_LE(widest, maxCents + 1e-3f);
        // The upper limit alone would also pass with no detune at all, so the widest grain must
        // come within a tenth of it: beyond 2.7 and 27 cents.
        EXPECT_GT(widest, 0.9f * maxCents);
    }
}

TEST(SampleVoices, ShortSamplesShrinkTheirGrainsAndTooShortOnesStaySilent)
{
    struct Case
    {
        int length;
        bool expectSound;
        bool shrunk;
    };
    // At bloom 0 a grain is about 50 ms (2400 samples); 5 ms is 240 samples.
    for (const auto& c : std::vector<Case> { { 200, false, true }, { 300, true, true }, { 48000, true, false } })
    {
        Grains g = preparedGrains();
        const TestSample sound(c.length, 0.5f);
        g.startSampleVoice(60, 1.0f, sound.view);
        std::vector<float> out(4800);
        // Length times step gives the stretch of the sample that is read, whatever the pitch. The
        // absolute value keeps this right for a negative step.
        float longestSpan = 0.0f; // source samples a grain reads
        for (auto& s : out)
        {
            float l = 0.0f, r = 0.0f;
            g.renderSampleVoices(sound.view, l, r);
            s = l + r;
            for (const auto& grain : g.sampleVoices.voices[0].grains)
                if (grain.active)
                    longestSpan = std::max(longestSpan, grain.length * std::abs(grain.step));
        }
        EXPECT_EQ(energy(out) > 1e-3, c.expectSound) << "length " << c.length;
        // A shrunk grain reads the whole sample but for 4 samples: 296 of 300. At 200 samples not
        // even the 240 of the shortest grain fit, so that case must be silent.
        if (c.shrunk && c.expectSound)
            EXPECT_NEAR(longestSpan, (float) c.length - 4.0f, 0.01f) << "length " << c.length;
        // A long sample must leave the grains near their full 2400 samples; more than 2160 is
        // asked for.
        if (! c.shrunk)
            EXPECT_GT(longestSpan, 0.9f * 2400.0f);
    }
}

TEST(SampleVoices, AKilledVoiceStopsSpawningAtOnceAReleasedOneKeepsGoing)
{
    for (const bool killed : { true, false })
    {
        Grains g = preparedGrains();
        const TestSample sound(48000, 0.5f);
        g.startSampleVoice(60, 1.0f, sound.view);
        float l = 0.0f, r = 0.0f;
        // 100 ms of play, so grains are sounding when the voice is let go.
        for (int i = 0; i < 4800; ++i)
            g.renderSampleVoices(sound.view, l, r);

        Voice& v = g.sampleVoices.voices[0];
        // Both flags are set by hand, so the two runs differ only in killed.
        v.released = true;
        v.killed = killed;
        int previous = activeGrains(v);
        bool newGrain = false;
        std::vector<float> tail;
        for (int i = 0; i < 4000 && v.active; ++i)
        {
            l = r = 0.0f;
            g.renderSampleVoices(sound.view, l, r);
            const int now = activeGrains(v);
            // Once spawning has stopped the count can only fall, so a rise from one sample to the
            // next proves a new grain.
            newGrain = newGrain || now > previous;
            previous = now;
            // Grains last about 2400 samples, so those alive at the release are over by sample
            // 3000. Sound after that can only come from grains started later.
            if (i >= 3000)
                tail.push_back(l + r);
        }
        EXPECT_EQ(newGrain, ! killed) << (killed ? "killed" : "released");
        if (killed)
        {
            // Every grain has ended while the fading voice is still there: silence, exactly.
            EXPECT_TRUE(v.active);
            EXPECT_EQ(energy(tail), 0.0);
        }
        else
        {
            // The released voice still sounds here because new grains keep replacing the old ones
            // during its release.
            EXPECT_GT(energy(tail), 0.0);
        }
    }
}

TEST(SampleVoices, PeriodLockStaysInPhaseAfterHoursOfPlay)
{
    // 440 Hz at 48 kHz: a period of about 109.09 samples.
    const float period = rate / 440.0f;
    // The note played below is 72 against a root of 69, so the grains step by about 1.189 and the
    // lock is tested away from the original pitch.
    const TestSample sound(96000, 0.5f, 69.0f, period);
    // Three hours are 518400000 samples, far beyond the 16777216 up to which a float holds every
    // whole number. A lock worked out in float would pass at 0 and fail here.
    for (const std::int64_t clockStart : { std::int64_t { 0 }, std::int64_t { 3 } * 3600 * 48000 })
    {
        GrainSettings s = quietControls();
        s.position = 0.5f;
        Grains g = preparedGrains(s);
        g.sampleVoices.sampleClock = clockStart;
        g.startSampleVoice(72, 1.0f, sound.view);
        double worst = 0.0;
        int checked = 0;
        // Remembers which slots were busy after the previous sample, so each grain is checked
        // once, when it starts.
        std::array<bool, grainsPerVoice> wasActive {};
        for (int i = 0; i < 9600; ++i)
        {
            float l = 0.0f, r = 0.0f;
            g.renderSampleVoices(sound.view, l, r);
            const auto& voice = g.sampleVoices.voices[0];
            for (size_t k = 0; k < voice.grains.size(); ++k)
            {
                const Grain& grain = voice.grains[k];
                if (grain.active && ! wasActive[k] && grain.phase == 1.0f)
                {
                    // A phase of exactly 1 means that the grain has advanced by one sample, so one
                    // step back from its position is where it began.
                    const double start = grain.position - (double) grain.step;
                    double d = std::fmod((double) g.sampleVoices.sampleClock * (double) grain.step - start, (double) period);
                    // fmod keeps the sign of its first argument, so a negative remainder is moved
                    // up by one period. The distance is then taken to the nearer end, since a
                    // remainder just below a full period is as close to being in phase as one just
                    // above 0.
                    if (d < 0.0)
                        d += period;
                    worst = std::max(worst, std::min(d, (double) period - d));
                    ++checked;
                }
                wasActive[k] = grain.active;
            }
        }
        // Without a minimum number of grains, worst would stay at 0 and the test would pass having
        // checked nothing.
        EXPECT_GT(checked, 10);
        EXPECT_LT(worst, 1e-3) << "clock starting at " << clockStart;
    }
}

TEST(SampleVoices, RenderingAllocatesNothing)
{
    // Colour, reverse, drift and glide are turned on so that their code runs under the allocation
    // count too.
    GrainSettings s = quietControls();
    s.grainColour = 0.5f;
    s.grainReverse = 0.5f;
    s.grainDrift = 0.5f;
    s.glide = true;
    Grains g = preparedGrains(s);
    const TestSample sound(48000, 0.5f, 57.0f, 218.0f);
    ConstantCapture capture;
    const auto view = capture.view((std::int64_t) (2 * rate), (std::int64_t) (2 * rate));

    // Read only after the sample, capture and grains are built, because their vectors allocate.
    // The count belongs to this thread, so allocations on other threads do not disturb it.
    const long before = test::allocationsOnThisThread();
    // Eight notes fill every voice of both arrays, so the loop below runs with all of them active.
    for (int n = 0; n < 8; ++n)
    {
        g.startSampleVoice(60 + n, 1.0f, sound.view);
        g.startVoice(40 + n, 1.0f);
    }
    for (int i = 0; i < 9600; ++i)
    {
        float l = 0.0f, r = 0.0f;
        g.renderSampleVoices(sound.view, l, r);
        g.spawnFreeGrains(view, true, 0.0f);
        g.renderGrains(view, l, r);
    }
    EXPECT_EQ(test::allocationsOnThisThread() - before, 0);
}

TEST(SampleVoices, PeriodLockMovesByWholePeriodsIntoRange)
{
    struct Case
    {
        double start, maxStart;
        std::int64_t clock;
        float ratio, period;
        bool fitsInside;
    };
    // A locked start differs from clock times ratio by whole periods. In the second case 77 * 1.5
    // = 115.5, so starts end in 15.5 within each hundred: 5015.5 lies past the limit of 5000, and
    // 4915.5 is the next one down.
    const std::vector<Case> cases = {
        { 1000.0, 5000.0, 12345, 1.0f, 100.0f, true },
        { 4990.0, 5000.0, 77, 1.5f, 100.0f, true },         // the lock pushes past the end: back by a period
        { -350.0, 5000.0, 0, 1.0f, 100.0f, true },          // before the start: forward by whole periods
        { 2.0e6, 5000.0, 9, 1.0f, 97.5f, true },            // far out: one division, no walking
        { 10.0, 50.0, 33, 1.0f, 100.0f, false },            // less room than a period: never below 0
    };
    for (const auto& c : cases)
    {
        const double s = SampleVoices::lockToPeriod(c.start, c.maxStart, c.clock, c.ratio, c.period);
        // The remainder is 0 for a locked start, or just under one period after rounding, so the
        // check below accepts both ends.
        double phase = std::fmod((double) c.clock * c.ratio - s, (double) c.period);
        if (phase < 0.0)
            phase += c.period;
        EXPECT_LT(std::min(phase, c.period - phase), 1e-6) << "start " << c.start;
        EXPECT_GE(s, 0.0) << "start " << c.start;
        // When the room is smaller than a period there may be no locked start inside it, so the
        // upper limit is checked only where one must fit.
        if (c.fitsInside)
            EXPECT_LE(s, c.maxStart) << "start " << c.start;
    }
}

TEST(FreeGrains, ReplayTheEngineCaptureOnceItHoldsSound)
{
    Capture capture;
    capture.prepare(rate);
    // A capture that was never prepared has no usable view. The temporary lives until the end of
    // this statement, so the view may be asked about it here but not kept.
    EXPECT_FALSE(CaptureView::of(Capture {}).usable());

    Grains g = preparedGrains();
    double grainEnergy = 0.0;
    for (int i = 0; i < 2 * (int) rate; ++i)
    {
        capture.write(0.5f * (float) std::sin(2.0 * 3.14159265358979323846 * 220.0 * i / rate));
        // A view holds the state at the moment it is made, so it is taken again after each write
        // to let the grains see the newest samples.
        const CaptureView view = CaptureView::of(capture);
        ASSERT_EQ(view.length, (int) (4 * rate));
        float l = 0.0f, r = 0.0f;
        // Not frozen, but with the resonator level at 1, so grains may spawn as soon as enough has
        // been captured. The early samples add nothing, and two seconds leave ample time for the
        // energy to build up.
        g.spawnFreeGrains(view, false, 1.0f);
        g.renderGrains(view, l, r);
        grainEnergy += (double) l * l + (double) r * r;
    }
    EXPECT_GT(grainEnergy, 1.0);
}
