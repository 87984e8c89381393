// User preset files: names and files, the sorted list, what loading sets and keeps, and what saving writes.
#include "PluginProcessor.h"
#include "UserPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Calls the UserPresets functions on a real processor and real files, without an editor. A name
// becomes a path through fileFor, names() lists what the folder holds, load() sets the parameters
// from a file, and save() writes them to one. A successful load or save also puts the name in the
// state property "userPreset", and one that fails leaves the former name there. The fixture
// deletes the whole folder before and after each test, so it must not hold presets worth keeping.
// Most checks first move a parameter away from the value they expect, so that a call that did
// nothing would be noticed.
struct UserPresetsTest : ::testing::Test
{
    void SetUp() override { UserPresets::folder().deleteRecursively(); }
    void TearDown() override { UserPresets::folder().deleteRecursively(); }

    // The raw value is in plain units, not 0 to 1, and is held in an atomic, hence the load().
    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    void setPlain(const char* id, float value)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // The parameter gives its default normalised, so it is converted to compare with plain().
    float defaultPlain(const char* id)
    {
        auto* p = processor.parameters.getParameter(id);
        return p->convertFrom0to1(p->getDefaultValue());
    }

    // Writes the text as it is, without save(), so a test can use content that save() would not
    // produce. The name still goes through fileFor.
    static void writePreset(const juce::String& name, const juce::String& text)
    {
        const auto file = UserPresets::fileFor(name);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    NimbetProcessor processor;
};

// Counts the change gestures the host would see.
struct GestureCounter : juce::AudioProcessorListener
{
    // These two are pure virtual in the listener and need a body; only the gesture calls are
    // counted.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0, ended = 0;
};
} // namespace

TEST_F(UserPresetsTest, FolderIsFoundWithoutBeingCreated)
{
    const auto dir = UserPresets::folder();
    EXPECT_TRUE(dir.getFullPathName().endsWith(".config/Veltmark/VARELIN/Presets")) << dir.getFullPathName();
    // SetUp has removed the folder, so asking for its path must not have made it, and listing it
    // gives an empty list.
    EXPECT_FALSE(dir.exists());
    EXPECT_TRUE(UserPresets::names().isEmpty());
}

TEST_F(UserPresetsTest, FileNamesComeFromTrimmedLegalNames)
{
    // Characters a file name cannot have are dropped, not replaced, so "A:B/C" closes up to "ABC".
    // Spaces and tabs go at the ends only.
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        { "Pad", "Pad.varelinpreset" },
        { "  Warm Pad \t", "Warm Pad.varelinpreset" },
        { "A:B/C", "ABC.varelinpreset" },
        { "Dusk? \"Long\"", "Dusk Long.varelinpreset" },
    };
    for (const auto& c : cases)
    {
        const auto file = UserPresets::fileFor(c.name);
        EXPECT_EQ(file.getFileName(), juce::String(c.file)) << c.name;
        // A slash in the name must not lead into a sub-folder.
        EXPECT_EQ(file.getParentDirectory(), UserPresets::folder());
    }
}

TEST_F(UserPresetsTest, NamesThatNoFileCanHoldAreRecognised)
{
    // A name holds if something is left after the dropped characters and the trimmed spaces: "a:"
    // leaves "a", while " : / " leaves nothing.
    const struct
    {
        const char* name;
        bool holds;
    } cases[] = { { "Pad", true }, { "a:", true }, { "::", false }, { "/", false }, { " : / ", false },
                  { "", false }, { "   ", false }, { "?*<>|", false } };
    for (const auto& c : cases)
        EXPECT_EQ(UserPresets::canHold(c.name), c.holds) << '"' << c.name << '"';
}

TEST_F(UserPresetsTest, ListIsNaturallySortedAndSkipsOtherFilesAndSubFolders)
{
    // Written out of order on purpose. A plain text sort would put "Pad 10" before "pad 2"; here
    // numbers count as numbers and case is ignored.
    for (const auto* name : { "Pad 10", "pad 2", "Pad 1" })
        writePreset(name, "<NIMBET/>");
    const auto dir = UserPresets::folder();
    // Three entries that must stay out of the list: a file with another extension, a folder, and a
    // preset inside that folder.
    ASSERT_TRUE(dir.getChildFile("notes.txt").replaceWithText("x"));
    ASSERT_TRUE(dir.getChildFile("Old").createDirectory());
    ASSERT_TRUE(dir.getChildFile("Old/Hidden Away.varelinpreset").replaceWithText("<NIMBET/>"));

    EXPECT_EQ(UserPresets::names(), juce::StringArray({ "Pad 1", "pad 2", "Pad 10" }));
}

