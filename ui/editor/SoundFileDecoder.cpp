// Decodes one dropped sound file into mono samples, refusing headers whose rate, channels or length are unusable.
#include "SoundFileDecoder.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace NimbetUI::soundFile
{
bool hasSoundExtension(const juce::String& path)
{
    for (const char* extension : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" })
        if (path.endsWithIgnoreCase(extension))
            return true;
    return false;
}

Decoded decode(const juce::File& file)
{
    Decoded result;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return result;

    const double rate = reader->sampleRate;
    const unsigned int channels = reader->numChannels;
    const std::int64_t length = reader->lengthInSamples;
    if (! std::isfinite(rate) || rate < minRate || rate > maxRate || channels < 1 || channels > maxChannels
        || length < 1)
        return result;

    // Bounded above by 20 s at 768 kHz, so the count fits an int and the allocation stays modest.
    const auto frames = (int) std::min(length, (std::int64_t) (rate * maxSeconds));
    result.mono.assign((size_t) frames, 0.0f);

    juce::AudioBuffer<float> block((int) channels, std::min(frames, blockFrames));
    const float weight = 1.0f / (float) channels;
    for (int start = 0; start < frames; start += blockFrames)
    {
        const int n = std::min(blockFrames, frames - start);
        reader->read(&block, 0, n, start, true, true);
        for (int ch = 0; ch < (int) channels; ++ch)
            juce::FloatVectorOperations::addWithMultiply(result.mono.data() + start, block.getReadPointer(ch), weight, n);
    }

    result.rate = (float) rate;
    result.readable = true;
    return result;
}
} // namespace NimbetUI::soundFile
