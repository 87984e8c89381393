// The pedal view: switch mappings, footswitch timing, the name plate's key set and help, the LED blink and
// the knob frames, measured on the parameters and on painted pixels.
#include "Help.h"
#include "PedalSwitchPositions.h"
#include "PedalView.h"
#include "RepaintLog.h"
#include "UiFixture.h"

#include <gtest/gtest.h>

using uitest::mouseEvent;

namespace
{
// The processor comes from the base fixture, so it exists before the view that refers to it and
// outlives it.
struct PedalViewTest : uitest::UiFixture
{
    // The tests press and read pixels at fixed places, which hold only at this size.
    PedalViewTest() { view.setBounds(0, 0, 460, 774); }

    // All three switches are written each time, so a case doesn't inherit a moon left on by the
    // one before.
    void setMoons(bool echo, bool shimmer, bool deep)
    {
        setPlain("echoOn", echo ? 1.0f : 0.0f);
        setPlain("shimmerOn", shimmer ? 1.0f : 0.0f);
        setPlain("deepOn", deep ? 1.0f : 0.0f);
    }

    // Replaces the pitch and key root the engine reports. The tests call tick() afterwards, before
    // they press the plate or read its help. A pitch of -1 stands for no note.
    void setPicture(float pitch, int root)
    {
        writePicture([&](Nimbet::EnginePicture& picture) {
            picture.pitch = pitch;
            picture.keyRoot = root;
        });
    }

    // The help text is kept as a property on the name plate component, so it can be read without
    // showing any help.
    juce::String plateHelp() { return view.namePlate.getProperties()["tuloHelpDescription"].toString(); }

    NimbetUI::PedalView view { processor };
};

// Judges the LED by a single pixel, so the point must lie on the lens.
bool lit(const juce::Image& image, juce::Point<int> ledCentre)
{
    return image.getPixelAt(ledCentre.x, ledCentre.y).getBrightness() > 0.6f;
}

// View coordinates, half of those in the art: the bypass patch has its middle at (241, 1189) in
// the base image, which falls in view pixel (120, 594).
const juce::Point<int> bypassLedCentre { 120, 594 };
const juce::Point<int> freezeLedCentre { 339, 594 };
} // namespace

TEST_F(PedalViewTest, MoonSwitchShowsTheMoonThatIsOnElseTheSelectedOne)
{
    struct Case
    {
        bool echo, shimmer, deep;
        int selected, expected;
        const char* knobParameter;
    };
    // With several moons on, the lowest position wins and the selection is ignored. With none on,
    // the selection decides and is held to 0..2, so 3 gives 2 and -4 gives 0.
    const Case cases[] = {
        { true, true, true, 2, 0, "echo" },     { false, true, true, 0, 1, "shimmer" },
        { false, false, true, 0, 2, "deep" },   { false, false, false, 1, 1, "shimmer" },
        { false, false, false, 3, 2, "deep" },  { false, false, false, -4, 0, "echo" },
    };
    for (const auto& c : cases)
    {
        setMoons(c.echo, c.shimmer, c.deep);
        processor.selectedMoon = c.selected;
        EXPECT_EQ(view.moon(), c.expected);
        EXPECT_EQ(view.pedalToggles[0]->currentPosition(), c.expected);
        // The MOON knob has no fixed parameter: it looks up the amount of the current moon, so it
        // must agree with the switch in each case.
        EXPECT_EQ(view.pedalKnobs[4]->findParameter(), processor.parameters.getParameter(c.knobParameter));
    }
}

TEST_F(PedalViewTest, GrabbingTheMoonKnobSwitchesThatMoonOn)
{
    // With no moon on, the selection alone makes shimmer the knob's moon.
    setMoons(false, false, false);
    processor.selectedMoon = 1;
    auto& knob = *view.pedalKnobs[4];
    knob.mouseDown(mouseEvent(knob, { 42.0f, 42.0f }));
    // Checked before the release, because letting go clears the dragged parameter.
    EXPECT_EQ(knob.dragging, processor.parameters.getParameter("shimmer"));
    knob.mouseUp(mouseEvent(knob, { 42.0f, 42.0f }));
    EXPECT_EQ(plain("shimmerOn"), 1.0f);
    // Both switches are 0 or 1, so a sum of 0 proves that both are off.
    EXPECT_EQ(plain("echoOn") + plain("deepOn"), 0.0f);
}

