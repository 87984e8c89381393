// The scene model's frame step: rays, colours, degree picks, spawning, presence, spin, freeze and the particle walk.
#include "NimbetColours.h"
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

// Counts particles that have been advanced by exactly one step. The exact comparison works because
// a newborn's age goes from 0 to dt in its first update, so call this after each update with that
// same dt; skipped frames would go uncounted.
int bornThisFrame(const NimbetScene& scene, float dt)
{
    return (int) std::count_if(scene.particles.begin(), scene.particles.end(),
                               [dt](const NimbetScene::Particle& p) { return p.age == dt; });
}
} // namespace

TEST(SceneModel, RaysFanOutInEighthsOfATurnThreeApart)
{
    const NimbetScene scene;
    // Ray i points at 3 · i modulo 8 eighths of a turn, so neighbours in the array stand far
    // apart: ray 3 gives 9, which wraps to 1.
    const int eighths[] = { 0, 3, 6, 1, 4, 7, 2, 5 };
    for (int i = 0; i < 8; ++i)
    {
        const auto& ray = scene.rays[(size_t) i];
        // The 0.2 rad of play is less than half the pi / 4 spacing, so a ray cannot pass for its
        // neighbour.
        EXPECT_NEAR(ray.base, (float) eighths[i] * pi / 4.0f, 0.2f) << "ray " << i;
        EXPECT_GE(ray.phase, 0.0f);
        EXPECT_LT(ray.phase, 50.0f);
        EXPECT_GE(ray.rate, 0.05f);
        EXPECT_LT(ray.rate, 0.11f);
        EXPECT_EQ(ray.level, 0.0f);
    }
}

TEST(SceneModel, NoteColourFollowsTheIntervalAboveTheRoot)
{
    const auto mixed = juce::Colour(0xffffd23f).interpolatedWith(juce::Colour(0xff37e08a), 0.5f);
    struct Case
    {
        // A count of -1 keeps the scale's own number of notes; 0 or more overrides it.
        int scaleKind, count, degree;
        juce::Colour expected;
    };
    const Case cases[] = {
        { 1, -1, 0, juce::Colour(0xffff6a2c) },   // major root
        { 1, -1, 2, juce::Colour(0xff37e08a) },   // major third
        { 1, -1, 6, juce::Colour(0xffff5ab4) },   // major seventh
        { 2, -1, 2, mixed },                      // minor third: between the second and the third
        { 1, -1, -3, juce::Colour(0xffff6a2c) },  // a negative degree is the root
        { 1, -1, 40, juce::Colour(0xffff5ab4) },  // beyond the scale: its last degree
        { 1, 0, 5, juce::Colour(0xffff6a2c) },    // an empty scale still names its first note
    };
    for (const auto& c : cases)
    {
        NimbetScene scene;
        auto input = silence();
        input.picture.scale = Nimbet::Scale::ofKind(c.scaleKind);
        if (c.count >= 0)
            input.picture.scale.count = c.count;
        // The colour lookup reads the scene's stored input, so it can be tested without running a
        // frame.
        scene.in = input;
        input.picture.keyRoot = 7;  // the key's root never changes a degree's colour
        const auto colour = scene.noteColour(c.degree);
        EXPECT_EQ(colour.red, c.expected.getRed()) << "degree " << c.degree;
        EXPECT_EQ(colour.green, c.expected.getGreen()) << "degree " << c.degree;
        EXPECT_EQ(colour.blue, c.expected.getBlue()) << "degree " << c.degree;
    }
}

TEST(SceneModel, PickDegreeFollowsTheLevelsAndLeavesTheGeneratorAloneInSilence)
{
    NimbetScene scene;
    // With a single sounding degree the pick has one possible result, however the random numbers
    // fall.
    scene.in = note(2);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(scene.pickDegree(), 2);

    scene.in = silence();
    scene.dominant = 3;
    // Comparing the generator's whole state shows that a silent pick draws no random number; a
    // draw would shift every later random choice.
    const auto before = scene.rng;
    EXPECT_EQ(scene.pickDegree(), 3);
    EXPECT_TRUE(scene.rng == before);

    // Levels beyond the scale's count are never picked: the dominant degree stands in.
    scene.in = note(0);
    // Silences the one degree inside the scale, so the only level left lies beyond its count. The
    // dominant degree is still the 3 set above.
    scene.in.picture.levels[0] = 0.0f;
    scene.in.picture.levels[9] = 1.0f;
    EXPECT_EQ(scene.pickDegree(), 3);
}

