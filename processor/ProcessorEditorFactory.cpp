// The editor the processor opens: JUCE's generic parameter editor until the product's own editor exists.
#include "ProcessorEditorFactory.h"

#include "PluginProcessor.h"

namespace
{
// Keeps the processor's editor-open flag raised for the editor's life, as every editor must.
class GenericNimbetEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit GenericNimbetEditor (NimbetProcessor& p) : juce::GenericAudioProcessorEditor (p), processor (p)
    {
        processor.editorOpen.store (true);
    }

    ~GenericNimbetEditor() override { processor.editorOpen.store (false); }

private:
    NimbetProcessor& processor;
};
} // namespace

juce::AudioProcessorEditor* createNimbetEditor (NimbetProcessor& processor)
{
    return new GenericNimbetEditor (processor);
}
