// Decodes one dropped sound file into mono samples, refusing headers whose rate, channels or length are unusable.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

namespace NimbetUI::soundFile
{
constexpr double minRate = 8000.0;
constexpr double maxRate = 768000.0;
constexpr unsigned int maxChannels = 64;
constexpr double maxSeconds = 20.0;
constexpr int blockFrames = 16384; // frames read and mixed at a time

struct Decoded
{
    bool readable = false;   // false: no reader, or a rate, channel count or length out of bounds
    std::vector<float> mono; // the plain average of all channels, at most 20 seconds
    float rate = 0.0f;
};

// The file's extension is one of ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", case ignored.
bool hasSoundExtension(const juce::String& path);

// Reads at most 20 s from the start of the file with the first basic format (WAV, AIFF, FLAC, Ogg Vorbis,
// MP3) that opens it, and mixes all channels to mono, a bounded block at a time. Refused: no reader; a
// rate that is not finite or outside 8000..768000 Hz; no channel or more than 64; no frame.
Decoded decode(const juce::File& file);
} // namespace NimbetUI::soundFile
