// The grains panel: layout, the small knobs' drag, reset and look, and the close button.
#include "Deck9.h"
#include "GrainsPanel.h"
#include "PanelTestSupport.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
using namespace panel_tests;

// Each test gets its own fixture, so parameter values, bounds and click handlers set in one test
// don't reach the next. The panel is built on a reference to the processor, so the processor has
// to stay declared first: members are constructed in that order and destroyed in reverse.
struct GrainsPanelTest : ::testing::Test
{
    GrainsPanelTest() { panel.setBounds(0, 0, 290, 196); }

    // Searches by the label shown on the knob and returns the panel's own object, not a copy. An
    // unknown label throws, which ends the test as a failure instead of leaving a null to
    // dereference.
    NimbetUI::SmallKnob& knob(const char* label)
    {
        for (auto& k : panel.knobs)
            if (k->label == label)
                return *k;
        throw std::runtime_error("no knob");
    }

    NimbetProcessor processor;
    NimbetUI::GrainsPanel panel { processor };
};
} // namespace

TEST_F(GrainsPanelTest, LayoutAt290By196)
{
    // The order of the entries matters as well as their bounds, since entry i is compared with
    // knob i. The columns step by 67 px from the 10 px margin, 10, 77, 144, 211, and end at 278,
    // inside the inner right edge of 280.
    const std::vector<std::pair<const char*, R>> table = {
        { "SIZE", R(10, 32, 67, 73) },    { "SHAPE", R(77, 32, 67, 73) },   { "REVERSE", R(144, 32, 67, 73) },
        { "COLOUR", R(211, 32, 67, 73) }, { "DRIFT", R(10, 115, 67, 73) },  { "SPEED", R(77, 115, 67, 73) },
        { "ATTACK", R(144, 115, 67, 73) }, { "RELEASE", R(211, 115, 67, 73) },
    };
    // An ASSERT, because the loop below indexes the knobs by the table's size and must not run
    // with fewer.
    ASSERT_EQ(panel.knobs.size(), 8u);
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ(panel.knobs[i]->label, table[i].first) << "the knobs' order";
        EXPECT_EQ(panel.knobs[i]->getBounds(), table[i].second) << table[i].first;
    }
    EXPECT_EQ(panel.closeButton.getBounds(), R(264, 8, 16, 16));

    // Each knob carries its parameter's display name as help; the close button its own.
    EXPECT_EQ(knob("SPEED").getProperties()["tuloHelpName"].toString(), "Glide Speed");
    EXPECT_EQ(knob("SIZE").getProperties()["tuloHelpDescription"].toString(),
              "How long each grain is, from tiny and buzzy to long and smooth.");
    EXPECT_EQ(panel.closeButton.getProperties()["tuloHelpDescription"].toString(),
              "Closes the GRAINS panel. Your settings stay.");

    // Too small a panel squeezes its columns into the inner width that is left (none at 12 px): no knob
    // starts left of it or ends right of it, no two overlap, and the close button stays in the header.
    for (const auto& size : { juce::Point<int>(12, 20), juce::Point<int>(50, 30), juce::Point<int>(100, 60) })
    {
        SCOPED_TRACE(size.toString());
        panel.setBounds(0, 0, size.x, size.y);
        // A width of 50 gives 40. A width of 12 would give 2, left of the margin, so it is held at
        // 10: the inner width is then zero, and so must be the width of each knob and of the close
        // button.
        const int innerRight = std::max(10, size.x - 10);
        for (size_t i = 0; i < panel.knobs.size(); ++i)
        {
            const auto box = panel.knobs[i]->getBounds();
            EXPECT_GE(box.getX(), 10);
            EXPECT_LE(box.getRight(), innerRight);
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(box.intersects(panel.knobs[j]->getBounds()));
        }
        const auto close = panel.closeButton.getBounds();
        EXPECT_EQ(close.getRight(), innerRight);
        EXPECT_GE(close.getX(), 10);
        EXPECT_EQ(close.getY(), 8);
    }
}

TEST_F(GrainsPanelTest, KnobDragCovers160PixelsOr800WithShift)
{
    auto& k = knob("SHAPE");
    GestureLog gestures(processor);
    struct Case
    {
        const char* name;
        float dy;
        bool shift;
        float expected;
    };
    // Negative is upwards and raises the value: 80 / 160 = 0.5, or 80 / 800 = 0.1 with Shift,
    // while 200 / 160 = 1.25 is held at 1. The tolerance below is fine enough to tell 2 / 160 =
    // 0.0125 from an unrounded 1.5 / 160 = 0.0094.
    const Case table[] = {
        { "80 px up", -80.0f, false, 0.5f },
        { "200 px up, held", -200.0f, false, 1.0f },
        { "80 px up with Shift", -80.0f, true, 0.1f },
        { "half a pixel rounds to none", -0.5f, false, 0.0f },
        { "1.5 px counts as 2", -1.5f, false, 2.0f / 160.0f },
        { "down from the minimum, held", 50.0f, false, 0.0f },
    };
    for (const auto& c : table)
    {
        k.parameter.setValueNotifyingHost(0.0f);
        // Cleared after the value is set, so the log holds this case's gesture alone.
        gestures.log.clear();
        const juce::Point<float> down(30.0f, 40.0f), to(30.0f, 40.0f + c.dy);
        const auto mods = c.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        k.mouseDown(mouseEvent(k, down, down, mods));
        k.mouseDrag(mouseEvent(k, to, down, mods, 1, true));
        k.mouseUp(mouseEvent(k, to, down, mods, 1, true));
        EXPECT_NEAR(k.parameter.getValue(), c.expected, 1.0e-5f) << c.name;
        // One gesture per press, even where the value ends where it began.
        EXPECT_EQ(gestures.log.joinIntoString(","), "begin grainShape,end grainShape") << c.name;
    }

    // The drag is measured from the value at the press.
    k.parameter.setValueNotifyingHost(0.3f);
    const juce::Point<float> down(30.0f, 40.0f);
    k.mouseDown(mouseEvent(k, down));
    k.mouseDrag(mouseEvent(k, { 30.0f, 24.0f }, down, {}, 1, true));
    // 32 px above the press: 0.3 + 32 / 160 = 0.5. Adding each event's whole offset to the current
    // value would give 0.3 + 0.1 + 0.2 = 0.6.
    k.mouseDrag(mouseEvent(k, { 30.0f, 8.0f }, down, {}, 1, true));
    k.mouseUp(mouseEvent(k, { 30.0f, 8.0f }, down, {}, 1, true));
    EXPECT_NEAR(k.parameter.getValue(), 0.5f, 1.0e-5f);
}

