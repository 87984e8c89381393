// The scene view's hit tests and mouse handling: moons hovered, pressed, dragged and reset, note dots
// picked, bottom-row switches and the freeze click on the nimbet.
#include "Hero.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Point = juce::Point<float>;
// The orbit angle nearest the viewer: a moon 0.1 away from it lies behind one sitting exactly
// here, and the negative angle is behind the nimbet.
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Calls the mouse handlers directly with hand-made events, so no window or real pointer is
// involved. gtest builds a new fixture for each test, so parameters, scene and `selected` start
// afresh.
struct HeroMouseTest : ::testing::Test
{
    HeroMouseTest()
    {
        // The literal coordinates in the tests hold for this size only; x = 634, for instance, is
        // the middle of 1268.
        hero.setSize(1268, 540);
        hero.onMoonSelect = [this](int moon) { selected.push_back(moon); };
    }

    // Puts moon 0..3 at orbit angle `angle` with the given presence and full level.
    void setMoon(int moon, float angle, float presence)
    {
        // Writes the scene's fields directly. Moon 0 has flat echo fields, the others a struct
        // each, and an index other than 0, 1 or 2 lands on the ghost moon.
        auto& s = hero.scene;
        if (moon == 0)
        {
            s.echoAngle = angle;
            s.echoPresence = presence;
            s.echoLevel = 1.0f;
            return;
        }
        auto& m = moon == 1 ? s.shimmerMoon : moon == 2 ? s.deepMoon : s.ghostMoon;
        m.angle = angle;
        m.presence = presence;
        m.level = 1.0f;
    }

    // `p` is where the pointer is now and `down` where the press began. `dragged` becomes JUCE's
    // moved-since-press flag; it is passed in, not worked out from the distance.
    juce::MouseEvent event(Point p, Point down, int clicks = 1, bool dragged = false,
                           juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(source, p, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                &hero, &hero, now, down, now, clicks, dragged);
    }

    void click(Point p, int clicks = 1)
    {
        hero.mouseDown(event(p, p, clicks));
        hero.mouseUp(event(p, p, clicks));
    }

    // Negative `dy` drags upwards. The way is split into four moves, so -200 visits -50, -100,
    // -150 and -200 before the release at the last point. The moved flag is set even for tiny
    // distances.
    void drag(Point from, float dy, bool shift = false)
    {
        const auto mods = shift ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier
                                                     | juce::ModifierKeys::shiftModifier)
                                : juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        hero.mouseDown(event(from, from, 1, false, mods));
        const Point to { from.x, from.y + dy };
        for (int step = 1; step <= 4; ++step)
            hero.mouseDrag(event({ from.x, from.y + dy * (float) step / 4.0f }, from, 1, true, mods));
        hero.mouseUp(event(to, from, 1, true, mods));
    }

    // On the host's 0..1 scale, whereas raw() reads the parameter in its own range, such as 2 for
    // `picksFor`.
    float normalised(const char* id) { return processor.parameters.getParameter(id)->getValue(); }

    void setNormalised(const char* id, float v) { processor.parameters.getParameter(id)->setValueNotifyingHost(v); }

    float raw(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    // Must stay declared before `hero`, which is built on it and still writes to its `hoverMoon`
    // while being destroyed.
    NimbetProcessor processor;
    NimbetUI::Hero hero { processor };
    std::vector<int> selected;
};
} // namespace

