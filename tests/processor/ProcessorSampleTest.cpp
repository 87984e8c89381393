// A user sample taken in: refusals, trimming, level, root note, recording and its description.

#include "MessagePump.h"
#include "ProcessorTestRig.h"

#include <functional>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The length is cut to whole samples, and the phase starts at zero.
std::vector<float> sine(float seconds, float rate, float hz, float amplitude)
{
    std::vector<float> v((size_t) (seconds * rate));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = amplitude * std::sin(2.0f * pi * hz * (float) i / rate);
    return v;
}

// The sign flips every 50 samples, so the pitch follows the rate: 480 Hz at 48000 Hz, 80 Hz at
// 8000 Hz. Every sample has the full amplitude, so there are no quiet edges to trim.
std::vector<float> square(float seconds, float rate, float amplitude)
{
    std::vector<float> v((size_t) (seconds * rate));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (i / 50) % 2 == 0 ? amplitude : -amplitude;
    return v;
}

// Silence with a stretch of tone in the middle.
std::vector<float> burst(float seconds, float rate, float from, float length)
{
    // The tone must fit: from plus length may not exceed seconds, or the copy would write past the
    // end.
    std::vector<float> v((size_t) (seconds * rate), 0.0f);
    const auto tone = sine(length, rate, 440.0f, 0.5f);
    std::copy(tone.begin(), tone.end(), v.begin() + (std::ptrdiff_t) (from * rate));
    return v;
}

// A quiet bed with sparse spikes: the peak and the rms can be set apart.
std::vector<float> spiky(float bed, float spike, int every)
{
    // The result is always 48000 samples long. The bed alone has an rms equal to its amplitude,
    // and the spikes replace it at every multiple of the given step, starting with sample 0.
    std::vector<float> v(48000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = i % (size_t) every == 0 ? spike : ((i / 7) % 2 == 0 ? bed : -bed);
    return v;
}

// Reads the sample back out of a saved state, so the tests judge what a session would keep and not
// just what is in memory.
std::optional<rig::ParsedBlob::Sound> storedSample(NimbetProcessor& p)
{
    return rig::parse(rig::saved(p)).sample;
}

const char* const silent = "That sound is silent.";
const char* const tooShort = "That sound is too short to play (under 50 ms).";
} // namespace

TEST(ProcessorSample, RefusesSilentShortAndUnplayableSoundsAndKeepsWhatWasThere)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        float rate;
        const char* message; // nullptr: some message, its wording not checked
    };
    // The values sit just beyond the limits: a peak of 0.00009 is refused while 0.0001 is accepted
    // in the next test, and 49 ms at 8000 Hz is about 392 samples where 50 ms needs 400.
    const Case cases[] = {
        { "empty", {}, 48000.0f, silent },
        { "zeros", std::vector<float>(48000, 0.0f), 48000.0f, silent },
        { "peak 0.00009", square(1.0f, 48000.0f, 0.00009f), 48000.0f, silent },
        { "40 ms loud throughout", square(0.04f, 48000.0f, 0.5f), 48000.0f, tooShort },
        { "49 ms at 8 kHz", square(0.049f, 8000.0f, 0.5f), 8000.0f, tooShort },
        { "rate below 8000", sine(1.0f, 7999.0f, 220.0f, 0.5f), 7999.0f, nullptr },
        { "rate not a number", sine(1.0f, 48000.0f, 220.0f, 0.5f), std::nanf(""), nullptr },
        { "rate infinite", sine(1.0f, 48000.0f, 220.0f, 0.5f), INFINITY, nullptr },
        { "rate zero", sine(1.0f, 48000.0f, 220.0f, 0.5f), 0.0f, nullptr },
    };

    // A refusal must leave an empty processor empty and an earlier sample in place, so each case
    // runs both ways.
    for (bool withEarlierSample : { false, true })
        for (const auto& c : cases)
        {
            auto p = rig::makeProcessor(48000.0, 512);
            if (withEarlierSample)
            {
                ASSERT_EQ(p->useSample(sine(0.5f, 48000.0f, 330.0f, 0.5f), 48000.0f, "earlier"), "");
            }
            // Switched off first, because accepting a sound switches play on; a refusal that did
            // so too would show in the saved state.
            rig::setPlain(*p, "play", 0.0f);
            const auto viewBefore = p->getSampleView();
            const auto blobBefore = rig::saved(*p);

            const auto message = p->useSample(c.samples, c.rate, "refused.wav");
            if (c.message != nullptr)
            {
                EXPECT_EQ(message, c.message) << c.name;
            }
            else
            {
                EXPECT_TRUE(message.isNotEmpty()) << c.name;
            }

            // The generation rises with each new description, so an equal number means the view
            // was not rebuilt.
            EXPECT_EQ(p->getSampleView().generation, viewBefore.generation) << c.name;
            EXPECT_EQ(p->getSampleView().name, viewBefore.name) << c.name;
            EXPECT_EQ(rig::saved(*p), blobBefore) << c.name << ": the stored sample and play stay";
        }
}

