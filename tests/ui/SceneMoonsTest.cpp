// The scene's moon rings and wisps: presence, turning directions, launch at the moon's rim, caps and frozen wisps.
#include "NimbetScene.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using NimbetUI::NimbetScene;
using namespace scenetest;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

NimbetScene::Input busyMoons()
{
    auto input = note(0);
    allMoonsBusy(input);
    input.picture.echoPhase = 0.7f;
    input.picture.shimmerPhase = 2.0f;
    input.picture.deepPhase = -1.2f;
    input.picture.ghostPhase = 4.0f;
    return input;
}

// The launch point, back in the view's frame, of a ring particle at `angle` and `radius` moon sizes in a ring
// of the given tilt and squash around a moon of drawn size `size`.
juce::Point<float> ringToView(float angle, float radius, float size, float tiltCos, float tiltSin, float squash)
{
    const float lx = radius * size * std::cos(angle), ly = radius * size * std::sin(angle) * squash;
    const float norm = tiltCos * tiltCos + tiltSin * tiltSin;
    return { (tiltCos * lx - tiltSin * ly) / norm, (tiltSin * lx + tiltCos * ly) / norm };
}
} // namespace

TEST(SceneMoons, AMoonSwitchedOnFromSilenceGainsPresenceAndIdles)
{
    NimbetScene scene;
    auto input = silence();
    input.picture.deepAmount = 0.5f;
    run(scene, input, 0.6f);
    const float target = 0.35f * 0.5f + 0.65f;
    EXPECT_NEAR(scene.deepMoon.presence, target * (1.0f - std::exp(-1.0f)), 0.01f);
    EXPECT_NEAR(scene.deepMoon.amountSize, 0.8f * 0.5f + 0.6f, 0.02f);
    EXPECT_EQ(scene.shimmerMoon.presence, 0.0f);
    EXPECT_TRUE(scene.shimmerMoon.rises.empty());

    // Idle rate 8 · presence · spawnScale per second with no activity.
    run(scene, input, 20.0f);
    EXPECT_NEAR((float) scene.deepMoon.rises.size(), 8.0f * target * 1.7f * 20.0f, 40.0f);

    // Switched off: no new rises, the old ones live on and the size stays.
    input.picture.deepAmount = 0.0f;
    const auto count = scene.deepMoon.rises.size();
    run(scene, input, 3.0f);
    EXPECT_LT(scene.deepMoon.presence, 0.01f);
    EXPECT_LE(scene.deepMoon.rises.size(), count);
    EXPECT_NEAR(scene.deepMoon.amountSize, 1.0f, 0.02f);
}

TEST(SceneMoons, ShimmerRisesTurnForwardsDeepAndGhostBackwardsAndFlowsBackwards)
{
    NimbetScene scene;
    const auto input = busyMoons();
    run(scene, input, 6.0f);  // rises and flows have arrived at their moons and launched

    struct Ring
    {
        const char* name;
        const std::vector<NimbetUI::SceneRise>* rises;
        float sign;
    };
    const Ring rings[] = { { "shimmer", &scene.shimmerMoon.rises, 1.0f },
                           { "deep", &scene.deepMoon.rises, -1.0f },
                           { "ghost", &scene.ghostMoon.rises, -1.0f } };
    std::vector<std::vector<float>> before;
    for (const auto& ring : rings)
    {
        before.emplace_back();
        for (const auto& r : *ring.rises)
            before.back().push_back(r.age > 0.0f ? r.orbitAngle : NAN);
    }
    std::vector<float> flowsBefore;
    for (const auto& f : scene.flows)
        flowsBefore.push_back(f.age > 0.0f ? f.orbitAngle : NAN);

    run(scene, input, 1.0f);
    for (size_t k = 0; k < 3; ++k)
    {
        int launched = 0;
        for (size_t i = 0; i < before[k].size(); ++i)
            if (! std::isnan(before[k][i]))
            {
                ++launched;
                EXPECT_GT(rings[k].sign * ((*rings[k].rises)[i].orbitAngle - before[k][i]), 0.0f) << rings[k].name;
            }
        EXPECT_GT(launched, 0) << rings[k].name;
    }
    int launchedFlows = 0;
    for (size_t i = 0; i < flowsBefore.size(); ++i)
        if (! std::isnan(flowsBefore[i]))
        {
            ++launchedFlows;
            EXPECT_LT(scene.flows[i].orbitAngle, flowsBefore[i]);
        }
    EXPECT_GT(launchedFlows, 0);
}

