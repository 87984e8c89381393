// The scene replays exactly for the same inputs and grows no storage while it runs.
#include "NimbetScene.h"
#include "SceneTestSupport.h"
#include "StepAndDrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using NimbetUI::NimbetScene;
using namespace scenetest;

namespace
{
// Frame k of a script that plays notes of changing strength, moves the mouse, switches moons and freezes.
NimbetScene::Input scripted(int k)
{
    // The degree moves on every 40 frames and wraps after 280. Strength stays between 0.4 and 1.0,
    // above the 0.05 that note() needs to name a loudest degree: frame 100 plays degree 2 at about
    // 0.98.
    auto input = note((k / 40) % 7, 0.4f + 0.6f * std::abs(std::sin(0.05f * (float) k)));
    // Silence replaces the whole input, so this has to come before the moons, phases and pointer
    // are set, or it would wipe them.
    if (k % 90 > 70)
        input = silence();
    if (k > 120)
        allMoonsBusy(input);
    input.picture.echoPhase = 0.01f * (float) k;
    input.picture.shimmerPhase = -0.02f * (float) k;
    input.picture.deepPhase = 0.015f * (float) k;
    input.picture.ghostPhase = 0.03f * (float) k;
    // Frames 300 to 359 are frozen with the freeze voices off, frames 360 to 419 with them on, so
    // both states are replayed.
    input.freeze = k >= 300 && k < 420;
    input.picture.freezeVoicesOn = k >= 360 && k < 420;
    input.massiveAmount = k > 450 ? 0.8f : 0.0f;
    if (k % 200 < 150)
        input.pointer = juce::Point<int>((int) (250.0f * std::cos(0.03f * (float) k)), (int) (180.0f * std::sin(0.03f * (float) k)));
    return input;
}

// Lights two layers from the scene as painting would: particles into a plain one, flows' degrees into a
// persistent disc.
void paint(NimbetScene& scene)
{
    scene.haloLayer.setUp({ -634.0f, -262.0f, 1268.0f, 540.0f }, 0.5f, NimbetScene::Layer::none);
    scene.trailLayer.setUp({ -226.0f, -226.0f, 452.0f, 502.0f }, 0.5f, NimbetScene::Layer::disc);
    scene.trailLayer.persistence = 0.8f;
    for (const auto& p : scene.particles)
        scene.haloLayer.stamp(p.pos.x, p.pos.y, 6.0f * p.size, scene.noteColour(p.degree), 0.5f);
    for (const auto& w : scene.wisps)
        scene.trailLayer.stamp(w.pos.x * 0.5f, w.pos.y * 0.5f, w.length * 0.2f, w.colour, w.brightness);
    scene.haloLayer.toImage();
    scene.trailLayer.toImage();
}

// Flattens the particles in pool order, 24 floats each, so one exact comparison covers values,
// count and order. A mismatch at index 50 is particle 2's settle (50 = 2 * 24 + 2). A field left
// out of the list is not compared.
std::vector<float> particleValues(const NimbetScene& scene)
{
    std::vector<float> v;
    for (const auto& p : scene.particles)
        v.insert(v.end(), { (float) p.flying, (float) p.glint, p.settle, p.jitter, p.pos.x, p.pos.y, p.depth, p.radius,
                            p.angle, p.lift, p.fade, (float) p.degree, p.age, p.life, p.size, p.twinkle, p.phase,
                            p.speed, p.flightFrom.x, p.flightFrom.y, p.flightTo.x, p.flightTo.y, p.flight,
                            p.flightTime });
    return v;
}

std::vector<float> ringValues(const NimbetScene& scene)
{
    std::vector<float> v;
    for (const auto& f : scene.flows)
        v.insert(v.end(), { f.grow, f.growRate, f.sway, f.size, f.twinkle, f.twinklePhase, (float) f.degree,
                            f.orbitAngle, f.orbitRadius, f.launchRadius, f.age, f.life });
    // The moons are walked in a fixed order, as their rises are appended with nothing to mark
    // where one moon's end.
    for (const auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
        for (const auto& r : moon->rises)
            v.insert(v.end(), { r.grow, r.growRate, r.sway, r.size, r.twinkle, r.twinklePhase, (float) r.degree,
                                r.orbitAngle, r.age, r.life, r.orbitRadius, r.launchRadius, (float) r.floats });
    for (const auto& w : scene.wisps)
        v.insert(v.end(), { w.pos.x, w.pos.y, w.vel.x, w.vel.y, w.length, w.growth, w.age, w.life, w.brightness,
                            w.phase, w.colour.red, w.colour.green, w.colour.blue, (float) w.front });
    for (const auto& r : scene.rays)
        v.insert(v.end(), { r.angle, r.level, r.bend.x, r.bend.y });
    return v;
}

// Both images must have the same size, since the bounds come from `a` alone.
bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

// The two scenes take turns on each frame, so state shared between them, such as a common random
// generator, would show up as a difference.
TEST(SceneReplay, SameScriptedFramesGiveTheSameScene)
{
    NimbetScene first, second;
    for (int k = 0; k < 600; ++k)
    {
        const auto input = scripted(k);
        first.update(input, frame);
        paint(first);
        second.update(input, frame);
        paint(second);
    }
    // Two empty pools would compare equal and prove nothing, so the test stops here if nothing was
    // spawned.
    ASSERT_FALSE(first.particles.empty());
    ASSERT_FALSE(first.flows.empty());
    EXPECT_EQ(particleValues(first), particleValues(second));
    EXPECT_EQ(ringValues(first), ringValues(second));
    EXPECT_EQ(first.haloLayer.rgb, second.haloLayer.rgb);
    EXPECT_EQ(first.trailLayer.rgb, second.trailLayer.rgb);
    EXPECT_TRUE(sameImage(first.haloLayer.image, second.haloLayer.image));
    EXPECT_TRUE(sameImage(first.trailLayer.image, second.trailLayer.image));
}

TEST(SceneReplay, PoolsNeverMoveWhileTheSceneRuns)
{
    NimbetScene scene;
    // Taken before the first update: a vector that outgrows its capacity reallocates and its
    // data() changes, so room must be reserved by construction.
    const void* pools[] = { scene.particles.data(), scene.flows.data(), scene.wisps.data(),
                            scene.shimmerMoon.rises.data(), scene.deepMoon.rises.data(), scene.ghostMoon.rises.data() };
    auto input = note(2);
    input.glitter = input.bloom = 1.0f;
    allMoonsBusy(input);
    // 30 seconds in steps of 0.1 make 300 updates.
    run(scene, input, 30.0f, 0.1f);
    // Shows that the particle pool really came close to its limit; a barely filled one would not
    // test the reserve.
    EXPECT_GT((int) scene.particles.size(), NimbetScene::maxParticles - 50);
    const void* after[] = { scene.particles.data(), scene.flows.data(), scene.wisps.data(),
                            scene.shimmerMoon.rises.data(), scene.deepMoon.rises.data(), scene.ghostMoon.rises.data() };
    for (size_t i = 0; i < std::size(pools); ++i)
        EXPECT_EQ(pools[i], after[i]) << "pool " << i;
}

// The scene steps its particles, flows, rises and wisps and drops the ended ones in one pass: what is left,
// and in what order, is what stepping them and erasing each ended one on the spot leaves.
TEST(SceneReplay, SteppingAndDroppingLeavesWhatErasingEachEndedOneLeaves)
{
    struct Item
    {
        int id;
        int steps = 0;
    };
    // Bit i set means item i ends: none, all ten, the even ids, the odd ids, only the first, only
    // the last, a run in the middle (4 to 7), and both ends (0 to 3, 8 and 9).
    const unsigned endedPatterns[] = { 0x000u, 0x3ffu, 0x155u, 0x2aau, 0x001u, 0x200u, 0x0f0u, 0x30fu };
    for (const unsigned ended : endedPatterns)
    {
        std::vector<Item> items, erased;
        for (int i = 0; i < 10; ++i)
            items.push_back({ i });
        erased = items;
        // Returns true to keep the item. It goes by id, not position, so the answer holds after
        // items shift: with 0x155, id 2 gives 0x55 & 1 = 1 and is dropped.
        const auto step = [ended](Item& item) {
            ++item.steps;
            return ((ended >> item.id) & 1u) == 0;
        };
        NimbetUI::stepAndDrop(items, step);
        // Runs backwards, so an erase shifts only items already stepped and none is skipped.
        for (int index = (int) erased.size() - 1; index >= 0; --index)
            if (! step(erased[(size_t) index]))
                erased.erase(erased.begin() + index);
        ASSERT_EQ(items.size(), erased.size()) << std::hex << ended;
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(items[i].id, erased[i].id) << std::hex << ended;
            // A survivor skipped during compaction would show 0 here, one visited again after
            // moving 2.
            EXPECT_EQ(items[i].steps, 1) << std::hex << ended;
        }
    }
}