TEST(ProcessorSample, AcceptedSoundsAreTrimmedNamedAndSwitchPlayOn)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        float rate;
        float seconds;
    };
    // The expected lengths include some silence kept around the tone: 10 ms before and 50 ms
    // after. A 30 ms tone in the middle gives 10 + 30 + 50 = 90 ms; at the very start there is
    // nothing before it, so 80 ms remain. The kept silence counts towards the 50 ms minimum, which
    // is why this 30 ms tone is taken while 40 ms without silence is refused.
    const Case cases[] = {
        { "30 ms inside a second of silence", burst(1.0f, 48000.0f, 0.5f, 0.03f), 48000.0f, 0.09f },
        { "30 ms at the very start", burst(1.0f, 44100.0f, 0.0f, 0.03f), 44100.0f, 0.08f },
        { "peak 0.0001", square(1.0f, 48000.0f, 0.0001f), 48000.0f, 1.0f },
        { "exactly 50 ms loud", square(0.05f, 8000.0f, 0.5f), 8000.0f, 0.05f },
    };
    for (const auto& c : cases)
    {
        auto p = rig::makeProcessor(48000.0, 512);
        // Created before the sample is taken, so it sees the gesture that switches play on.
        rig::GestureCounter gestures(*p);
        EXPECT_EQ(p->useSample(c.samples, c.rate, "kalimba.wav"), "") << c.name;

        const auto view = p->getSampleView();
        EXPECT_EQ(view.generation, 1) << c.name;
        EXPECT_EQ(view.name, "kalimba.wav") << c.name;
        EXPECT_EQ(view.peaks.size(), 600u) << c.name;
        EXPECT_NEAR(view.seconds, c.seconds, 0.0015f) << c.name;
        EXPECT_EQ(rig::plain(*p, "play"), 1.0f) << c.name;
        EXPECT_EQ(gestures.begun, 1) << c.name << ": play is switched inside one gesture";

        const auto stored = storedSample(*p);
        ASSERT_TRUE(stored.has_value()) << c.name;
        EXPECT_EQ(stored->rate, c.rate) << c.name;
        EXPECT_NEAR((float) stored->count / c.rate, c.seconds, 0.0015f) << c.name;

        // Play already on: no further gesture.
        EXPECT_EQ(p->useSample(c.samples, c.rate, "again.wav"), "");
        EXPECT_EQ(gestures.begun, 1) << c.name;
    }
}

TEST(ProcessorSample, LevelIsSetByPeakLoudnessAndAThirtyDecibelCeiling)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        float storedPeak;
    };
    // The smallest of three gains wins: rms to 0.1, peak to 0.7, or 30 dB, about 31.6 times. The
    // sine has an rms of 0.707, so it is scaled by 0.1414. The quiet bed would need 100 times for
    // loudness and 70 for its peak, so the ceiling gives 0.01 x 31.6 = 0.316. The sparse clicks
    // have an rms near 0.0127, which would allow almost 8 times, but the peak allows only 1.4,
    // giving 0.7.
    const Case cases[] = {
        { "steady sine of peak 1: loudness rules", sine(1.0f, 48000.0f, 440.0f, 1.0f), 0.1414f },
        { "peak 0.01 rms about 0.001: 30 dB at most", spiky(0.00095f, 0.01f, 1000), 0.316f },
        { "sparse clicks: the peak reaches 0.7", spiky(0.01f, 0.5f, 4000), 0.7f },
    };
    for (const auto& c : cases)
    {
        auto p = rig::makeProcessor(48000.0, 512);
        ASSERT_EQ(p->useSample(c.samples, 48000.0f, "level"), "") << c.name;
        const auto stored = storedSample(*p);
        ASSERT_TRUE(stored.has_value()) << c.name;
        EXPECT_NEAR(stored->peak, c.storedPeak, 0.002f) << c.name;
    }
}