TEST_F(GrainsPanelTest, DoubleClickReturnsToTheDefaultInOneGesture)
{
    for (auto& k : panel.knobs)
    {
        // Starts from the end of the range farther from the default, so the reset has to move the
        // value by at least half the range.
        k->parameter.setValueNotifyingHost(k->parameter.getDefaultValue() > 0.5f ? 0.0f : 1.0f);
        GestureLog gestures(processor);
        k->mouseDoubleClick(mouseEvent(*k, { 20.0f, 30.0f }, { 20.0f, 30.0f }, {}, 2));
        EXPECT_NEAR(k->parameter.getValue(), k->parameter.getDefaultValue(), 1.0e-5f) << k->label;
        EXPECT_EQ(gestures.log.size(), 2) << k->label;
    }
}

TEST_F(GrainsPanelTest, SpeedLooksDisabledWithGlideOffYetStillWorks)
{
    auto& speed = knob("SPEED");
    auto* glide = processor.parameters.getParameter("glide");
    speed.setBounds(0, 0, 67, 73);
    speed.parameter.setValueNotifyingHost(0.0f); // far from the default, so the value arc shows
    const auto accentPixels = [&] {
        return pixelsNear(paintAlone(speed), speed.getLocalBounds(), NimbetUI::look::deck9::accent, 30);
    };
    // The label's brightest pixel: the label colour when enabled, the faint one when not.
    const auto labelBrightness = [&] {
        const auto image = paintAlone(speed);
        float brightest = 0.0f;
        // Only the top 12 rows, where the label is, so the dial's own colours don't count. The
        // maximum is taken because the smoothed edges of the letters are dimmer than their colour.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 67; ++x)
                brightest = std::max(brightest, image.getPixelAt(x, y).getBrightness());
        return brightest;
    };

    glide->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(speed.enabledWhen());
    EXPECT_GT(accentPixels(), 5);
    EXPECT_NEAR(labelBrightness(), NimbetUI::look::deck9::label.getBrightness(), 0.08f);

    glide->setValueNotifyingHost(0.0f);
    EXPECT_FALSE(speed.enabledWhen());
    EXPECT_EQ(accentPixels(), 0);
    EXPECT_NEAR(labelBrightness(), NimbetUI::look::deck9::faint.getBrightness(), 0.08f);

    // GLIDE is still off and the value still 0 here, so 80 px up must give 0.5 as on an enabled
    // knob.
    const juce::Point<float> down(30.0f, 40.0f), to(30.0f, -40.0f);
    speed.mouseDown(mouseEvent(speed, down));
    speed.mouseDrag(mouseEvent(speed, to, down, {}, 1, true));
    speed.mouseUp(mouseEvent(speed, to, down, {}, 1, true));
    EXPECT_NEAR(speed.parameter.getValue(), 0.5f, 1.0e-5f);

    // Only SPEED depends on GLIDE.
    for (auto& k : panel.knobs)
    {
        if (k.get() != &speed)
        {
            // Tests that no condition is set at all; the function is not called, as it is empty on
            // these knobs.
            EXPECT_FALSE(k->enabledWhen) << k->label;
        }
    }
}

TEST_F(GrainsPanelTest, CloseButtonRunsOnAClickButNotADrag)
{
    auto& close = panel.closeButton;
    int closes = 0;
    const juce::Point<float> at(8.0f, 8.0f);

    click(close, at); // nothing set yet: nothing happens
    close.onClick = [&] { ++closes; };
    click(close, at);
    EXPECT_EQ(closes, 1);

    // Pressed inside the 16 px button but released at x = 30, outside it, so the count stays at
    // the one from the click above.
    close.mouseDown(mouseEvent(close, at));
    close.mouseDrag(mouseEvent(close, { 30.0f, 8.0f }, at, {}, 1, true));
    close.mouseUp(mouseEvent(close, { 30.0f, 8.0f }, at, {}, 1, true));
    EXPECT_EQ(closes, 1);
}

TEST_F(GrainsPanelTest, DividerRunsBetweenTheRows)
{
    const auto image = paintAlone(panel);
    // The upper row ends at 32 + 73 = 105 and the lower starts at 115, so both samples lie in the
    // gap between them, with the line at its middle. Comparing the two leaves the test independent
    // of the exact colours.
    const auto divider = image.getPixelAt(145, 110);
    const auto below = image.getPixelAt(145, 112);
    EXPECT_GT(divider.getBrightness(), below.getBrightness() + 0.02f);
}
