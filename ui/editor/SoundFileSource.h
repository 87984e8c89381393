// One opened sound file as the decoder sees it: its header values and a sequential read of interleaved floats.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace NimbetUI::soundFile
{
class Source
{
public:
    virtual ~Source() = default;

    // Reads up to `frames` frames of `channels` interleaved samples from where the last read ended. Returns the
    // frames read; 0 at the file's real end, at damage it cannot read past, or on any error.
    virtual int read(float* interleaved, int frames) = 0;

    double rate = 0.0;
    int channels = 0;
    std::int64_t length = 0; // frames the header declares; the file may hold fewer
};

// The containers a dropped file's extension routes it to.
enum class Container
{
    wav,
    aiff,
    flac,
    oggVorbis,
    mp3
};

// WAV, AIFF, FLAC and MP3 through libsndfile; nullptr when the file is not of that container, holds a codec outside
// the plain ones, or cannot be opened.
std::unique_ptr<Source> openWithSndfile(const juce::File& file, Container container);

// Ogg Vorbis through libvorbisfile; nullptr when the file cannot be opened as Ogg Vorbis.
std::unique_ptr<Source> openWithVorbisFile(const juce::File& file);
} // namespace NimbetUI::soundFile
