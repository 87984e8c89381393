// The sample strip's REC pill driving a real processor and engine across the recording protocol.
#include "PanelTestSupport.h"
#include "PluginProcessor.h"
#include "SampleStrip.h"

#include <MessagePump.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace panel_tests;

constexpr const char* nothingCameIn = "Nothing came in while recording. Is VARELIN hearing a sound (the IN meter)?";

struct SampleStripRecordingTest : ::testing::Test
{
    SampleStripRecordingTest()
    {
        strip.setBounds(0, 0, 290, 100);
        strip.onError = [this](const juce::String& text) { errors.add(text); };
    }

    // In JUCE the rate is stored by setRateAndBufferSizeDetails, not by prepareToPlay, and play
    // reads it back through getSampleRate, so both calls are needed.
    void prepare(double rate = 48000.0, int block = 512)
    {
        blockSize = block;
        processor.setRateAndBufferSizeDetails(rate, block);
        processor.prepareToPlay(rate, block);
    }

    // Runs `seconds` of a 220 Hz tone (or silence) through the processor's block processing.
    void play(double seconds, float level = 0.4f)
    {
        const double rate = processor.getSampleRate();
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        // Whole blocks, rounded up: half a second at 48000 and 512 is 46.9 blocks, so 47 are run,
        // which is 24064 samples or 0.501 s.
        const auto blocks = (int) std::ceil(seconds * rate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            // The buffer is refilled for each block because processBlock writes its output into
            // it. The phase runs on between blocks and calls, so the tone has no jump.
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double) phase++ / rate;
                const float x = level * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            processor.processBlock(buffer, midi);
        }
    }

    // The same press starts a recording and, while one runs, stops it and collects the take.
    void pressRec() { click(strip.recPill, { 10.0f, 10.0f }); }

    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    // The strip is built on the processor, so it is declared after it and destroyed before it.
    NimbetProcessor processor;
    NimbetUI::SampleStrip strip { processor };
    juce::StringArray errors;
    int blockSize = 512;
    std::int64_t phase = 0;
};
} // namespace

TEST_F(SampleStripRecordingTest, RecStartsARecordingAndDropsAnUncollectedTake)
{
    prepare();
    auto& engine = processor.engine;
    // A finished take that nobody collected, its follow-up already asked for.
    engine.recCount.store(1000);
    // State 0 is idle, 1 is recording and 2 is a finished take waiting to be collected. Setting it
    // by hand saves playing a full recording first.
    engine.recState.store(2);
    processor.recordingEndPosted.store(true);
    const int generation = processor.getSampleView().generation;

    pressRec();

    EXPECT_EQ(engine.recState.load(), 1);
    EXPECT_EQ(engine.recCount.load(), 0);
    EXPECT_FALSE(processor.recordingEndPosted.load());
    EXPECT_EQ(processor.getSampleView().generation, generation) << "the old take is dropped, not loaded";
    EXPECT_TRUE(strip.recording);
    EXPECT_EQ(strip.recPill.label(), "STOP  0.0 s");
    EXPECT_TRUE(strip.recPill.isOnNow());

    // The recording text and its growing bar in red, over the empty waveform.
    play(0.5);
    strip.update(nullptr);
    EXPECT_NEAR(strip.recordedSeconds, 0.5f, 0.02f);
    // The label is checked against the strip's own seconds, since whole blocks make the run
    // slightly longer than 0.5 s.
    EXPECT_EQ(strip.recPill.label(), "STOP  " + NimbetUI::SampleStrip::secondsText(strip.recordedSeconds) + " s");
    const auto image = paintAlone(strip).getClippedImage(strip.wave.getBounds());
    EXPECT_GT(pixelsNear(image, { 60, 15, 170, 18 }, NimbetUI::SampleStrip::recordRed, 40), 20) << "the text";
    // The bar is red at 0.7 over the background, so the expected colour is that blend. A full bar
    // stands for ten seconds: half a second fills about 14 of 284 pixels and ends well before x
    // 40.
    const auto bar = juce::Colour(0xff090b0e).overlaidWith(NimbetUI::SampleStrip::recordRed.withAlpha(0.7f));
    EXPECT_GT(pixelsNear(image, { 3, 45, 12, 1 }, bar, 30), 5) << "the bar's start";
    EXPECT_EQ(pixelsNear(image, { 40, 44, 240, 2 }, bar, 30), 0) << "a twentieth only";
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SampleStripRecordingTest, StopWithNothingReceivedReportsAndKeepsTheOldSound)
{
    prepare();
    std::vector<float> old(24000, 0.0f);
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = 0.5f * std::sin(0.05f * (float) i);
    // useSample returns an error text, so an empty one means success.
    ASSERT_TRUE(processor.useSample(old, 48000.0f, "Old").isEmpty());
    const int generation = processor.getSampleView().generation;

    pressRec();
    // This press stops the recording with no block processed in between, so the take has no
    // samples.
    pressRec();

    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], nothingCameIn);
    EXPECT_EQ(processor.engine.recState.load(), 0);
    EXPECT_FALSE(strip.recording);
    EXPECT_EQ(strip.recPill.label(), "REC");
    EXPECT_EQ(processor.getSampleView().name, "Old");
    EXPECT_EQ(processor.getSampleView().generation, generation);
    EXPECT_TRUE(processor.engine.sampleStore.hasSample.load());

    // Without onError the text is dropped quietly.
    strip.onError = nullptr;
    pressRec();
    pressRec();
    EXPECT_EQ(processor.engine.recState.load(), 0);
}

