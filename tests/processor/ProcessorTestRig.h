// Small helpers the processor tests share: a prepared processor, parameter access, gesture counts and blob bytes.
#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace juce
{
// JUCE's own step of the message loop; the tests use it to let the processor's asynchronous update run.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace rig
{
// Runs the message loop for a while: long enough for the processor's poll timer to turn a follow-up asked
// for off the message thread into its asynchronous update, and for that update to run.
inline void pumpMessages()
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 80.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// As a host does: layout, rate and block size, then prepare.
inline void prepare(NimbetProcessor& p, double rate, int block)
{
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
}

inline std::unique_ptr<NimbetProcessor> makeProcessor(double rate = 48000.0, int block = 512)
{
    auto p = std::make_unique<NimbetProcessor>();
    if (rate > 0.0)
        prepare(*p, rate, block);
    return p;
}

inline juce::RangedAudioParameter& param(NimbetProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter(id);
    if (parameter == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    return *parameter;
}

inline float plain(NimbetProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

// Sets a plain value inside a change gesture, as every editor write is made.
inline void setPlain(NimbetProcessor& p, const juce::String& id, float value)
{
    auto& parameter = param(p, id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
    parameter.endChangeGesture();
}

// Counts the change gestures that begin on the processor's parameters.
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureCounter() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begun; }

    juce::AudioProcessor& processor;
    int begun = 0;
};

// Builds blob bytes item by item: zero-terminated strings and little-endian numbers.
class Bytes
{
public:
    Bytes& str(const std::string& text)
    {
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return *this;
    }
    Bytes& i32(std::int32_t v)
    {
        const auto u = (std::uint32_t) v;
        for (int b = 0; b < 4; ++b)
            data.push_back((std::uint8_t) (u >> (8 * b)));
        return *this;
    }
    Bytes& f32(float v)
    {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        return i32((std::int32_t) u);
    }
    Bytes& i16(std::int16_t v)
    {
        const auto u = (std::uint16_t) v;
        data.push_back((std::uint8_t) u);
        data.push_back((std::uint8_t) (u >> 8));
        return *this;
    }
    Bytes& raw(const std::vector<std::uint8_t>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }

    std::vector<std::uint8_t> data;
};

inline void restore(NimbetProcessor& p, const std::vector<std::uint8_t>& bytes)
{
    p.setStateInformation(bytes.data(), (int) bytes.size());
}

inline std::vector<std::uint8_t> saved(NimbetProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    const auto* b = static_cast<const std::uint8_t*>(block.getData());
    return std::vector<std::uint8_t>(b, b + block.getSize());
}

// The tree text of a processor's present state, for hand-built blobs.
inline std::string treeText(NimbetProcessor& p)
{
    return p.parameters.copyState().createXml()->toString().toStdString();
}

// A blob read back item by item, the way a careful reader would; sections are absent when missing.
struct ParsedBlob
{
    struct Sound
    {
        std::string name;
        float rate = 0.0f;
        float rootOrNote = 0.0f;
        std::int32_t count = 0;
        float peak = 0.0f;
        std::vector<std::int16_t> values;
        std::size_t sectionBytes = 0;
    };

    std::string magic;
    std::int32_t version = 0;
    std::string tree;
    std::optional<Sound> frozen;
    std::optional<Sound> sample;
    bool complete = false; // every byte accounted for
};

inline ParsedBlob parse(const std::vector<std::uint8_t>& d)
{
    ParsedBlob out;
    std::size_t pos = 0;
    bool ok = true;
    auto str = [&] {
        std::string s;
        while (pos < d.size() && d[pos] != 0)
            s.push_back((char) d[pos++]);
        if (pos < d.size())
            ++pos;
        else
            ok = false;
        return s;
    };
    auto u32 = [&]() -> std::uint32_t {
        if (pos + 4 > d.size())
        {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= (std::uint32_t) d[pos + (std::size_t) b] << (8 * b);
        pos += 4;
        return v;
    };
    auto f32 = [&] {
        const auto u = u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    };
    auto sound = [&](ParsedBlob::Sound& s) {
        s.count = (std::int32_t) u32();
        s.peak = f32();
        for (std::int32_t i = 0; ok && i < s.count; ++i)
        {
            if (pos + 2 > d.size())
            {
                ok = false;
                break;
            }
            s.values.push_back((std::int16_t) (d[pos] | (d[pos + 1] << 8)));
            pos += 2;
        }
    };

    out.magic = str();
    out.version = (std::int32_t) u32();
    out.tree = str();
    while (ok && pos < d.size())
    {
        const auto start = pos;
        const auto tag = str();
        ParsedBlob::Sound s;
        if (tag == "FROZEN")
        {
            s.rate = f32();
            s.rootOrNote = (float) (std::int32_t) u32();
            sound(s);
            s.sectionBytes = pos - start;
            out.frozen = s;
        }
        else if (tag == "SAMPLE")
        {
            s.name = str();
            s.rate = f32();
            s.rootOrNote = f32();
            sound(s);
            s.sectionBytes = pos - start;
            out.sample = s;
        }
        else
        {
            ok = false;
        }
    }
    out.complete = ok && pos == d.size();
    return out;
}

// Deterministic noise in -0.5 .. 0.5 for one channel.
inline float noise(std::int64_t n, int channel)
{
    auto x = (std::uint32_t) (n * 2654435761u + (std::uint32_t) channel * 40503u + 12345u);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) (x % 100000u) / 100000.0f - 0.5f;
}
} // namespace rig
