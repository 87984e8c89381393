// The pills' joined source: texts and changed mark, stepping, and the preset menu with its items and results.
#include "NimbetContent.h"
#include "PluginProcessor.h"
#include "PresetSource.h"
#include "UserPresets.h"

#include <gtest/gtest.h>

namespace
{
// Tests the functions a pill calls through its source (label, name, changed and step) and the two
// functions that build the preset menu and carry out its result. The state property "userPreset"
// decides which side they serve: with a name in it they follow the user's files, without one the
// factory programs. Menu ids carry the choice: a factory program is its number plus one, a user
// preset is 10000 plus its place in the list, and the commands start at 20001. The result must be
// handled with the list the menu was built from, because the id is a position in it.
struct PresetSourceTest : ::testing::Test
{
    void SetUp() override { UserPresets::folder().deleteRecursively(); }
    void TearDown() override { UserPresets::folder().deleteRecursively(); }

    void setPlain(const char* id, float value)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    // Saves the present sound under each name, with glitter marking which one it is.
    void savePresets(std::initializer_list<const char*> names)
    {
        // The names get 0.1, 0.3, 0.5 and so on in order, so the glitter value after a load tells
        // which file was read. The last name saved stays the loaded one.
        float glitter = 0.1f;
        for (const auto* name : names)
        {
            setPlain("glitter", glitter);
            ASSERT_TRUE(UserPresets::save(name, processor));
            glitter += 0.2f;
        }
    }

    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked, header;
    };

    // Leaves out separators and the entries that open a sub-menu. With recursive set, the items
    // inside the sub-menus are listed as well.
    static std::vector<Item> itemsOf(const juce::PopupMenu& menu, bool recursive)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it(menu, recursive); it.next();)
        {
            const auto& item = it.getItem();
            if (! item.isSeparator && item.subMenu == nullptr)
                items.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader });
        }
        return items;
    }

    NimbetProcessor processor;
    NimbetContent content { processor };
    // Built from the two members above, so it has to stay below them: members are initialised in
    // the order they are declared.
    tulo::family::PresetPill::Source source = presetSource(processor, content);
};
} // namespace

TEST_F(PresetSourceTest, ShowsTheLoadedUserPresetAndMarksChangesToWhatItSets)
{
    // Without a user preset the joined source must answer just as the plain factory source does,
    // both before and after a parameter is turned.
    const auto factory = tulo::family::PresetPill::sourceFor(processor.presets);
    processor.setCurrentProgram(3);
    EXPECT_EQ(source.label(), factory.label());
    EXPECT_EQ(source.name(), factory.name());
    setPlain("glitter", 0.99f);
    EXPECT_EQ(source.changed(), factory.changed());

    savePresets({ "Mine" });
    EXPECT_EQ(source.label(), "Yours");
    EXPECT_EQ(source.name(), "Mine");
    EXPECT_FALSE(source.changed());

    // Output and grain size are kept when a preset loads, so turning them is no change to the
    // preset. A swirl shift of 0.0005 is too small to count, and one of 0.9 is not.
    const struct
    {
        const char* id;
        float value;
        bool marks;
    } turns[] = { { "output", 7.0f, false }, { "grainSize", 3.0f, false }, { "swirl", 0.0005f, false },
                  { "swirl", 0.9f, true } };
    for (const auto& turn : turns)
    {
        const float before = plain(turn.id);
        // For swirl the value is added to the saved one, since the small shift has a meaning only
        // relative to it; the others are set as given.
        setPlain(turn.id, juce::String(turn.id) == "swirl" ? before + turn.value : turn.value);
        EXPECT_EQ(source.changed(), turn.marks) << turn.id;
        // Put back, so that each turn starts from the saved sound.
        setPlain(turn.id, before);
    }

    // The header's pill shows the same through its own source.
    setPlain("swirl", 0.9f);
    content.header.pill.poll();
    EXPECT_EQ(content.header.pill.getShownLabel(), "Yours");
    EXPECT_EQ(content.header.pill.getShownName(), "Mine *");
}

