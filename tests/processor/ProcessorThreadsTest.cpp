// The audio thread, a host's own thread and the message thread working one processor at the same time:
// blocks, program changes, state saves and restores, parameter changes, undo, preset loads and the editor
// opening and closing. Built with ThreadSanitizer, any data race among them is reported.

#include "ProcessorTestRig.h"
#include "UserPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double runSeconds = 3.0;

std::vector<juce::RangedAudioParameter*> rangedParameters(NimbetProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* each : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(each))
            result.push_back(ranged);
    return result;
}
} // namespace

TEST(ProcessorThreads, AudioHostAndMessageThreadsShareTheProcessorSafely)
{
    auto p = rig::makeProcessor(rate, blockSize);
    rig::pumpMessages();
    const auto parameters = rangedParameters(*p);
    const auto parameterCount = (int) parameters.size();

    // Two user presets for the message thread to load, and a state with a user sample for the host to restore.
    UserPresets::folder().deleteRecursively();
    p->setCurrentProgram(2);
    ASSERT_TRUE(UserPresets::save("Threads One", *p));
    p->setCurrentProgram(7);
    ASSERT_TRUE(UserPresets::save("Threads Two", *p));
    ASSERT_EQ(p->useSample(std::vector<float>(4800, 0.25f), 48000.0f, "tone"), "");
    const auto sampleState = rig::saved(*p);
    rig::pumpMessages();

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, hostSteps { 0 };
    std::atomic<bool> outputFinite { true };

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        std::int64_t position = 0;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(c, i, 0.5f * rig::noise(position + i, c));
            midi.clear();
            const auto block = position / blockSize;
            if (block % 40 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + (int) (block / 40 % 24), 0.8f), 0);
            if (block % 40 == 20)
                midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (int) (block / 40 % 24)), 0);
            p->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite(buffer.getSample(c, i)))
                        outputFinite.store(false);
            position += blockSize;
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    // The host's own thread: programs, saves, restores and automation, as Linux hosts do them off the
    // message thread.
    std::thread host([&] {
        juce::Random random(77);
        std::vector<std::uint8_t> lastSaved = sampleState;
        while (! stop.load())
        {
            switch (random.nextInt(6))
            {
                case 0: p->setCurrentProgram(random.nextInt(p->getNumPrograms())); break;
                case 1: lastSaved = rig::saved(*p); break;
                case 2: rig::restore(*p, random.nextBool() ? lastSaved : sampleState); break;
                case 3:
                {
                    auto* parameter = parameters[(size_t) random.nextInt(parameterCount)];
                    parameter->beginChangeGesture();
                    parameter->setValueNotifyingHost(random.nextFloat());
                    parameter->endChangeGesture();
                    break;
                }
                case 4:
                    parameters[(size_t) random.nextInt(parameterCount)]->setValueNotifyingHost(random.nextFloat());
                    break;
                default:
                    (void) p->getProgramName(p->getCurrentProgram());
                    break;
            }
            hostSteps.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // This thread is the message thread: the editor's commands, its opening and closing, and the
    // processor's follow-ups.
    juce::Random random(5);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int editorsOpened = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + runSeconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        switch (random.nextInt(10))
        {
            case 0: p->undo(); break;
            case 1: p->randomise(random); break;
            case 2: UserPresets::load(random.nextBool() ? "Threads One" : "Threads Two", *p); break;
            case 3: p->setCurrentProgram(random.nextInt(p->getNumPrograms())); break;
            case 4: p->setStateProperty("pedalView", ! p->isPedalView()); break;
            case 5: rig::restore(*p, rig::saved(*p)); break;
            case 6: rig::setPlain(*p, parameters[(size_t) random.nextInt(parameterCount)]->paramID,
                                  random.nextFloat()); break;
            case 7: p->setNotePicks(random.nextInt(4096), random.nextInt(8)); break;
            default:
                if (editor == nullptr)
                {
                    editor.reset(p->createEditorIfNeeded());
                    ++editorsOpened;
                }
                else
                {
                    editor.reset();
                }
                break;
        }
        const auto until = juce::Time::getMillisecondCounterHiRes() + 15.0;
        while (juce::Time::getMillisecondCounterHiRes() < until)
            if (! juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
    }
    editor.reset();

    stop.store(true);
    audio.join();
    host.join();
    rig::pumpMessages();

    EXPECT_GT(blocks.load(), 20);
    EXPECT_GT(hostSteps.load(), 20);
    EXPECT_GT(editorsOpened, 0);
    EXPECT_TRUE(outputFinite.load());

    // What is left is one consistent state: a second processor restores it and saves the same bytes.
    const auto finalState = rig::saved(*p);
    auto q = rig::makeProcessor(rate, blockSize);
    rig::restore(*q, finalState);
    EXPECT_EQ(rig::saved(*q), finalState);

    UserPresets::folder().deleteRecursively();
}