TEST(SceneModel, FirstColourIsTakenAtOnceThenEasesOverSeconds)
{
    NimbetScene scene;
    // The major third alone (ff37e08a): same hue and brightness, saturation 1.5 · 0.75 + 0.1 held to 1.
    scene.update(note(2), frame);
    // At full saturation the lowest channel drops to 0 and the highest stays 224. Blue keeps its
    // place between them: (138 - 55) / (224 - 55) = 0.49, and 0.49 · 224 is about 110.
    EXPECT_TRUE(scene.colourSet);
    EXPECT_NEAR(scene.colour.red, 0.0f, 1.0f);
    EXPECT_NEAR(scene.colour.green, 224.0f, 1.0f);
    EXPECT_NEAR(scene.colour.blue, 110.0f, 2.0f);

    // Silence falls back to the dominant degree's colour, dimmed and lifted, reached with 3.5 s.
    const auto start = scene.colour;
    // The run lasts exactly one time constant, so exp(-1), about 37 %, of the way from the start
    // colour to the target must remain.
    run(scene, silence(), 3.5f);
    const auto dominant = scene.noteColour(scene.dominant);
    const float target[] = { 0.6f * dominant.red + 56.0f, 0.6f * dominant.green + 56.0f, 0.6f * dominant.blue + 56.0f };
    const float from[] = { start.red, start.green, start.blue };
    const float now[] = { scene.colour.red, scene.colour.green, scene.colour.blue };
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(now[c], target[c] + (from[c] - target[c]) * std::exp(-1.0f), 1.0f) << "channel " << c;
}

TEST(SceneModel, LiveSpawningRateFollowsInputGlitterAndBloom)
{
    struct Case
    {
        // Expected births per frame at 30 frames a second. Glitter and bloom of 0.5 give 1.0 · 120
        // / 30 = 4; both at 0 give 0.5 · 40 / 30 = 2/3, so some frames bear none.
        float glitter, bloom, perFrame;
    };
    // n = (bloom + 0.5) · inLevel · (160 · glitter + 40) · dt with inLevel 1.
    const Case cases[] = { { 1.0f, 1.0f, 10.0f }, { 0.5f, 0.5f, 4.0f }, { 0.0f, 0.0f, 2.0f / 3.0f } };
    for (const auto& c : cases)
    {
        NimbetScene scene;
        auto input = note(0);
        input.glitter = c.glitter;
        input.bloom = c.bloom;
        int born = 0;
        const int frames = 90;
        for (int i = 0; i < frames; ++i)
        {
            scene.update(input, frame);
            // Must be counted after every update, while the newborns' age still equals one frame.
            born += bornThisFrame(scene, frame);
        }
        EXPECT_NEAR((float) born / frames, c.perFrame, 0.1f * c.perFrame + 0.05f) << "glitter " << c.glitter;
        if (c.perFrame == 10.0f)
        {
            // Ten has no fractional part to leave to chance, so this count is exact where the
            // other cases need a tolerance.
            EXPECT_EQ(born, 10 * frames) << "the whole part always spawns";
        }
    }
}

TEST(SceneModel, ParticlesStopAtTheCapAndLeaveTheirNoteForTheOrbit)
{
    NimbetScene scene;
    auto input = note(4);
    input.glitter = input.bloom = 1.0f;
    input.picture.keyRoot = 3;
    // At full glitter and bloom the rate is 1.5 · 200 = 300 a second, so ten seconds ask for about
    // 3000 particles. The coarse 0.1 s step keeps the number of frames down.
    run(scene, input, 10.0f, 0.1f);
    EXPECT_EQ((int) scene.particles.size(), NimbetScene::maxParticles);

    // A fresh particle starts just inside the note ring at its note's dot (degree 4 of C major on root 3 is
    // pitch class 10, at 10/12 of a turn clockwise from 12 o'clock) and flies to 0.9 of the radius.
    NimbetScene fresh;
    // Set before spawning, because the spawn outside an update takes the key's root from the
    // stored input to place the dot.
    fresh.in = input;
    fresh.spawn(4);
    const auto& p = fresh.particles.back();
    // 300 degrees clockwise from the top, which is up and to the left: y grows downwards, so the
    // direction is about (-0.87, -0.5).
    const float theta = 2.0f * pi * 10.0f / 12.0f;
    const juce::Point<float> ring(std::sin(theta), -std::cos(theta));
    EXPECT_NEAR(p.flightFrom.getDistanceFrom(ring * 207.0f), 0.0f, 2.0f * 207.0f / 201.0f * std::sqrt(2.0f));
    // 176.4 is 0.9 · 196, the nimbet's radius in pixels; the tolerance leaves room for random
    // scatter.
    EXPECT_NEAR(p.flightTo.getDistanceFrom(ring * 176.4f), 0.0f, 6.2f);
    EXPECT_TRUE(p.flying);
    EXPECT_EQ(p.degree, 4);
    EXPECT_GE(p.radius, 0.45f * 196.0f);
    EXPECT_LT(p.radius, 0.88f * 196.0f);
}

