// The family settings files: zooms per editor id and the shared help-strip switch, at their Linux paths.
#include "InfoSettings.h"
#include "Settings.h"

#include <gtest/gtest.h>

namespace
{
// JUCE expands the leading tilde to the home directory. The tests use this path to check where the
// settings code puts its files and to place files of their own there.
juce::File familyFolder()
{
    return juce::File("~/.config/dorudovir");
}

// Writes by hand the XML that a JUCE PropertiesFile reads: a VALUE element with name and val under
// PROPERTIES. A null value gives a valid file without the key, unlike an empty string, which is
// stored. A failed assertion here ends only this helper, not the calling test.
void writeSettingsFile(const juce::File& file, const juce::String& key, const juce::String* value)
{
    juce::XmlElement root("PROPERTIES");
    if (value != nullptr)
    {
        auto* e = root.createNewChildElement("VALUE");
        e->setAttribute("name", key);
        e->setAttribute("val", *value);
    }
    // The zoom test deletes the whole folder, so it may not exist yet.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(root.writeTo(file));
}

// Counts delivered change messages. JUCE sends these asynchronously, so the tests call
// dispatchPendingMessages before they read the count.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST(WindowSettings, ZoomIsSavedAtTheLinuxPathAndReadBack)
{
    // Starting without the folder shows that saving a zoom creates both folder and file.
    familyFolder().deleteRecursively();
    ASSERT_FALSE(familyFolder().exists());

    tulo::settings::saveZoom("Saved Editor", 1.13);

    const auto file = familyFolder().getChildFile("Window.settings");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(tulo::settings::detail::windowFile().getFile(), file);
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Saved Editor", 0.9), 1.13);
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("saved editor", 0.9), 0.9); // keys are case-sensitive

    // Parsing the file itself shows that the value reached the disk; zoomFor alone could answer
    // from memory.
    const auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    bool found = false;
    for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == "zoom.Saved Editor")
            found = value->getStringAttribute("val").getDoubleValue() == 1.13;
    EXPECT_TRUE(found);
}

TEST(WindowSettings, AnUnchangedSaveLeavesTheFileAlone)
{
    tulo::settings::saveZoom("Unchanged", 1.25);
    const auto file = tulo::settings::detail::windowFile().getFile();
    // JUCE counts months from 0, so this is 1 January 2001. A rewrite of the file would replace
    // this stamp with the present time, which makes even an identical write visible.
    const juce::Time old(2001, 0, 1, 0, 0);
    ASSERT_TRUE(file.setLastModificationTime(old));

    tulo::settings::saveZoom("Unchanged", 1.25);
    EXPECT_EQ(file.getLastModificationTime(), old);

    tulo::settings::saveZoom("Unchanged", 1.26);
    EXPECT_NE(file.getLastModificationTime(), old);
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Unchanged", 0.9), 1.26);
}

TEST(WindowSettings, AStoredZoomThatIsNotAFinitePositiveNumberCountsAsMissing)
{
    // Taken by reference, so the edits below go into the same object that zoomFor reads.
    auto& file = tulo::settings::detail::windowFile();
    // Text without a number, such as "wide" or the empty one, reads as 0, and "1e999" overflows to
    // infinity. Both get the fallback, like zero, negative numbers and NaN.
    const std::vector<std::pair<juce::String, double>> cases {
        { "1.5", 1.5 }, { "0.6", 0.6 }, { "0", 0.9 }, { "-1.2", 0.9 }, { "nan", 0.9 },
        { "inf", 0.9 }, { "1e999", 0.9 }, { "wide", 0.9 }, { "", 0.9 },
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        file.setValue("zoom.Edited", text);
        EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Edited", 0.9), expected);
    }
    file.removeValue("zoom.Edited");
    // A fallback other than 0.9 shows that the caller's own value is returned.
    EXPECT_DOUBLE_EQ(tulo::settings::zoomFor("Edited", 0.75), 0.75);
}

TEST(HelpSetting, IsReadFromTheInfoStripText)
{
    const auto file = familyFolder().getChildFile("Settings.settings");
    // The leading whole number decides: zero is off and anything else is on, even -2. "yes" has no
    // digits, so it counts as 0.
    const std::vector<std::pair<juce::String, bool>> cases {
        { "1", true }, { "0", false }, { "7", true }, { "  3", true }, { "-2", true }, { "yes", false }, { "", false },
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        // The file must be written before the shared pointer is made. The shared object lives only
        // as long as some pointer holds it, so each round builds a new one that reads the new
        // text.
        writeSettingsFile(file, "infoStrip", &text);
        juce::SharedResourcePointer<tulo::detail::InfoSettings> settings;
        EXPECT_EQ(settings->getFile(), file);
        EXPECT_EQ(settings->isOn(), expected);
    }

    writeSettingsFile(file, "infoStrip", nullptr);
    juce::SharedResourcePointer<tulo::detail::InfoSettings> settings;
    EXPECT_TRUE(settings->isOn()) << "a missing key means on";
}

TEST(HelpSetting, FollowsAChangeWrittenByAnotherProcess)
{
    const auto file = familyFolder().getChildFile("Settings.settings");
    const juce::String on = "1";
    writeSettingsFile(file, "infoStrip", &on);

    juce::SharedResourcePointer<tulo::detail::InfoSettings> settings;
    ChangeCounter counter;
    settings->addChangeListener(&counter);
    ASSERT_TRUE(settings->isOn());

    settings->checkFile();
    settings->dispatchPendingMessages();
    EXPECT_EQ(counter.count, 0) << "an untouched file is not reloaded";

    // Another process writes its whole file.
    {
        auto options = juce::PropertiesFile::Options();
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile other(file, options);
        other.setValue("infoStrip", false);
        ASSERT_TRUE(other.save());
    }
    // Moves the stamp five seconds ahead, so it differs from the first write's even when both
    // writes fall within one tick of the file system's clock.
    file.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5));

    settings->checkFile();
    settings->dispatchPendingMessages();
    EXPECT_FALSE(settings->isOn());
    EXPECT_EQ(counter.count, 1);

    // Deleting the file makes the watch reload once and keeps the value it holds.
    file.deleteFile();
    settings->checkFile();
    settings->dispatchPendingMessages();
    EXPECT_FALSE(settings->isOn());
    // The value did not change, so the listener hears nothing more.
    EXPECT_EQ(counter.count, 1);

    settings->removeChangeListener(&counter);
}

TEST(HelpSetting, ToggleWritesTheFileAndDoesNotReloadItsOwnWrite)
{
    juce::SharedResourcePointer<tulo::detail::InfoSettings> settings;
    ChangeCounter counter;
    settings->addChangeListener(&counter);
    // Earlier tests may have left the switch either way, so the checks compare with its opposite
    // rather than with a fixed state.
    const bool before = settings->isOn();

    settings->toggle();
    settings->dispatchPendingMessages();
    EXPECT_EQ(settings->isOn(), ! before);
    EXPECT_EQ(counter.count, 1);

    const auto xml = juce::parseXML(settings->getFile());
    ASSERT_NE(xml, nullptr);
    auto* value = xml->getChildByAttribute("name", "infoStrip");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getStringAttribute("val"), before ? "0" : "1");

    // The toggle changed the file's stamp; the watch must know that write as its own and send no
    // second message.
    settings->checkFile();
    settings->dispatchPendingMessages();
    EXPECT_EQ(counter.count, 1);
    settings->removeChangeListener(&counter);
}