TEST_F(SampleStripRecordingTest, ARecordedToneBecomesTheSoundNamedRecording)
{
    prepare();
    // The switch is off beforehand, so the 1 found later comes from taking in the recording.
    ASSERT_EQ(plain("play"), 0.0f);

    pressRec();
    play(1.0);
    // Stopping by hand collects the take within the click, so the checks can follow without
    // running the message loop.
    pressRec();

    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("|");
    EXPECT_EQ(processor.engine.recState.load(), 0);
    EXPECT_FALSE(processor.recordingEndPosted.load());
    EXPECT_EQ(processor.getSampleView().name, "Recording");
    EXPECT_TRUE(processor.engine.sampleStore.hasSample.load());
    EXPECT_EQ(plain("play"), 1.0f);
    EXPECT_TRUE(strip.isLoaded());
    EXPECT_NEAR(strip.view.seconds, 1.0f, 0.1f);
    EXPECT_TRUE(NimbetUI::SampleStrip::detailText(strip.view).startsWith("RECORDING   "));
    EXPECT_EQ(strip.recPill.label(), "REC");
}

TEST_F(SampleStripRecordingTest, TenSecondsFinishByThemselvesWithoutAMessage)
{
    // The low rate and large blocks keep the work small. Ten seconds are 220500 samples, reached
    // in block 108 of 114, and the blocks after that run with the take already finished.
    prepare(22050.0, 2048);
    pressRec();
    play(10.5);

    EXPECT_EQ(processor.engine.recState.load(), 2) << "the audio thread ends a full buffer";
    strip.update(nullptr);
    EXPECT_FALSE(strip.recording);

    // The processor collects the take on the message thread by itself.
    ASSERT_TRUE(testing_support::pumpUntil([this] { return processor.engine.recState.load() == 0; }));
    // Collecting the take changed the processor, and the strip takes over the new sound in this
    // update.
    strip.update(nullptr);
    EXPECT_TRUE(strip.isLoaded());
    EXPECT_EQ(strip.view.name, "Recording");
    EXPECT_NEAR(strip.view.seconds, 10.0f, 0.1f);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(testing_support::topAlert(), nullptr);
}

TEST_F(SampleStripRecordingTest, NoRateYetShowsNothingRecorded)
{
    // An editor opened before the host prepared the plug-in: the engine knows no rate yet.
    processor.engine.rate = 0.0f;
    // With a rate of 0 the length would be 1000 / 0, so the strip has to show zero seconds and no
    // bar instead of dividing.
    processor.engine.recCount.store(1000);
    processor.engine.recState.store(1);
    strip.update(nullptr);

    EXPECT_TRUE(strip.recording);
    EXPECT_EQ(strip.recordedSeconds, 0.0f);
    EXPECT_EQ(strip.recPill.label(), "STOP  0.0 s");
    const auto image = paintAlone(strip).getClippedImage(strip.wave.getBounds());
    const auto bar = juce::Colour(0xff090b0e).overlaidWith(NimbetUI::SampleStrip::recordRed.withAlpha(0.7f));
    EXPECT_EQ(pixelsNear(image, { 3, 44, 284, 2 }, bar, 30), 0) << "no bar yet";
    // Back to idle, so the fixture is not torn down in the middle of a recording.
    processor.engine.recState.store(0);
}
