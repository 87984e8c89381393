// The glow content: what each group writes into which layer, its thresholds, and how the mix dims it.
#include "HeroGlow.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace
{
using NimbetUI::NimbetScene;
namespace glow = NimbetUI::heroGlow;

// The start value 0.0f makes accumulate add in float; an int 0 would cut off the fraction at each
// step.
float lightIn(const NimbetScene::Layer& layer) { return std::accumulate(layer.rgb.begin(), layer.rgb.end(), 0.0f); }

// Asks the dirty box and not the light, so it also reports a write that added almost nothing.
bool touched(const NimbetScene::Layer& layer) { return ! layer.dirty.isEmpty(); }

// The brightness-weighted mean row of a layer's light, in buffer pixels.
float lightRow(const NimbetScene::Layer& layer)
{
    // Rows count from the top, so a smaller result means light higher up. A dark layer gives -1,
    // which no lit layer can return. The sums are double because they run over each channel of
    // each cell.
    double sum = 0.0, weighted = 0.0;
    for (int row = 0; row < layer.height; ++row)
        for (int col = 0; col < layer.width; ++col)
        {
            const auto* v = &layer.rgb[((size_t) row * (size_t) layer.width + (size_t) col) * 3];
            sum += v[0] + v[1] + v[2];
            weighted += row * (v[0] + v[1] + v[2]);
        }
    return sum > 0.0 ? (float) (weighted / sum) : -1.0f;
}

class HeroGlow : public ::testing::Test
{
protected:
    HeroGlow()
    {
        scene.in.mix = 1.0f;
        scene.glow = 0.5f;
        scene.focus = 0.5f;
        glow::setUpLayers(scene, 1.0f);
    }

    // Fresh layers, the frame's time and the massive values; the layers keep their cached tables.
    void restart(float time, float massiveAmount, float massive = 0.5f)
    {
        // An empty box has its minimum far out and its maximum at -1, so the first write sets
        // both. Light and box must be cleared together: a stale box would make touched() true on a
        // dark layer. Particles, rays and moons are left as the test set them.
        for (auto* layer : { &scene.haloLayer, &scene.bodyLayer, &scene.trailLayer, &scene.sparkLayer,
                             &scene.frontLayer, &scene.moonFrontLayer, &scene.moonBackLayer })
        {
            std::fill(layer->rgb.begin(), layer->rgb.end(), 0.0f);
            layer->dirty = { NimbetScene::Layer::untouchedMin, NimbetScene::Layer::untouchedMin, -1, -1 };
        }
        scene.time = time;
        scene.in.massiveAmount = massiveAmount;
        scene.in.massive = massive;
    }

    // Builds a rise whose light is steady: twinkle 0 with a phase of pi / 2 holds the sine at 1,
    // and equal launch and orbit radii leave nothing to settle. Only age, and the floats flag a
    // caller may set, then tell two rises apart.
    NimbetScene::Rise floatingRise(float age) const
    {
        NimbetScene::Rise rise;
        rise.grow = 1.0f;
        rise.size = 1.0f;
        rise.twinkle = 0.0f;
        rise.twinklePhase = 1.5707964f;
        rise.orbitAngle = 1.5707964f;
        rise.orbitRadius = rise.launchRadius = 1.7f;
        rise.age = age;
        rise.life = 8.0f;
        return rise;
    }

    NimbetScene scene;
};

TEST_F(HeroGlow, WithoutMassiveTheCoronaAndTheWaveStandStill)
{
    // An uneven ring, 0 to 1.2 in steps of 0.2, gives the wave a shape.
    for (int i = 0; i < 192; ++i)
        scene.in.scopeRing[i] = (i % 7) * 0.2f;
    scene.in.scopeLevel = 0.8f;

    struct Case
    {
        float massiveAmount;
        bool moves;
    };
    for (const auto c : { Case { 0.0f, false }, Case { 1.0f, true } })
    {
        std::vector<float> halo[2], body[2];
        for (int pass = 0; pass < 2; ++pass)
        {
            // The passes differ only in time, 1.0 against 3.3, so a difference between their
            // buffers is movement.
            restart(1.0f + 2.3f * (float) pass, c.massiveAmount);
            glow::haloAndCorona(scene, glow::Frame::of(scene));
            glow::bodyAndWave(scene, glow::Frame::of(scene));
            halo[pass] = scene.haloLayer.rgb;
            body[pass] = scene.bodyLayer.rgb;
        }
        EXPECT_EQ(halo[0] != halo[1], c.moves) << c.massiveAmount;
        EXPECT_EQ(body[0] != body[1], c.moves) << c.massiveAmount;
        // The glow-dependent parts stay in any case.
        EXPECT_GT(lightIn(scene.haloLayer), 0.0f);
        EXPECT_GT(lightIn(scene.bodyLayer), 0.0f);
    }
}

TEST_F(HeroGlow, DirectWritesCoverTheWholeLayerAndKeepTheirTables)
{
    restart(1.0f, 1.0f);
    glow::fillLayers(scene);
    for (const auto* layer : { &scene.haloLayer, &scene.bodyLayer })
    {
        // A direct write must mark the full layer as dirty, as the box tells which part was
        // written. The table holds one entry per cell.
        EXPECT_EQ(layer->dirty.minX, 0);
        EXPECT_EQ(layer->dirty.maxX, layer->width - 1);
        EXPECT_EQ(layer->dirty.maxY, layer->height - 1);
        EXPECT_EQ(layer->cacheA.size(), (size_t) (layer->width * layer->height));
    }
    // The halo's tables follow its radius, which "massive" sets.
    EXPECT_FLOAT_EQ(scene.haloLayer.cacheKey, (1.4f * 0.5f + 3.4f) * 196.0f);
    // Raising massive from 0.5 to 1 moves the radius from 4.1 * 196 = 803.6 to 4.8 * 196 = 940.8,
    // so the cached table has to be rebuilt under the new key.
    restart(1.0f, 1.0f, 1.0f);
    glow::haloAndCorona(scene, glow::Frame::of(scene));
    EXPECT_FLOAT_EQ(scene.haloLayer.cacheKey, 4.8f * 196.0f);

    // Nothing lights a body cell outside the nimbet.
    const auto& body = scene.bodyLayer;
    // The mask has one value per cell and the light three, hence i * 3. Only the first channel is
    // looked at.
    int litOutside = 0;
    for (size_t i = 0; i < body.mask.size(); ++i)
        litOutside += body.mask[i] <= 0.0f && body.rgb[i * 3] != 0.0f ? 1 : 0;
    EXPECT_EQ(litOutside, 0);
}

TEST_F(HeroGlow, FirstCoreStampFollowsMassiveAmount)
{
    // With massiveAmount 0 only the second body stamp of the core lands: the first has radius 0.
    restart(1.0f, 0.0f, 0.5f);
    glow::core(scene, glow::Frame::of(scene));
    // A separate layer of the same area and scale takes the one expected stamp. With focus 0.5 the
    // core radius is 0.085 * 196 * 3.2 = 53.3, the stamp's radius 60.0 and its strength 0.55 *
    // 1.15 = 0.6325. The buffers are compared exactly, so the expressions must keep their form.
    NimbetScene::Layer alone;
    alone.setUp(glow::discArea, 0.5f, NimbetScene::Layer::disc);
    const float coreRadius = (0.03f * scene.focus + 0.07f) * 196.0f * 3.2f;
    alone.stamp(0.0f, 0.0f, coreRadius * 1.125f, scene.colour, (0.4f * scene.focus + 0.35f) * (1.0f + 0.6f * 0.25f));
    EXPECT_EQ(scene.bodyLayer.rgb, alone.rgb);

    restart(1.0f, 1.0f, 0.5f);
    glow::core(scene, glow::Frame::of(scene));
    const float withAmount = lightIn(scene.bodyLayer);
    // The first stamp now has a radius as well and must add at least half as much light again.
    EXPECT_GT(withAmount, lightIn(alone) * 1.5f);
}

TEST_F(HeroGlow, DryMixDimsStampsButNotTheHaloBaseOrTheCore)
{
    scene.glow = 0.0f;
    NimbetScene::Wisp wisp;
    // The wisp sits above the 196 radius, and the same one is drawn at the same time in both runs,
    // so only the mix can change its light.
    wisp.pos = { 0.0f, -250.0f };
    wisp.length = 20.0f;
    wisp.age = 1.0f;
    wisp.life = 2.0f;
    wisp.brightness = 0.5f;
    wisp.colour = { 200.0f, 100.0f, 50.0f };
    scene.wisps.push_back(wisp);

    float halo[2], spark[2], wisps[2];
    for (int wet = 0; wet < 2; ++wet)
    {
        scene.in.mix = (float) wet;
        restart(1.0f, 0.0f);
        glow::haloAndCorona(scene, glow::Frame::of(scene));
        glow::core(scene, glow::Frame::of(scene));
        halo[wet] = lightIn(scene.haloLayer);
        spark[wet] = lightIn(scene.sparkLayer);
        // The halo layer still holds the halo itself. Without this second clearing the wisp's
        // light could not be measured alone.
        restart(1.0f, 0.0f);
        glow::wisps(scene, glow::Frame::of(scene));
        wisps[wet] = lightIn(scene.haloLayer);
    }
    EXPECT_FLOAT_EQ(halo[0], halo[1]);
    EXPECT_FLOAT_EQ(spark[0], spark[1]);
    // At mix 0 a stamp keeps 0.35 of the light it has at mix 1.
    EXPECT_NEAR(wisps[0] / wisps[1], 0.35f, 1.0e-4f);
}

TEST_F(HeroGlow, SpiralsNeedALevelOfOneHundredth)
{
    scene.in.picture.scale = Nimbet::Scale::ofKind(1);
    struct Case
    {
        float level;
        bool drawn;
    };
    // The limit is inclusive: 0.009 draws nothing and 0.01 does. The moons and rays further down
    // differ, as they stay dark at exactly 0.01.
    for (const auto c : { Case { 0.0f, false }, Case { 0.009f, false }, Case { 0.01f, true }, Case { 1.0f, true } })
    {
        restart(1.0f, 0.0f);
        scene.in.picture.levels[3] = c.level;
        glow::degreeSpirals(scene, glow::Frame::of(scene));
        EXPECT_EQ(touched(scene.bodyLayer), c.drawn) << c.level;
    }

    // No degree at all: no spiral, and the heard note falls back to degree 0, the root at 12 o'clock.
    scene.in.picture.scale.count = 0;
    scene.in.picture.keyRoot = 0;
    scene.pulse = 0.5f;
    scene.dominant = 5;
    restart(1.0f, 0.0f);
    glow::degreeSpirals(scene, glow::Frame::of(scene));
    glow::heardNote(scene, glow::Frame::of(scene));
    EXPECT_FALSE(touched(scene.bodyLayer));
    const auto& front = scene.frontLayer;
    // Scene coordinates have their origin at the centre, so x = 0 becomes a buffer column by
    // taking off the area's left edge and scaling. The heard note's box must be centred on it.
    const float centreX = (0.0f - glow::fullArea.getX()) * front.scale;
    EXPECT_NEAR(0.5f * (front.dirty.minX + front.dirty.maxX), centreX, 2.0f);
    // The top position is 0.95 * 196 = 186.2 above the centre. The box may reach at most 40 below
    // that, which rules out the other places round the circle.
    EXPECT_LT(front.dirty.maxY, (int) ((-186.2f + 40.0f - glow::fullArea.getY()) * front.scale));
}

TEST_F(HeroGlow, ParticleLayersFollowItsFlight)
{
    struct Case
    {
        bool flying;
        float flight;
        bool moonLayer, sparkAndTrail;
    };
    // A particle is drawn as a moon's only while it is flying and its flight is short of 1. The
    // middle row still has the flag set but has arrived, so it already counts as landed.
    const Case table[] = {
        { true, 0.5f, true, false },
        { true, 1.0f, false, true },
        { false, 1.0f, false, true },
    };
    for (const auto& c : table)
    {
        NimbetScene::Particle p;
        p.flying = c.flying;
        p.flight = c.flight;
        p.pos = { 20.0f, -30.0f };
        p.size = 1.0f;
        // No twinkle and a phase of pi / 2 keep the sine at 1, so no row can fail because its
        // particle happens to be dim.
        p.twinkle = 0.0f;
        p.phase = 1.5707964f;
        p.age = 1.0f;
        p.life = 4.0f;
        scene.particles = { p };
        restart(1.0f, 0.0f);
        glow::particles(scene, glow::Frame::of(scene));
        EXPECT_EQ(touched(scene.moonFrontLayer), c.moonLayer) << c.flying << " " << c.flight;
        EXPECT_EQ(touched(scene.sparkLayer), c.sparkAndTrail) << c.flying << " " << c.flight;
        EXPECT_EQ(touched(scene.trailLayer), c.sparkAndTrail) << c.flying << " " << c.flight;
    }
}

TEST_F(HeroGlow, FloatingRiseLiftsOnlyAfterTwoAndAHalfSeconds)
{
    scene.shimmerMoon.presence = 1.0f;
    scene.shimmerMoon.level = 1.0f;
    // At pi / 2 the moon is nearest: the ring's depth is 0.25 * sin(phi) + 1, at least 0.75, so
    // its dots all go to the front layer, the one rowOf measures.
    scene.shimmerMoon.angle = 1.5707964f;
    // Draws the moon with this one rise on cleared layers and returns the mean row of its light,
    // so two calls can be compared directly.
    const auto rowOf = [this](const NimbetScene::Rise& rise)
    {
        scene.shimmerMoon.rises = { rise };
        restart(1.0f, 0.0f);
        // The ring's dots are the same in both runs; only the rise can move the light's mean row.
        scene.drawInnerMoon(scene.shimmerMoon, NimbetScene::shimmerOrbit, 1.0f, scene.colour, NimbetScene::shimmerRing);
        return lightRow(scene.moonFrontLayer);
    };

    struct Case
    {
        float age;
        bool lifted;
    };
    // At exactly 2.5 s the lift is still zero and the rows must agree. At 5 s the floating rise
    // must be at least half a buffer pixel higher, which is a smaller row.
    for (const auto c : { Case { 2.5f, false }, Case { 5.0f, true } })
    {
        auto floating = floatingRise(c.age), staying = floatingRise(c.age);
        floating.floats = true;
        const float floatingRow = rowOf(floating), stayingRow = rowOf(staying);
        if (c.lifted)
            EXPECT_LT(floatingRow, stayingRow - 0.5f) << c.age;
        else
            EXPECT_FLOAT_EQ(floatingRow, stayingRow) << c.age;
    }
}

TEST_F(HeroGlow, MoonsAtPresenceOneHundredthStampNothing)
{
    NimbetScene::Flow flow;
    // Half way out, the flow is far enough along to show if the presence let it.
    flow.grow = 0.5f;
    flow.size = 1.0f;
    scene.flows = { flow };
    scene.echoPresence = 0.01f;
    scene.echoLevel = 1.0f;
    for (auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
    {
        moon->presence = 0.01f;
        moon->level = 1.0f;
        moon->rises = { floatingRise(1.0f) };
    }

    restart(1.0f, 1.0f);
    glow::echoRingAndFlows(scene, glow::Frame::of(scene));
    glow::innerMoons(scene, glow::Frame::of(scene));
    EXPECT_FALSE(touched(scene.moonFrontLayer));
    EXPECT_FALSE(touched(scene.moonBackLayer));

    // Just above, every moon shows its ring and particles.
    scene.echoPresence = 0.02f;
    for (auto* moon : { &scene.shimmerMoon, &scene.deepMoon, &scene.ghostMoon })
        moon->presence = 0.02f;
    restart(1.0f, 1.0f);
    glow::echoRingAndFlows(scene, glow::Frame::of(scene));
    glow::innerMoons(scene, glow::Frame::of(scene));
    // A moon's angle decides which of the two layers gets its light, so both are added up.
    EXPECT_GT(lightIn(scene.moonFrontLayer) + lightIn(scene.moonBackLayer), 0.0f);
}

TEST_F(HeroGlow, RaysReachEveryLayerTheyBelongTo)
{
    scene.rays[0].level = 1.0f;
    scene.rays[0].angle = 0.0f;
    restart(1.0f, 0.0f);
    glow::rays(scene, glow::Frame::of(scene));
    for (const auto* layer : { &scene.sparkLayer, &scene.trailLayer, &scene.bodyLayer })
        EXPECT_GT(lightIn(*layer), 0.0f);
    // The ray leans right from the centre: its light lies right of the middle of the disc layer.
    const auto& body = scene.bodyLayer;
    // The left edge may stray up to 20 pixels past the middle because a dot has width. The ray's
    // tip is at 9.8 + 176.4 = 186.2, so the right edge must pass 170.
    EXPECT_GT(body.dirty.minX, (int) ((0.0f - glow::discArea.getX()) * body.scale) - 20);
    EXPECT_GT(body.dirty.maxX, (int) ((170.0f - glow::discArea.getX()) * body.scale));

    // A level of exactly 0.01 counts as off.
    scene.rays[0].level = 0.01f;
    restart(1.0f, 0.0f);
    glow::rays(scene, glow::Frame::of(scene));
    EXPECT_FALSE(touched(scene.bodyLayer));
}

// Each ray's dots, step by step as the ray is defined, stamped one at a time on the plain path: the rays' own
// light is this bit for bit, whatever the rays work out once for all of them.
void plainRays(NimbetScene& scene, const glow::Frame& frame)
{
    // Blends from a at f = 0 to b at f = 1. The form a + f * (b - a) matters: the results are
    // compared bit for bit, and a weighted sum of both could round differently.
    const auto mixed = [](NimbetUI::SceneRGB a, NimbetUI::SceneRGB b, float f) {
        return NimbetUI::SceneRGB { a.red + f * (b.red - a.red), a.green + f * (b.green - a.green),
                                    a.blue + f * (b.blue - a.blue) };
    };
    const float t = frame.time;
    const auto sc = frame.colour;
    const auto near = glow::towardsWhite(sc, 0.35f), far = glow::towardsWhite(sc, 0.08f);
    for (const auto& ray : scene.rays)
    {
        // Written as a negated comparison so that a NaN level is skipped as well.
        if (! (ray.level > 0.01f))
            continue;
        const float s = ray.level * (0.26f * frame.k + 0.32f);
        // The ray's overall strength. The slow sine moves it between 0.7 and 1.0 of s, and bend.y
        // adds up to 70 percent at 1. With level 1 and k 1, s is 0.58.
        const float w = (0.15f * std::sin(0.5f * t + ray.phase) + 0.85f) * s * (0.7f * ray.bend.y + 1.0f);
        // Kept outside the loop because after the last step, u = 1, it holds the tip that the
        // stamps below start from.
        juce::Point<float> p;
        for (int i = 0; i <= 280; ++i)
        {
            const float u = (float) i / 280.0f;
            const float r = 176.4f * u + 9.8f;
            // Three waves of rising frequency and falling size bend the ray, at most 0.22 * 0.85 =
            // 0.187 radians to either side.
            const float bend = 0.22f * (0.5f * std::sin(2.6f * u + 0.31f * t + ray.phase)
                                        + 0.3f * std::sin(5.3f * u - 0.23f * t + 2.0f * ray.phase)
                                        + 0.05f * std::sin(17.0f * u + 0.5f * t + 3.0f * ray.phase));
            // Eases the bend in over the first 35 percent, so the ray leaves the centre straight
            // along its own angle.
            const float e = std::min(1.0f, u / 0.35f);
            const float phi = ray.angle + ray.bend.x + bend * (e * e * (3.0f - 2.0f * e));
            p = { r * std::cos(phi), r * std::sin(phi) };
            const float rise = std::min(1.0f, u / 0.12f);
            // The squared rise fades the ray in over its first 12 percent, then it falls to half
            // strength at the tip. At u = 0.06 the factor is 0.25 * 0.97.
            const float a = rise * rise * w * (1.0f - 0.5f * u);
            // The fine dots are at full strength up to u = 0.3 and gone from 0.75, so the outer
            // quarter has only the softer layers.
            const float edge = std::clamp((0.75f - u) / 0.45f, 0.0f, 1.0f);
            if (edge > 0.0f)
                scene.sparkLayer.stamp(p.x, p.y, 1.9f - 1.35f * u, mixed(near, far, u), 0.075f * a * edge * edge);
            // One step is 0.63 long. The trail's dots are wider, so one in three is enough, and
            // the body's widest ones need one in eight. Since 280 is a multiple of 8, the tip gets
            // a body dot too.
            if (i % 3 == 0)
                scene.trailLayer.stamp(p.x, p.y, 5.5f - 2.0f * u, mixed(sc, near, 0.4f * (1.0f - u)), 0.022f * a);
            if (i % 8 == 0)
                scene.bodyLayer.stamp(p.x, p.y, 17.0f - 5.0f * u, sc, 0.02f * a);
        }
        const float tipAngle = std::atan2(p.y, p.x), tipRadius = p.getDistanceFromOrigin();
        // Five wide dots spread the tip along the circle, 0.09 * 186.2 = 16.8 to each side,
        // strongest in the middle.
        const float offsets[] = { -0.09f, -0.045f, 0.0f, 0.045f, 0.09f };
        const float shares[] = { 0.4f, 0.85f, 1.0f, 0.85f, 0.4f };
        for (int n = 0; n < 5; ++n)
            scene.bodyLayer.stamp(tipRadius * std::cos(tipAngle + offsets[n]), tipRadius * std::sin(tipAngle + offsets[n]),
                                  15.0f, sc, shares[n] * 0.05f * w);
        scene.trailLayer.stamp(p.x, p.y, 8.0f, far, 0.03f * w);
    }
}

TEST_F(HeroGlow, NoteColoursAreTheScenesForEveryDegree)
{
    // Scales of no, one, some and every degree; degrees below, within and past the scale, which the scene clamps.
    const int notes[12] = { 0, 2, 4, 5, 7, 9, 11, 1, 3, 6, 8, 10 };
    const NimbetUI::SceneRGB towards { 200.0f, 90.0f, 250.0f };
    for (const int count : { 0, 1, 5, 12 })
    {
        scene.in.picture.scale.count = count;
        for (int i = 0; i < 12; ++i)
            scene.in.picture.scale.notes[i] = notes[i];
        // Made anew for each count, after the scale is in place, because it works from the scene
        // it is given.
        const glow::NoteColours colours(scene);
        const auto moved = colours.towards(towards, 0.35f);
        // With count 5, degrees -3 to -1 test the lower clamp and 5 to 14 the upper. With count 0
        // no degree lies within the scale.
        for (int degree = -3; degree < 15; ++degree)
        {
            const auto expected = scene.noteColour(degree);
            const auto got = colours(degree), gotMoved = moved(degree);
            EXPECT_TRUE(got.red == expected.red && got.green == expected.green && got.blue == expected.blue)
                << count << " " << degree;
            // Exact equality holds only while the code under test blends with this same a + f * (b
            // - a).
            EXPECT_TRUE(gotMoved.red == expected.red + 0.35f * (towards.red - expected.red)
                        && gotMoved.green == expected.green + 0.35f * (towards.green - expected.green)
                        && gotMoved.blue == expected.blue + 0.35f * (towards.blue - expected.blue))
                << count << " " << degree;
        }
    }
}

TEST_F(HeroGlow, RaysLightTheirLayersAsTheirStepsDefine)
{
    // Rays at several angles, bends, phases and levels (one too faint to show, two so faint that some of their
    // dots are too faint to add anything), at two times and two mixes.
    const float rays[][5] = { { 0.3f, 1.0f, 0.0f, 0.0f, 0.2f },   { 2.1f, 0.6f, 0.35f, -0.4f, 4.7f },
                              { -1.2f, 0.8f, -0.2f, 0.9f, 2.3f }, { 4.0f, 0.005f, 0.1f, 0.1f, 1.0f },
                              { 3.3f, 0.3f, 0.5f, 1.0f, 5.9f },   { 1.7f, 0.1f, 0.2f, 0.0f, 3.1f },
                              { 5.2f, 0.03f, 0.0f, 0.5f, 0.4f } };
    struct Case
    {
        float time, mix;
    };
    for (const auto c : { Case { 1.0f, 1.0f }, Case { 37.25f, 0.2f } })
    {
        scene.in.mix = c.mix;
        scene.colour = { 230.0f, 140.0f, 60.0f };
        // Rays beyond the rows, and those left from the case before, must be off, or both sides
        // would draw more than the table says.
        for (auto& ray : scene.rays)
            ray.level = 0.0f;
        for (size_t k = 0; k < std::size(rays); ++k)
        {
            auto& ray = scene.rays[k];
            ray.angle = rays[k][0];
            ray.level = rays[k][1];
            ray.bend = { rays[k][2], rays[k][3] };
            ray.phase = rays[k][4];
        }
        std::vector<float> light[2][3];
        for (const bool plain : { true, false })
        {
            // The choice of path is a setting outside the scene, so it holds for later drawing too
            // and is put back to avx2 after both runs.
            NimbetUI::scenePaths::setVector(plain ? NimbetUI::scenePaths::Vector::plain : NimbetUI::scenePaths::Vector::avx2);
            restart(c.time, 0.0f);
            if (plain)
                plainRays(scene, glow::Frame::of(scene));
            else
                glow::rays(scene, glow::Frame::of(scene));
            light[plain ? 0 : 1][0] = scene.sparkLayer.rgb;
            light[plain ? 0 : 1][1] = scene.trailLayer.rgb;
            light[plain ? 0 : 1][2] = scene.bodyLayer.rgb;
        }
        NimbetUI::scenePaths::setVector(NimbetUI::scenePaths::Vector::avx2);
        for (int layer = 0; layer < 3; ++layer)
        {
            // Two dark layers would also be equal, so the reference must first be shown to hold
            // light.
            EXPECT_GT(std::accumulate(light[0][layer].begin(), light[0][layer].end(), 0.0f), 0.0f) << layer;
            EXPECT_TRUE(light[0][layer] == light[1][layer]) << "layer " << layer << " time " << c.time;
        }
    }
}

// The echo ring's dots and its flows, each step as they are defined (every angle's sine and cosine, the moon's
// path out worked out for each flow), stamped one at a time on the plain path.
void plainEchoRingAndFlows(NimbetScene& scene, const glow::Frame& frame)
{
    constexpr float pi = 3.14159265358979f, twoPi = 2.0f * pi;
    const float a = scene.echoAngle;
    const float size = NimbetScene::echoOrbit.drawnSize(a, scene.echoSize);
    const auto offset = NimbetScene::echoOrbit.pointAt(a);
    const float ringAlpha = (0.014f * scene.echoLevel + 0.01f) * scene.echoPresence * frame.k;
    // The ring is an ellipse flattened to 0.3 and tilted by about 17 degrees, cosine 0.956 and
    // sine 0.292. Its dots brighten from 0.35 of ringAlpha at the far side to all of it at the
    // near side.
    for (int i = 0; i < 72; ++i)
    {
        const float phi = (float) i / 72.0f * twoPi;
        const float x = 1.9f * size * std::cos(phi), y = 0.3f * 1.9f * size * std::sin(phi);
        // The sum is the dot's depth, and below zero it belongs behind. At an echo angle of 0.1,
        // sin(a) is 0.1, so dots with sin(phi) under about -0.4 go to the back layer and the ring
        // is split.
        auto& layer = 0.25f * std::sin(phi) + std::sin(a) < 0.0f ? scene.moonBackLayer : scene.moonFrontLayer;
        layer.stamp(offset.x + 0.956f * x - 0.292f * y, offset.y + 0.292f * x + 0.956f * y, 0.45f * size, frame.colour,
                    ringAlpha * (0.65f * (0.5f * std::sin(phi) + 0.5f) + 0.35f));
    }
    const float alphaFactor = frame.k * scene.echoPresence * (0.55f * scene.echoLevel + 0.45f);
    const auto smoothStep = [](float v) { return v * v * (3.0f - 2.0f * v); };
    for (const auto& flow : scene.flows)
    {
        juce::Point<float> position;
        float depth, fadeIn;
        if (flow.grow < 1.0f)
        {
            const float grow = flow.grow;
            // Zero at both ends of the way, so the sideways swing moves neither the start nor the
            // arrival.
            const float sway = std::sin(pi * grow) * flow.sway;
            // The limit of 1 keeps the division below from blowing up when the moon is close to
            // the centre.
            const float distance = std::max(1.0f, offset.getDistanceFromOrigin());
            const juce::Point<float> dir { offset.x / distance, offset.y / distance };
            const auto nearEdge = offset - dir * (0.6f * size);
            // A curve from the centre to a point 0.6 of the moon's size short of its middle. The
            // control point is half way and lifted, since y grows downwards, so the flow arcs
            // over. Its start is the origin, so the curve's first term drops out.
            const juce::Point<float> control { 0.5f * nearEdge.x, 0.5f * nearEdge.y - (0.12f * distance + 49.0f) };
            position = control * (2.0f * (1.0f - grow) * grow) + nearEdge * (grow * grow) + juce::Point<float>(-dir.y, dir.x) * sway;
            depth = std::sin(a) * grow;
            // Starts at a quarter of full strength and is full after 30 percent of the way.
            fadeIn = 0.25f + 0.75f * smoothStep(std::min(1.0f, grow / 0.3f));
        }
        else
        {
            // A life of 0 counts as used up. The ratio of 1 then makes fadeIn 0, so the flow is
            // skipped without a division by zero.
            const float ratio = flow.life > 0.0f ? flow.age / flow.life : 1.0f;
            const float settle = smoothStep(std::min(1.0f, flow.age / 1.8f));
            // Over 1.8 s the flow moves from its launch radius to its orbit radius, while the
            // whole orbit shrinks by up to 12 percent over its life.
            const float rad = (flow.launchRadius + (flow.orbitRadius - flow.launchRadius) * settle) * size * (1.0f - 0.12f * ratio);
            const float psi = flow.orbitAngle;
            const float x = std::cos(psi) * rad, y = 0.3f * std::sin(psi) * rad;
            position = offset + juce::Point<float>(0.956f * x - 0.292f * y, 0.292f * x + 0.956f * y);
            // Dimmer on the far side, down to 0.3, and fading over the last 40 percent of life: at
            // a ratio of 0.8 the second factor is 0.5.
            fadeIn = (0.7f * (0.5f * std::sin(psi) + 0.5f) + 0.3f) * std::min(1.0f, 2.5f * (1.0f - ratio));
            depth = 0.25f * std::sin(psi) + std::sin(a);
        }
        const float tw = 0.4f * std::sin(scene.time * flow.twinkle + flow.twinklePhase) + 0.6f;
        const float behind = std::clamp(-depth, 0.0f, 1.0f);
        const float alpha = std::min(1.0f, (1.0f - 0.45f * behind) * fadeIn * tw * alphaFactor);
        // The cut-off is part of the definition. A dot this faint would still change the sums, so
        // both sides must leave out the same ones.
        if (! (alpha > 0.002f))
            continue;
        const float sz = (3.0f * tw + 4.0f) * flow.size * (1.0f - 0.25f * behind);
        auto& layer = depth < 0.0f ? scene.moonBackLayer : scene.moonFrontLayer;
        // With no degrees this is 0, not -1, so the clamp below keeps a valid range. With 7
        // degrees it is 6, and a flow of degree 8 takes the colour of 6.
        const int last = std::max(1, std::clamp(scene.in.picture.scale.count, 0, 12)) - 1;
        layer.stamp(position.x, position.y, 0.5f * sz, scene.noteColour(std::clamp(flow.degree, 0, last)), 0.9f * alpha);
        // A white core on top of the coloured dot, no smaller than 0.8 in radius so that small
        // flows still show a point.
        layer.stamp(position.x, position.y, std::max(0.8f, 0.12f * sz), { 255.0f, 255.0f, 255.0f }, alpha);
    }
}

// An inner moon's ring of dots, each step as they are defined, stamped one at a time on the plain path.
void plainInnerRing(NimbetScene& scene, const NimbetScene::InnerMoon& moon, const NimbetScene::Orbit& orbit,
                    const NimbetScene::RingStyle& style, const glow::Frame& frame)
{
    constexpr float twoPi = 2.0f * 3.14159265358979f;
    const float a = moon.angle;
    const float size = orbit.drawnSize(a, moon.amountSize);
    const auto offset = orbit.pointAt(a);
    const auto c = frame.colour;
    const NimbetUI::SceneRGB ringColour { c.red + style.mix * (style.colour.red - c.red), c.green + style.mix * (style.colour.green - c.green),
                                          c.blue + style.mix * (style.colour.blue - c.blue) };
    // The dots run midway between the style's inner and outer edge, and their radius grows with
    // the gap between the two.
    const float mid = 0.5f * (style.inner + style.outer) * size;
    const float dotRadius = ((style.outer - style.inner) * 0.16f + 0.16f) * size;
    const float ringAlpha = (0.022f * moon.level + 0.016f) * moon.presence * frame.k * style.ringAlpha;
    for (int i = 0; i < 40; ++i)
    {
        const float phi = (float) i / 40.0f * twoPi;
        const float x = std::cos(phi) * mid, y = style.squash * std::sin(phi) * mid;
        // The same depth rule as the echo ring's, with this moon's own angle, so the two rings can
        // be split at different places.
        auto& layer = 0.25f * std::sin(phi) + std::sin(a) < 0.0f ? scene.moonBackLayer : scene.moonFrontLayer;
        layer.stamp(offset.x + style.tiltCos * x - style.tiltSin * y, offset.y + style.tiltSin * x + style.tiltCos * y,
                    dotRadius, ringColour, ringAlpha * (0.65f * (0.5f * std::sin(phi) + 0.5f) + 0.35f));
    }
}

// The degree spirals' dots, each step as they are defined, stamped one at a time on the plain path.
void plainSpirals(NimbetScene& scene, const glow::Frame& frame)
{
    constexpr float pi = 3.14159265358979f;
    const auto& in = scene.in;
    // Bloom 0 gives dots of radius 31.36 and bloom 1 gives 50.96.
    const float dotRadius = (0.1f * in.bloom + 0.16f) * 196.0f;
    for (int d = 0, count = std::clamp(in.picture.scale.count, 0, 12); d < count; ++d)
    {
        const float w = in.picture.levels[d];
        // A level of exactly 0.01 is drawn, and a NaN level is skipped.
        if (! (w >= 0.01f))
            continue;
        // Strength follows the level but is capped at 0.2, reached at a level of about 1.67.
        const float a = std::min(0.2f, 0.12f * w) * frame.k;
        // Two arms, half a turn apart.
        for (const float offset : { 0.0f, pi })
            for (int j = 0; j < 9; ++j)
            {
                const float rho = (0.08f * (float) j + 0.14f) * 196.0f;
                // 27.44 is 0.14 * 196, the radius of the first dot, so the logarithm starts at 0
                // and each arm begins at its degree's own angle. By the ninth dot, at 0.78 * 196,
                // it has wound on by about 2.4 radians.
                const float phi = 1.4f * std::log(rho / 27.44f) + 0.9f * (float) d + scene.spin + offset;
                const float x = rho * std::cos(phi), y = 0.52f * rho * std::sin(phi);
                // The near side is brighter, and more so further out: on the last dot the factor
                // runs from 0.555 to 0.945.
                const float alpha = (0.5f * (0.5f * (rho / 196.0f) * std::sin(phi) + 0.5f) + 0.5f) * a;
                scene.bodyLayer.stamp(0.978f * x + 0.208f * y, -0.208f * x + 0.978f * y, dotRadius, scene.noteColour(d), alpha);
            }
    }
}

TEST_F(HeroGlow, EchoRingFlowsAndSpiralsLightTheirLayersAsTheirStepsDefine)
{
    // The echo moon crossing (its ring split between the layers) and behind, at several sizes, and an inner moon's ring; flows on their way out and circling; spirals of
    // several degrees (one too faint to show) at two spins and blooms, at two displays' scales.
    struct Case
    {
        float echoAngle, echoSize, spin, bloom, mix, fine;
    };
    const Case cases[] = { { 0.1f, 1.0f, 0.3f, 1.0f, 1.0f, 1.0f },
                           { 3.9f, 1.3f, 5.1f, 0.2f, 0.4f, 1.0f },
                           { 3.2f, 0.8f, -2.2f, 0.6f, 0.8f, 2.0f } };
    for (const auto& c : cases)
    {
        // Set up again for each case because the last one uses another display scale, which
        // changes the layers' sizes.
        glow::setUpLayers(scene, c.fine);
        scene.in.picture.scale.count = 7;
        // Degree 3 stays under the 0.01 limit. The others climb from 0.2 to 0.98.
        for (int d = 0; d < 7; ++d)
            scene.in.picture.levels[d] = d == 3 ? 0.005f : 0.2f + 0.13f * (float) d;
        scene.in.bloom = c.bloom;
        scene.in.mix = c.mix;
        scene.spin = c.spin;
        scene.colour = { 120.0f, 200.0f, 240.0f };
        scene.echoAngle = c.echoAngle;
        scene.echoSize = c.echoSize;
        scene.echoPresence = 0.9f;
        scene.echoLevel = 0.7f;
        // One inner moon, ring only, on the other side from the echo.
        scene.deepMoon.rises.clear();
        // In the second case this puts the two rings wholly apart: sin(3.9) is about -0.69, so the
        // echo's is behind, and sin(6.9) is about 0.58, so this one is in front.
        scene.deepMoon.angle = c.echoAngle + 3.0f;
        scene.deepMoon.presence = 0.8f;
        scene.deepMoon.level = 0.6f;
        scene.flows.clear();
        for (int n = 0; n < 24; ++n)
        {
            NimbetScene::Flow flow;
            // Even flows are on their way, from 0 to 0.88 of it, and odd ones have arrived and
            // circle, so both branches are used.
            flow.grow = n % 2 == 0 ? 0.04f * (float) n : 1.0f;
            flow.sway = 3.0f - 0.25f * (float) n;
            flow.size = 0.3f + 0.02f * (float) n;
            flow.twinkle = 1.0f + 0.1f * (float) n;
            flow.twinklePhase = 0.3f * (float) n;
            // Degrees reach 8 while the scale has 7, which brings in the clamp to the last degree.
            flow.degree = n % 9;
            flow.orbitAngle = 0.27f * (float) n;
            flow.orbitRadius = 1.7f;
            flow.launchRadius = 1.1f;
            // Ages run up to 3.45 s, so some circling flows are still settling and others are past
            // the 1.8 s.
            flow.age = 0.15f * (float) n;
            flow.life = 6.0f;
            scene.flows.push_back(flow);
        }
        std::vector<float> light[2][3];
        for (const bool plain : { true, false })
        {
            NimbetUI::scenePaths::setVector(plain ? NimbetUI::scenePaths::Vector::plain : NimbetUI::scenePaths::Vector::avx2);
            restart(2.5f, 0.0f);
            if (plain)
            {
                // The echo comes before the inner moon, as on the other side. Both add to the moon
                // layers, and float sums depend on the order of adding.
                plainEchoRingAndFlows(scene, glow::Frame::of(scene));
                plainInnerRing(scene, scene.deepMoon, NimbetScene::deepOrbit, NimbetScene::deepRing, glow::Frame::of(scene));
                plainSpirals(scene, glow::Frame::of(scene));
            }
            else
            {
                glow::echoRingAndFlows(scene, glow::Frame::of(scene));
                glow::innerMoons(scene, glow::Frame::of(scene));
                glow::degreeSpirals(scene, glow::Frame::of(scene));
            }
            light[plain ? 0 : 1][0] = scene.moonBackLayer.rgb;
            light[plain ? 0 : 1][1] = scene.moonFrontLayer.rgb;
            light[plain ? 0 : 1][2] = scene.bodyLayer.rgb;
        }
        NimbetUI::scenePaths::setVector(NimbetUI::scenePaths::Vector::avx2);
        for (int layer = 0; layer < 3; ++layer)
        {
            EXPECT_GT(std::accumulate(light[0][layer].begin(), light[0][layer].end(), 0.0f), 0.0f) << layer;
            EXPECT_TRUE(light[0][layer] == light[1][layer]) << "layer " << layer << " angle " << c.echoAngle;
        }
    }
    // Puts the fixture's layers back to the scale they were built with.
    glow::setUpLayers(scene, 1.0f);
}
} // namespace

// The halo kept from frame to frame while it is still: every frame's image (and the box drawn of it) is the
// one a fresh whole write gives, as a dot wanders over it, through a change of glow, a frame with the
// corona and back, and the keeping is in use once the halo holds.
TEST(HeroGlowKeptHalo, EveryFrameMatchesAFreshWholeWrite)
{
    NimbetScene kept, fresh;
    for (auto* scene : { &kept, &fresh })
    {
        scene->in.mix = 1.0f;
        scene->focus = 0.5f;
        scene->in.massive = 0.5f;
        glow::setUpLayers(*scene, 1.0f);
    }
    struct Frame
    {
        float glow, massiveAmount;
        bool held; // whether the kept scene leaves its halo's buffer as it is this frame
    };
    // A light is held from the third equal frame on. Frames 0 and 1 write and 2 holds; the new
    // glow at frame 4 starts the count again, and so does the corona at frame 6, so the next hold
    // is frame 9.
    const Frame frames[] = { { 0.5f, 0.0f, false }, { 0.5f, 0.0f, false }, { 0.5f, 0.0f, true },  { 0.5f, 0.0f, true },
                             { 0.6f, 0.0f, false }, { 0.6f, 0.0f, false }, { 0.6f, 1.0f, false }, { 0.6f, 0.0f, false },
                             { 0.6f, 0.0f, false }, { 0.6f, 0.0f, true },  { 0.6f, 0.0f, true },  { 0.6f, 0.0f, true } };
    for (int f = 0; f < (int) std::size(frames); ++f)
    {
        std::vector<juce::uint32> pixels[2];
        int which = 0;
        for (auto* scene : { &kept, &fresh })
        {
            scene->glow = frames[f].glow;
            scene->in.massiveAmount = frames[f].massiveAmount;
            scene->time = 0.05f * (float) f;
            auto& halo = scene->haloLayer;
            // Giving up the base forces a whole write, which makes this scene the reference in
            // each frame.
            if (scene == &fresh)
                halo.dropBase();
            // A full copy taken before the write: if the buffer equals it afterwards, the write
            // left the light as it was.
            const auto before = halo.rgb;
            glow::haloAndCorona(*scene, glow::Frame::of(*scene));
            if (scene == &kept)
            {
                EXPECT_EQ(halo.rgb == before, frames[f].held) << f;
            }
            // A dot that moves every frame, and on the odd ones a second that is gone the next.
            halo.stamp(-300.0f + 40.0f * (float) f, 20.0f * (float) f - 100.0f, 30.0f, { 255.0f, 200.0f, 90.0f }, 0.7f);
            if (f % 2 == 1)
                halo.stamp(250.0f, -60.0f, 45.0f, { 90.0f, 200.0f, 255.0f }, 0.5f);
            halo.toImage();
            // The image is read line by line because its lines may be longer in memory than the
            // layer is wide.
            const juce::Image::BitmapData data(halo.image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < halo.height; ++y)
            {
                const auto* line = reinterpret_cast<const juce::uint32*>(data.getLinePointer(y));
                pixels[which].insert(pixels[which].end(), line, line + halo.width);
            }
            ++which;
        }
        // The boxes and row values are checked besides the pixels because they tell how much of
        // the image gets drawn; too small a box would lose light that the pixels do hold.
        EXPECT_TRUE(pixels[0] == pixels[1]) << f;
        EXPECT_EQ(kept.haloLayer.lastDirty.minX, fresh.haloLayer.lastDirty.minX) << f;
        EXPECT_EQ(kept.haloLayer.lastDirty.maxX, fresh.haloLayer.lastDirty.maxX) << f;
        EXPECT_EQ(kept.haloLayer.lastDirty.maxY, fresh.haloLayer.lastDirty.maxY) << f;
        EXPECT_EQ(kept.haloLayer.lastRowMax, fresh.haloLayer.lastRowMax) << f;
    }
}

// The glow eases on every frame while sound plays, so the halo's colour and the body's brightness move a
// little each time: a kept light holds through steps that stay within half a level of it and is written
// afresh once the drift adds up, so no frame's image is ever more than one level from a fresh write, however
// long the drift goes on.
TEST(HeroGlowKeptHalo, ADriftingGlowStaysWithinALevelOfAFreshWrite)
{
    // A function pointer and a pointer to member let one loop test both lights, each with its own
    // write and layer.
    struct Light
    {
        const char* name;
        void (*write)(NimbetScene&, const glow::Frame&);
        NimbetScene::Layer NimbetScene::*layer;
        float dotX, dotY, dotStep; // a dot that wanders over the light each frame
    };
    const Light lights[] = { { "halo", glow::haloAndCorona, &NimbetScene::haloLayer, -300.0f, -100.0f, 7.0f },
                             { "body", glow::bodyAndWave, &NimbetScene::bodyLayer, -120.0f, -60.0f, 3.0f } };
    for (const auto& light : lights)
    {
        NimbetScene kept, fresh;
        for (auto* scene : { &kept, &fresh })
        {
            scene->in.mix = 1.0f;
            scene->focus = 0.5f;
            scene->in.massive = 0.5f;
            scene->in.massiveAmount = 0.0f;
            glow::setUpLayers(*scene, 1.0f);
        }
        int held = 0, worst = 0;
        const int frames = 90;
        for (int f = 0; f < frames; ++f)
        {
            // Rising in small steps, then falling back faster.
            const float glowNow = f < 60 ? 0.5f + 0.0015f * (float) f : 0.59f - 0.004f * (float) (f - 60);
            std::vector<juce::uint32> pixels[2];
            int which = 0;
            for (auto* scene : { &kept, &fresh })
            {
                scene->glow = glowNow;
                scene->time = 0.05f * (float) f;
                auto& layer = scene->*light.layer;
                if (scene == &fresh)
                    layer.dropBase();
                const auto before = layer.rgb;
                light.write(*scene, glow::Frame::of(*scene));
                // Counts the frames in which the kept scene's write changed nothing.
                if (scene == &kept && layer.rgb == before)
                    ++held;
                const float step = light.dotStep * (float) f;
                layer.stamp(light.dotX + step, light.dotY + 0.5f * step, 30.0f, { 255.0f, 200.0f, 90.0f }, 0.7f);
                layer.toImage();
                const juce::Image::BitmapData data(layer.image, juce::Image::BitmapData::readOnly);
                for (int y = 0; y < layer.height; ++y)
                {
                    const auto* line = reinterpret_cast<const juce::uint32*>(data.getLinePointer(y));
                    pixels[which].insert(pixels[which].end(), line, line + layer.width);
                }
                ++which;
            }
            ASSERT_EQ(pixels[0].size(), pixels[1].size());
            for (size_t i = 0; i < pixels[0].size(); ++i)
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs((int) ((pixels[0][i] >> shift) & 0xff) - (int) ((pixels[1][i] >> shift) & 0xff)));
            // Checked inside the loop so that the failure names the first frame that drifts too
            // far.
            ASSERT_LE(worst, 1) << light.name << " frame " << f;
        }
        // Kept through most of the slow rise, written afresh as the drift adds up and on the fast fall.
        EXPECT_GT(held, frames / 3) << light.name;
        // At least ten of the ninety frames must be written afresh. A light that is never renewed
        // would fail here.
        EXPECT_LE(held, frames - 10) << light.name;
    }
}

