// The scene view's frame values: the key the ring shows, bypass fade, freeze ripple, tail, massive amount,
// scope rings and stars.
#include "Hero.h"
#include "Params.h"
#include "PluginProcessor.h"
#include "RepaintLog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct HeroFrameTest : ::testing::Test
{
    HeroFrameTest() { hero.setSize(1268, 540); }

    // Takes the value in the parameter's own units and converts it to the 0 to 1 range that
    // setValueNotifyingHost expects. The id must belong to the processor, since the pointer is
    // used as it comes.
    void setPlain(const juce::String& id, float plain)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }

    // Runs a frame's first two steps: the view takes the picture, then moves its state on by dt.
    // Tests that also need finishFrame call it themselves.
    void frame(float dt = 1.0f / 30.0f)
    {
        hero.takePicture(picture, dt);
        hero.advance(dt);
    }

    // Declared before hero because hero is built from it and members are destroyed in reverse
    // order, so the processor outlives the view.
    NimbetProcessor processor;
    NimbetUI::Hero hero { processor };
    Nimbet::EnginePicture picture;
};
} // namespace

TEST_F(HeroFrameTest, KeyTheRingShows)
{
    struct Case
    {
        const char* what;
        bool autoOn, chords;
        int root, scale, picksFor, pickBits;
        int shownRoot, shownScale, mask;
    };
    // With scale 1 the picks count when picksFor is 2 and not when it is 3. Bit i then lands on
    // (root + i) mod 12: root 11 with bits 0 and 2 gives 11 and 13 mod 12 = 1. A mask of -1 stands
    // for the whole key.
    const Case cases[] = {
        { "picks on D rotate to pitch classes", false, false, 2, 1, 2, (1 << 0) | (1 << 4), 2, 1, (1 << 2) | (1 << 6) },
        { "picks rotate round the octave", false, false, 11, 1, 2, (1 << 0) | (1 << 2), 11, 1, (1 << 11) | (1 << 1) },
        { "picks for another scale are ignored", false, false, 2, 1, 3, 1, 2, 1, -1 },
        { "no picks set: the whole key", false, false, 2, 1, 2, 0, 2, 1, -1 },
        { "chords: the whole key", false, true, 2, 1, 2, 1, 2, 1, -1 },
        { "All notes shows root C", false, false, 7, 0, 0, 0, 0, 0, -1 },
        { "Auto shows the found key", true, false, 7, 1, 2, 1, 9, 2, -1 },
    };
    // The found key differs from each row's own root and scale, so only the Auto row can show 9
    // and 2.
    picture.keyRoot = 9;
    picture.keyScale = 2;
    for (const auto& c : cases)
    {
        setPlain("keyAuto", c.autoOn ? 1.0f : 0.0f);
        setPlain("chords", c.chords ? 1.0f : 0.0f);
        setPlain("keyRoot", (float) c.root);
        setPlain("keyScale", (float) c.scale);
        setPlain("picksFor", (float) c.picksFor);
        // The picks that are off are written too, so none stays on from the row before.
        for (int i = 0; i < 12; ++i)
            setPlain(Params::pickId(i), (c.pickBits >> i) & 1 ? 1.0f : 0.0f);
        frame();
        EXPECT_EQ(hero.shownRoot, c.shownRoot) << c.what;
        EXPECT_EQ(hero.shownScale, c.shownScale) << c.what;
        EXPECT_EQ(hero.pickMask, c.mask) << c.what;
        EXPECT_EQ(hero.chordsOn, c.chords) << c.what;
        EXPECT_EQ(hero.autoKey, c.autoOn) << c.what;
    }
}

TEST_F(HeroFrameTest, BypassFreezeTailAndMassive)
{
    setPlain("bypass", 1.0f);
    // Thirty frames of 0.1 s make 3 s. The fade eases at 4 per second, hence 1 - exp(-12), while
    // bypassTime just counts seconds.
    for (int i = 0; i < 30; ++i)
        frame(0.1f);
    EXPECT_NEAR(hero.bypassFade, 1.0f - std::exp(-12.0f), 1.0e-4f);
    EXPECT_NEAR(hero.bypassTime, 3.0f, 1.0e-4f);
    setPlain("bypass", 0.0f);
    frame(0.1f);
    EXPECT_EQ(hero.bypassTime, 0.0f);

    // Freeze engaged by a click starts its ripple there; engaged otherwise, at the centre.
    hero.freezeClick = juce::Point<float>(700.0f, 300.0f);
    setPlain("freeze", 1.0f);
    frame(0.05f);
    EXPECT_TRUE(hero.freezeOn);
    // The age already includes the frame in which freeze came on.
    EXPECT_NEAR(hero.freezeAge, 0.05f, 1.0e-6f);
    EXPECT_EQ(hero.freezeOrigin, juce::Point<float>(700.0f, 300.0f));
    EXPECT_FALSE(hero.freezeClick.has_value());
    setPlain("freeze", 0.0f);
    // The view must see a frame with freeze off, or the next 1 would not count as switching on.
    // The click is used up by now, so the ripple falls back to the centre, x = 1268 / 2.
    frame();
    setPlain("freeze", 1.0f);
    frame();
    EXPECT_EQ(hero.freezeOrigin, juce::Point<float>(634.0f, 262.0f));

    setPlain("bloom", 0.5f);
    setPlain("massive", 1.0f);
    for (int i = 0; i < 60; ++i)
        frame(0.1f);
    EXPECT_NEAR(hero.tailSeconds, 0.25f * 16.0f + 2.0f + 8.0f, 1.0e-4f);
    EXPECT_NEAR(hero.massiveAmount, 1.0f, 1.0e-3f);
}

