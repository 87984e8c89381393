// The edition library links and JUCE runs inside a test binary.
#include <juce_audio_processors/juce_audio_processors.h>
#include "Edition.h"
#include <gtest/gtest.h>

TEST (EditionBuild, FullEditionSwitchAndJuceCore)
{
    EXPECT_FALSE (pedalEdition);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 ("C\xe2\x99\xaf")).length(), 2);
}
