// A dropped WAV, AIFF, FLAC or MP3 file read through libsndfile, which checks chunk sizes against the real file.
#include "SoundFileSource.h"

#include <sndfile.h>

namespace NimbetUI::soundFile
{
namespace
{
// The container must be the one the extension names, as when each format claimed only its own extensions.
bool isContainer(int format, Container container)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    switch (container)
    {
        case Container::wav: return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
        case Container::aiff: return major == SF_FORMAT_AIFF;
        case Container::flac: return major == SF_FORMAT_FLAC;
        case Container::mp3: return major == SF_FORMAT_MPEG;
        case Container::oggVorbis: return false;
    }
    return false;
}

// WAV and AIFF hold plain integer or 32-bit float samples; other codecs in them are not taken.
bool isPlainCodec(int format, Container container)
{
    if (container != Container::wav && container != Container::aiff)
        return true;
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return true;
        default: return false;
    }
}

class SndfileSource final : public Source
{
public:
    SndfileSource(SNDFILE* f, const SF_INFO& info) : handle(f)
    {
        rate = (double) info.samplerate;
        channels = info.channels;
        length = (std::int64_t) info.frames;
    }
    ~SndfileSource() override { sf_close(handle); }

    int read(float* interleaved, int frames) override
    {
        const auto got = sf_readf_float(handle, interleaved, (sf_count_t) frames);
        return got > 0 ? (int) got : 0;
    }

private:
    SNDFILE* handle;
};
} // namespace

std::unique_ptr<Source> openWithSndfile(const juce::File& file, Container container)
{
    SF_INFO info {};
    SNDFILE* handle = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
        return nullptr;
    if (! isContainer(info.format, container) || ! isPlainCodec(info.format, container))
    {
        sf_close(handle);
        return nullptr;
    }
    return std::make_unique<SndfileSource>(handle, info);
}
} // namespace NimbetUI::soundFile
