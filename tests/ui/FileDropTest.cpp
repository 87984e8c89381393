// Dropping sound files on the editor: which drags are taken, decoding and mixing to mono, and the one
// message for files that cannot become the user's sound (crafted headers included).
#include "SoundFileDecoder.h"
#include "UiFixture.h"

#include <cmath>
#include <functional>

namespace
{
const juce::String cantRead = "VARELIN can't read that file (WAV, AIFF, FLAC, MP3 or Ogg).";

// A 32-bit float WAV file whose sample i of channel ch is `sample(ch, i)`.
void writeWav(const juce::File& file, int channels, double rate, int frames,
              const std::function<float(int, int)>& sample)
{
    file.deleteFile();
    auto* stream = new juce::FileOutputStream(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream, rate, (unsigned int) channels, 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(channels, std::max(frames, 1));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(ch, i, sample(ch, i));
    if (frames > 0)
        writer->writeFromAudioSampleBuffer(buffer, 0, frames);
}

// A hand-made PCM WAV header with any field values, followed by `dataBytes` bytes of a ramp.
void writeCraftedWav(const juce::File& file, juce::uint16 channels, juce::uint32 rate, juce::uint32 declaredDataSize,
                     int dataBytes)
{
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    out.writeInt((int) (juce::uint32) std::min<juce::uint64>(36 + (juce::uint64) declaredDataSize, 0xffffffffu));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    out.writeInt(16);
    out.writeShort(1); // PCM
    out.writeShort((short) channels);
    out.writeInt((int) rate);
    out.writeInt((int) (rate * 2u * channels));
    out.writeShort((short) (2 * channels));
    out.writeShort(16);
    out.write("data", 4);
    out.writeInt((int) declaredDataSize);
    for (int i = 0; i < dataBytes; ++i)
        out.writeByte((char) (i * 37));
    file.replaceWithData(out.getData(), out.getDataSize());
}

float tone(int ch, int i)
{
    return 0.5f * std::sin(0.031f * (float) i * (float) (ch + 1)) + (ch == 0 ? 0.1f : -0.05f);
}

struct FileDrop : uitest::UiFixture
{
    // Drops one file and returns the boxes it opened.
    std::vector<uitest::AlertRecorder::Box> drop(const juce::File& file)
    {
        recorder.boxes.clear();
        content->filesDropped(juce::StringArray(file.getFullPathName()), 10, 10);
        testing_support::pumpFor(50);
        auto boxes = recorder.boxes;
        testing_support::dismissAlerts();
        return boxes;
    }

    uitest::AlertRecorder recorder;
    uitest::TempFolder folder;
};
} // namespace

TEST_F(FileDrop, OnlyOneFileWithASoundExtensionIsTaken)
{
    const struct
    {
        juce::StringArray paths;
        bool taken;
    } table[] = {
        { { "/music/a.wav" }, true },
        { { "/music/LOUD.WAV" }, true },
        { { "/music/b.Aiff" }, true },
        { { "/music/c.aif" }, true },
        { { "/music/d.flac" }, true },
        { { "/music/e.mp3" }, true },
        { { "/music/f.ogg" }, true },
        { { "/music/g.m4a" }, false },
        { { "/music/h.mid" }, false },
        { { "/music/wav" }, false },
        { { "/music/i.wav.txt" }, false },
        { { "/music/a.wav", "/music/b.wav" }, false },
        { {}, false },
    };
    for (const auto& row : table)
    {
        EXPECT_EQ(content->isInterestedInFileDrag(row.paths), row.taken) << row.paths.joinIntoString(" + ");
        juce::FileDragAndDropTarget& target = *content;
        EXPECT_EQ(target.isInterestedInFileDrag(row.paths), row.taken);
    }
}

TEST_F(FileDrop, ALongStereoFileIsMixedToMonoAndCutAtTwentySeconds)
{
    // 25 s at 8 kHz: 200000 frames, more than one read block, cut to 160000.
    const auto file = folder.file("long.wav");
    writeWav(file, 2, 8000.0, 200000, tone);
    const auto sound = NimbetUI::soundFile::decode(file);
    ASSERT_TRUE(sound.readable);
    EXPECT_EQ(sound.rate, 8000.0f);
    ASSERT_EQ(sound.mono.size(), 160000u);
    int wrong = 0;
    for (int i = 0; i < 160000; ++i)
        if (std::abs(sound.mono[(size_t) i] - 0.5f * (tone(0, i) + tone(1, i))) > 1e-6f)
            ++wrong;
    EXPECT_EQ(wrong, 0);

    const auto monoFile = folder.file("mono.wav");
    writeWav(monoFile, 1, 44100.0, 20000, tone);
    const auto mono = NimbetUI::soundFile::decode(monoFile);
    ASSERT_EQ(mono.mono.size(), 20000u);
    for (int i = 0; i < 20000; i += 997)
        EXPECT_EQ(mono.mono[(size_t) i], tone(0, i));
}

TEST_F(FileDrop, ADroppedSoundBecomesTheUsersSoundWithoutAMessage)
{
    const auto file = folder.file("Bell Tone.wav");
    writeWav(file, 2, 44100.0, 44100, tone);
    const int generation = processor.getSampleView().generation;
    EXPECT_TRUE(drop(file).empty());
    const auto view = processor.getSampleView();
    EXPECT_EQ(view.generation, generation + 1);
    EXPECT_EQ(view.name, "Bell Tone");
    EXPECT_GE(plain("play"), 0.5f);
}

TEST_F(FileDrop, FilesThatCannotBecomeTheSoundGiveOneMessageAndKeepTheOldSound)
{
    const auto first = folder.file("first.wav");
    writeWav(first, 1, 44100.0, 22050, tone);
    ASSERT_TRUE(drop(first).empty());
    const int generation = processor.getSampleView().generation;

    const struct
    {
        const char* name;
        std::function<void(const juce::File&)> make;
        juce::String message;
    } table[] = {
        { "text.wav", [](const juce::File& f) { f.replaceWithText("these are not the sounds you are looking for"); }, cantRead },
        { "missing.wav", [](const juce::File&) {}, cantRead },
        { "low rate.wav", [](const juce::File& f) { writeWav(f, 1, 6000.0, 6000, tone); }, cantRead },
        { "header only.wav", [](const juce::File& f) { writeWav(f, 2, 44100.0, 0, tone); }, cantRead },
        { "too fast.wav", [](const juce::File& f) { writeCraftedWav(f, 1, 1000000, 2000, 2000); }, cantRead },
        { "huge rate.wav", [](const juce::File& f) { writeCraftedWav(f, 2, 0x7fffffff, 4000, 4000); }, cantRead },
        { "many channels.wav", [](const juce::File& f) { writeCraftedWav(f, 65535, 44100, 0xfffffff0u, 4096); }, cantRead },
        { "65 channels.wav", [](const juce::File& f) { writeCraftedWav(f, 65, 44100, 65 * 2 * 100, 65 * 2 * 100); }, cantRead },
        { "absurd length.wav", [](const juce::File& f) { writeCraftedWav(f, 2, 44100, 0xfffffff0u, 0); }, "That sound is silent." },
        { "silent.wav", [](const juce::File& f) { writeWav(f, 1, 44100.0, 4410, [](int, int) { return 0.0f; }); }, "That sound is silent." },
    };
    for (const auto& row : table)
    {
        const auto file = folder.file(row.name);
        row.make(file);
        const auto boxes = drop(file);
        ASSERT_EQ(boxes.size(), 1u) << row.name;
        EXPECT_EQ(boxes[0].title, "VARELIN") << row.name;
        EXPECT_EQ(boxes[0].message, row.message) << row.name;
        EXPECT_EQ(boxes[0].icon, juce::MessageBoxIconType::NoIcon) << row.name;
        EXPECT_EQ(processor.getSampleView().generation, generation) << row.name;
        EXPECT_EQ(processor.getSampleView().name, "first") << row.name;
    }
}
