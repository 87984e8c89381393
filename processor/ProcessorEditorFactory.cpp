// The editor the processor opens: the product's own editor.
#include "ProcessorEditorFactory.h"

#include "NimbetEditor.h"
#include "PluginProcessor.h"

juce::AudioProcessorEditor* createNimbetEditor (NimbetProcessor& processor)
{
    return new NimbetEditor (processor);
}
