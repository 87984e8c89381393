// The save and delete dialogs: suggestions, answers, the files they write and remove, and their messages.
#include "MessagePump.h"
#include "NimbetContent.h"
#include "PluginProcessor.h"
#include "UserPresets.h"

#include <gtest/gtest.h>

using testing_support::dismissAlerts;
using testing_support::pumpUntil;
using testing_support::topAlert;

namespace
{
// Works the dialogs of a real NimbetContent as a user would and checks the files, the loaded name
// and the alerts that follow. answerSave opens the save dialog, fills it in and presses a button,
// and waitForAlert finds the question or message that comes next. Answers take effect through the
// message loop, so a test has to pump messages before it looks at the result. The state property
// "userPreset" holds the loaded name and is set directly where a test needs a name without a file.
struct PresetDialogsTest : ::testing::Test
{
    // Removes whatever the folder holds, so the tests must run where it contains no presets worth
    // keeping.
    void SetUp() override { UserPresets::folder().deleteRecursively(); }

    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so open alerts are closed while the
        // processor still exists.
        dismissAlerts();
        UserPresets::folder().deleteRecursively();
    }

    // Takes a plain value such as decibels and normalises it, as setValueNotifyingHost() expects 0
    // to 1. The id must be one the processor has.
    void setPlain(const char* id, float value)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // Opens the save dialog, types `name` and answers with the button of that name.
    void answerSave(const juce::String& name, const juce::String& button)
    {
        // A failed ASSERT returns from this helper alone and the calling test goes on.
        content->askToSavePreset();
        ASSERT_NE(content->saveDialog, nullptr);
        content->saveDialog->getTextEditor("name")->setText(name);
        content->saveDialog->triggerButtonClick(button);
        ASSERT_TRUE(pumpUntil([this] { return content->saveDialog == nullptr; }));
    }

    // The result of the wait is ignored and the top alert looked at again, so the answer is null
    // both when time ran out and when another alert is on top. Callers check it before use.
    juce::AlertWindow* waitForAlert(const juce::String& title)
    {
        pumpUntil([&] { return topAlert() != nullptr && topAlert()->getName() == title; }, 1000);
        auto* alert = topAlert();
        return alert != nullptr && alert->getName() == title ? alert : nullptr;
    }

    // Normalised values in host order, so two snapshots can be compared exactly.
    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back(p->getValue());
        return values;
    }

    // Takes files of any name, so a stray file without the preset extension is counted too.
    // Sub-folders are not searched.
    juce::Array<juce::File> presetFiles() const
    {
        return UserPresets::folder().findChildFiles(juce::File::findFiles, false, "*");
    }

    // Declared before the content, and so destroyed after it, since the content is built on the
    // processor. The content sits in a pointer so that a test can close it early.
    NimbetProcessor processor;
    std::unique_ptr<NimbetContent> content = std::make_unique<NimbetContent>(processor);
};
} // namespace

TEST_F(PresetDialogsTest, SuggestsTheLoadedOrCurrentPresetName)
{
    processor.setCurrentProgram(3);
    content->askToSavePreset();
    // Program 3 is presets[2], because program 0 has no entry in the list and suggests an empty
    // name below.
    EXPECT_EQ(content->saveDialog->getTextEditorContents("name"), processor.presets.presets[2].name);
    EXPECT_EQ(content->saveDialog->getName(), "Save Preset");

    processor.setCurrentProgram(0);
    // The dialog before is left unanswered; asking again must still show the suggestion for the
    // present state.
    content->askToSavePreset();
    EXPECT_EQ(content->saveDialog->getTextEditorContents("name"), "");

    processor.parameters.state.setProperty("userPreset", "My Pad", nullptr);
    content->askToSavePreset();
    EXPECT_EQ(content->saveDialog->getTextEditorContents("name"), "My Pad");
    // The suggestion is selected, so typing replaces it.
    EXPECT_EQ(content->saveDialog->getTextEditor("name")->getHighlightedText(), "My Pad");
}

TEST_F(PresetDialogsTest, SaveWritesTheLegalNameAndShowsIt)
{
    setPlain("glitter", 0.21f);
    // The outer spaces are trimmed and the colon and slash dropped, which leaves "Dawn SlowWide".
    answerSave("  Dawn: Slow/Wide ", "Save");

    const auto file = UserPresets::fileFor("Dawn SlowWide");
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(UserPresets::loaded(processor), "Dawn SlowWide");

    content->header.pill.poll();
    EXPECT_EQ(content->header.pill.getShownLabel(), "Yours");
    EXPECT_EQ(content->header.pill.getShownName(), "Dawn SlowWide");

    // Saving again under that name replaces the file without asking.
    setPlain("glitter", 0.42f);
    answerSave("Dawn SlowWide", "Save");
    EXPECT_EQ(presetFiles().size(), 1);
    EXPECT_EQ(topAlert(), nullptr);

    // The pill compares with the file as it is now, not as it was cached before the save: no changed mark.
    content->header.pill.poll();
    EXPECT_EQ(content->header.pill.getShownName(), "Dawn SlowWide");

    // Moved away first, so 0.42 has to come from the file; 0.21 would mean that the first save was
    // still there.
    setPlain("glitter", 0.0f);
    UserPresets::load("Dawn SlowWide", processor);
    EXPECT_NEAR(processor.parameters.getRawParameterValue("glitter")->load(), 0.42f, 1e-6f);
}

