// Builds the processor's editor; kept apart so the processor does not depend on the user interface.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class NimbetProcessor;

juce::AudioProcessorEditor* createNimbetEditor (NimbetProcessor& processor);
