// The scene view in the pedal edition: its note zones are built but never added, and the note dots are
// neither hovered nor clicked.
#include "HeroGeometry.h"
#include "Hero.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST(HeroPedal, NoteDotsStayIdle)
{
    NimbetProcessor processor;
    NimbetUI::Hero hero(processor);
    hero.setSize(1268, 540);

    for (auto& zone : hero.noteZones)
    {
        EXPECT_EQ(zone.getParentComponent(), nullptr);
        EXPECT_FALSE(zone.getProperties().contains("tuloHelpName"));
    }
    EXPECT_EQ(hero.noteZones[3].getBounds(), juce::Rectangle<int>(835, 250, 24, 24));
    for (auto& zone : hero.rowZones)
        EXPECT_EQ(zone.getParentComponent(), &hero);

    const auto dot = NimbetUI::heroGeometry::notePosition(4);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e(source, dot, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &hero,
                             &hero, now, dot, now, 1, false);
    const float freezeBefore = processor.parameters.getRawParameterValue("freeze")->load();
    hero.mouseMove(e);
    hero.mouseDown(e);
    hero.mouseUp(e);
    EXPECT_EQ(hero.hoverNote, -1);
    EXPECT_EQ(hero.clickedNote, -1);
    EXPECT_EQ(hero.pickMask, -1);
    // The dot lies outside the nimbet: the click reaches nothing.
    EXPECT_EQ(processor.parameters.getRawParameterValue("freeze")->load(), freezeBefore);
}
