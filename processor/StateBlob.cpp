// Reading and writing the items of the processor's state blob.
#include "StateBlob.h"

#include <cmath>
#include <cstring>

namespace StateBlob
{
// The zero byte marks the end of the text for readString, so an empty string still takes one byte.
void Writer::writeString (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    out.write (utf8, std::strlen (utf8));
    out.writeByte (0);
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float x : samples)
        peak = std::max (peak, std::abs (x));
    // The floor keeps encodeSample from dividing by zero when a sound is empty or silent.
    return std::max (peak, 1.0e-6f);
}

std::int16_t encodeSample (float x, float peak)
{
    // Under the default rounding mode, x = 0.25 with peak 0.5 gives 16383.5, which becomes 16384.
    const double scaled = std::nearbyint ((double) x / (double) peak * 32767.0);
    return (std::int16_t) juce::jlimit (-32767.0, 32767.0, scaled);
}

void Writer::writeSound (const std::vector<float>& samples)
{
    // Only the peak and samples are written; readSound needs the sample count from its caller.
    const float peak = peakOf (samples);
    out.writeFloat (peak);
    for (float x : samples)
        out.writeShort (encodeSample (x, peak));
}

juce::String Reader::readString()
{
    const std::size_t start = position;
    while (position < length && bytes[position] != 0)
        ++position;
    const auto* chars = reinterpret_cast<const char*> (bytes + start);
    const int count = (int) (position - start);
    if (position < length)
        ++position; // the zero byte

    // Bytes that are not UTF-8 make no text: decoding them would read past the end of the data.
    if (! juce::CharPointer_UTF8::isValidString (chars, count))
        return {};
    return juce::String::fromUTF8 (chars, count);
}

std::int32_t Reader::readInt (std::int32_t missing)
{
    if (remaining() < 4)
        return missing;
    // Each byte is widened to unsigned before its shift, because a high byte of 0x80 or more would
    // not fit a signed int.
    const auto value = (std::int32_t) ((std::uint32_t) bytes[position] | ((std::uint32_t) bytes[position + 1] << 8)
                                       | ((std::uint32_t) bytes[position + 2] << 16)
                                       | ((std::uint32_t) bytes[position + 3] << 24));
    position += 4;
    return value;
}

float Reader::readFloat (float missing)
{
    if (remaining() < 4)
        return missing;
    const auto bits = (std::uint32_t) readInt();
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void Reader::skip (std::uint64_t count)
{
    // The position never passes length, so remaining() cannot wrap below zero.
    position = (std::size_t) std::min<std::uint64_t> (length, (std::uint64_t) position + count);
}

std::vector<float> Reader::readSound (int count, float peak)
{
    std::vector<float> samples ((std::size_t) count);
    for (auto& x : samples)
    {
        // The low byte comes first and the cast restores the sign: bytes 0x01, 0x80 make 0x8001,
        // which is -32767 and decodes to -peak.
        const auto v = (std::int16_t) ((std::uint16_t) bytes[position] | ((std::uint16_t) bytes[position + 1] << 8));
        position += 2;
        x = (float) v / 32767.0f * peak;
    }
    return samples;
}
} // namespace StateBlob