TEST(SceneModel, PresenceAndSpinFadeInSilenceAndReturnWithANote)
{
    NimbetScene scene;
    scene.presence = 1.0f;
    auto quiet = silence();
    quiet.swirl = 0.4f;
    // One time constant of the fade, which leaves exp(-1), about 0.37, of the presence.
    run(scene, quiet, 1.5f);
    EXPECT_NEAR(scene.presence, std::exp(-1.0f), 0.02f);
    // Swirl shortens the full turn from 16 s to 5 s; at 0.4 it takes 11.6 s. Presence scales the
    // speed, so here it is about 0.54 · 0.37 = 0.2 rad/s.
    EXPECT_NEAR(scene.spinRate, 2.0f * pi / (16.0f - 11.0f * 0.4f) * scene.presence, 1.0e-4f);

    const float low = scene.presence;
    auto loud = note(0);
    loud.picture.loudestDegree = -1;  // no spawning: only the levels wake the scene
    loud.picture.inputLevel = 0.0f;
    run(scene, loud, 0.6f);
    // Presence returns faster than it fades, with 0.6 s: from 0.37 it climbs to 1 - 0.63 · 0.37,
    // about 0.77.
    EXPECT_NEAR(scene.presence, 1.0f - (1.0f - low) * std::exp(-1.0f), 0.02f);
    EXPECT_GT(scene.spinRate, 0.0f);
}

TEST(SceneModel, AFewParticlesLeftKeepTheSceneAlive)
{
    NimbetScene scene;
    scene.presence = 0.5f;
    scene.in = silence();
    for (int i = 0; i < 9; ++i)
        scene.spawn(0);
    // Long lives keep all nine present for the whole run, so none can die and let the presence
    // fall.
    for (auto& p : scene.particles)
        p.life = 100.0f;
    run(scene, silence(), 1.0f);
    // Rising from 0.5 with 0.6 s reaches about 0.9 after a second, while a plain fade would have
    // sunk to about 0.26.
    EXPECT_GT(scene.presence, 0.8f);
}

TEST(SceneModel, FreezeWithoutPlayHoldsParticlesStillButTurning)
{
    NimbetScene scene;
    auto input = note(0);
    run(scene, input, 3.0f);  // some particles settle on their orbits
    // Taken before the first frozen frame, because the latch holds the focus as it was when the
    // freeze began.
    const float focusBefore = scene.focus;

    auto frozen = silence();
    frozen.freeze = true;
    frozen.picture.freezeVoicesOn = false;
    scene.update(frozen, frame);
    EXPECT_EQ(scene.frozenFocus, std::clamp(focusBefore, 0.3f, 0.7f));

    const auto before = scene.particles;
    run(scene, frozen, 2.0f);
    // Must stop the test on a mismatch: the loop below pairs particles by index, which holds only
    // if none was added or removed.
    ASSERT_EQ(scene.particles.size(), before.size()) << "nothing ages, nothing dies";
    int orbiting = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(scene.particles[i].age, before[i].age);
        // Particles still in flight have not reached an orbit, so only settled ones are checked
        // for radius and angle.
        if (! before[i].flying)
        {
            ++orbiting;
            EXPECT_EQ(scene.particles[i].radius, before[i].radius) << "no inward drift";
            EXPECT_NE(scene.particles[i].angle, before[i].angle) << "still turning";
        }
    }
    // Without a settled particle the checks above would pass without testing anything.
    EXPECT_GT(orbiting, 0);
    EXPECT_NEAR(scene.focus, scene.frozenFocus, 0.01f);
}

TEST(SceneModel, FrozenFocusIsLatchedBetweenLimits)
{
    // Focus at the start of the freeze, then the latched value, held to 0.3..0.7.
    const float cases[][2] = { { 0.1f, 0.3f }, { 0.5f, 0.5f }, { 0.95f, 0.7f } };
    for (const auto& c : cases)
    {
        NimbetScene scene;
        scene.focus = c[0];
        auto frozen = silence();
        frozen.freeze = true;
        scene.update(frozen, frame);
        EXPECT_FLOAT_EQ(scene.frozenFocus, c[1]) << "focus " << c[0];
        EXPECT_TRUE(scene.frozenLatched);
        // A single frame without freeze releases the latch.
        scene.update(silence(), frame);
        EXPECT_FALSE(scene.frozenLatched);
    }
}

