// The shared "help strips on or off" setting, watched on disk so every family editor in any process follows it.
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace tulo::detail
{
// Reached only through juce::SharedResourcePointer<InfoSettings>: one instance per process.
class InfoSettings : public juce::ChangeBroadcaster, private juce::Timer
{
public:
    InfoSettings();
    ~InfoSettings() override;

    bool isOn() const { return showStrip; }

    // Flips the setting, writes the file at once and tells every listener of this process.
    void toggle();

    // The file's modification time is checked once a second; a change by another process is read back.
    void checkFile() { timerCallback(); }

    juce::File getFile() const { return properties->getFile(); }

private:
    void timerCallback() override;
    bool readShowStrip() const;

    std::unique_ptr<juce::PropertiesFile> properties;
    juce::int64 lastModified = 0;
    bool showStrip = true;

    JUCE_DECLARE_NON_COPYABLE(InfoSettings)
};
} // namespace tulo::detail
