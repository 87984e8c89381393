// Decodes one dropped sound file into mono samples, refusing headers whose rate, channels or length are unusable.
#include "SoundFileDecoder.h"

#include "SoundFileSource.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace NimbetUI::soundFile
{
namespace
{
struct Extension
{
    const char* text;
    Container container;
};
constexpr Extension extensions[] = { { ".wav", Container::wav },   { ".aif", Container::aiff },
                                     { ".aiff", Container::aiff }, { ".flac", Container::flac },
                                     { ".mp3", Container::mp3 },   { ".ogg", Container::oggVorbis } };

std::unique_ptr<Source> open(const juce::File& file)
{
    const auto path = file.getFullPathName();
    for (const auto& extension : extensions)
        if (path.endsWithIgnoreCase(extension.text))
            return extension.container == Container::oggVorbis ? openWithVorbisFile(file)
                                                               : openWithSndfile(file, extension.container);
    return nullptr;
}
} // namespace

bool hasSoundExtension(const juce::String& path)
{
    for (const auto& extension : extensions)
        if (path.endsWithIgnoreCase(extension.text))
            return true;
    return false;
}

Decoded decode(const juce::File& file)
{
    Decoded result;
    if (! file.existsAsFile())
        return result;
    const auto source = open(file);
    if (source == nullptr)
        return result;

    const double rate = source->rate;
    const int channels = source->channels;
    if (! std::isfinite(rate) || rate < minRate || rate > maxRate || channels < 1 || channels > (int) maxChannels
        || source->length < 1)
        return result;

    // Bounded above by 20 s at 768 kHz, so the count fits an int. Reserving touches no memory: only the frames the
    // file really yields are written.
    const auto frames = (int) std::min(source->length, (std::int64_t) (rate * maxSeconds));
    result.mono.reserve((size_t) frames);

    // Each frame is mixed in channel order with weight 1 / channels, as adding whole channels one after another does.
    std::vector<float> block((size_t) std::min(frames, blockFrames) * (size_t) channels);
    const float weight = 1.0f / (float) channels;
    while ((int) result.mono.size() < frames)
    {
        const int wanted = std::min(blockFrames, frames - (int) result.mono.size());
        const int got = std::min(source->read(block.data(), wanted), wanted);
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i)
        {
            const float* frame = block.data() + (size_t) i * (size_t) channels;
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                sum += frame[ch] * weight;
            result.mono.push_back(sum);
        }
    }
    if (result.mono.empty())
        return result;

    result.rate = (float) rate;
    result.readable = true;
    return result;
}
} // namespace NimbetUI::soundFile
