// The pedal's hit areas: knob drags and resets, switch clicks on words and elsewhere, footswitch presses.
#include "Footswitch.h"
#include "PedalKnob.h"
#include "PedalToggle.h"
#include "UiFixture.h"

#include <gtest/gtest.h>

using uitest::mouseEvent;

namespace
{
struct PedalKnobTest : uitest::UiFixture
{
    PedalKnobTest()
    {
        knob.findParameter = [this] { return parameter; };
        knob.repaintArt = [this] { ++repaints; };
        knob.setBounds(0, 0, 84, 84);
    }

    // Presses at the knob's centre, drags to a vertical offset and returns the normalised value.
    float dragFrom(float start, std::initializer_list<float> offsets, bool shift = false)
    {
        parameter->setValueNotifyingHost(start);
        const juce::Point<float> down(42.0f, 42.0f);
        knob.mouseDown(mouseEvent(knob, down));
        const auto mods = shift ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)
                                : juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        for (const float dy : offsets)
            knob.mouseDrag(mouseEvent(knob, down.translated(0.0f, dy), mods, 1, down));
        const float value = parameter->getValue();
        knob.mouseUp(mouseEvent(knob, down));
        return value;
    }

    juce::RangedAudioParameter* parameter = processor.parameters.getParameter("glitter");
    NimbetUI::PedalKnob knob;
    int repaints = 0;
};
} // namespace

TEST_F(PedalKnobTest, DragsFromThePressPoint)
{
    struct Case
    {
        std::initializer_list<float> offsets;
        bool shift;
        float expected;
    };
    const Case cases[] = {
        { { -10.0f }, false, 0.55f },       // up raises, 200 px per range
        { { -10.0f }, true, 0.51f },        // Shift: 1000 px per range
        { { 150.0f }, false, 0.0f },        // held at the bottom
        { { 150.0f, -20.0f }, false, 0.6f },  // back up past the press: measured from the press again
        { { -0.4f }, false, 0.5f },         // under half a pixel is no move
        { { -2.5f }, false, 0.51f },        // halves round to even: 2 px
        { { -3.5f }, false, 0.52f },        // 4 px
    };
    for (const auto& c : cases)
        EXPECT_NEAR(dragFrom(0.5f, c.offsets, c.shift), c.expected, 1.0e-5f);
}

TEST_F(PedalKnobTest, OneGestureFromPressToReleaseAndNoneWithoutAParameter)
{
    uitest::ParameterLog log(processor);
    dragFrom(0.5f, { -10.0f, -20.0f, -30.0f });
    EXPECT_EQ(log.gestures(), juce::StringArray({ "begin glitter", "end glitter" }));
    EXPECT_EQ(knob.dragging, nullptr);

    int grabs = 0;
    knob.onGrab = [&] { ++grabs; };
    parameter = nullptr;
    log.clear();
    uitest::dragBy(knob, { 42.0f, 42.0f }, { 42.0f, 10.0f });
    EXPECT_EQ(grabs, 1);
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST_F(PedalKnobTest, DoubleClickResetsToTheDefaultAndAlwaysRepaints)
{
    parameter->setValueNotifyingHost(0.9f);
    uitest::ParameterLog log(processor);
    knob.mouseDoubleClick(mouseEvent(knob, { 42.0f, 42.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ(parameter->getValue(), parameter->getDefaultValue());
    EXPECT_EQ(log.gestures(), juce::StringArray({ "begin glitter", "end glitter" }));
    EXPECT_EQ(repaints, 1);

    log.clear();
    knob.mouseDoubleClick(mouseEvent(knob, { 42.0f, 42.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE(log.entries.isEmpty()) << "already at its default: nothing written";
    EXPECT_EQ(repaints, 2);
}

TEST_F(PedalKnobTest, HitsOnlyInsideTheInscribedCircle)
{
    EXPECT_TRUE(knob.hitTest(42, 42));
    EXPECT_TRUE(knob.hitTest(42, 0));
    EXPECT_FALSE(knob.hitTest(3, 3));
    EXPECT_FALSE(knob.hitTest(83, 83));
}

TEST(PedalToggle, AWordPicksItsPositionAndElsewhereMovesOneDown)
{
    // The NOTE switch at its place on the pedal: words at x 257.05, rows at y 409.4, 423.75 and 438.1.
    int shown = 2, chosen = -1;
    NimbetUI::PedalToggle toggle(1, [&] { return shown; }, [&](int p) { chosen = p; });
    juce::Component owner;
    owner.setBounds(0, 0, 460, 774);
    owner.addAndMakeVisible(toggle);
    toggle.setBounds(191, 383, 135, 115);

    struct Case
    {
        juce::Point<float> inOwner;
        int shownBefore, expected;
    };
    const Case cases[] = {
        { { 258.0f, 410.0f }, 2, 0 },   // word of position 0
        { { 300.0f, 424.0f }, 1, 1 },   // word of position 1, also when it is shown already
        { { 308.9f, 451.9f }, 0, 2 },   // the last pixel of position 2's word
        { { 309.1f, 440.0f }, 0, 1 },   // just right of the words: next position
        { { 220.0f, 420.0f }, 2, 0 },   // on the lever: wraps from 2 to 0
        { { 257.0f, 424.0f }, 0, 1 },   // just left of the words
    };
    for (const auto& c : cases)
    {
        shown = c.shownBefore;
        chosen = -1;
        toggle.mouseDown(mouseEvent(toggle, c.inOwner - toggle.getPosition().toFloat()));
        EXPECT_EQ(chosen, c.expected) << c.inOwner.toString();
    }
}

TEST(PedalFootswitch, PressesInsideTheCircleAndReportsTheHeldTime)
{
    NimbetUI::Footswitch foot;
    foot.setBounds(0, 0, 92, 92);
    EXPECT_FALSE(foot.hitTest(4, 4)) << "the corner falls through";
    EXPECT_TRUE(foot.hitTest(46, 2));

    int presses = 0;
    double held = -1.0;
    foot.onPress = [&] { ++presses; };
    foot.onRelease = [&](double seconds) { held = seconds; };
    foot.mouseDown(mouseEvent(foot, { 46.0f, 46.0f }));
    EXPECT_TRUE(foot.isDown);
    EXPECT_EQ(presses, 1);
    foot.pressedAt -= 1200.0;
    foot.mouseUp(mouseEvent(foot, { 46.0f, 46.0f }));
    EXPECT_FALSE(foot.isDown);
    EXPECT_NEAR(held, 1.2, 0.05);

    NimbetUI::Footswitch bare;
    bare.mouseDown(mouseEvent(bare, { 1.0f, 1.0f }));
    EXPECT_TRUE(bare.isDown);
    bare.mouseUp(mouseEvent(bare, { 1.0f, 1.0f }));
    EXPECT_FALSE(bare.isDown);
}
