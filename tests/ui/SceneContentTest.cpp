// The scene view inside the editor: its place, the frame loop that drives it, and the hovered moon the
// processor is told about when the view or the editor goes away.
#include "NimbetEditor.h"
#include "UiFixture.h"

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

struct SceneContent : uitest::ClockedSceneFixture
{
    // Shows the shimmer moon in front of the nimbet and moves the mouse onto it.
    void hoverShimmer()
    {
        auto& hero = content->hero;
        hero.scene.shimmerMoon.angle = halfPi;
        hero.scene.shimmerMoon.presence = 1.0f;
        const auto at = hero.placement(1).position;
        hero.mouseMove(uitest::mouseEvent(hero, at));
    }
};
} // namespace

TEST_F(SceneContent, TheSceneSitsBelowTheHeaderWithItsStripAndHiddenGrains)
{
    auto& hero = content->hero;
    EXPECT_EQ(hero.getBounds(), juce::Rectangle<int>(16, 66, 1268, 540));
    EXPECT_TRUE(hero.isVisible());
    EXPECT_EQ(hero.strip.getBounds(), juce::Rectangle<int>(98, 352, 290, 100));
    EXPECT_EQ(hero.grains.getBounds(), juce::Rectangle<int>(94, 150, 290, 196));
    EXPECT_TRUE(hero.strip.isVisible());
    EXPECT_FALSE(hero.grains.isVisible());
    EXPECT_EQ(hero.rowZones[2].getBounds(), juce::Rectangle<int>(576, 490, 116, 32));
    EXPECT_EQ(hero.rowZones[2].getProperties()["tuloHelpName"].toString(), "Deep");
    EXPECT_EQ(hero.getProperties()["tuloHelpName"].toString(), "The Nimbet");

    processor.parameters.state.setProperty("pedalView", true, nullptr);
    frameAfter(33.0);
    EXPECT_FALSE(hero.isVisible());
}

TEST_F(SceneContent, TheFrameLoopDrivesTheScene)
{
    auto& hero = content->hero;
    processor.lastBlockTime.store(now + 1.0e6);
    processor.inputPeak.store(0.5f);
    processor.outputPeak.store(0.25f);
    writePicture([](Nimbet::EnginePicture& p) {
        p.levels[0] = 1.0f;
        p.inputLevel = 0.5f;
        p.loudestDegree = 0;
        p.scope[10] = 0.4f;
    });
    setPlain("freeze", 1.0f);
    setPlain("bloom", 1.0f);
    const int frames = hero.frameCount;
    for (int i = 0; i < 10; ++i)
        frameAfter(33.0);

    EXPECT_EQ(hero.frameCount, frames + 10);
    EXPECT_TRUE(hero.freezeOn);
    EXPECT_EQ(hero.freezeOrigin, juce::Point<float>(634.0f, 262.0f));
    EXPECT_EQ(hero.inputPeak, 0.5f);
    EXPECT_EQ(hero.outputPeak, 0.25f);
    EXPECT_NEAR(hero.tailSeconds, 18.0f, 1.0e-4f);
    EXPECT_GT(hero.scopeLevel, 0.5f);
    EXPECT_GT(hero.scene.time, 0.3f);
    EXPECT_GT(hero.scene.presence, 0.2f);
}

TEST_F(SceneContent, BypassFadesTheSceneButNotTheMeters)
{
    auto& hero = content->hero;
    setPlain("bypass", 1.0f);
    const auto publish = [this] {
        processor.lastBlockTime.store(now + 33.0);
        processor.inputPeak.store(0.5f);
        writePicture([](Nimbet::EnginePicture& p) { p.levels[2] = 0.8f; });
    };
    for (int i = 0; i < 40; ++i)
    {
        publish();
        frameAfter(33.0);
    }
    EXPECT_GT(hero.bypassTime, 1.0f);
    EXPECT_GT(hero.bypassFade, 0.9f);
    EXPECT_LT(hero.picture.levels[2], 0.8f * 0.5f);
    EXPECT_EQ(hero.inputPeak, 0.5f);

    // A processor that stops calling its blocks fades the meters too.
    setPlain("bypass", 0.0f);
    processor.lastBlockTime.store(now - 2000.0);
    frameAfter(33.0);
    EXPECT_LT(hero.inputPeak, 0.5f * 0.3f);
    EXPECT_EQ(hero.bypassTime, 0.0f);
}

TEST_F(SceneContent, SwitchingToThePedalForgetsTheHoveredMoon)
{
    hoverShimmer();
    ASSERT_EQ(processor.hoverMoon.load(), 1);
    processor.parameters.state.setProperty("pedalView", true, nullptr);
    frameAfter(33.0);
    EXPECT_EQ(processor.hoverMoon.load(), -1);
    EXPECT_EQ(content->hero.hoverMoon, -1);
}

TEST_F(SceneContent, ClosingTheEditorForgetsTheHoveredMoon)
{
    content.reset();
    processor.parameters.state.setProperty("pedalView", false, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* shown = dynamic_cast<NimbetContent*>(editor->getChildComponent(0));
    ASSERT_NE(shown, nullptr);
    auto& hero = shown->hero;
    hero.scene.echoAngle = halfPi;
    hero.scene.echoPresence = 1.0f;
    hero.mouseMove(uitest::mouseEvent(hero, hero.placement(0).position));
    ASSERT_EQ(processor.hoverMoon.load(), 0);

    editor.reset();
    EXPECT_EQ(processor.hoverMoon.load(), -1);
}

TEST_F(SceneContent, ARowClickSwitchesTheMoonAndSelectsItInThePanel)
{
    auto& hero = content->hero;
    processor.selectedMoon = 0;
    const float before = plain("deepOn");
    const juce::Point<float> deepCell { 576.0f + 58.0f, 506.0f };
    hero.mouseDown(uitest::mouseEvent(hero, deepCell));
    hero.mouseUp(uitest::mouseEvent(hero, deepCell));
    EXPECT_NE(plain("deepOn") >= 0.5f, before >= 0.5f);
    EXPECT_EQ(processor.selectedMoon, 2);
}

// The scene view is opaque, so a paint of its area alone skips the content's own paint; the time from the
// start of the scene's paint still counts as the frame's cost.
TEST_F(SceneContent, APaintOfTheSceneAloneCountsAsFrameCost)
{
    auto& hero = content->hero;
    EXPECT_TRUE(hero.isOpaque());
    const auto reportStart = hero.onPaintStart;
    ASSERT_TRUE(reportStart != nullptr);
    hero.onPaintStart = [&] {
        reportStart();
        now += 40.0; // the scene's paint, as the valve's clock sees it
    };

    juce::Image image(juce::Image::ARGB, content->getWidth(), content->getHeight(), true);
    {
        juce::Graphics g(image);
        g.reduceClipRegion(hero.getBounds());
        content->paintEntireComponent(g, true);
    }
    content->timerCallback();
    EXPECT_NEAR(content->frameValve.getSmoothedMs(), 40.0 * 0.05, 1.0e-6);
}