namespace
{
// Frames of the halo and the body written whole, each over what the last conversion left (nothing, a held base
// given up, with or without dots stamped since), with the corona and the wave going on and off: the vector
// writes leave the plain loops' light bit for bit after every write.
TEST(HeroGlowField, WholeWritesOverConvertedLayersEqualThePlainLoops)
{
    struct Step
    {
        float massiveAmount, glow;
        bool stampFirst; // dots stamped before the write, with no conversion between
    };
    // The runs of equal steps give a light time to be held. The steps after them take it away by
    // the corona, by a new glow, or by both together with dots.
    const Step steps[] = { { 0.0f, 0.5f, false }, { 0.0f, 0.5f, false }, { 0.0f, 0.5f, false }, { 0.8f, 0.5f, false },
                           { 0.8f, 0.6f, true },  { 0.0f, 0.7f, false }, { 0.0f, 0.7f, false }, { 0.0f, 0.7f, true },
                           { 0.0f, 0.9f, true },  { 0.0f, 0.9f, false }, { 0.0f, 0.9f, false }, { 0.8f, 0.9f, false } };
    std::vector<float> light[2][std::size(steps)][2];
    for (const bool fast : { false, true })
    {
        NimbetUI::scenePaths::setVector(fast ? NimbetUI::scenePaths::Vector::avx2 : NimbetUI::scenePaths::Vector::plain);
        // A new scene for each path, so nothing kept by the first run can help or spoil the
        // second.
        NimbetScene scene;
        scene.in.mix = 0.7f;
        scene.in.massive = 0.6f;
        scene.in.scopeLevel = 0.5f;
        scene.colour = { 240.0f, 120.0f, 60.0f };
        glow::setUpLayers(scene, 1.0f);
        for (size_t f = 0; f < std::size(steps); ++f)
        {
            scene.in.massiveAmount = steps[f].massiveAmount;
            scene.glow = steps[f].glow;
            scene.time = 0.1f * (float) f;
            if (steps[f].stampFirst)
            {
                // Both paths get the same dots, so a write that fails to replace them in one of
                // the two shows up as a difference.
                scene.haloLayer.stamp(-100.0f, 30.0f, 40.0f, { 90.0f, 200.0f, 255.0f }, 0.6f);
                scene.bodyLayer.stamp(20.0f, -40.0f, 25.0f, { 255.0f, 80.0f, 20.0f }, 0.5f);
            }
            const auto frame = glow::Frame::of(scene);
            glow::haloAndCorona(scene, frame);
            glow::bodyAndWave(scene, frame);
            // Copied before the dots below are stamped, so the comparison sees only what the write
            // left.
            light[fast ? 1 : 0][f][0] = scene.haloLayer.rgb;
            light[fast ? 1 : 0][f][1] = scene.bodyLayer.rgb;
            // These dots move with each step and are converted with the light, so the next write
            // starts from a layer that was really used.
            scene.haloLayer.stamp(300.0f - 50.0f * (float) f, -80.0f, 30.0f, { 255.0f, 200.0f, 90.0f }, 0.7f);
            scene.bodyLayer.stamp(-60.0f + 15.0f * (float) f, 50.0f, 20.0f, { 255.0f, 200.0f, 90.0f }, 0.7f);
            scene.haloLayer.toImage();
            scene.bodyLayer.toImage();
        }
    }
    // The setting outlives this test, so it is put back for those that follow.
    NimbetUI::scenePaths::setVector(NimbetUI::scenePaths::Vector::avx2);
    for (size_t f = 0; f < std::size(steps); ++f)
    {
        EXPECT_TRUE(light[0][f][0] == light[1][f][0]) << "halo, frame " << f;
        EXPECT_TRUE(light[0][f][1] == light[1][f][1]) << "body, frame " << f;
    }
}
} // namespace
