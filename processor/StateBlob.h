// The processor's state blob format: zero-terminated strings, little-endian numbers and 16-bit sounds.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace StateBlob
{
// Appends items to a memory block.
class Writer
{
public:
    explicit Writer (juce::MemoryBlock& destination) : out (destination, false) {}

    void writeString (const juce::String& text);
    void writeInt (std::int32_t value) { out.writeInt (value); }
    void writeFloat (float value) { out.writeFloat (value); }

    // Peak (at least 1e-6) followed by each sample as x / peak × 32767, rounded half to even and held.
    void writeSound (const std::vector<float>& samples);

private:
    juce::MemoryOutputStream out;
};

// Reads items from a byte range; every read past the end gives a default and never touches memory
// outside the range.
class Reader
{
public:
    Reader (const void* data, std::size_t size) : bytes (static_cast<const std::uint8_t*> (data)), length (size) {}

    std::size_t remaining() const { return length - position; }
    bool atEnd() const { return position >= length; }

    // Bytes up to the next zero byte (which is consumed); without one, the rest of the data.
    juce::String readString();
    // The next string when bytes remain, else the empty string.
    juce::String readStringIfAny() { return atEnd() ? juce::String() : readString(); }

    // Four bytes little-endian; `missing` (and nothing consumed) when fewer remain.
    std::int32_t readInt (std::int32_t missing = 0);
    float readFloat (float missing = 0.0f);

    void skip (std::uint64_t count);

    // count samples of 16 bits scaled by peak / 32767; the caller has checked that 2 × count bytes remain.
    std::vector<float> readSound (int count, float peak);

private:
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position = 0;
};

std::int16_t encodeSample (float x, float peak);
float peakOf (const std::vector<float>& samples);
} // namespace StateBlob