TEST(SceneMoons, ATravellingParticleNeitherTurnsNorAgesAndLaunchesAtTheRimFacingTheNimbet)
{
    NimbetScene scene;
    auto input = busyMoons();
    while (scene.flows.empty() || scene.ghostMoon.rises.empty())
        scene.update(input, frame);
    const auto firstFlow = scene.flows[0];

    // Until it arrives it only grows.
    scene.update(input, frame);
    EXPECT_EQ(scene.flows[0].age, 0.0f);
    EXPECT_EQ(scene.flows[0].orbitAngle, firstFlow.orbitAngle);
    EXPECT_GT(scene.flows[0].grow, firstFlow.grow);

    while (scene.flows[0].grow < 1.0f)
        scene.update(input, frame);
    EXPECT_EQ(scene.flows[0].age, 0.0f) << "arriving is a frame of its own";
    scene.update(input, frame);
    ASSERT_EQ(scene.flows[0].age, frame);

    // Flow: the echo ring is tilted by (0.956, 0.292) and squashed to 0.3; undo this frame's turn first.
    {
        const auto& f = scene.flows[0];
        const auto e = NimbetScene::echoOrbit.pointAt(scene.echoAngle);
        const float sz = NimbetScene::echoOrbit.drawnSize(scene.echoAngle, scene.echoSize);
        const float angle = f.orbitAngle + 1.5f * frame / std::pow(f.orbitRadius, 1.5f);
        const auto launch = e + ringToView(angle, f.launchRadius, sz, 0.956f, 0.292f, 0.3f);
        const auto rim = e - e * (0.6f * sz / e.getDistanceFromOrigin());
        EXPECT_NEAR(launch.getDistanceFrom(rim), 0.0f, 0.05f);
    }

    // Rise: the ghost ring's own tilt and squash.
    auto* rise = &scene.ghostMoon.rises[0];
    while (rise->grow < 1.0f || rise->age == 0.0f)
    {
        scene.update(input, frame);
        rise = &scene.ghostMoon.rises[0];
    }
    ASSERT_EQ(rise->age, frame);
    const auto& style = NimbetScene::ghostRing;
    const auto e = NimbetScene::ghostOrbit.pointAt(scene.ghostMoon.angle);
    const float sz = NimbetScene::ghostOrbit.drawnSize(scene.ghostMoon.angle, scene.ghostMoon.amountSize);
    const float turn = std::pow((style.inner + style.outer) / 2.0f / rise->orbitRadius, 1.5f) * 2.0f * pi / style.period;
    const auto launch = e + ringToView(rise->orbitAngle - turn * frame, rise->launchRadius, sz, style.tiltCos,
                                       style.tiltSin, style.squash);
    const auto rim = e - e * (0.6f * sz / e.getDistanceFromOrigin());
    EXPECT_NEAR(launch.getDistanceFrom(rim), 0.0f, 0.05f);
}