TEST_F(PresetSourceTest, AnUnreadablePresetFileShowsNoChangedMark)
{
    ASSERT_TRUE(UserPresets::folder().createDirectory());
    // The text breaks off inside a tag, so the file exists but does not parse.
    ASSERT_TRUE(UserPresets::fileFor("Torn").replaceWithText("<NIMBET><PARAM"));
    processor.parameters.state.setProperty("userPreset", "Torn", nullptr);
    setPlain("glitter", 0.01f);

    EXPECT_FALSE(source.changed());
    // The failed read is cached too: the name is stored beside an invalid tree.
    EXPECT_EQ(content.cachedPresetName, "Torn");
    EXPECT_FALSE(content.cachedPresetTree.isValid());
}

TEST_F(PresetSourceTest, StepsCycleThroughUserPresetsWhileOneIsLoaded)
{
    savePresets({ "Alpha", "Beta", "Gamma" });
    // savePresets leaves "Gamma" loaded, so the walk first goes back to the start.
    UserPresets::load("Alpha", processor);

    juce::StringArray visited;
    // Four steps over three presets pass the end once, from "Gamma" to "Alpha".
    for (int i = 0; i < 4; ++i)
    {
        source.step(+1);
        visited.add(UserPresets::loaded(processor));
    }
    EXPECT_EQ(visited, juce::StringArray({ "Beta", "Gamma", "Alpha", "Beta" }));

    UserPresets::load("Alpha", processor);
    source.step(-1);
    EXPECT_EQ(UserPresets::loaded(processor), "Gamma");
    // "Gamma" was the third saved: 0.1 + 0.2 + 0.2.
    EXPECT_NEAR(plain("glitter"), 0.5f, 1e-5f) << "the step loads the file, not just the name";

    // A loaded name whose file has gone steps as if from the first.
    const struct
    {
        int delta;
        const char* expected;
    } strays[] = { { +1, "Beta" }, { -1, "Gamma" } };
    for (const auto& stray : strays)
    {
        // Set anew in each round because the step before replaced it. Counted from position 0, +1
        // gives "Beta" and -1 wraps to "Gamma".
        processor.parameters.state.setProperty("userPreset", "Renamed Elsewhere", nullptr);
        source.step(stray.delta);
        EXPECT_EQ(UserPresets::loaded(processor), stray.expected);
    }
}