TEST_F(PresetDialogsTest, CancelOrABlankNameWritesNothing)
{
    processor.parameters.state.setProperty("userPreset", "Kept", nullptr);
    answerSave("Anything", "Cancel");
    // A name of spaces counts as no answer and ends quietly, unlike the name in the next test,
    // which gets a message.
    answerSave("   ", "Save");
    EXPECT_TRUE(presetFiles().isEmpty());
    EXPECT_EQ(UserPresets::loaded(processor), "Kept");
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(PresetDialogsTest, ANameNoFileCanHoldIsRefusedWithAMessage)
{
    processor.parameters.state.setProperty("userPreset", "Kept", nullptr);
    // Not blank as typed, but nothing is left once the characters a file name cannot have are
    // dropped. The message repeats what was typed.
    answerSave(":/?", "Save");

    auto* alert = waitForAlert("Could Not Save");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->getDescription().contains(":/?"));
    // The name that would result is the bare extension, so that file is looked for as well.
    EXPECT_FALSE(UserPresets::folder().getChildFile(".varelinpreset").exists());
    EXPECT_TRUE(presetFiles().isEmpty());
    EXPECT_EQ(UserPresets::loaded(processor), "Kept");
}

TEST_F(PresetDialogsTest, AFailedWriteTellsWhereAndKeepsTheLoadedName)
{
    // The parent has to exist before a plain file can take the folder's place; with that file
    // there, no preset can be written below it.
    ASSERT_TRUE(UserPresets::folder().getParentDirectory().createDirectory());
    ASSERT_TRUE(UserPresets::folder().replaceWithText("in the way"));
    processor.parameters.state.setProperty("userPreset", "Kept", nullptr);

    answerSave("Pad", "Save");

    auto* alert = waitForAlert("Could Not Save");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->getDescription().contains("The preset could not be written to\n"
                                                 + UserPresets::fileFor("Pad").getFullPathName()));
    EXPECT_EQ(UserPresets::loaded(processor), "Kept");
    UserPresets::folder().deleteFile();
}

TEST_F(PresetDialogsTest, DeleteAsksFirstAndLeavesTheSoundAsItIs)
{
    setPlain("glitter", 0.3f);
    answerSave("Pad", "Save");
    // Changed after the save, so the sound differs from the file and a delete that reloaded or
    // reset it would show.
    setPlain("swirl", 0.8f);
    const auto before = parameterValues();

    content->askToDeletePreset();
    auto* ask = waitForAlert("Delete Preset");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->getDescription().contains("Delete \"Pad\"? The sound you have now stays as it is."));
    ask->triggerButtonClick("Cancel");
    // The cancelled question has to be gone first, or the next waitForAlert could find it again.
    pumpUntil([] { return topAlert() == nullptr; });
    EXPECT_TRUE(UserPresets::fileFor("Pad").existsAsFile());
    EXPECT_EQ(UserPresets::loaded(processor), "Pad");

    content->askToDeletePreset();
    ask = waitForAlert("Delete Preset");
    ASSERT_NE(ask, nullptr);
    ask->triggerButtonClick("Delete");
    // The name is cleared when the delete has been carried out, which makes it the sign that the
    // file can be checked.
    ASSERT_TRUE(pumpUntil([this] { return UserPresets::loaded(processor).isEmpty(); }));
    EXPECT_FALSE(UserPresets::fileFor("Pad").exists());
    EXPECT_EQ(parameterValues(), before);
}

TEST_F(PresetDialogsTest, AFailedDeleteTellsTheUserAndKeepsThePresetLoaded)
{
    // A folder of the preset's file name, with something inside, cannot be deleted as a file.
    const auto blocker = UserPresets::fileFor("Stuck");
    // create() also makes the missing parent folders, and this turns the preset's path into a
    // folder that is not empty.
    ASSERT_TRUE(blocker.getChildFile("inside").create());
    processor.parameters.state.setProperty("userPreset", "Stuck", nullptr);

    content->askToDeletePreset();
    auto* ask = waitForAlert("Delete Preset");
    ASSERT_NE(ask, nullptr);
    ask->triggerButtonClick("Delete");

    auto* alert = waitForAlert("Could Not Delete");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->getDescription().contains(blocker.getFullPathName()));
    EXPECT_EQ(UserPresets::loaded(processor), "Stuck");
}

TEST_F(PresetDialogsTest, NothingToDeleteAndAnswersAfterTheEditorClosedDoNothing)
{
    // No user preset is loaded, so there is nothing to ask about.
    content->askToDeletePreset();
    EXPECT_EQ(topAlert(), nullptr);

    answerSave("Pad", "Save");
    content->askToDeletePreset();
    auto* ask = waitForAlert("Delete Preset");
    ASSERT_NE(ask, nullptr);
    // The alert outlives the content, so its answer arrives when the content is gone. It must
    // neither touch the content nor delete the file.
    content.reset();
    ask->triggerButtonClick("Delete");
    pumpUntil([] { return topAlert() == nullptr; });
    EXPECT_TRUE(UserPresets::fileFor("Pad").existsAsFile());
    EXPECT_EQ(UserPresets::loaded(processor), "Pad");
}
