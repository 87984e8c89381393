// Writes good short sound files of every dropped format and a corpus of damaged ones, each kind of damage once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace craftedSound
{
// The test tone: `frames` frames of `channels` interleaved 16-bit samples, different in every channel.
std::vector<std::int16_t> tone(int channels, int frames);

// Writes the tone as a good file whose format follows the extension of `path` (.wav, .aiff, .flac, .ogg, .mp3),
// through the sound-file library's own encoders. False when the encoder is not available.
bool writeGood(const std::string& path, int channels, int rate, int frames);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

enum class Outcome
{
    unreadable, // refused with the "can't read" message
    loads,      // becomes a sound of `frames` mono frames
    either      // damaged so that both are honest; only bounded, clean decoding is asked for
};

struct Damaged
{
    std::string name; // file name with the extension that routes it to a format
    std::vector<std::uint8_t> bytes;
    Outcome outcome;
    int frames = 0; // mono frames expected when it loads
};

// The corpus: huge and past-the-end chunk sizes, truncated data, header-only files, fuzzed MP3 frames, a bare
// MP3 sync word, odd channel counts and rates and huge metadata. Good files it damages are written into
// `scratchFolder` first.
std::vector<Damaged> corpus(const std::string& scratchFolder);
} // namespace craftedSound
