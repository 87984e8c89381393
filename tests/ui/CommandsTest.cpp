// The content's commands: the message box, the TAIL menu, moon selection, undo, randomise and the view toggle.
#include "NimbetContent.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct CommandsTest : ::testing::Test
{
    CommandsTest()
    {
        content->showMessageBox = [this](const juce::MessageBoxOptions& o) { boxes.push_back(o); };
    }

    NimbetProcessor processor;
    std::unique_ptr<NimbetContent> content = std::make_unique<NimbetContent>(processor);
    std::vector<juce::MessageBoxOptions> boxes;
};
} // namespace

TEST_F(CommandsTest, MessageBoxShowsTheTextAsItIs)
{
    for (const juce::String text : { juce::String("That sound is silent."), juce::String() })
    {
        boxes.clear();
        content->showMessage(text);
        ASSERT_EQ(boxes.size(), 1u) << text;
        const auto& box = boxes.front();
        EXPECT_EQ(box.getTitle(), "VARELIN");
        EXPECT_EQ(box.getMessage(), text);
        EXPECT_EQ(box.getIconType(), juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ(box.getNumButtons(), 1);
        EXPECT_EQ(box.getButtonText(0), "OK");
        EXPECT_EQ(box.getAssociatedComponent(), content.get());
    }
}
