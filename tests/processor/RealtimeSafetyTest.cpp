// Runs the processor's audio callback on a thread of its own for a minute of audio while other threads change
// parameters and restore states, and shows that the callback never allocates, frees or blocks on a lock.

#include "RealtimeGuard.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 256;

// Block sizes a host may hand over, none above the prepared maximum.
constexpr int blockSizes[] = { 256, 64, 1, 129, 256, 32, 200, 17 };

float inputSample(int64_t n, int channel)
{
    const double t = static_cast<double>(n) / rate;
    const double age = std::fmod(t, 0.4);
    return static_cast<float>(0.4 * std::exp(-5.0 * age)
                              * std::sin(2.0 * juce::MathConstants<double>::pi * (196.0 + 60.0 * channel) * t));
}

// Adds the MIDI of one block: notes on and off, the sustain pedal, other controllers, pitch bend, all-notes-off.
void addMidi(int64_t start, int length, juce::MidiBuffer& midi)
{
    for (int i = 0; i < length; ++i)
    {
        const int64_t n = start + i;
        if (n % 9600 == 0)   // every 0.2 s a note of a wandering chord
        {
            const int key = 48 + static_cast<int>((n / 9600) * 7 % 24);
            midi.addEvent(juce::MidiMessage::noteOn(1 + static_cast<int>(n / 9600 % 16), key, 0.7f), i);
            midi.addEvent(juce::MidiMessage::noteOff(1, key - 12), i);
        }
        if (n % 33600 == 0)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, (n / 33600) % 2 == 0 ? 127 : 0), i);
        if (n % 12000 == 100)
        {
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, static_cast<int>(n / 12000 % 128)), i);
            midi.addEvent(juce::MidiMessage::pitchWheel(1, static_cast<int>(n / 12000 * 997 % 16384)), i);
        }
        if (n % 480000 == 240000)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, n % 960000 == 240000 ? 123 : 120, 0), i);
    }
}

juce::AudioProcessorParameter* parameterWithId(juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
            if (withId->paramID == id)
                return p;
    return nullptr;
}
} // namespace

TEST(RealtimeSafety, AMinuteOfAudioWithAutomationMidiAndStateRestoresNeitherAllocatesNorBlocks)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    ASSERT_NE(processor, nullptr);

    // As a host does: bus layout, rate and block size first, then prepare.
    processor->setPlayConfigDetails(2, 2, rate, maxBlock);
    processor->setRateAndBufferSizeDetails(rate, maxBlock);
    processor->prepareToPlay(rate, maxBlock);

    juce::AudioBuffer<float> buffer(2, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(8192);

    // A state with a frozen sound in it, to be restored again and again while the audio runs.
    for (auto* id : { "play", "freeze" })
        if (auto* p = parameterWithId(*processor, id))
            p->setValueNotifyingHost(1.0f);
    for (int64_t n = 0; n < static_cast<int64_t>(rate); n += maxBlock)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < maxBlock; ++i)
                buffer.setSample(c, i, inputSample(n + i, c));
        processor->processBlock(buffer, midi);
    }
    juce::MemoryBlock frozenState;
    processor->getStateInformation(frozenState);
    for (auto* id : { "play", "freeze" })
        if (auto* p = parameterWithId(*processor, id))
            p->setValueNotifyingHost(0.0f);

    // Every parameter, the Ghost switch included: its change seen on the audio thread only raises a flag for
    // the message thread, which alone changes the latency.
    std::vector<juce::AudioProcessorParameter*> automated;
    for (auto* p : processor->getParameters())
        if (dynamic_cast<juce::AudioProcessorParameterWithID*>(p) != nullptr)
            automated.push_back(p);
    ASSERT_FALSE(automated.empty());

    std::atomic<bool> audioDone { false };
    std::atomic<long> blocks { 0 };
    bool outputFinite = true;

    rtguard::reset();
    std::thread audio([&] {
        rtguard::ScopedWatch watch;
        int64_t position = 0;
        int which = 0;
        const auto total = static_cast<int64_t>(60.0 * rate);
        while (position < total)
        {
            const int length = blockSizes[which++ % static_cast<int>(std::size(blockSizes))];
            // As host wrappers do: a buffer that refers to the host's channel memory for this block.
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, length);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    block.setSample(c, i, inputSample(position + i, c));
            midi.clear();
            addMidi(position, length, midi);
            processor->processBlock(block, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    outputFinite = outputFinite && std::isfinite(block.getSample(c, i));
            position += length;
            blocks.fetch_add(1);
        }
        audioDone = true;
    });

    std::thread restorer([&] {
        while (! audioDone)
        {
            processor->setStateInformation(frozenState.getData(), static_cast<int>(frozenState.getSize()));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });

    // This thread automates, as a host's message thread does.
    juce::Random random(1234);
    while (! audioDone)
    {
        auto* p = automated[static_cast<size_t>(random.nextInt(static_cast<int>(automated.size())))];
        p->beginChangeGesture();
        p->setValueNotifyingHost(random.nextFloat());
        p->endChangeGesture();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }

    audio.join();
    restorer.join();

    const auto seen = rtguard::counts();
    EXPECT_GT(blocks.load(), 10000);
    EXPECT_TRUE(outputFinite);
    EXPECT_EQ(seen.allocations, 0) << rtguard::report();
    EXPECT_EQ(seen.frees, 0) << rtguard::report();
    EXPECT_EQ(seen.lockCalls, 0) << rtguard::report();
    EXPECT_EQ(seen.lockWaits, 0) << rtguard::report();

    processor->releaseResources();
}
