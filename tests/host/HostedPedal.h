// Loads the built pedal plug-in the way a host does and reads its processor state out of the host's state.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace hosting
{
enum class Format
{
    lv2,
    vst3
};

const char* formatName(Format format);

// A fresh instance of the built pedal plug-in, prepared for stereo blocks at the given rate; fails the test when the
// bundle cannot be found or loaded.
std::unique_ptr<juce::AudioPluginInstance> loadPedal(Format format, double sampleRate = 48000.0, int blockSize = 512);

// The id under which a host sees the plug-in's parameter with the given parameter id.
juce::String hostParameterId(Format format, const juce::String& parameterId);

// The host-side parameter for a plug-in parameter id, or null.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, Format format,
                                             const juce::String& parameterId);

// Sets a parameter by its plain value's normalised position, the way host automation does.
void setParameter(juce::AudioPluginInstance& plugin, Format format, const juce::String& parameterId,
                  float normalisedValue);

// Lets the plug-in's and the host's message loops run for a moment.
void pumpMessages(int milliseconds);

// The processor's own state blob, as the plug-in wrote it inside the host's saved state, and the host's saved
// state with that blob replaced.
juce::MemoryBlock processorBlobOf(Format format, const juce::MemoryBlock& hostState);
juce::MemoryBlock withProcessorBlob(Format format, const juce::MemoryBlock& hostState,
                                    const juce::MemoryBlock& processorBlob);

// The processor state blob taken apart: the tree text and the two optional sound sections.
struct SoundSection
{
    juce::String name;   // SAMPLE only
    float rate = 0;
    float root = -1;     // SAMPLE: root note; FROZEN: the note, stored as int32
    float peak = 0;
    std::vector<int16_t> samples;
};

struct StateBlob
{
    bool valid = false;
    juce::String tree;
    std::optional<SoundSection> frozen;
    std::optional<SoundSection> sample;
    size_t size = 0;   // bytes the blob occupies, so trailing wrapper data can be told apart
};

StateBlob parseStateBlob(const void* data, size_t size);
juce::MemoryBlock writeStateBlob(const StateBlob& blob);
} // namespace hosting
