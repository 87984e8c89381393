// Dropping sound files on the editor: which drags are taken, decoding and mixing to mono, the one message for
// files that cannot become the user's sound (crafted headers included), a corpus of damaged files of every format
// and good files of every format decoded to the samples the framework's own readers gave.
#include "CraftedSoundFiles.h"
#include "SoundFileDecoder.h"
#include "UiFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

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
        { "absurd length.wav", [](const juce::File& f) { writeCraftedWav(f, 2, 44100, 0xfffffff0u, 0); }, cantRead },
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

TEST_F(FileDrop, DamagedFilesAreRefusedOrReadOnlyUpToTheirRealEnd)
{
    // Each file is dropped for its message, then decoded again for its frames.
    const auto scratch = folder.folder.getChildFile("good");
    ASSERT_TRUE(scratch.createDirectory());
    for (const char* extension : { ".flac", ".mp3", ".ogg" }) // the encoders the corpus needs are there
        ASSERT_TRUE(craftedSound::writeGood(scratch.getChildFile("probe").withFileExtension(extension)
                                                .getFullPathName().toStdString(), 1, 44100, 100)) << extension;
    const auto cases = craftedSound::corpus(scratch.getFullPathName().toStdString());
    for (const auto& damaged : cases)
    {
        const auto file = folder.file(damaged.name);
        craftedSound::writeBytes(file.getFullPathName().toStdString(), damaged.bytes);
        const int generation = processor.getSampleView().generation;
        const auto boxes = drop(file);
        const auto sound = NimbetUI::soundFile::decode(file);
        EXPECT_LE(sound.mono.size(), (size_t) (sound.rate * 20.0f)) << damaged.name;
        switch (damaged.outcome)
        {
            case craftedSound::Outcome::unreadable:
                EXPECT_FALSE(sound.readable) << damaged.name;
                ASSERT_EQ(boxes.size(), 1u) << damaged.name;
                EXPECT_EQ(boxes[0].message, cantRead) << damaged.name;
                EXPECT_EQ(processor.getSampleView().generation, generation) << damaged.name;
                break;
            case craftedSound::Outcome::loads:
                EXPECT_TRUE(boxes.empty()) << damaged.name;
                EXPECT_EQ(processor.getSampleView().generation, generation + 1) << damaged.name;
                EXPECT_TRUE(sound.readable) << damaged.name;
                EXPECT_EQ(sound.mono.size(), (size_t) damaged.frames) << damaged.name;
                break;
            case craftedSound::Outcome::either:
                EXPECT_LE(boxes.size(), 1u) << damaged.name;
                EXPECT_EQ(sound.readable, ! sound.mono.empty()) << damaged.name;
                break;
        }
    }
}

namespace
{
// The drop's decoding as the framework's readers did it: the first basic format that opens the file, at most
// 20 s, every channel added into the mono sum with weight 1 / channels.
std::vector<float> decodeWithFramework(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    const auto frames = (int) std::min(reader->lengthInSamples, (juce::int64) (reader->sampleRate * 20.0));
    const int channels = (int) reader->numChannels;
    juce::AudioBuffer<float> buffer(channels, frames);
    reader->read(&buffer, 0, frames, 0, true, true);
    std::vector<float> mono((size_t) frames, 0.0f);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::addWithMultiply(mono.data(), buffer.getReadPointer(ch), 1.0f / (float) channels,
                                                     frames);
    return mono;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t offsetInB, size_t count)
{
    float largest = 0.0f;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::abs(a[i] - b[i + offsetInB]));
    return largest;
}
} // namespace

TEST_F(FileDrop, GoodFilesOfEveryFormatLoadTheSamplesTheFrameworkReadersGave)
{
    constexpr int frames = 22050;
    const auto samples = craftedSound::tone(2, frames);
    std::vector<float> exact((size_t) frames);
    for (size_t i = 0; i < (size_t) frames; ++i)
        exact[i] = (float) samples[2 * i] / 32768.0f * 0.5f + (float) samples[2 * i + 1] / 32768.0f * 0.5f;

    for (const char* extension : { ".wav", ".aiff", ".flac", ".ogg" })
    {
        const auto file = folder.file(juce::String("good") + extension);
        ASSERT_TRUE(craftedSound::writeGood(file.getFullPathName().toStdString(), 2, 44100, frames)) << extension;
        const auto sound = NimbetUI::soundFile::decode(file);
        ASSERT_TRUE(sound.readable) << extension;
        EXPECT_EQ(sound.rate, 44100.0f) << extension;
        ASSERT_EQ(sound.mono.size(), (size_t) frames) << extension;
        // The framework's FLAC glue shifts negative samples left, which the sanitizer build stops at; its result
        // is the exact 16-bit values, which the lossless formats are compared with below anyway.
#if defined(__SANITIZE_ADDRESS__)
        const bool frameworkToo = juce::String(extension) != ".flac";
#else
        const bool frameworkToo = true;
#endif
        if (frameworkToo)
        {
            const auto before = decodeWithFramework(file);
            ASSERT_EQ(before.size(), (size_t) frames) << extension;
            EXPECT_EQ(largestDifference(sound.mono, before, 0, (size_t) frames), 0.0f) << extension;
        }
        if (juce::String(extension) != ".ogg")
        {
            EXPECT_EQ(largestDifference(sound.mono, exact, 0, (size_t) frames), 0.0f) << extension;
        }
    }

    // MP3: the framework's reader gave the encoder's delay (576 frames, recorded in the LAME tag) and the
    // decoder's (529) as leading samples and the padding of the last frame as trailing ones. The sound now starts
    // where the recorded one did and is as long: the same samples, moved 1105 frames earlier, up to float
    // rounding. The last frame's tail is decoded apart from that rounding by the two decoders and is left out.
    const auto mp3 = folder.file("good.mp3");
    ASSERT_TRUE(craftedSound::writeGood(mp3.getFullPathName().toStdString(), 2, 44100, frames));
    const auto sound = NimbetUI::soundFile::decode(mp3);
    ASSERT_TRUE(sound.readable);
    EXPECT_EQ(sound.rate, 44100.0f);
    ASSERT_EQ(sound.mono.size(), (size_t) frames);
    const auto before = decodeWithFramework(mp3);
    constexpr size_t delay = 576 + 529;
    ASSERT_GE(before.size(), delay + (size_t) frames);
    EXPECT_LT(largestDifference(sound.mono, before, delay, (size_t) frames - 1152), 1e-6f);
    EXPECT_LT(largestDifference(sound.mono, exact, 0, (size_t) frames), 0.05f); // a lossy copy of the tone, in place
}
