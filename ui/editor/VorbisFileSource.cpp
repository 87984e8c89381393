// A dropped Ogg Vorbis file read through libvorbisfile, one logical stream link after another.
#include "SoundFileSource.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>

namespace NimbetUI::soundFile
{
namespace
{
// Call open() once and read() only after it returns true: open() fills the rate, channels and
// length that the base class exposes, and read() relies on channels for its layout.
class VorbisFileSource final : public Source
{
public:
    VorbisFileSource() = default;
    ~VorbisFileSource() override
    {
        // ov_clear also closes the file that ov_fopen opened, so it is owed only after a
        // successful open.
        if (opened)
            ov_clear(&vorbis);
    }

    bool open(const juce::File& file)
    {
        opened = ov_fopen(file.getFullPathName().toRawUTF8(), &vorbis) == 0;
        if (! opened)
            return false;
        const vorbis_info* info = ov_info(&vorbis, -1);
        if (info == nullptr)
            return false;
        rate = (double) info->rate;
        channels = info->channels;
        // Link -1 asks for the sum over all chained links. A negative error code becomes length 0,
        // which decode() refuses.
        const auto total = ov_pcm_total(&vorbis, -1);
        length = total > 0 ? (std::int64_t) total : 0;
        return true;
    }

    int read(float* interleaved, int frames) override
    {
        int done = 0;
        while (done < frames && ! ended)
        {
            float** pcm = nullptr;
            int link = 0;
            // One call may deliver fewer frames than asked for, hence the loop. pcm points at the
            // library's own buffers, one per channel, so the samples are copied out before the
            // next call.
            const long got = ov_read_float(&vorbis, &pcm, frames - done, &link);
            // A chained link with another channel layout ends the sound where it begins.
            const vorbis_info* info = got > 0 ? ov_info(&vorbis, link) : nullptr;
            if (info == nullptr || info->channels != channels)
            {
                // Frames gathered before this point are still returned; later calls skip the loop
                // and return 0.
                ended = true;
                break;
            }
            // With 2 channels, done = 100 and i = 3, channel 1 lands at index 103 * 2 + 1 = 207.
            for (long i = 0; i < got; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    interleaved[(size_t) (done + i) * (size_t) channels + (size_t) ch] = pcm[ch][i];
            done += (int) got;
        }
        return done;
    }

private:
    OggVorbis_File vorbis {};
    bool opened = false;
    bool ended = false;
};
} // namespace

std::unique_ptr<Source> openWithVorbisFile(const juce::File& file)
{
    auto source = std::make_unique<VorbisFileSource>();
    if (! source->open(file))
        return nullptr;
    return source;
}
} // namespace NimbetUI::soundFile
