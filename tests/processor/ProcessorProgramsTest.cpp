// The processor as a fresh host sees it, and factory presets chosen as host programs from any thread.

#include "ProcessorTestRig.h"

#include <thread>

namespace
{
// Counts program change notices for as long as it lives. It holds a reference to the processor and
// unregisters in its destructor, so it must be declared after the processor and destroyed before
// it.
struct ProgramNotes : juce::AudioProcessorListener
{
    explicit ProgramNotes(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~ProgramNotes() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback reports other kinds of change too, so only notices with this flag
        // count.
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
    // Program 0 is the default and preset k of the list is program k + 1, hence one more program
    // than presets.
    ASSERT_EQ(p.getNumPrograms(), (int) p.presets.presets.size() + 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);

    const int last = p.getNumPrograms() - 1;
    EXPECT_EQ(p.getProgramName(0), "Default");
    EXPECT_EQ(p.getProgramName(1), p.presets.presets.front().name);
    EXPECT_EQ(p.getProgramName(last), p.presets.presets.back().name);
    // A number past either end gets the default's name instead of reading outside the list.
    EXPECT_EQ(p.getProgramName(last + 1), "Default");
    EXPECT_EQ(p.getProgramName(-1), "Default");

    rig::pumpMessages();
    EXPECT_EQ(notes.programChanges, 1);
    EXPECT_FALSE(p.isPedalView());
}

TEST(ProcessorPrograms, ProgramsChosenOffTheMessageThreadLoadAtOnceAndKeepLaterEdits)
{
    auto p = rig::makeProcessor(0.0);
    rig::pumpMessages();
    // This name serves as a marker: it stays until the message thread writes the chosen program
    // into the tree, which clears it.
    p->parameters.state.setProperty("userPreset", "Mine", nullptr);
    auto& glitter = rig::param(*p, "glitter");
    const float glitterOfFive = p->presets.targetValue(5, glitter);
    // Picks a value at least 0.4 away from the preset's own, so the edit cannot be mistaken for
    // it: a preset value of 0.3 gives 0.9, one of 0.8 gives 0.1.
    const float edited = glitterOfFive > 0.5f ? 0.1f : 0.9f;

    std::thread host([&] {
        p->setCurrentProgram(3);
        p->setCurrentProgram(5);
        glitter.setValueNotifyingHost(edited); // the host's automation right after the program change
    });
    // Joined without pumping messages, so the checks that follow see what the host's thread did by
    // itself.
    host.join();

    // The host sees the program and its values at once; its own edit stays on top of them.
    EXPECT_EQ(p->getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ(glitter.getValue(), edited);
    auto& bloom = rig::param(*p, "bloom");
    EXPECT_FLOAT_EQ(bloom.getValue(), p->presets.targetValue(5, bloom));
    EXPECT_EQ(p->parameters.state.getProperty("userPreset").toString(), "Mine") << "the tree waits for its thread";

    rig::pumpMessages();
    EXPECT_EQ(p->getCurrentProgram(), 5);
    EXPECT_EQ((int) p->parameters.state.getProperty("preset"), 5);
    EXPECT_EQ(p->parameters.state.getProperty("presetName").toString(), p->getProgramName(5));
    EXPECT_EQ(p->parameters.state.getProperty("userPreset").toString(), "");
    // Writing the program into the tree must not set the parameters again, or the host's edit
    // would be lost.
    EXPECT_FLOAT_EQ(glitter.getValue(), edited) << "the message thread does not load the program again";
}

TEST(ProcessorPrograms, WhileTheEditorIsUnseenItsFramesBringTheTreeAHostsProgramAndSeenAgainItComesAtOnce)
{
    auto p = rig::makeProcessor(0.0);
    rig::pumpMessages();
    const auto userPreset = [&p] { return p->parameters.state.getProperty("userPreset").toString(); };
    // Sets the marker afresh, then picks the program from another thread, so an empty user preset
    // afterwards proves that the tree has taken this choice.
    const auto hostChooses = [&p](int program) {
        p->parameters.state.setProperty("userPreset", "Mine", nullptr);
        std::thread host([&] { p->setCurrentProgram(program); });
        host.join();
    };

    p->setEditorUnseen(true);
    hostChooses(3);
    rig::pumpMessages();
    // Pumping alone must not bring the program over here; it takes the frame's call below.
    EXPECT_EQ(userPreset(), "Mine") << "the processor's own timer looked while the editor was unseen";
    p->pollFollowUp(); // an unseen editor's frame
    rig::pumpMessages();
    EXPECT_EQ(userPreset(), "");
    EXPECT_EQ((int) p->parameters.state.getProperty("preset"), 3);

    hostChooses(5);
    // No frame is played this time: becoming seen must itself fetch the waiting program.
    p->setEditorUnseen(false);
    rig::pumpMessages();
    EXPECT_EQ(userPreset(), "");
    EXPECT_EQ((int) p->parameters.state.getProperty("preset"), 5);

    // Seen, the processor's timer looks again by itself.
    hostChooses(6);
    rig::pumpMessages();
    EXPECT_EQ((int) p->parameters.state.getProperty("preset"), 6);
}

TEST(ProcessorPrograms, WhileAnEditorsFramesLookForTheFollowUpTheProcessorsTimerRestsUntilTheyStop)
{
    auto p = rig::makeProcessor(0.0);
    rig::pumpMessages();
    const auto preset = [&p] { return (int) p->parameters.state.getProperty("preset"); };
    const auto hostChooses = [&p](int program) {
        std::thread host([&] { p->setCurrentProgram(program); });
        host.join();
    };

    // From here on the frames are in charge of looking, even though the editor counts as seen.
    p->setFramesPollFollowUp(true);
    hostChooses(3);
    rig::pumpMessages();
    EXPECT_NE(preset(), 3) << "the processor's own timer looked while the frames did";
    p->pollFollowUp(); // a frame
    rig::pumpMessages();
    EXPECT_EQ(preset(), 3);

    // Unseen and seen again, the frames still look; the timer stays at rest.
    p->setEditorUnseen(true);
    // Being seen again must not restart the timer while the frames are still responsible; program
    // 4 therefore stays pending.
    p->setEditorUnseen(false);
    hostChooses(4);
    rig::pumpMessages();
    EXPECT_NE(preset(), 4);

    // The editor goes: what was asked for meanwhile comes at once, and the timer looks again by itself.
    p->setFramesPollFollowUp(false);
    rig::pumpMessages();
    EXPECT_EQ(preset(), 4);
    // A second choice after the hand-back shows that the timer keeps running, beyond the single
    // look made when the frames stopped.
    hostChooses(6);
    rig::pumpMessages();
    EXPECT_EQ(preset(), 6);
}

TEST(ProcessorPrograms, AStateRestoredAfterAProgramChangeOffTheMessageThreadWins)
{
    auto p = rig::makeProcessor(0.0);
    rig::pumpMessages();
    // Chosen on the message thread, so the saved state already names program 7.
    p->setCurrentProgram(7);
    juce::MemoryBlock saved;
    p->getStateInformation(saved);
    // Moves away from 7, so that finding 7 at the end can only come from the restored state.
    p->setCurrentProgram(0);

    std::thread host([&] {
        // Leaves program 2 waiting for the message thread. If the restore did not overrule it, the
        // pump below would write 2 over the restored 7.
        p->setCurrentProgram(2);
        p->setStateInformation(saved.getData(), (int) saved.getSize());
    });
    host.join();
    rig::pumpMessages();

    EXPECT_EQ(p->getCurrentProgram(), 7);
    EXPECT_EQ((int) p->parameters.state.getProperty("preset"), 7);
    auto& bloom = rig::param(*p, "bloom");
    EXPECT_FLOAT_EQ(bloom.getValue(), p->presets.targetValue(7, bloom));
}

TEST(ProcessorPrograms, AStateSavedRightAfterAProgramChangeOffTheMessageThreadNamesThatProgram)
{
    auto p = rig::makeProcessor(0.0);
    rig::pumpMessages();
    p->setStateProperty("userPreset", "Mine");
    std::vector<std::uint8_t> atOnce;
    std::thread host([&] {
        p->setCurrentProgram(5);
        atOnce = rig::saved(*p); // before the message thread has written the program into the tree
    });
    host.join();
    rig::pumpMessages();

    // The bytes saved early must equal those saved once the tree is up to date, so saving has to
    // take the waiting program into account.
    EXPECT_EQ(atOnce, rig::saved(*p));
    auto q = rig::makeProcessor(0.0);
    rig::restore(*q, atOnce);
    EXPECT_EQ(q->getCurrentProgram(), 5);
    // The old user preset name must not travel along with the new program.
    EXPECT_EQ(q->parameters.state.getProperty("userPreset").toString(), "");
}

TEST(ProcessorPrograms, MixLockKeepsTheMixThroughPresets)
{
    for (bool locked : { false, true })
    {
        auto p = rig::makeProcessor(0.0);
        // The unlocked pass relies on no preset having a mix of exactly 0.93; a new preset with
        // that value would fail it.
        rig::setPlain(*p, "mix", 0.93f);
        rig::setPlain(*p, "mixLock", locked ? 1.0f : 0.0f);
        for (int program = 1; program < p->getNumPrograms(); ++program)
        {
            p->setCurrentProgram(program);
            if (locked)
            {
                // The small tolerance allows for rounding between the plain value and the
                // parameter's normalised one.
                EXPECT_NEAR(rig::plain(*p, "mix"), 0.93f, 1.0e-6f) << program;
            }
            else
            {
                EXPECT_NE(rig::plain(*p, "mix"), 0.93f) << program;
            }
        }
    }
}
