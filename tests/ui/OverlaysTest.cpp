// The About panel and the key picker over the content: opening, replacing, closing on a later message-loop
// pass, and what a view switch does to them.
#include "UiFixture.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::pumpFor;

// Drives the content without a window or a running timer: both helpers call its handlers directly.
// Such a click bypasses JUCE's hit testing, so it reaches the content even while an overlay covers
// it.
struct OverlaysTest : uitest::UiFixture
{
    void click(juce::Point<int> p) { content->mouseDown(uitest::mouseEvent(*content, p.toFloat())); }

    void showView(bool pedal)
    {
        // The view choice lives as a property in the processor's state; the tick by hand lets the
        // content act on it before the helper returns.
        processor.parameters.state.setProperty("pedalView", pedal, nullptr);
        content->tick();
    }
};
} // namespace

TEST_F(OverlaysTest, KeyTitleOpensThePickerOverTheWholeContent)
{
    showView(false);
    const auto title = content->titleArea;
    // These points bracket the clickable margin around the title: on the left it takes in 4 px but
    // not 5, and above it ends somewhere between 6 and 10 px.
    const struct
    {
        const char* where;
        juce::Point<int> at;
        bool opens;
    } presses[] = {
        { "the title", title.getCentre(), true },
        { "6 px above it", { title.getCentreX(), title.getY() - 6 }, true },
        { "4 px left of it", { title.getX() - 4, title.getCentreY() }, true },
        { "10 px above it", { title.getCentreX(), title.getY() - 10 }, false },
        { "5 px left of it", { title.getX() - 5, title.getCentreY() }, false },
    };
    for (const auto& press : presses)
    {
        // Each press starts with no picker, or one left by an earlier press would make a miss look
        // like a hit.
        content->keyPicker.reset();
        click(press.at);
        ASSERT_EQ(content->keyPicker != nullptr, press.opens) << press.where;
        if (! press.opens)
            continue;
        auto& picker = *content->keyPicker;
        EXPECT_EQ(picker.getParentComponent(), content.get()) << press.where;
        EXPECT_EQ(picker.getBounds(), content->getLocalBounds()) << press.where;
        EXPECT_EQ(picker.anchor, content->headerArea.toFloat()) << press.where;
        // JUCE paints children in index order, so the last index means the picker lies in front of
        // everything else in the content.
        EXPECT_EQ(content->getIndexOfChildComponent(&picker), content->getNumChildComponents() - 1) << press.where;
        EXPECT_TRUE(picker.isVisible()) << press.where;
    }
}

TEST_F(OverlaysTest, AllOnWithPicksOpensNoPicker)
{
    showView(false);
    processor.parameters.getParameter("keyAuto")->setValueNotifyingHost(0.0f);
    auto* scale = processor.parameters.getParameter("keyScale");
    // The host-facing setter takes a normalised value, so the plain 1 is converted through the
    // parameter's own range first.
    scale->setValueNotifyingHost(scale->convertTo0to1(1.0f));
    // The mask has bits 0, 2 and 4 set, which makes three picks.
    processor.setNotePicks(0b10101, 1);
    content->tick();
    // Confirms the precondition; without active picks the click below would test a different case.
    ASSERT_TRUE(content->picksActive);
    click(content->allOnChip.getCentre());
    EXPECT_EQ(content->keyPicker, nullptr);
}

TEST_F(OverlaysTest, OpeningTwiceLeavesOnePickerAndTheFirstGoesAtOnce)
{
    content->showKeyPicker();
    // A SafePointer turns null when its component is deleted. No message loop runs before the
    // check, so null proves the second call itself deleted the first picker.
    juce::Component::SafePointer<juce::Component> first(content->keyPicker.get());
    content->showKeyPicker();
    EXPECT_EQ(first.getComponent(), nullptr);
    int pickers = 0;
    // Counting the children also catches a picker that is still attached although the member no
    // longer points to it.
    for (auto* child : content->getChildren())
        pickers += dynamic_cast<NimbetUI::KeyPicker*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(pickers, 1);
}

TEST_F(OverlaysTest, AClosedOverlayStaysUntilTheMessageLoopRuns)
{
    content->showKeyPicker();
    content->showAbout();
    auto* picker = content->keyPicker.get();
    picker->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // Removing the picker here would destroy the object whose keyPressed had just been running, so
    // the pointer must be unchanged until messages are dispatched.
    EXPECT_EQ(content->keyPicker.get(), picker) << "not removed inside its own handler";
    content->aboutPanel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_NE(content->aboutPanel, nullptr);

    pumpFor(50);
    EXPECT_EQ(content->keyPicker, nullptr);
    EXPECT_EQ(content->aboutPanel, nullptr);
}

TEST_F(OverlaysTest, OnlyTheOverlayThatAskedIsRemoved)
{
    // A picker asks to close and is replaced by a new one before the removal runs: the new one stays.
    content->showKeyPicker();
    content->keyPicker->onClose();
    content->showKeyPicker();
    auto* second = content->keyPicker.get();

    // The same for the About panel.
    content->showAbout();
    content->aboutPanel->onClose();
    content->showAbout();
    auto* secondAbout = content->aboutPanel.get();

    // Both removals requested by the replaced overlays come due here, and must not take the newer
    // ones.
    pumpFor(50);
    EXPECT_EQ(content->keyPicker.get(), second);
    EXPECT_EQ(content->aboutPanel.get(), secondAbout);

    // A removal that finds its overlay already gone leaves the member empty.
    second->onClose();
    // Destroys the picker while its own removal is still queued.
    content->keyPicker.reset();
    pumpFor(50);
    EXPECT_EQ(content->keyPicker, nullptr);
}

TEST_F(OverlaysTest, DeletingTheContentWithARemovalPendingIsSafe)
{
    content->showKeyPicker();
    content->showAbout();
    content->keyPicker->onClose();
    content->aboutPanel->onClose();
    content.reset();
    pumpFor(50); // the removals find no content
    // There is no value to compare: the test passes by getting here without a crash.
    SUCCEED();
}

TEST_F(OverlaysTest, TheAboutPanelSurvivesAViewSwitchThePickerDoesNot)
{
    const auto info = NimbetContent::aboutInfo();
    EXPECT_EQ(info.name, "VARELIN");
    EXPECT_EQ(info.tagline, "In-key granular reverb");
    EXPECT_EQ(info.version, "1.0.2");
    EXPECT_TRUE(info.tips.isEmpty());
    // Only the two ends of the address are checked, so the host name between them can change
    // without breaking this test.
    EXPECT_TRUE(info.reviewUrl.endsWith("/plugins/varelin/?review=1#reviews")) << info.reviewUrl;
    EXPECT_TRUE(info.reviewUrl.startsWith("https://")) << info.reviewUrl;

    showView(false);
    content->showKeyPicker();
    content->showAbout();
    showView(true);
    // Checked without pumping messages, so the switch has to drop the picker at once.
    EXPECT_EQ(content->keyPicker, nullptr);
    ASSERT_NE(content->aboutPanel, nullptr);
    EXPECT_EQ(content->aboutPanel->getBounds(), juce::Rectangle<int>(0, 0, 460, 830));

    // Switching back must resize the open panel again, from 460 to 1300 wide at the same height of
    // 830.
    showView(false);
    EXPECT_EQ(content->aboutPanel->getBounds(), juce::Rectangle<int>(0, 0, 1300, 830));
}
