// What the editor shows: its picture holds the header with the product name, both pills, the scene and the footer.
#include "NimbetContent.h"
#include "NimbetEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct EditorPictureTest : ::testing::Test
{
    void SetUp() override
    {
        editor.reset(processor.createEditor());
        content = dynamic_cast<NimbetContent*>(editor->getChildComponent(0));
        ASSERT_NE(content, nullptr);
    }

    // Pixels clearly brighter than the background inside `area`, given in content coordinates.
    int brightPixelsIn(juce::Rectangle<int> area)
    {
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        const double z = editor->getWidth() / (double) content->getWidth();
        const auto scaled = area.toDouble() * z;
        const auto pixels = scaled.toNearestInt().getIntersection(image.getBounds());
        int count = 0;
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.45f)
                    ++count;
        return count;
    }

    NimbetProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    NimbetContent* content = nullptr;
};
} // namespace

TEST_F(EditorPictureTest, SceneViewShowsTheHeaderNamePillAndFooter)
{
    const auto header = content->header.getBounds();
    const auto name = juce::Rectangle<int>(header.getX() + 146, header.getY() + 13, 240, 20);
    const auto pill = content->header.pill.getBounds() + header.getPosition();
    const auto footer = content->footer.getBounds();
    const auto sizeButton = content->footer.size.getBounds() + footer.getPosition();

    EXPECT_GT(brightPixelsIn(name), 60) << "the product name";
    EXPECT_GT(brightPixelsIn(pill.withTrimmedLeft(40).withTrimmedRight(40)), 30) << "the preset name in the pill";
    EXPECT_GT(brightPixelsIn(sizeButton), 10) << "the size button";
    const auto hero = content->hero.getBounds();
    EXPECT_EQ(hero, juce::Rectangle<int>(16, 66, 1268, 540));
    EXPECT_GT(brightPixelsIn({ hero.getX() + 98, hero.getY() + 170, 230, 34 }), 30) << "the scene's preset name";

    // The name is the header's: with the header hidden (pedal view), nothing bright is left there once the
    // pedal's own picture is taken away.
    processor.parameters.state.setProperty("pedalView", true, nullptr);
    content->tick();
    content->pedalView.setVisible(false);
    EXPECT_EQ(brightPixelsIn(name), 0);
}

TEST_F(EditorPictureTest, PedalViewShowsItsPillAndTheFooter)
{
    processor.parameters.state.setProperty("pedalView", true, nullptr);
    content->tick();
    const auto pill = content->pedalPill.getBounds();
    const auto sizeButton = content->footer.size.getBounds() + content->footer.getPosition();

    EXPECT_GT(brightPixelsIn(pill), 30) << "the pedal pill's preset name";
    EXPECT_GT(brightPixelsIn(sizeButton), 10) << "the size button";
}