TEST(ProcessorSample, ARecordedToneBecomesTheSampleWithItsRoot)
{
    constexpr int block = 480;
    auto p = rig::makeProcessor(48000.0, block);

    // What the sample strip's REC button does, then a second of a 220 Hz tone, then REC again.
    p->recordingEndPosted = false;
    p->engine.recCount = 0;
    // State 1 means recording, 2 means ended and waiting to be collected, 0 means idle. The count
    // is cleared before the state is set, so a take never starts with the length of an older one.
    p->engine.recState = 1;
    const auto tone = sine(1.0f, 48000.0f, 220.0f, 0.4f);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // Only whole blocks are played; here 48000 samples make exactly 100 of them.
    for (size_t start = 0; start + block <= tone.size(); start += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, tone.data() + start, block);
        p->processBlock(buffer, midi);
    }
    p->engine.recState = 2;

    EXPECT_EQ(p->finishRecording(), "");
    EXPECT_EQ(p->engine.recState.load(), 0);
    const auto view = p->getSampleView();
    EXPECT_EQ(view.name, "Recording");
    EXPECT_EQ(view.peaks.size(), 600u);
    EXPECT_NEAR(view.seconds, 1.0f, 0.05f);
    // The root is a MIDI key number: 220 Hz is an octave below A at 440 Hz, key 69, so 57.
    EXPECT_NEAR(view.root, 57.0f, 0.3f);
    EXPECT_EQ(rig::plain(*p, "play"), 1.0f);

    // Finished once: a second call has nothing to do.
    EXPECT_EQ(p->finishRecording(), "");
    // An unchanged generation shows that the second call did not take the sound in again.
    EXPECT_EQ(p->getSampleView().generation, view.generation);
}

TEST(ProcessorSample, AnEmptyRecordingAsksWhetherSoundCameIn)
{
    auto p = rig::makeProcessor(48000.0, 512);
    p->engine.recCount = 0;
    // Puts the engine straight into the ended state with nothing counted, as if a take had been
    // stopped before any sample arrived.
    p->engine.recState = 2;
    EXPECT_EQ(p->finishRecording(), "Nothing came in while recording. Is VARELIN hearing a sound (the IN meter)?");
    // The state goes back to idle even when the take fails, so a new recording can start.
    EXPECT_EQ(p->engine.recState.load(), 0);
    EXPECT_EQ(p->getSampleView().generation, 0);
}

TEST(ProcessorSample, NonFiniteSamplesNeverReachTheStoredSound)
{
    // A float sound file can carry NaN or infinity; whatever the intake makes of it, the stored sound stays finite.
    for (float bad : { std::nanf(""), INFINITY, -INFINITY })
    {
        auto p = rig::makeProcessor(48000.0, 512);
        auto tone = sine(1.0f, 48000.0f, 220.0f, 0.5f);
        tone[1000] = bad;
        // The answer is left unchecked on purpose, since taking the sound and refusing it are both
        // acceptable here.
        p->useSample(tone, 48000.0f, "odd.wav");
        {
            // The stored samples are read under their lock, and the inner scope releases it before
            // the calls that follow.
            const std::lock_guard<std::mutex> lock(p->engine.sampleStore.sampleLock);
            for (float x : p->engine.sampleStore.userSample)
                ASSERT_TRUE(std::isfinite(x)) << bad;
        }
        for (float peak : p->getSampleView().peaks)
            ASSERT_TRUE(std::isfinite(peak)) << bad;
        // After a refusal there is no stored sample, and then there is nothing to check.
        if (const auto stored = storedSample(*p))
        {
            EXPECT_TRUE(std::isfinite(stored->peak) && stored->peak > 0.0f) << bad;
        }
    }
}