TEST_F(UserPresetsTest, EntriesThatAreNotRegularFilesAreNeverListed)
{
    // Opening a FIFO waits for a writer: listed, it would hang the message thread when chosen.
    writePreset("Pad", "<NIMBET/>");
    const auto dir = UserPresets::folder();
    const auto path = [&dir](const char* name) { return dir.getChildFile(name).getFullPathName().toStdString(); };
    ASSERT_EQ(::mkfifo(path("Pipe.varelinpreset").c_str(), 0600), 0);
    ASSERT_TRUE(dir.getChildFile("Folder.varelinpreset").createDirectory());
    // A link is judged by what it leads to, so those to the device and the pipe are out and the
    // one to the preset file is in. The relative targets are resolved from the folder the link is
    // in.
    ASSERT_EQ(::symlink("/dev/null", path("Device.varelinpreset").c_str()), 0);
    ASSERT_EQ(::symlink("Pipe.varelinpreset", path("Link to pipe.varelinpreset").c_str()), 0);
    ASSERT_EQ(::symlink("Pad.varelinpreset", path("Link to pad.varelinpreset").c_str()), 0);

    EXPECT_EQ(UserPresets::names(), juce::StringArray({ "Link to pad", "Pad" }));

    // A name that reaches one of them anyway (a restored state's loaded preset, say) is read as no preset.
    for (const auto* name : { "Pipe", "Folder", "Device", "Link to pipe" })
    {
        // Without a check before opening, the read of "Pipe" would wait for a writer and the test
        // would not end.
        EXPECT_FALSE(UserPresets::read(name, processor).isValid()) << name;
        UserPresets::load(name, processor);
        EXPECT_NE(UserPresets::loaded(processor), juce::String(name)) << name;
    }
}

TEST_F(UserPresetsTest, LoadSetsEveryParameterButTheKeptOnes)
{
    // Each value differs from the one in the file below, so kept, loaded and defaulted parameters
    // can be told apart.
    setPlain("glitter", 0.1f);
    setPlain("swirl", 0.9f);
    setPlain("output", -6.0f);
    setPlain("grainSize", 2.0f);
    setPlain("chords", 1.0f);

    // Another root tag, an extra child, a value out of range, a value that is no number, a missing parameter.
    writePreset("Mixed", "<?xml version=\"1.0\"?>\n<OTHER preset=\"4\" presetName=\"x\">"
                         "<EXTRA id=\"glitter\" value=\"0.77\"/>"
                         "<PARAM id=\"glitter\" value=\"0.25\"/>"
                         "<PARAM id=\"keyScale\" value=\"99\"/>"
                         "<PARAM id=\"bloom\" value=\"nan\"/>"
                         "<PARAM id=\"mix\" value=\"-inf\"/>"
                         "<PARAM id=\"output\" value=\"9\"/>"
                         "<PARAM id=\"grainSize\" value=\"0.5\"/>"
                         "<PARAM id=\"pick3\" value=\"0\"/>"
                         "<PARAM id=\"chords\" value=\"0\"/>"
                         "<PARAM id=\"noSuchThing\" value=\"1\"/>"
                         "</OTHER>");

    // The file carries preset="4" on its root, which must not reach the state's property of the
    // same name.
    const auto markerBefore = processor.parameters.state.getProperty("preset");
    UserPresets::load("Mixed", processor);

    // The EXTRA child comes before the PARAM with the same id, so 0.77 wins over 0.25.
    EXPECT_NEAR(plain("glitter"), 0.77f, 1e-6f) << "the first child with the id counts, whatever its tag";
    EXPECT_NEAR(plain("swirl"), defaultPlain("swirl"), 1e-6f) << "missing parameters go to their default";
    // 99 is brought down to the top of the range.
    EXPECT_EQ(plain("keyScale"), 8.0f) << "values are held to the range";
    EXPECT_NEAR(plain("bloom"), defaultPlain("bloom"), 1e-6f) << "a value that is no number gives the default";
    // Minus infinity is treated like "nan" and gives the default, not the lower end of the range.
    EXPECT_NEAR(plain("mix"), defaultPlain("mix"), 1e-6f);
    EXPECT_EQ(plain("pick3"), 0.0f);
    EXPECT_EQ(plain("chords"), 0.0f);
    EXPECT_NEAR(plain("output"), -6.0f, 1e-4f) << "kept";
    EXPECT_NEAR(plain("grainSize"), 2.0f, 1e-4f) << "kept";
    EXPECT_EQ(UserPresets::loaded(processor), "Mixed");
    EXPECT_EQ(processor.parameters.state.getProperty("preset"), markerBefore)
        << "the file's factory marker has no effect";
}

