// The shared "help strips on or off" setting, watched on disk so every family editor in any process follows it.
#include "InfoSettings.h"

#include "SettingsFiles.h"

namespace tulo::detail
{
namespace
{
const juce::String infoStripKey { "infoStrip" };
}

InfoSettings::InfoSettings()
{
    const auto options = settingsOptions("Settings");
    properties = std::make_unique<juce::PropertiesFile>(settingsFile(options), options);
    showStrip = readShowStrip();
    lastModified = modificationTime(properties->getFile());
    startTimer(1000);
}

InfoSettings::~InfoSettings()
{
    properties.reset();
    stopTimer();
}

bool InfoSettings::readShowStrip() const
{
    // Stored as "1" or "0"; missing means on, and a text is on when it starts with a non-zero integer.
    return properties->getBoolValue(infoStripKey, true);
}

void InfoSettings::toggle()
{
    showStrip = ! showStrip;
    properties->setValue(infoStripKey, showStrip);
    saveNow(*properties);
    lastModified = modificationTime(properties->getFile());
    sendChangeMessage();
}

void InfoSettings::timerCallback()
{
    const auto modified = modificationTime(properties->getFile());
    if (modified == lastModified)
        return;

    lastModified = modified;
    properties->reload();
    const auto value = readShowStrip();
    if (value != showStrip)
    {
        showStrip = value;
        sendChangeMessage();
    }
}
} // namespace tulo::detail
