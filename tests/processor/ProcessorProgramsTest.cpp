// The processor as a fresh host sees it, and factory presets chosen as host programs from any thread.

#include "ProcessorTestRig.h"

#include <thread>

namespace
{
struct ProgramNotes : juce::AudioProcessorListener
{
    explicit ProgramNotes(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~ProgramNotes() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    int programChanges = 0;
};
} // namespace

TEST(ProcessorPrograms, AFreshProcessorReportsDefaultsAndOneProgramChange)
{
    NimbetProcessor p;
    ProgramNotes notes(p);
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_EQ(p.getTailLengthSeconds(), 28.0);
    EXPECT_EQ(p.getName(), "VARELIN");
    ASSERT_EQ(p.getNumPrograms(), (int) p.presets.presets.size() + 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);

    const int last = p.getNumPrograms() - 1;
    EXPECT_EQ(p.getProgramName(0), "Default");
    EXPECT_EQ(p.getProgramName(1), p.presets.presets.front().name);
    EXPECT_EQ(p.getProgramName(last), p.presets.presets.back().name);
    EXPECT_EQ(p.getProgramName(last + 1), "Default");
    EXPECT_EQ(p.getProgramName(-1), "Default");

    rig::pumpMessages();
    EXPECT_EQ(notes.programChanges, 1);
    EXPECT_FALSE(p.isPedalView());
}

TEST(ProcessorPrograms, ProgramsChosenOffTheMessageThreadLoadTheLastOneThere)
{
    auto p = rig::makeProcessor(0.0);
    rig::pumpMessages();
    p->parameters.state.setProperty("userPreset", "Mine", nullptr);

    std::thread host([&] {
        p->setCurrentProgram(3);
        p->setCurrentProgram(5);
    });
    host.join();
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(p->parameters.state.getProperty("userPreset").toString(), "Mine");

    rig::pumpMessages();
    EXPECT_EQ(p->getCurrentProgram(), 5);
    EXPECT_EQ(p->parameters.state.getProperty("userPreset").toString(), "");
}

TEST(ProcessorPrograms, MixLockKeepsTheMixThroughPresets)
{
    for (bool locked : { false, true })
    {
        auto p = rig::makeProcessor(0.0);
        rig::setPlain(*p, "mix", 0.93f);
        rig::setPlain(*p, "mixLock", locked ? 1.0f : 0.0f);
        for (int program = 1; program < p->getNumPrograms(); ++program)
        {
            p->setCurrentProgram(program);
            if (locked)
            {
                EXPECT_NEAR(rig::plain(*p, "mix"), 0.93f, 1.0e-6f) << program;
            }
            else
            {
                EXPECT_NE(rig::plain(*p, "mix"), 0.93f) << program;
            }
        }
    }
}