TEST_F(UserPresetsTest, MixAndPlayAreKeptOnlyWhileLockedOrHoldingASample)
{
    writePreset("Wet", "<NIMBET><PARAM id=\"mix\" value=\"0.9\"/><PARAM id=\"play\" value=\"1\"/></NIMBET>");

    // The lock holds mix at 0.3 against the file's 0.9, while play has no lock and is taken from
    // the file.
    setPlain("mix", 0.3f);
    setPlain("mixLock", 1.0f);
    UserPresets::load("Wet", processor);
    EXPECT_NEAR(plain("mix"), 0.3f, 1e-6f);
    EXPECT_EQ(plain("play"), 1.0f) << "no sample: play is set";

    // The same file again, with the lock as the one difference, so now 0.9 gets through.
    setPlain("mixLock", 0.0f);
    UserPresets::load("Wet", processor);
    EXPECT_NEAR(plain("mix"), 0.9f, 1e-6f);

    processor.prepareToPlay(44100.0, 512);
    // One second of a 220 Hz sine at half amplitude, as something for the processor to hold as its
    // sample.
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 44100.0f);
    // useSample() answers with a text, which is empty when the sample was accepted. The peaks then
    // confirm that the processor has it, which is the condition the rest of the test relies on.
    ASSERT_EQ(processor.useSample(tone, 44100.0f, "Tone"), juce::String());
    ASSERT_FALSE(processor.getSampleView().peaks.empty());

    // The loads above set play to 1, so it is turned off before the file asks for it again.
    setPlain("play", 0.0f);
    writePreset("Wet", "<NIMBET><PARAM id=\"play\" value=\"1\"/></NIMBET>");
    UserPresets::load("Wet", processor);
    EXPECT_EQ(plain("play"), 0.0f) << "with a sample loaded, play is kept";
}

TEST_F(UserPresetsTest, BrokenOrMissingFilesChangeNothing)
{
    writePreset("Good", "<NIMBET><PARAM id=\"glitter\" value=\"0.2\"/></NIMBET>");
    UserPresets::load("Good", processor);
    // Neither the file's 0.2 nor a fall back to the defaults could then pass for an untouched
    // parameter.
    setPlain("glitter", 0.5f);

    writePreset("Broken", "this is <not xml");
    // "Broken" exists but does not parse, and "Nowhere" has no file. Both must leave the
    // parameters and the loaded name alone.
    UserPresets::load("Broken", processor);
    UserPresets::load("Nowhere", processor);

    EXPECT_NEAR(plain("glitter"), 0.5f, 1e-6f);
    EXPECT_EQ(UserPresets::loaded(processor), "Good");
}

TEST_F(UserPresetsTest, LoadOpensAGestureOnlyForParametersThatMove)
{
    // The file holds the sound as it is now, so the first load below has nothing to move.
    ASSERT_TRUE(UserPresets::save("Same", processor));
    GestureCounter gestures;
    processor.addListener(&gestures);

    UserPresets::load("Same", processor);
    EXPECT_EQ(gestures.begun, 0);

    // Setting a value this way opens no gesture, so the two counted below both come from the load,
    // one for each moved parameter.
    setPlain("glitter", 0.05f);
    setPlain("swirl", 0.95f);
    UserPresets::load("Same", processor);
    EXPECT_EQ(gestures.begun, 2);
    EXPECT_EQ(gestures.ended, 2);
    // The counter is destroyed before the processor, so it has to be taken off the listener list
    // here.
    processor.removeListener(&gestures);
}