TEST_F(PedalViewTest, ChoosingAMoonSwitchesOnlyItOnAndSelectsIt)
{
    for (int position : { 2, 0, 1 })
    {
        // Two moons are on before each choice, so the choice has to switch others off as well as
        // its own on.
        setMoons(true, true, false);
        view.pedalToggles[0]->choosePosition(position);
        EXPECT_EQ(plain("echoOn"), position == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(plain("shimmerOn"), position == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(plain("deepOn"), position == 2 ? 1.0f : 0.0f);
        EXPECT_EQ(processor.selectedMoon, position);
    }
}

TEST_F(PedalViewTest, NoteSwitchReadsTheScaleByItsThird)
{
    // All notes, Major, Minor, Dorian, Mixolydian, Harmonic minor, Major and Minor pentatonic, Blues.
    const int expected[] = { 1, 0, 2, 2, 0, 2, 0, 2, 2 };
    for (int scale = 0; scale < 9; ++scale)
    {
        setPlain("keyScale", static_cast<float>(scale));
        EXPECT_EQ(view.pedalToggles[1]->currentPosition(), expected[scale]) << "scale " << scale;
    }
    // Scale numbers outside 0..8 fall back to position 0.
    EXPECT_EQ(NimbetUI::pedalPositions::noteSwitchPosition(9), 0);
    EXPECT_EQ(NimbetUI::pedalPositions::noteSwitchPosition(-1), 0);
}

TEST_F(PedalViewTest, NoteAndTailChoicesWriteTheirParameters)
{
    setPlain("keyAuto", 1.0f);
    struct Case
    {
        int position;
        float scale;
    };
    for (const auto& c : { Case { 0, 1.0f }, Case { 1, 0.0f }, Case { 2, 2.0f } })
    {
        // Scale 4 is none of the values written below, so each write shows. It already reads as
        // position 0, yet choosing 0 must still replace it with plain Major, 1.
        setPlain("keyScale", 4.0f);
        view.pedalToggles[1]->choosePosition(c.position);
        EXPECT_EQ(plain("keyScale"), c.scale);
    }
    EXPECT_EQ(plain("keyAuto"), 1.0f) << "the NOTE switch leaves Key Auto alone";

    // The order matters: it ends on 1, the position that the check below chooses again.
    for (int position : { 0, 2, 1 })
    {
        view.pedalToggles[2]->choosePosition(position);
        EXPECT_EQ(plain("tail"), static_cast<float>(position));
        EXPECT_EQ(view.pedalToggles[2]->currentPosition(), position);
    }

    // The log starts only now, so it holds nothing of the writes above.
    uitest::ParameterLog log(processor);
    view.pedalToggles[2]->choosePosition(1);
    EXPECT_TRUE(log.entries.isEmpty()) << "choosing the shown position writes nothing";
}

TEST_F(PedalViewTest, FreezeTapTogglesAndALongHoldIsMomentary)
{
    struct Case
    {
        bool frozenBefore;
        double heldSeconds;
        bool exactHold;  // the release is given exactly this time, not measured
        bool afterPress, afterRelease;
    };
    // A press on an unfrozen pedal freezes at once, and the release undoes it only after a long
    // hold; 0.45 s still counts as a tap. A press on a frozen pedal unfreezes, and no release
    // brings the freeze back.
    const Case cases[] = {
        { false, 0.3, false, true, true },   { false, 0.45, true, true, true },
        { false, 1.0, false, true, false },  { true, 1.0, false, false, false },
        { true, 0.3, false, false, false },
    };
    auto& foot = view.freezeSwitch;
    for (const auto& c : cases)
    {
        setPlain("freeze", c.frozenBefore ? 1.0f : 0.0f);
        foot.mouseDown(mouseEvent(foot, { 46.0f, 46.0f }));
        EXPECT_EQ(plain("freeze") >= 0.5f, c.afterPress) << c.heldSeconds;
        // mouseUp() measures real time and could not hit the 0.45 s limit exactly. This path hands
        // the time straight to the callback, and so has to clear the pressed state itself.
        if (c.exactHold)
        {
            foot.isDown = false;
            foot.onRelease(c.heldSeconds);
        }
        else
        {
            // Moving the press back in time, in milliseconds, imitates a hold without waiting.
            foot.pressedAt -= c.heldSeconds * 1000.0;
            foot.mouseUp(mouseEvent(foot, { 46.0f, 46.0f }));
        }
        EXPECT_EQ(plain("freeze") >= 0.5f, c.afterRelease) << c.heldSeconds;
    }
}

TEST_F(PedalViewTest, BypassTogglesOnPressAndItsLedShowsTheEffectOn)
{
    auto& foot = view.bypassSwitch;
    // A bypass of 0 means the effect is on, so the LED is lit while the parameter is off.
    setPlain("bypass", 0.0f);
    view.tick(0.0f);
    EXPECT_TRUE(lit(uitest::paintImage(view), bypassLedCentre));

    foot.mouseDown(mouseEvent(foot, { 46.0f, 46.0f }));
    EXPECT_EQ(plain("bypass"), 1.0f);
    // Two seconds would count as a long hold on the freeze switch; here the length must make no
    // difference.
    foot.pressedAt -= 2000.0;
    foot.mouseUp(mouseEvent(foot, { 46.0f, 46.0f }));
    EXPECT_EQ(plain("bypass"), 1.0f) << "the release changes nothing";
    // No tick comes between the press and this painting, so the LED has to follow without one.
    EXPECT_FALSE(lit(uitest::paintImage(view), bypassLedCentre));

    foot.mouseDown(mouseEvent(foot, { 46.0f, 46.0f }));
    foot.mouseUp(mouseEvent(foot, { 46.0f, 46.0f }));
    EXPECT_EQ(plain("bypass"), 0.0f);
}

TEST_F(PedalViewTest, NamePlateSetsTheKeyFromThePlayingNote)
{
    struct Case
    {
        float pitch;
        juce::Point<float> press;
        int expectedRoot;  // -1: nothing happens
    };
    // The pitch is rounded to a whole note, halves to even, and reduced to 0..11: 61.5 gives 62
    // and root 2, 60.5 gives 60 and root 0. The presses also pin down the plate's edges, with x
    // 74.5 inside and 385.5 outside.
    const Case cases[] = {
        { 61.5f, { 230.0f, 526.0f }, 2 },   // 62 mod 12
        { 60.5f, { 74.5f, 500.5f }, 0 },    // halves to even; the plate's first pixel
        { -1.0f, { 230.0f, 526.0f }, -1 },  // no note
        { 61.5f, { 385.5f, 526.0f }, -1 },  // just outside the plate
        { 61.5f, { 230.0f, 552.5f }, -1 },
    };
    for (const auto& c : cases)
    {
        // Auto on and root 5 differ from what a successful press writes, so a press that does
        // nothing can be told apart. The blink is cleared because a successful case leaves it at
        // 0.8.
        setPlain("keyAuto", 1.0f);
        setPlain("keyRoot", 5.0f);
        view.blinkLeft = 0.0f;
        setPicture(c.pitch, 0);
        view.tick(0.0f);
        view.mouseDown(mouseEvent(view, c.press));
        if (c.expectedRoot < 0)
        {
            EXPECT_EQ(plain("keyRoot"), 5.0f);
            EXPECT_EQ(plain("keyAuto"), 1.0f);
            EXPECT_EQ(view.blinkLeft, 0.0f);
        }
        else
        {
            EXPECT_EQ(plain("keyRoot"), static_cast<float>(c.expectedRoot));
            EXPECT_EQ(plain("keyAuto"), 0.0f);
            EXPECT_EQ(view.blinkLeft, 0.8f);
        }
    }
}

TEST_F(PedalViewTest, NamePlateHelpNamesTheKeyInForce)
{
    // Roots out of range are held to the nearest end and not wrapped round: 13 gives B, the name
    // of 11, and -1 gives C.
    const std::pair<int, juce::String> cases[] = { { 0, "C" }, { 13, "B" }, { -1, "C" },
                                                   { 3, juce::String::fromUTF8("E\xe2\x99\xad") } };
    for (const auto& [root, name] : cases)
    {
        // No note is playing, so the name has to come from the key root alone.
        setPicture(-1.0f, root);
        view.tick(0.03f);
        EXPECT_EQ(plateHelp(), "Now " + name
                                   + ". Click VARELIN while a note plays to set the key to that note.");
        EXPECT_EQ(view.namePlate.getProperties()["tuloHelpName"].toString(), "Key");
    }
    // Both start as true, so the check passes only if the call sets them to false. Presses then
    // fall through the plate to the view, whose mouseDown() sets the key.
    bool clicks = true, childClicks = true;
    view.namePlate.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks || childClicks);
}

TEST_F(PedalViewTest, KeySetBlinksBothLedsTwice)
{
    // The two LEDs start in opposite states, so the blink has to force one dark and the other lit.
    setPlain("bypass", 0.0f);  // the effect is on: BYPASS lit
    setPlain("freeze", 0.0f);  // FREEZE dark
    setPicture(64.0f, 0);
    view.tick(0.0f);
    view.mouseDown(mouseEvent(view, { 230.0f, 526.0f }));

    // blinkLeft after each step: 0.7 lit, 0.5 dark, 0.3 lit, 0.1 dark, then the LEDs show the state again.
    const struct
    {
        float step;
        // Each phase lasts 0.2 s of the 0.8 s. The first step is only half as long, which puts
        // every reading in the middle of a phase, away from rounding at its edges.
        bool both;
    } steps[] = { { 0.1f, true }, { 0.2f, false }, { 0.2f, true }, { 0.2f, false } };
    for (const auto& s : steps)
    {
        view.tick(s.step);
        const auto image = uitest::paintImage(view);
        EXPECT_EQ(lit(image, bypassLedCentre), s.both) << view.blinkLeft;
        EXPECT_EQ(lit(image, freezeLedCentre), s.both) << view.blinkLeft;
    }
    view.tick(0.2f);
    // The last step is longer than the 0.1 s left, and the remainder must stop at exactly 0 and
    // not go negative.
    EXPECT_EQ(view.blinkLeft, 0.0f);
    const auto image = uitest::paintImage(view);
    EXPECT_TRUE(lit(image, bypassLedCentre));
    EXPECT_FALSE(lit(image, freezeLedCentre));
}

TEST(PedalKnobFrames, ValueTimes80RoundedHalvesToEven)
{
    // For example 1.5 / 80 gives 1.5 and goes up to 2, while 2.5 / 80 gives 2.5 and goes down to
    // 2. Values outside 0..1 are held to the end frames, 0 and 80.
    const std::pair<float, int> cases[] = { { 0.0f, 0 },          { 1.0f, 80 },         { 0.5f, 40 },
                                            { 0.5f / 80.0f, 0 },  { 1.5f / 80.0f, 2 },  { 2.5f / 80.0f, 2 },
                                            { 79.5f / 80.0f, 80 }, { -0.2f, 0 },         { 1.3f, 80 } };
    for (const auto& [value, frame] : cases)
        EXPECT_EQ(NimbetUI::pedalPositions::knobFrame(value), frame) << value;
}

TEST_F(PedalViewTest, KnobFramesAreDrawnWhereTheLayoutSays)
{
    // Neighbouring areas overlap: the first ends at x 60 + 153 = 213, while the second begins at
    // 170.
    const juce::Rectangle<int> expected[] = { { 60, 74, 153, 157 },  { 170, 74, 152, 157 },
                                              { 279, 74, 152, 157 }, { 60, 228, 153, 156 },
                                              { 170, 228, 152, 156 }, { 279, 228, 152, 156 } };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(NimbetUI::PedalView::knobFrameArea(i), expected[i]);
        // A knob's repaint area covers its drawn frame and its clickable bounds together.
        EXPECT_EQ(view.knobArea(i), expected[i].getUnion(view.pedalKnobs[static_cast<size_t>(i)]->getBounds()));
    }
}