TEST_F(HeroFrameTest, PeakHoldsFallAfterOneAndAHalfSeconds)
{
    hero.meterHold[0] = { 0.8f, 0.0f };
    // Fourteen frames reach 1.4 s, just short of the hold. Ten more reach 2.4 s, by when the value
    // must be down to about 0.3.
    for (int i = 0; i < 14; ++i)
        frame(0.1f);
    EXPECT_FLOAT_EQ(hero.meterHold[0].value, 0.8f);
    for (int i = 0; i < 10; ++i)
        frame(0.1f);
    EXPECT_NEAR(hero.meterHold[0].value, 0.8f - 0.5f, 0.06f);
}

TEST_F(HeroFrameTest, ScopeRingClosesAndAges)
{
    // A square wave of height 0.5: once scopeScale has eased to 0.5, dividing by it makes the
    // ring's halves 1 and -1. Points 40 and 140 lie well inside their halves.
    for (int i = 0; i < 192; ++i)
        picture.scope[i] = i < 96 ? 0.5f : -0.5f;
    for (int i = 0; i < 40; ++i)
        frame();
    EXPECT_NEAR(hero.scopeScale, 0.5f, 0.01f);
    EXPECT_NEAR(hero.scopeLevel, 1.0f, 0.03f);
    EXPECT_NEAR(hero.scopeRing[40], 1.0f, 0.02f);
    EXPECT_NEAR(hero.scopeRing[140], -1.0f, 0.02f);
    EXPECT_GT(hero.scopeRing[191], 0.5f); // the last points blend towards the first so the ring closes
    EXPECT_EQ(hero.frameCount, 40);
    EXPECT_NE(hero.scopeRingOld[40], 0.0f);

    const float angle = hero.stars.front().angle;
    hero.finishFrame(0.1f);
    EXPECT_NEAR(hero.stars.front().angle, angle - 0.0011f, 1.0e-6f);
}

// With the grains panel open, a frame repaints the view (which holds the panel) and no knob on its own; a
// knob's face is made again only when its look changes, here SPEED's as GLIDE switches.
TEST_F(HeroFrameTest, GrainsKnobsAreRedrawnOnlyWhenTheirLookChanges)
{
    picture.hasSample = true;
    hero.setVisible(true);
    hero.grains.setVisible(true);
    ASSERT_EQ(hero.grains.knobs.size(), 8u);
    juce::Image image(juce::Image::ARGB, 1268, 540, true);
    const auto paintFrame = [&] {
        frame();
        hero.finishFrame(1.0f / 30.0f);
        juce::Graphics g(image);
        hero.paintEntireComponent(g, true);
    };
    paintFrame();

    // The component owns the log it is given and deletes it when another image, or nullptr, is
    // set, so the raw pointers are good only until then.
    auto* heroLog = new testing_support::RepaintLog(hero.getLocalBounds());
    hero.setCachedComponentImage(heroLog);
    std::vector<testing_support::RepaintLog*> knobLogs;
    for (auto& knob : hero.grains.knobs)
    {
        knobLogs.push_back(new testing_support::RepaintLog(knob->getLocalBounds()));
        knob->setCachedComponentImage(knobLogs.back());
    }
    // Installing a log repaints its component once.
    heroLog->areas.clear();
    for (auto* log : knobLogs)
        log->areas.clear();
    // Every frame's repaint of the view takes in the whole panel, which its knobs rely on.
    for (int i = 0; i < 3; ++i)
    {
        heroLog->areas.clear();
        frame();
        hero.finishFrame(1.0f / 30.0f);
        // The view may repaint in several pieces, so their union is what has to cover the panel.
        juce::RectangleList<int> repainted;
        for (const auto& area : heroLog->areas)
            repainted.add(area);
        EXPECT_TRUE(repainted.containsRectangle(hero.grains.getBounds())) << repainted.getBounds().toString();
    }
    for (const auto* log : knobLogs)
        EXPECT_TRUE(log->areas.empty()) << log->areas.size();
    hero.setCachedComponentImage(nullptr);
    for (auto& knob : hero.grains.knobs)
        knob->setCachedComponentImage(nullptr);

    // The first paint built this face once or more. An unchanged frame must add no build, and
    // switching glide must add exactly one.
    const int speedBuilds = hero.grains.knobs[5]->cache.builds();
    ASSERT_GT(speedBuilds, 0);
    paintFrame();
    EXPECT_EQ(hero.grains.knobs[5]->cache.builds(), speedBuilds);
    setPlain("glide", 1.0f);
    paintFrame();
    EXPECT_EQ(hero.grains.knobs[5]->cache.builds(), speedBuilds + 1);
    EXPECT_TRUE(hero.grains.isVisible());
}
