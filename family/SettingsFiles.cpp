// Where and how the family's shared settings files are kept.
#include "SettingsFiles.h"

namespace tulo::detail
{
juce::PropertiesFile::Options settingsOptions(const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
    options.folderName = "dorudovir";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File settingsFile(const juce::PropertiesFile::Options& options)
{
   #if JUCE_MAC
    return options.getDefaultFile();
   #else
    // The framework would put the folder straight into the home folder here; settings belong in ~/.config.
    return juce::File("~/.config")
        .getChildFile(options.folderName)
        .getChildFile(options.applicationName)
        .withFileExtension(options.filenameSuffix);
   #endif
}

bool saveNow(juce::PropertiesFile& properties)
{
    properties.getFile().getParentDirectory().createDirectory();
    return properties.saveIfNeeded();
}

juce::int64 modificationTime(const juce::File& file)
{
    return file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : 0;
}
} // namespace tulo::detail