TEST_F(PedalViewTest, TurningOneKnobChangesPixelsOnlyInItsArea)
{
    // Knob 4 is tested too because its parameter depends on the current moon.
    for (const int knob : { 0, 4 })
    {
        auto* parameter = view.pedalKnobs[static_cast<size_t>(knob)]->findParameter();
        parameter->setValueNotifyingHost(0.1f);
        const auto before = uitest::paintImage(view);
        parameter->setValueNotifyingHost(0.9f);
        const auto after = uitest::paintImage(view);

        const auto area = view.knobArea(knob);
        int changedInside = 0, changedOutside = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt(x, y) != after.getPixelAt(x, y))
                    (area.contains(x, y) ? changedInside : changedOutside) += 1;
        // Guards against a knob that isn't redrawn at all, which would also change nothing
        // outside.
        EXPECT_GT(changedInside, 100) << "knob " << knob;
        EXPECT_EQ(changedOutside, 0) << "knob " << knob;
    }
}

TEST_F(PedalViewTest, FirstTickRepaintsEverythingOnceThenOnlyChanges)
{
    // Every area a repaint asks for, as the view hands it on: a component tells its cached image first.
    view.setVisible(true);
    // The view must be visible first, because JUCE drops the repaints of a hidden component.
    auto* log = new testing_support::RepaintLog(
        { 0, 0, NimbetUI::PedalView::viewWidth, NimbetUI::PedalView::viewHeight });
    view.setCachedComponentImage(log); // the view owns it
    log->areas.clear();                // installing it repainted the whole view
    // Counts exact matches only, so a larger repaint that merely covers the area doesn't count.
    const auto times = [log](juce::Rectangle<int> area) {
        return std::count(log->areas.begin(), log->areas.end(), area);
    };

    // The first tick repaints every knob, switch and LED once, and nothing else.
    view.tick(0.0f);
    std::vector<juce::Rectangle<int>> everything;
    for (int i = 0; i < (int) view.pedalKnobs.size(); ++i)
        everything.push_back(view.knobArea(i));
    for (const auto& toggle : view.pedalToggles)
        everything.push_back(toggle->getBounds());
    everything.push_back({ 92, 565, 58, 59 });  // the bypass LED
    everything.push_back({ 310, 565, 58, 59 }); // the freeze LED
    for (const auto& area : everything)
        EXPECT_EQ(times(area), 1) << area.toString();
    // With each expected area found once, an equal total leaves no room for any other repaint.
    EXPECT_EQ(log->areas.size(), everything.size());
    for (const auto& knob : view.pedalKnobs)
    {
        // The shown values are what a later tick compares with, so they must match what was just
        // repainted.
        EXPECT_EQ(knob->shownParameter, knob->findParameter());
        EXPECT_FLOAT_EQ(knob->shownValue, knob->findParameter()->getValue());
    }
    for (const auto& toggle : view.pedalToggles)
        EXPECT_EQ(toggle->shownPosition, toggle->currentPosition());

    // Nothing changed: nothing is repainted.
    log->areas.clear();
    view.tick(0.03f);
    EXPECT_TRUE(log->areas.empty());

    // The MOON switch turns to the deep moon, whose amount the MOON knob then shows: those two areas only.
    setMoons(false, false, false);
    // The selection is a plain member and not a parameter, so tick() has to notice the change by
    // itself.
    processor.selectedMoon = 2;
    view.tick(0.03f);
    EXPECT_EQ(view.pedalKnobs[4]->shownParameter, processor.parameters.getParameter("deep"));
    EXPECT_EQ(view.pedalToggles[0]->shownPosition, 2);
    EXPECT_EQ(times(view.knobArea(4)), 1);
    EXPECT_EQ(times(view.pedalToggles[0]->getBounds()), 1);
    EXPECT_EQ(log->areas.size(), 2u);

    // This deletes the log, so neither it nor the counting lambda may be used after this line.
    view.setCachedComponentImage(nullptr);
}
