// Writes good short sound files of every dropped format and a corpus of damaged ones, each kind of damage once.
#include "CraftedSoundFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace craftedSound
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

void le16(Bytes& b, unsigned v)
{
    b.push_back((std::uint8_t) v);
    b.push_back((std::uint8_t) (v >> 8));
}
void le32(Bytes& b, std::uint32_t v)
{
    le16(b, v & 0xffffu);
    le16(b, v >> 16);
}
void be16(Bytes& b, unsigned v)
{
    b.push_back((std::uint8_t) (v >> 8));
    b.push_back((std::uint8_t) v);
}
void be32(Bytes& b, std::uint32_t v)
{
    be16(b, v >> 16);
    be16(b, v & 0xffffu);
}
void text(Bytes& b, const char* fourCC)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((std::uint8_t) fourCC[i]);
}
void append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// A chunk that declares `declared` bytes whatever it really holds.
Bytes chunk(const char* id, std::uint32_t declared, const Bytes& payload, bool littleEndian)
{
    Bytes b;
    text(b, id);
    littleEndian ? le32(b, declared) : be32(b, declared);
    append(b, payload);
    return b;
}

Bytes wavFmt(unsigned channels, std::uint32_t rate, unsigned bits)
{
    Bytes f;
    le16(f, 1); // PCM
    le16(f, channels);
    le32(f, rate);
    le32(f, rate * channels * (bits / 8));
    le16(f, channels * (bits / 8));
    le16(f, bits);
    return chunk("fmt ", 16, f, true);
}

// A RIFF WAVE file around the given chunks, its own size stated truthfully.
Bytes riff(const Bytes& chunks)
{
    Bytes b;
    text(b, "RIFF");
    le32(b, (std::uint32_t) (chunks.size() + 4));
    text(b, "WAVE");
    append(b, chunks);
    return b;
}

// `frames` frames of the tone as little-endian samples of 16 or 24 bits.
Bytes pcm(int channels, int frames, unsigned bits)
{
    Bytes b;
    for (const std::int16_t s : tone(channels, frames))
    {
        if (bits == 24)
            b.push_back((std::uint8_t) (s * 37));
        le16(b, (std::uint16_t) s);
    }
    return b;
}

