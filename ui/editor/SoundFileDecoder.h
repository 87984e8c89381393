// Decodes one dropped sound file into mono samples, refusing headers whose rate, channels or length are unusable.
#pragma once

#include <juce_core/juce_core.h>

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
    bool readable = false;   // false: not opened, a rate, channel count or length out of bounds, or no frame in the file
    std::vector<float> mono; // the plain average of all channels, at most 20 seconds
    float rate = 0.0f;
};

// The file's extension is one of ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", case ignored.
bool hasSoundExtension(const juce::String& path);

// Reads at most 20 s from the start of the file as the container its extension names (WAV, AIFF, FLAC, Ogg Vorbis,
// MP3) and mixes all channels to mono, a bounded block at a time. Only the frames the file really holds are read:
// a header that declares more than the file holds gives the frames that are there. Refused: not opened; a rate that
// is not finite or outside 8000..768000 Hz; no channel or more than 64; no frame declared or none in the file.
Decoded decode(const juce::File& file);
} // namespace NimbetUI::soundFile
