// Entry point for tests that use JUCE: HOME in a fresh temporary folder and JUCE's GUI
// subsystem initialised (message manager, fonts) for the whole run; the folder goes again
// once JUCE has shut down, so nothing it wrote there on the way out stays behind.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "TemporaryHome.h"

int main(int argc, char** argv)
{
    const testsupport::TemporaryHome home;
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
