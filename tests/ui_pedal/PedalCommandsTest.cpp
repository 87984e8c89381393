// The key picker and the view toggle in the edition without note picks and without a scene view.
#include "UiFixture.h"
#include "KeyPicker.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

// Drives the key picker and the view toggle directly and checks what reaches the processor. The
// picker test clicks the centre of a choice's own area while a parameter log is running, then
// compares the joined writes with the expected text, so both their order and their number matter.
// The toggle test runs on a fresh content and expects the stored state to stay without a view
// choice.
TEST(KeyPickerPedal, ChoicesWriteTheKeyWithoutPicks)
{
    NimbetProcessor processor;
    ASSERT_EQ(processor.parameters.getParameter("picksFor"), nullptr);
    auto* scale = processor.parameters.getParameter("keyScale");
    scale->setValueNotifyingHost(scale->convertTo0to1(2.0f));

    const struct
    {
        const char* what;
        int choice; // 1..8 a scale, 0 all notes
        const char* writes;
    } cases[] = {
        { "Major from Minor", 1, "keyRoot=0 keyScale=1 keyAuto=0" },
        { "All notes from Minor", 0, "keyScale=0 keyAuto=0" },
    };
    for (const auto& c : cases)
    {
        // The processor is shared by the cases, so each one starts again from scale 2. This is set
        // before the log is created, which keeps it out of the compared writes.
        scale->setValueNotifyingHost(scale->convertTo0to1(2.0f));
        NimbetUI::KeyPicker picker(processor.parameters, { 100.0f, 500.0f, 226.0f, 160.0f });
        picker.setBounds(0, 0, 460, 830);
        int closes = 0;
        picker.onClose = [&] { ++closes; };

        uitest::ParameterLog log(processor);
        picker.resetPicks(); // nothing to reset here
        const auto area = c.choice > 0 ? picker.scaleChoice(c.choice) : picker.allNotesChoice();
        picker.mouseUp(uitest::mouseEvent(picker, area.getCentre()));
        EXPECT_EQ(log.writes.joinIntoString(" "), c.writes) << c.what;
        EXPECT_EQ(closes, 1) << c.what;
    }
}

TEST(PedalCommands, TheViewToggleOnlyReappliesThePedalView)
{
    NimbetProcessor processor;
    NimbetContent content(processor);
    content.toggleView();
    EXPECT_FALSE(processor.parameters.state.hasProperty("pedalView"));
    EXPECT_TRUE(content.pedalShown);
    EXPECT_EQ(content.getWidth(), NimbetContent::pedalWidth);
}