TEST(SceneModel, FrozenPlaySpawnsOnEverySoundingDegree)
{
    NimbetScene scene;
    auto input = note(1, 0.8f);
    input.picture.levels[4] = 0.6f;
    // Turns off live spawning, so every particle counted below comes from the frozen voices.
    input.picture.loudestDegree = -1;
    input.freeze = true;
    input.picture.freezeVoicesOn = true;
    run(scene, input, 1.0f);
    EXPECT_EQ(scene.dominant, 1);
    const auto onDegree = [&scene](int d)
    {
        return std::count_if(scene.particles.begin(), scene.particles.end(),
                             [d](const NimbetScene::Particle& p) { return p.degree == d; });
    };
    // l · (120 · glitter + 30) · (bloom + 0.5) per second with the defaults 0.6 and 0.6.
    EXPECT_NEAR((float) onDegree(1), 0.8f * 102.0f * 1.1f, 20.0f);
    EXPECT_NEAR((float) onDegree(4), 0.6f * 102.0f * 1.1f, 20.0f);
    EXPECT_EQ(scene.particles.size(), (size_t) (onDegree(1) + onDegree(4)));
}

TEST(SceneModel, ParticleNearTheCentreEndsSoon)
{
    NimbetScene scene;
    scene.in = silence();
    scene.spawn(0);
    auto& p = scene.particles.back();
    // Put by hand on an orbit close to the centre with 29 s still to live, so only the closeness
    // can end it early.
    p.flying = false;
    p.radius = 10.0f;
    p.age = 1.0f;
    p.life = 30.0f;
    scene.update(silence(), frame);
    ASSERT_EQ(scene.particles.size(), 1u);
    // The remaining life is cut to 0.35 s after the frame's own ageing: 1 + 0.033 + 0.35 is about
    // 1.38 instead of 30.
    EXPECT_FLOAT_EQ(scene.particles[0].life, 1.0f + frame + 0.35f);
}

TEST(SceneModel, ParticleDegreesAreHeldIntoASmallerScale)
{
    NimbetScene scene;
    scene.in = silence();
    scene.spawn(9);
    scene.update(note(2, 1.0f, 6), frame);  // the pentatonic has five degrees
    // Index 0 is the particle spawned above, as new ones join at the back. Its degree 9 is held to
    // the last of five, 4.
    EXPECT_EQ(scene.particles[0].degree, 4);
}

TEST(SceneModel, EachRayBendsTowardsAPointerOnItsSide)
{
    struct Case
    {
        juce::Point<int> pointer;
        float angle;  // 0 to the right, growing clockwise on screen
    };
    const Case cases[] = { { { 200, 0 }, 0.0f }, { { 0, 150 }, pi / 2.0f }, { { -120, -120 }, -3.0f * pi / 4.0f } };
    for (const auto& c : cases)
    {
        NimbetScene scene;
        auto input = silence();
        input.pointer = c.pointer;
        run(scene, input, 2.0f);

        int nearest = 0;
        // Larger than any wrapped angle, which is at most pi, so the first ray always replaces it.
        float nearestDistance = 10.0f;
        for (int i = 0; i < 8; ++i)
        {
            const auto& ray = scene.rays[(size_t) i];
            // Wraps the difference into -pi..pi, so its sign tells the shorter way round: -3/4 pi
            // minus 7/4 pi is -5/2 pi, which becomes -1/2 pi.
            const float d = std::remainder(c.angle - ray.angle, 2.0f * pi);
            if (std::abs(d) < nearestDistance)
            {
                nearestDistance = std::abs(d);
                nearest = i;
            }
            // Rays almost in line with the pointer, or hardly bent, are skipped because the sign
            // of their bend says little there.
            if (std::abs(d) > 0.05f && ray.bend.y > 0.05f)
            {
                EXPECT_GT(ray.bend.x * d, 0.0f) << "ray " << i << " bends towards the pointer";
            }
        }
        for (int i = 0; i < 8; ++i)
            EXPECT_LE(scene.rays[(size_t) i].bend.y, scene.rays[(size_t) nearest].bend.y);
        // Ensures that the pointer bends something at all; the comparisons above would also hold
        // with every bend at zero.
        EXPECT_GT(scene.rays[(size_t) nearest].bend.y, 0.5f);
    }

    NimbetScene far;
    auto away = silence();
    // 1.7 · 196 is 333.2, so a distance of 340 lies just outside the pointer's reach and every
    // bend must stay exactly zero.
    away.pointer = juce::Point<int>(0, 340);  // beyond 1.7 radii
    run(far, away, 1.0f);
    for (const auto& ray : far.rays)
        EXPECT_EQ(ray.bend, juce::Point<float>());
}

TEST(SceneModel, FocusBringsOutTheRaysInArrayOrder)
{
    NimbetScene scene;
    auto input = note(0);
    input.picture.levels[0] = 1.5f;  // sum above the cap keeps the focus target at 0.45 or the level
    run(scene, input, 4.0f);
    // Rays come out by index, not by direction: the first leads, the fifth follows, and the last
    // has not started at this focus.
    EXPECT_GT(scene.rays[0].level, scene.rays[4].level);
    EXPECT_GT(scene.rays[4].level, 0.0f);
    EXPECT_EQ(scene.rays[7].level, 0.0f);
}