TEST(SceneMoons, RingsAndWispsStopAtTheirCaps)
{
    // Saturated frames: the echo and deep rings crowd up to their caps and never past them.
    NimbetScene scene;
    const auto input = busyMoons();
    size_t mostFlows = 0, mostRises = 0;
    for (int i = 0; i < 250; ++i)
    {
        scene.update(input, 0.1f);
        mostFlows = std::max(mostFlows, scene.flows.size());
        for (const auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
            mostRises = std::max(mostRises, moon->rises.size());
    }
    EXPECT_LE((int) mostFlows, NimbetScene::maxFlows);
    EXPECT_GE((int) mostFlows, NimbetScene::maxFlows - 10);
    EXPECT_LE((int) mostRises, NimbetScene::maxRises);
    EXPECT_GE((int) mostRises, NimbetScene::maxRises - 10);

    // Pools that are full of long lives stay exactly full. Wisps live too briefly to fill theirs by themselves.
    NimbetUI::SceneFlow flow;
    flow.grow = 1.0f;
    flow.orbitRadius = 2.0f;
    flow.life = 1000.0f;
    scene.flows.assign((size_t) NimbetScene::maxFlows, flow);
    NimbetUI::SceneRise rise;
    rise.grow = 1.0f;
    rise.orbitRadius = 2.0f;
    rise.life = 1000.0f;
    for (auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
        moon->rises.assign((size_t) NimbetScene::maxRises, rise);
    NimbetUI::SceneWisp wisp;
    wisp.life = 1000.0f;
    scene.wisps.assign((size_t) NimbetScene::maxWisps, wisp);

    run(scene, input, 5.0f);
    EXPECT_EQ((int) scene.flows.size(), NimbetScene::maxFlows);
    for (const auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
        EXPECT_EQ((int) moon->rises.size(), NimbetScene::maxRises);
    EXPECT_EQ((int) scene.wisps.size(), NimbetScene::maxWisps);
    for (const auto& w : scene.wisps)
        EXPECT_EQ(w.life, 1000.0f);
}

TEST(SceneMoons, FrozenWispsAreIceBlueBrighterAndBornTwiceASecond)
{
    NimbetScene scene;
    auto input = silence();
    input.freeze = true;
    int born = 0;
    const float seconds = 60.0f;
    for (int i = 0; i < (int) (seconds / frame); ++i)
    {
        scene.update(input, frame);
        for (const auto& w : scene.wisps)
            if (w.age == frame)
            {
                ++born;
                EXPECT_EQ(w.colour.red, 190.0f);
                EXPECT_EQ(w.colour.green, 220.0f);
                EXPECT_EQ(w.colour.blue, 255.0f);
                EXPECT_GE(w.brightness, 1.3f * 0.07f);
                EXPECT_LE(w.brightness, 1.3f * 0.12f);
            }
    }
    EXPECT_NEAR((float) born, 2.0f * seconds, 35.0f);
}

TEST(SceneMoons, WispsAreBornAroundTheLowerNimbetAndRise)
{
    NimbetScene scene;
    const auto input = note(3);
    run(scene, input, 20.0f);
    ASSERT_FALSE(scene.wisps.empty());
    for (const auto& w : scene.wisps)
    {
        // Walk the wisp back to its birth: it was born below the centre's line and climbs ever faster.
        EXPECT_LT(w.vel.y, -196.0f * 0.05f);
        EXPECT_LE(w.age, w.life);
    }

    NimbetScene fresh;
    int seen = 0;
    for (int i = 0; i < 600 && seen < 20; ++i)
    {
        fresh.update(input, frame);
        for (const auto& w : fresh.wisps)
            if (w.age == frame)
            {
                ++seen;
                const float x = w.pos.x - w.vel.x * frame, y = w.pos.y - w.vel.y * frame;
                // On the lower half of the ellipse (±cos A · r0, 0.75 · sin A · r0), A in 0.12π..0.88π.
                const float r0 = std::hypot(x, y / 0.75f);
                EXPECT_GE(r0, 0.85f * 196.0f - 0.5f);
                EXPECT_LE(r0, 1.35f * 196.0f + 0.5f);
                EXPECT_GT(y, 0.75f * std::sin(0.12f * pi) * r0 - 0.5f);
            }
    }
    EXPECT_GE(seen, 20);
}