// A deterministic pseudo-random sequence for the fuzzed files.
struct Lcg
{
    std::uint32_t state;
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Offset of the first MPEG frame after an ID3v2 tag, if any.
size_t firstFrame(const Bytes& mp3)
{
    size_t at = 0;
    if (mp3.size() > 10 && mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3')
        at = 10 + (((size_t) mp3[6] & 0x7f) << 21 | ((size_t) mp3[7] & 0x7f) << 14 | ((size_t) mp3[8] & 0x7f) << 7
                   | ((size_t) mp3[9] & 0x7f));
    while (at + 1 < mp3.size() && ! (mp3[at] == 0xff && (mp3[at + 1] & 0xe0) == 0xe0))
        ++at;
    return at;
}

// Offset of the first audio frame of a FLAC file: after "fLaC" and its metadata blocks.
size_t flacAudioStart(const Bytes& flac)
{
    size_t at = 4;
    while (at + 4 <= flac.size())
    {
        const bool last = (flac[at] & 0x80) != 0;
        at += 4 + ((size_t) flac[at + 1] << 16 | (size_t) flac[at + 2] << 8 | flac[at + 3]);
        if (last)
            break;
    }
    return std::min(at, flac.size());
}

Bytes cut(const Bytes& b, size_t size)
{
    return Bytes(b.begin(), b.begin() + (std::ptrdiff_t) std::min(size, b.size()));
}
} // namespace

std::vector<std::int16_t> tone(int channels, int frames)
{
    std::vector<std::int16_t> samples((size_t) channels * (size_t) frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            samples[(size_t) i * (size_t) channels + (size_t) ch] = (std::int16_t) std::lrint(
                12000.0 * std::sin(0.031 * (double) i * (double) (ch + 1)) + 3000.0 * std::sin(0.0021 * (double) i));
    return samples;
}

bool writeGood(const std::string& path, int channels, int rate, int frames)
{
    const auto ends = [&path](const char* e) {
        const std::string ext(e);
        return path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
    };
    int format = 0;
    if (ends(".wav"))
        format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    else if (ends(".aiff") || ends(".aif"))
        format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    else if (ends(".flac"))
        format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    else if (ends(".ogg"))
        format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    else if (ends(".mp3"))
        format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    if (format == 0 || sf_format_check(&info) == 0)
        return false;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    if (out == nullptr)
        return false;
    // The lossless formats take the 16-bit values as they are. The lossy encoders get them as floats: the MP3
    // encoder of libsndfile 1.2.0 mangles every other granule of stereo 16-bit input.
    const auto samples = tone(channels, frames);
    std::vector<float> floats(samples.size());
    std::transform(samples.begin(), samples.end(), floats.begin(), [](std::int16_t s) { return (float) s / 32768.0f; });
    const bool lossy = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG || (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    const bool whole = (lossy ? sf_writef_float(out, floats.data(), frames) : sf_writef_short(out, samples.data(), frames))
                       == frames;
    return sf_close(out) == 0 && whole;
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize) bytes.size());
}

std::vector<Damaged> corpus(const std::string& scratchFolder)
{
    std::vector<Damaged> cases;

    // WAV: a broadcast-extension chunk that claims 2 GB in a 4 KB file.
    {
        Bytes chunks = wavFmt(2, 44100, 16);
        append(chunks, chunk("bext", 0x7ffffff0u, Bytes(4000, 0x20), true));
        cases.push_back({ "huge bext.wav", riff(chunks), Outcome::unreadable });
    }

    // WAV: whole audio, then a metadata list that claims 2 GB.
    {
        Bytes chunks = wavFmt(1, 44100, 16);
        append(chunks, chunk("data", 4410 * 2, pcm(1, 4410, 16), true));
        Bytes info;
        text(info, "INFO");
        append(info, chunk("INAM", 0x7ffffff0u, Bytes(64, 'n'), true));
        append(chunks, chunk("LIST", 0x7ffffff0u, info, true));
        cases.push_back({ "huge list.wav", riff(chunks), Outcome::loads, 4410 });
    }

    // WAV: the data chunk claims 10 s, the file holds 0.1 s of it.
    {
        Bytes chunks = wavFmt(1, 44100, 16);
        append(chunks, chunk("data", 441000 * 2, pcm(1, 4410, 16), true));
        cases.push_back({ "data past end.wav", riff(chunks), Outcome::loads, 4410 });
    }

    // WAV: a header and a data chunk that claims 4 GB, with no sample in the file.
    {
        Bytes chunks = wavFmt(2, 44100, 16);
        append(chunks, chunk("data", 0xfffffff0u, {}, true));
        cases.push_back({ "header only.wav", riff(chunks), Outcome::unreadable });
    }

    // WAV: no channel.
    {
        Bytes chunks = wavFmt(0, 44100, 16);
        append(chunks, chunk("data", 400, Bytes(400, 1), true));
        cases.push_back({ "no channel.wav", riff(chunks), Outcome::unreadable });
    }

    // WAV: three channels of 24 bits at 11025 Hz, whole.
    {
        Bytes chunks = wavFmt(3, 11025, 24);
        append(chunks, chunk("data", 2205 * 3 * 3, pcm(3, 2205, 24), true));
        cases.push_back({ "three channels.wav", riff(chunks), Outcome::loads, 2205 });
    }

    // AIFF: the sound chunk runs past the end of the file, which holds no sample.
    const auto aiff = [](double rate, std::uint32_t frames, const Bytes& ssndPayload, std::uint32_t ssndDeclared) {
        Bytes comm;
        be16(comm, 2);
        be32(comm, frames);
        be16(comm, 16);
        // 80-bit extended rate: 44100 is 0x400E AC44 0000 0000 0000; an exponent of 0x7fff is infinite.
        if (std::isfinite(rate))
        {
            int exponent = 0;
            const double mantissa = std::frexp(rate, &exponent);
            be16(comm, (unsigned) (16382 + exponent));
            const auto bits = (std::uint64_t) std::ldexp(mantissa, 64);
            be32(comm, (std::uint32_t) (bits >> 32));
            be32(comm, (std::uint32_t) bits);
        }
        else
        {
            be16(comm, 0x7fff);
            be32(comm, 0x80000000u);
            be32(comm, 0);
        }
        Bytes chunks = chunk("COMM", 18, comm, false);
        Bytes ssnd(8, 0); // offset and block size
        append(ssnd, ssndPayload);
        append(chunks, chunk("SSND", ssndDeclared, ssnd, false));
        Bytes b;
        text(b, "FORM");
        be32(b, (std::uint32_t) (chunks.size() + 4));
        text(b, "AIFF");
        append(b, chunks);
        return b;
    };
    cases.push_back({ "sound past end.aiff", aiff(44100.0, 44100, {}, 8 + 44100 * 4), Outcome::unreadable });
    cases.push_back({ "infinite rate.aiff", aiff(INFINITY, 100, Bytes(400, 3), 408), Outcome::unreadable });

    // FLAC: a good file cut after its metadata, cut in the middle, and one whose comment block claims 16 MB.
    const std::string goodFlac = scratchFolder + "/good.flac";
    if (writeGood(goodFlac, 2, 44100, 44100))
    {
        const Bytes flac = readBytes(goodFlac);
        cases.push_back({ "header only.flac", cut(flac, flacAudioStart(flac)), Outcome::unreadable });
        cases.push_back({ "cut short.flac", cut(flac, flac.size() / 2), Outcome::either });

        Bytes huge(flac.begin(), flac.begin() + 8 + 34); // "fLaC" and STREAMINFO
        huge[4] &= 0x7f;                                 // STREAMINFO is not the last block
        huge.push_back(0x84);                            // the last block, a Vorbis comment
        huge.push_back(0xff);
        huge.push_back(0xff);
        huge.push_back(0xff);
        le32(huge, 0x00fffff0u); // vendor string length
        huge.insert(huge.end(), 200, 'v');
        cases.push_back({ "huge comment.flac", huge, Outcome::unreadable });
    }

    // MP3: a bare frame header, an ID3 tag that claims 256 MB, and fuzzed frames of a good file.
    cases.push_back({ "sync word only.mp3", { 0xff, 0xfb, 0x90, 0x64 }, Outcome::unreadable });
    {
        Bytes id3 = { 'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f };
        id3.insert(id3.end(), 1000, 0);
        cases.push_back({ "huge tag.mp3", id3, Outcome::unreadable });
    }
    const std::string goodMp3 = scratchFolder + "/good.mp3";
    if (writeGood(goodMp3, 2, 44100, 88200))
    {
        const Bytes mp3 = readBytes(goodMp3);
        const size_t start = firstFrame(mp3);
        // Scattered byte flips; every side-info reservoir pointer at its maximum; runs of 0xff that look like
        // frame headers; pieces of the file copied over other places in it.
        for (int kind = 0; kind < 4; ++kind)
        {
            Bytes fuzzed = mp3;
            Lcg random { 0x9e3779b9u + (std::uint32_t) kind };
            if (kind == 0)
                for (size_t at = start + 4; at < fuzzed.size(); at += 1 + random.next() % 61)
                    fuzzed[at] ^= (std::uint8_t) (1u << (random.next() % 8));
            if (kind == 1)
                for (size_t at = start; at + 6 < fuzzed.size(); ++at)
                    if (fuzzed[at] == 0xff && (fuzzed[at + 1] & 0xe0) == 0xe0)
                    {
                        const bool crc = (fuzzed[at + 1] & 1) == 0;
                        fuzzed[at + (crc ? 6 : 4)] = 0xff; // main_data_begin: 9 bits
                        fuzzed[at + (crc ? 7 : 5)] |= 0x80;
                    }
            if (kind == 2)
                for (size_t at = start + 4; at + 8 < fuzzed.size(); at += 97 + random.next() % 300)
                    for (size_t k = 0; k < 6; ++k)
                        fuzzed[at + k] = (k % 2 == 0) ? 0xff : (std::uint8_t) (0xe0 | random.next());
            if (kind == 3)
            {
                Lcg pieces { 16 }; // a seed whose pieces drove the framework's MP3 decoder past an array end
                const size_t count = 3 + pieces.next() % 18;
                for (size_t k = 0; k < count; ++k)
                {
                    const size_t length = 4 + pieces.next() % 396;
                    const size_t to = start + pieces.next() % (mp3.size() - start - length);
                    const size_t from = start + pieces.next() % (mp3.size() - start - length);
                    std::copy(mp3.begin() + (std::ptrdiff_t) from, mp3.begin() + (std::ptrdiff_t) (from + length),
                              fuzzed.begin() + (std::ptrdiff_t) to);
                }
            }
            cases.push_back({ "fuzzed " + std::to_string(kind) + ".mp3", fuzzed, Outcome::either });
        }
    }

    // Ogg Vorbis: cut inside its headers, and byte flips in its audio pages.
    const std::string goodOgg = scratchFolder + "/good.ogg";
    if (writeGood(goodOgg, 2, 44100, 44100))
    {
        const Bytes ogg = readBytes(goodOgg);
        cases.push_back({ "cut in headers.ogg", cut(ogg, 200), Outcome::unreadable });
        Bytes fuzzed = ogg;
        Lcg random { 12345u };
        for (size_t at = ogg.size() / 4; at < fuzzed.size(); at += 1 + random.next() % 97)
            fuzzed[at] ^= (std::uint8_t) (1u << (random.next() % 8));
        cases.push_back({ "fuzzed.ogg", fuzzed, Outcome::either });
    }
    return cases;
}
} // namespace craftedSound