TEST(ProcessorSample, NoiseHasNoRootButIsStillTaken)
{
    std::vector<float> noise(48000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = rig::noise((std::int64_t) i, 0);
    auto p = rig::makeProcessor(48000.0, 512);
    EXPECT_EQ(p->useSample(noise, 48000.0f, "noise"), "");
    // A root of -1 means that no pitch was found.
    EXPECT_EQ(p->getSampleView().root, -1.0f);
}

TEST(ProcessorSample, DescriptionSpreadsEverySampleOverSixHundredPeaks)
{
    auto p = rig::makeProcessor(0.0);
    std::vector<float> samples(300);
    // The magnitudes climb from 1/300 to 1 while the sign alternates, so a peak that ignored
    // negative samples would show up at every second sample.
    for (size_t m = 0; m < samples.size(); ++m)
        samples[m] = (float) (m + 1) / 300.0f * (m % 2 == 0 ? 1.0f : -1.0f);

    p->describeSample(samples, 1000.0f, 61.5f, "three hundred");
    auto view = p->getSampleView();
    EXPECT_EQ(view.generation, 1);
    EXPECT_EQ(view.name, "three hundred");
    EXPECT_EQ(view.root, 61.5f);
    EXPECT_FLOAT_EQ(view.seconds, 0.3f);
    ASSERT_EQ(view.peaks.size(), 600u);
    // With 300 samples for 600 peaks, each sample fills two: peaks 0 and 1 are 1/300, peaks 598
    // and 599 are 1.
    for (size_t i = 0; i < 600; ++i)
        EXPECT_FLOAT_EQ(view.peaks[i], (float) (i / 2 + 1) / 300.0f) << "peak " << i;

    // An empty sound clears the description but still counts as a new generation, so a reader that
    // compares numbers notices the removal.
    p->describeSample({}, 0.0f, -1.0f, {});
    view = p->getSampleView();
    EXPECT_EQ(view.generation, 2);
    EXPECT_TRUE(view.peaks.empty());
    EXPECT_EQ(view.seconds, 0.0f);
    EXPECT_EQ(view.root, -1.0f);
    EXPECT_TRUE(view.name.isEmpty());

    // Fewer samples than peaks, and a rate of 0.
    p->describeSample({ 0.5f }, 0.0f, -1.0f, "one");
    view = p->getSampleView();
    // A rate of 0 gives a length of 0 instead of a division by zero.
    EXPECT_EQ(view.seconds, 0.0f);
    ASSERT_EQ(view.peaks.size(), 600u);
    // The only sample is 0.5, yet every peak is 1: the peaks are scaled to the loudest one. The
    // ramp above could not show this, as its loudest sample is already 1.
    for (float peak : view.peaks)
        EXPECT_EQ(peak, 1.0f);
}

TEST(ProcessorSample, AFullTakeIsCollectedAfterAStaleEndOfTakeFlag)
{
    // The audio thread saw an old, uncollected take end just as REC dropped it and started anew: the
    // flag it raised belongs to no take. The next take that fills the buffer must still be collected.
    constexpr int block = 512;
    auto p = rig::makeProcessor(8000.0, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    buffer.clear();

    // An old take ended and was not collected; the block that sees it raises the flag and asks for the
    // follow-up, and REC's stores land before that follow-up runs.
    p->recordingEndPosted = false;
    p->engine.recState = 2;
    // This block only raises the flag. No messages are pumped before the new take is set up, so
    // the follow-up it asked for is still waiting.
    p->processBlock(buffer, midi);
    ASSERT_TRUE(p->recordingEndPosted.load());
    p->engine.recCount = 0;
    p->engine.recState = 1;

    const auto tone = sine(11.0f, 8000.0f, 220.0f, 0.4f);
    // The tone lasts 11 s, meant to be more than a take can hold, so the recording has to end by
    // itself. The loop stops early once the state is back at 0, which means the take was
    // collected.
    for (size_t start = 0; start + block <= tone.size() && p->engine.recState.load() != 0; start += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, tone.data() + start, block);
        p->processBlock(buffer, midi);
        // Gives the message thread a turn after each block; without it neither the stale follow-up
        // nor the one for the full take could run.
        testing_support::pumpFor(15);
    }

    EXPECT_EQ(p->engine.recState.load(), 0) << "the full take was collected on the message thread";
    EXPECT_EQ(p->getSampleView().name, "Recording");
}