TEST_F(HeroMouseTest, HitTests)
{
    struct MoonSet
    {
        int moon;
        float angle, presence;
    };
    struct Case
    {
        const char* what;
        std::vector<MoonSet> moons;
        int probeBetween[2]; // probe half-way between these two moons (or at the first when both equal)
        int expected;
    };
    // Moons 0.1 apart overlap at the probe, so depth decides the hit. The second and third cases
    // swap the depths to show that the index matters only on a tie. Presences of 0.02 and 0.03
    // count as hidden, even in front.
    const Case cases[] = {
        { "a lone moon", { { 0, halfPi, 1.0f } }, { 0, 0 }, 0 },
        { "the front moon wins", { { 0, halfPi - 0.1f, 1.0f }, { 2, halfPi, 1.0f } }, { 0, 2 }, 2 },
        { "the front moon wins whatever its index", { { 0, halfPi, 1.0f }, { 2, halfPi - 0.1f, 1.0f } }, { 0, 2 }, 0 },
        { "equal depths keep the lower index", { { 0, halfPi, 1.0f }, { 2, halfPi, 1.0f } }, { 0, 2 }, 0 },
        { "a hidden moon is ignored", { { 0, halfPi, 0.02f }, { 2, halfPi - 0.1f, 1.0f } }, { 0, 2 }, 2 },
        { "a hidden moon alone is not hit", { { 2, halfPi, 0.03f } }, { 2, 2 }, -1 },
        { "a moon behind the nimbet is hit too", { { 3, -halfPi, 1.0f } }, { 3, 3 }, 3 },
    };
    for (const auto& c : cases)
    {
        // Hides all four moons first, so that none left by the previous case can be hit.
        for (int m = 0; m < 4; ++m)
            setMoon(m, 0.0f, 0.0f);
        for (const auto& m : c.moons)
            setMoon(m.moon, m.angle, m.presence);
        const auto a = hero.placement(c.probeBetween[0]).position, b = hero.placement(c.probeBetween[1]).position;
        EXPECT_EQ(hero.moonAt((a + b) / 2.0f), c.expected) << c.what;
    }

    for (int m = 0; m < 4; ++m)
        setMoon(m, 0.0f, 0.0f);
    EXPECT_EQ(hero.moonAt({ 634.0f, 262.0f }), -1);
    // Indices outside 0..3 fall back to "ghost".
    const std::pair<int, const char*> ids[] = { { 0, "echo" }, { 1, "shimmer" }, { 2, "deep" }, { 3, "ghost" },
                                                { 7, "ghost" }, { -1, "ghost" } };
    for (const auto& [moon, id] : ids)
        EXPECT_EQ(hero.moonParameter(moon), id) << moon;
}

TEST_F(HeroMouseTest, NoteDotsWithinFourteenPixels)
{
    // The radius is inclusive: 14.0 px still hits and 14.1 px misses. Chord mode or a hovered moon
    // blocks the dots altogether.
    const auto dot = NimbetUI::heroGeometry::notePosition(5);
    EXPECT_EQ(hero.noteAt(dot), 5);
    EXPECT_EQ(hero.noteAt({ dot.x + 14.0f, dot.y }), 5);
    EXPECT_EQ(hero.noteAt({ dot.x + 14.1f, dot.y }), -1);
    hero.chordsOn = true;
    EXPECT_EQ(hero.noteAt(dot), -1);
    // Chords go off again so that the hovered moon alone must explain the next -1.
    hero.chordsOn = false;
    hero.hoverMoon = 2;
    EXPECT_EQ(hero.noteAt(dot), -1);
}

TEST_F(HeroMouseTest, DraggingAMoonSetsItsAmount)
{
    setMoon(0, halfPi, 1.0f);
    const auto moon = hero.placement(0).position;

    setNormalised("echo", 0.0f);
    // 200 px cover the whole range, counted from the value at the press: up 200 takes 0 to 1, then
    // down 100 takes 1 to 0.5. A real drag does not select the moon.
    drag(moon, -200.0f);
    EXPECT_FLOAT_EQ(normalised("echo"), 1.0f);
    EXPECT_TRUE(selected.empty());

    drag(moon, 100.0f);
    EXPECT_FLOAT_EQ(normalised("echo"), 0.5f);

    setNormalised("echo", 0.0f);
    // Shift makes the drag five times finer, 1000 px for the whole range: 200 px give 0.2, and the
    // next 800 px add 0.8.
    drag(moon, -200.0f, true);
    EXPECT_NEAR(normalised("echo"), 0.2f, 1.0e-6f);
    drag(moon, -800.0f, true);
    EXPECT_FLOAT_EQ(normalised("echo"), 1.0f);

    // A press released within the dead zone selects the moon and leaves its amount.
    setNormalised("echo", 0.3f);
    // Without the dead zone, 2.4 px would add 2.4 / 200 = 0.012, far beyond the tolerance below.
    drag(moon, -2.4f);
    EXPECT_NEAR(normalised("echo"), 0.3f, 1.0e-6f);
    EXPECT_EQ(selected, std::vector<int>({ 0 }));
    EXPECT_EQ(processor.hoverMoon.load(), 0);

    // A double-click resets the amount.
    hero.mouseDoubleClick(event(moon, moon, 2));
    auto* echo = processor.parameters.getParameter("echo");
    EXPECT_FLOAT_EQ(echo->getValue(), echo->getDefaultValue());
}

TEST_F(HeroMouseTest, RowClicksToggleTheFiveSwitches)
{
    const char* switches[] = { "echoOn", "shimmerOn", "deepOn", "ghostOn", "freeze" };
    for (int i = 0; i < 5; ++i)
    {
        // The middle of a cell 116 px wide, the first starting at x = 344: the centres run from
        // 402 to 866.
        const Point cell { 344.0f + 116.0f * (float) i + 58.0f, 506.0f };
        const bool before = raw(switches[i]) >= 0.5f;
        click(cell);
        EXPECT_EQ(raw(switches[i]) >= 0.5f, ! before) << switches[i];
        click(cell);
        EXPECT_EQ(raw(switches[i]) >= 0.5f, before) << switches[i];
    }
    // Both clicks on a moon's cell also select that moon, whichever way the switch goes; the
    // freeze cell selects nothing.
    EXPECT_EQ(selected, std::vector<int>({ 0, 0, 1, 1, 2, 2, 3, 3 }));
}

