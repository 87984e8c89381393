// A host that sets parameters to values that are not finite changes neither the sound's controls nor the saved state.
#include "ProcessorTestRig.h"

#include <limits>

// Sends NaN and both infinities to every parameter by two routes, runs a block, and compares the
// state saved before with the one saved after. Equality shows that the bad values left no trace,
// and restoring into a fresh processor shows that the saved state survives the round trip.
TEST(NonFiniteState, TheStateSavedAfterNonFiniteHostValuesIsTheStateBeforeAndRestoresToItself)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const float bad : { notANumber, infinity, -infinity })
    {
        SCOPED_TRACE(bad);
        auto a = rig::makeProcessor(48000.0, 512);
        rig::setPlain(*a, "glitter", 0.25f);
        rig::setPlain(*a, "keyScale", 3.0f);
        rig::setPlain(*a, "grainSize", 2.0f);
        rig::setPlain(*a, "output", -7.5f);
        // Lets pending follow-ups finish first, so that none of them can alter the state between
        // the two saves.
        rig::pumpMessages();
        const auto before = rig::saved(*a);

        for (auto* parameter : a->getParameters())
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(bad);
            parameter->endChangeGesture();
            // This second route leaves out the listener notification that setValueNotifyingHost
            // adds.
            parameter->setValue(bad);
        }
        rig::pumpMessages();

        // The engine's controls stay finite through a block.
        juce::AudioBuffer<float> buffer(2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        a->processBlock(buffer, midi);
        for (auto* parameter : a->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            {
                EXPECT_TRUE(std::isfinite(rig::plain(*a, ranged->getParameterID()))) << ranged->getParameterID();
            }

        const auto after = rig::saved(*a);
        EXPECT_EQ(after, before);

        auto b = rig::makeProcessor(48000.0, 512);
        rig::restore(*b, after);
        rig::pumpMessages();
        EXPECT_EQ(rig::saved(*b), after);
    }
}