TEST_F(UserPresetsTest, SaveWritesTheParameterStateWithoutTheEditorProperties)
{
    setPlain("glitter", 0.33f);
    setPlain("keyScale", 2.0f);
    // Two properties that live in the same state as the parameters but belong to the editor. They
    // must be missing from the file and stay in the processor.
    processor.parameters.state.setProperty("pedalView", true, nullptr);
    processor.parameters.state.setProperty("userPreset", "Before", nullptr);

    ASSERT_TRUE(UserPresets::save("Night: Long/Slow", processor));

    // The name as typed leads to the same file as its legal form, so callers may use either.
    const auto file = UserPresets::fileFor("Night: Long/Slow");
    EXPECT_EQ(file.getFileName(), "Night LongSlow.varelinpreset");
    EXPECT_EQ(UserPresets::loaded(processor), "Night LongSlow") << "the legal name is the one remembered";
    EXPECT_TRUE((bool) processor.parameters.state.getProperty("pedalView")) << "the processor keeps its view";

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "NIMBET");
    EXPECT_FALSE(xml->hasAttribute("pedalView"));
    EXPECT_FALSE(xml->hasAttribute("userPreset"));
    // One child for each parameter and no others.
    EXPECT_EQ(xml->getNumChildElements(), processor.getParameters().size());

    std::map<juce::String, double> values;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
        values[child->getStringAttribute("id")] = child->getDoubleAttribute("value");
    EXPECT_NEAR(values["glitter"], 0.33, 1e-6);
    // A normalised value could not be above 1, so 2 shows that plain values are written.
    EXPECT_EQ(values["keyScale"], 2.0) << "plain values, not normalised ones";

    // A second save under the same name replaces the file; loading it brings the sound back.
    setPlain("glitter", 0.66f);
    ASSERT_TRUE(UserPresets::save("Night LongSlow", processor));
    // Moved away, so that 0.66 can only come back from the second file, not from the first with
    // its 0.33.
    setPlain("glitter", 0.1f);
    UserPresets::load("Night LongSlow", processor);
    EXPECT_NEAR(plain("glitter"), 0.66f, 1e-6f);
    EXPECT_EQ(UserPresets::names(), juce::StringArray({ "Night LongSlow" }));
}

TEST_F(UserPresetsTest, SaveThatCannotWriteReportsFailureAndKeepsTheLoadedName)
{
    // The folder's place is taken by a plain file, so nothing can be written below it.
    ASSERT_TRUE(UserPresets::folder().getParentDirectory().createDirectory());
    ASSERT_TRUE(UserPresets::folder().replaceWithText("in the way"));
    processor.parameters.state.setProperty("userPreset", "Before", nullptr);

    EXPECT_FALSE(UserPresets::save("Pad", processor));
    EXPECT_EQ(UserPresets::loaded(processor), "Before");
    UserPresets::folder().deleteFile();
}

TEST_F(UserPresetsTest, APresetSavedWithoutNotePicksLoadsThemAtTheirDefaults)
{
    setPlain("keyScale", 1.0f);
    // In the mask 0b101 the bits 0 and 2 are set and bit 1 is clear, so pick1 is turned off.
    processor.setNotePicks(0b101, 1);
    ASSERT_EQ(plain("pick1"), 0.0f);

    // The file names no picks, so they count as missing parameters and go to their defaults, which
    // is 1 for pick1.
    writePreset("From Pedal", "<NIMBET><PARAM id=\"keyScale\" value=\"1\"/></NIMBET>");
    UserPresets::load("From Pedal", processor);

    EXPECT_EQ(plain("pick1"), 1.0f);
    EXPECT_EQ(plain("picksFor"), 0.0f);
}

TEST_F(UserPresetsTest, AFileRenamedByHandLoadsAndDeletesItselfNotItsNamesake)
{
    // "Pad #2" is listed under its own name; its cleaned-up name "Pad 2" belongs to another preset.
    const auto dir = UserPresets::folder();
    ASSERT_TRUE(dir.createDirectory());
    setPlain("glitter", 0.2f);
    ASSERT_TRUE(UserPresets::save("Pad 2", processor));
    setPlain("glitter", 0.8f);
    // Made directly in the folder, because save() would drop the "#" and write to "Pad 2".
    const auto renamed = dir.getChildFile("Pad #2" + UserPresets::extension());
    // A copy of "Pad 2" with the glitter value changed. The stored number may have more digits
    // after 0.2, so the start is replaced and the result compared with a tolerance.
    ASSERT_TRUE(renamed.replaceWithText(UserPresets::fileFor("Pad 2").loadFileAsString()
                                            .replace("0.2", "0.9")));
    ASSERT_TRUE(UserPresets::names().contains("Pad #2"));

    // A file with exactly the given name comes first; cleaning up the name would lead to "Pad 2"
    // and its glitter of 0.2.
    EXPECT_EQ(UserPresets::fileFor("Pad #2"), renamed);
    UserPresets::load("Pad #2", processor);
    EXPECT_NEAR(plain("glitter"), 0.9f, 1.0e-6f);

    // A name that is not a plain file name never leaves the folder.
    EXPECT_EQ(UserPresets::fileFor("../Pad 2").getParentDirectory(), dir);
}