TEST_F(HeroMouseTest, NimbetClicksFreeze)
{
    const Point inside { 700.0f, 300.0f };
    setNormalised("freeze", 0.0f);

    // A double-click: the first click toggles, the second and the double-click do nothing.
    click(inside, 1);
    // JUCE calls mouseDoubleClick after the second release, and this order is kept. A second
    // toggle would leave freeze off again.
    click(inside, 2);
    hero.mouseDoubleClick(event(inside, inside, 2));
    EXPECT_GE(raw("freeze"), 0.5f);
    ASSERT_TRUE(hero.freezeClick.has_value());
    EXPECT_EQ(*hero.freezeClick, inside);

    // A click that moved toggles nothing.
    hero.mouseDown(event(inside, inside));
    hero.mouseUp(event({ 740.0f, 300.0f }, inside, 1, true));
    EXPECT_GE(raw("freeze"), 0.5f);

    // Cleared by hand, so that a value found after the next click could only come from switching
    // off.
    hero.freezeClick.reset();
    click(inside);
    EXPECT_LT(raw("freeze"), 0.5f);
    EXPECT_FALSE(hero.freezeClick.has_value()); // only switching on marks the ripple's origin

    click({ 634.0f, 262.0f + 197.0f }); // outside the nimbet, above the bottom row
    EXPECT_LT(raw("freeze"), 0.5f);
}

TEST_F(HeroMouseTest, NoteDotClickPicksNotes)
{
    setNormalised("keyAuto", 0.0f);
    hero.shownRoot = 0;
    hero.shownScale = 1;
    // The first pick starts from the shown scale: note 0 belongs to it and is on, note 3 does not
    // and stays off, and the clicked note 1 is added.
    click(NimbetUI::heroGeometry::notePosition(1));
    EXPECT_EQ(hero.clickedNote, 1);
    EXPECT_EQ(juce::roundToInt(raw("picksFor")), 2);
    EXPECT_GE(raw("pick1"), 0.5f);
    EXPECT_GE(raw("pick0"), 0.5f);
    EXPECT_LT(raw("pick3"), 0.5f);

    // Back to exactly the scale: the whole key rings again.
    click(NimbetUI::heroGeometry::notePosition(1));
    EXPECT_EQ(juce::roundToInt(raw("picksFor")), 0);
}

TEST_F(HeroMouseTest, HoverFollowsTheMouseAndIsForgotten)
{
    setMoon(1, halfPi, 1.0f);
    const auto moon = hero.placement(1).position;
    // The hovered moon is held twice, in the view and in the processor, and the two must agree.
    hero.mouseMove(event(moon, moon));
    EXPECT_EQ(hero.hoverMoon, 1);
    EXPECT_EQ(processor.hoverMoon.load(), 1);

    // While pressed the moon stays hovered when the mouse leaves.
    hero.mouseDown(event(moon, moon));
    hero.mouseExit(event({ -5.0f, -5.0f }, moon, 1, true));
    EXPECT_EQ(processor.hoverMoon.load(), 1);
    // The release happens off the moon, so the hover held during the press ends here.
    hero.mouseUp(event({ -5.0f, -5.0f }, moon, 1, true));
    EXPECT_EQ(processor.hoverMoon.load(), -1);

    hero.mouseMove(event(moon, moon));
    hero.mouseExit(event({ -5.0f, -5.0f }, moon));
    EXPECT_EQ(hero.hoverMoon, -1);
    EXPECT_EQ(processor.hoverMoon.load(), -1);
}

// Does without the fixture because the scene must die while the processor lives on; the inner
// block ends the scene first.
TEST(HeroLifetime, DeletingTheSceneForgetsTheHoveredMoon)
{
    NimbetProcessor processor;
    {
        NimbetUI::Hero hero(processor);
        hero.setSize(1268, 540);
        hero.scene.deepMoon.angle = halfPi;
        hero.scene.deepMoon.presence = 1.0f;
        const auto moon = hero.placement(2).position;
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        hero.mouseMove(juce::MouseEvent(source, moon, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &hero, &hero, now, moon, now, 0,
                                        false));
        // Makes sure a hover was really stored, since otherwise the final -1 would prove nothing.
        ASSERT_EQ(processor.hoverMoon.load(), 2);
    }
    EXPECT_EQ(processor.hoverMoon.load(), -1);
}