TEST_F(PresetSourceTest, StepsWithoutAUserPresetWrapThroughTheFactoryPrograms)
{
    const int programs = processor.getNumPrograms();
    processor.setCurrentProgram(programs - 1);
    source.step(+1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    source.step(-1);
    EXPECT_EQ(processor.getCurrentProgram(), programs - 1);

    // A loaded preset whose folder is empty steps into the factory programs and ends the user preset.
    processor.parameters.state.setProperty("userPreset", "Gone", nullptr);
    // The last program is still the current one, so the step wraps to 0, and the loaded name is
    // cleared with it.
    source.step(+1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(UserPresets::loaded(processor), "");
}

TEST_F(PresetSourceTest, MenuWithoutUserPresetsOffersSaveAndTheFolder)
{
    processor.setCurrentProgram(2);
    const auto items = itemsOf(buildJoinedPresetMenu(processor, {}), false);

    // Finds the first section header on the top level; all that follows it must be the three
    // entries listed below.
    const auto header = std::find_if(items.begin(), items.end(), [](auto& i) { return i.header; });
    ASSERT_NE(header, items.end());
    EXPECT_EQ(header->text, "Your presets");
    // The note is disabled and has the id -1, so it cannot be chosen. There is no delete entry, as
    // no user preset is loaded.
    const std::vector<std::tuple<int, const char*, bool>> tail = {
        { -1, "(none yet: Save As... keeps the sound you have now)", false },
        { 20001, "Save As...", true },
        { 20003, "Show Presets Folder", true },
    };
    // Checked before the loop, which indexes past the header without looking for the end.
    ASSERT_EQ((size_t) std::distance(header + 1, items.end()), tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
    {
        const auto& item = *(header + 1 + (long) i);
        EXPECT_EQ(item.id, std::get<0>(tail[i]));
        EXPECT_EQ(item.text, std::get<1>(tail[i]));
        EXPECT_EQ(item.enabled, std::get<2>(tail[i]));
    }

    // Searched through the sub-menus this time, so a second tick anywhere would be counted.
    const auto all = itemsOf(buildJoinedPresetMenu(processor, {}), true);
    const auto ticked = std::count_if(all.begin(), all.end(), [](auto& i) { return i.ticked; });
    EXPECT_EQ(ticked, 1);
    // Program 2 has the id 3. The shift by one leaves 0 free for a menu closed without a choice.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](auto& i) { return i.ticked && i.id == 3; }))
        << "the current factory program is ticked";
}

TEST_F(PresetSourceTest, MenuWithAUserPresetLoadedTicksOnlyItAndOffersToDeleteIt)
{
    // Saved in the opposite order to the sorted list. The ids follow the list, so "Pad 2" gets
    // 10000 and "Pad 10" gets 10001.
    savePresets({ "Pad 10", "Pad 2" });
    UserPresets::load("Pad 10", processor);
    const auto list = UserPresets::names();
    const auto all = itemsOf(buildJoinedPresetMenu(processor, list), true);

    std::vector<std::pair<int, juce::String>> ticked, user;
    for (const auto& item : all)
    {
        if (item.ticked)
            ticked.emplace_back(item.id, item.text);
        if (item.id >= 10000 && item.id < 20000)
            user.emplace_back(item.id, item.text);
    }
    // Compared as a whole list, so a factory program ticked at the same time would fail it.
    EXPECT_EQ(ticked, (std::vector<std::pair<int, juce::String>> { { 10001, "Pad 10" } }));
    EXPECT_EQ(user, (std::vector<std::pair<int, juce::String>> { { 10000, "Pad 2" }, { 10001, "Pad 10" } }));

    const auto remove = std::find_if(all.begin(), all.end(), [](auto& i) { return i.id == 20002; });
    ASSERT_NE(remove, all.end());
    EXPECT_EQ(remove->text, "Delete \"Pad 10\"");
    EXPECT_TRUE(remove->enabled);
}

TEST_F(PresetSourceTest, MenuResultsLoadWhatWasListed)
{
    savePresets({ "One", "Two" });
    const auto list = UserPresets::names();

    // 10001 is position 1 in the sorted list, which is "Two".
    handlePresetMenuResult(10001, processor, content, list);
    EXPECT_EQ(UserPresets::loaded(processor), "Two");

    // A preset whose file was removed after the menu opened loads nothing.
    setPlain("glitter", 0.9f);
    ASSERT_TRUE(UserPresets::fileFor("One").deleteFile());
    // The list is the one taken before the delete, so position 0 still names "One".
    handlePresetMenuResult(10000, processor, content, list);
    EXPECT_EQ(UserPresets::loaded(processor), "Two");
    EXPECT_NEAR(plain("glitter"), 0.9f, 1e-6f);

    // Ids past the list, and a dismissed menu, do nothing.
    handlePresetMenuResult(10005, processor, content, list);
    handlePresetMenuResult(0, processor, content, list);
    EXPECT_EQ(UserPresets::loaded(processor), "Two");

    // A factory item chooses its program and ends the user preset.
    handlePresetMenuResult(4, processor, content, list);
    EXPECT_EQ(processor.getCurrentProgram(), 3);
    EXPECT_EQ(UserPresets::loaded(processor), "");
}
