// The scene model's frame step for colour, glow, presence, spin, particles and rays, and its colour and degree picks.
#include "NimbetScene.h"

#include "NimbetColours.h"
#include "StepAndDrop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace NimbetUI
{
namespace
{
// Advances the scene by one frame and supplies the random choices the moon code shares. update()
// copies the input into `in` first, because the helpers read that copy, then derives the loudness
// values, and after that spawns and moves things by them. A particle flies in from the note ring,
// settles onto its orbit and then circles there until its life ends. Random values come from one
// generator in call order, so adding, dropping or moving a draw() changes the random values that
// follow it.
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float radius = NimbetScene::nimbetRadius;

// The share of the way an eased value moves in one frame of dt seconds with time constant tau.
float easeShare(float dt, float tau) { return 1.0f - std::exp(-dt / tau); }

// Independent of frame rate: towards a fixed target, two steps of dt / 2 land where one step of dt
// does. With tau 0.6 a frame of 1/60 s covers about 2.7% of the gap, and a long frame cannot
// overshoot.
void ease(float& x, float target, float dt, float tau) { x += easeShare(dt, tau) * (target - x); }

// The particles' orbit plane, tilted like the echo moon's.
juce::Point<float> tilt(float x, float y) { return { 0.978f * x + 0.208f * y, -0.208f * x + 0.978f * y }; }

juce::Point<float> orbitPoint(const NimbetScene::Particle& p)
{
    // The circle is squashed to 0.52 of its height and shifted by lift before the tilt, so the
    // lift leans with the plane.
    return tilt(p.radius * std::cos(p.angle), 0.52f * p.radius * std::sin(p.angle) + p.lift);
}

// Expects q in 0..1. It gives 0, 0.5 and 1 at 0, 0.5 and 1, with no speed at either end, so
// movements start and stop softly.
float smoothStep(float q) { return (3.0f - 2.0f * q) * q * q; }
} // namespace

NimbetScene::NimbetScene()
{
    // The spawning loops stop at these caps, so the lists do not reallocate while update() adds to
    // them.
    particles.reserve((size_t) maxParticles);
    flows.reserve((size_t) maxFlows);
    wisps.reserve((size_t) maxWisps);
    for (auto* moon : { &shimmerMoon, &deepMoon, &ghostMoon })
        moon->rises.reserve((size_t) maxRises);

    // Consecutive rays lie 135° apart, so the first ones to show spread around the circle.
    for (int i = 0; i < (int) rays.size(); ++i)
    {
        auto& ray = rays[(size_t) i];
        ray.phase = 50.0f * draw();
        ray.rate = 0.05f + 0.06f * draw();
        ray.rate2 = 0.03f + 0.04f * draw();
        // 3i mod 8 visits each 45° place once, in the order 0, 135, 270, 45, 180, 315, 90, 225.
        // The draw then shifts a ray by up to 0.2 rad either way.
        ray.base = (float) ((3 * i) % 8) * pi / 4.0f + (0.4f * draw() - 0.2f);
    }
}

// Loops and index clamps go by this bounded count, so a count outside 0..12 in the picture cannot
// carry them past twelve degrees.
int NimbetScene::scaleCount() const { return std::clamp(in.picture.scale.count, 0, 12); }

void NimbetScene::update(const Input& input, float dt)
{
    juce::ScopedNoDenormals noDenormals;

    time += dt;
    in = input;
    const auto& picture = in.picture;
    const float inLevel = std::clamp(1.5f * picture.inputLevel, 0.0f, 1.0f);
    const int count = scaleCount();

    // Runs before `dominant` is refreshed, so when the notes are silent the colour falls back on
    // the degree the last frame chose.
    updateColour(dt);

    // Rises quickly and falls slowly, so a short hit shows at once and then lingers.
    ease(level, inLevel, dt, inLevel > level ? 0.03f : 0.25f);

    if (picture.loudestDegree >= 0)
        dominant = picture.loudestDegree;
    // A negative loudestDegree keeps the last choice, but the scale may have become shorter since
    // then. The kept degree is therefore cut to the present scale, and the particles' degrees
    // likewise.
    dominant = count > 1 ? std::min(dominant, count - 1) : 0;
    const int lastDegree = std::max(count, 1) - 1;
    for (auto& p : particles)
        p.degree = std::min(p.degree, lastDegree);

    float frozenMax = 0.0f;
    if (in.freeze && picture.freezeVoicesOn)
    {
        int first = 0;
        for (int i = 0; i < count; ++i)
        {
            const float l = std::min(picture.levels[i], 1.0f);
            // Strictly greater, so the lowest degree wins among equals; levels above 1 count as
            // equal because they were cut to 1.
            if (l > frozenMax)
            {
                frozenMax = l;
                first = i;
            }
        }
        if (frozenMax > 0.0f)
            dominant = first;
    }

    float sum = 0.0f;
    for (float l : picture.levels)
        sum += l;

    float focusTarget, pulseTarget;
    if (in.freeze)
    {
        if (! frozenLatched)
        {
            // Taken on the first frozen frame and held until release; reading it again each frame
            // would make the target follow the value it steers. A focus of 0.1 is held at 0.3, one
            // of 0.9 at 0.7.
            frozenFocus = focus < 0.3f ? 0.3f : std::min(focus, 0.7f);
            frozenLatched = true;
        }
        focusTarget = frozenFocus;
        pulseTarget = frozenMax;
    }
    else
    {
        frozenLatched = false;
        // The notes alone bring focus to 0.45 at most: a sum of 1 gives 0.35, a sum of 2 is cut to
        // 0.45. A louder input level takes it further.
        focusTarget = std::max(std::min(0.35f * sum, 0.45f), level);
        pulseTarget = level;
    }
    ease(focus, focusTarget, dt, 0.15f);
    // Follows the focus just eased rather than its target, so glow trails behind focus.
    ease(glow, focus, dt, 0.6f);
    ease(pulse, pulseTarget, dt, 0.08f);

    // Nine or more particles keep the scene present after the sound has gone. The count is the one
    // before this frame's spawning.
    if (in.freeze || sum > 0.02f || particles.size() >= 9)
        ease(presence, 1.0f, dt, 0.6f);
    else
        ease(presence, 0.0f, dt, 1.5f);

    // At full presence one turn takes 16 s at swirl 0 and 5 s at swirl 1. updateParticles turns
    // the orbits by this rate, so it must be set first.
    spinRate = twoPi / (16.0f - 11.0f * in.swirl) * presence;
    spin += spinRate * dt;

    // The rate times dt is the number expected this frame. With bloom and glitter at 0.6, full
    // level and dt 1/60 s it is 1.1 * 136 / 60, about 2.5: two particles and an even chance of a
    // third.
    if (! in.freeze && picture.loudestDegree >= 0 && inLevel > 0.03f)
        spawnFor(picture.loudestDegree, (in.bloom + 0.5f) * inLevel * (160.0f * in.glitter + 40.0f) * dt);

    if (in.freeze && picture.freezeVoicesOn)
        for (int i = 0; i < count; ++i)
        {
            const float l = std::min(picture.levels[i], 1.0f);
            if (l > 0.05f)
                spawnFor(i, l * (120.0f * in.glitter + 30.0f) * dt * (in.bloom + 0.5f));
        }

    // A frozen scene that is not being played holds its particles where they are.
    const bool holdStill = in.freeze && ! picture.freezeVoicesOn;
    const float drift = holdStill ? 0.0f : (0.6f * presence + 0.4f) * (0.06f * in.swirl + 0.02f) * radius;
    updateParticles(dt, holdStill, drift);

    updateRays(dt);

    // The echo moon's angle, level and presence must be current before its flows spawn and launch
    // by them.
    updateEcho(dt);
    updateFlows(dt);
    updateInnerMoon(shimmerMoon, shimmerOrbit, picture.shimmerPhase, picture.shimmerAmount,
                    picture.shimmerActivity, dt, shimmerRing);
    updateInnerMoon(deepMoon, deepOrbit, picture.deepPhase, picture.deepAmount, picture.deepActivity, dt, deepRing);
    updateInnerMoon(ghostMoon, ghostOrbit, picture.ghostPhase, picture.ghostAmount, picture.ghostActivity, dt,
                    ghostRing);
    updateWisps(dt);
}

void NimbetScene::updateColour(float dt)
{
    const auto& picture = in.picture;
    const int count = scaleCount();
    float sum[3] = {};
    float weights = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // Cubing lets the loud notes decide the hue: levels 1 and 0.5 weigh 1 and 0.125, so the
        // louder one supplies eight ninths of the colour.
        const float w = picture.levels[i] * picture.levels[i] * picture.levels[i];
        const auto c = noteColour(i);
        sum[0] += w * c.red;
        sum[1] += w * c.green;
        sum[2] += w * c.blue;
        weights += w;
    }

    RGB target;
    // The negated test also sends a NaN weight here, away from the division below. The fallback is
    // a paler, duller note colour: a channel of 255 becomes 209 and one of 0 becomes 56.
    if (count < 1 || ! (weights >= 1.0e-6f))
    {
        const auto c = noteColour(dominant);
        target = { c.red * 0.6f + 56.0f, c.green * 0.6f + 56.0f, c.blue * 0.6f + 56.0f };
    }
    else
    {
        const auto byte = [weights](float s) { return (juce::uint8) std::clamp((int) (s / weights), 0, 255); };
        const juce::Colour average(byte(sum[0]), byte(sum[1]), byte(sum[2]));
        // Richer than the plain average, so a chord still reads as a colour.
        const auto richer = juce::Colour::fromHSV(average.getHue(),
                                                  std::min(1.0f, 1.5f * average.getSaturation() + 0.1f),
                                                  average.getBrightness(), 1.0f);
        target = { (float) richer.getRed(), (float) richer.getGreen(), (float) richer.getBlue() };
    }

    // The first frame takes the target as it is; easing from the initial colour would tint the
    // opening seconds.
    if (! colourSet)
        colour = target;
    else
    {
        ease(colour.red, target.red, dt, 3.5f);
        ease(colour.green, target.green, dt, 3.5f);
        ease(colour.blue, target.blue, dt, 3.5f);
    }
    colourSet = true;
}

// The whole part of n always spawns, the fraction with its probability; the cap wins.
void NimbetScene::spawnFor(int degree, float n)
{
    while (n > 0.0f)
    {
        // The draw comes before the cap test, so it is used up even when the list is full. For n =
        // 2.3 the first two draws pass and the third passes with chance 0.3.
        if (draw() < n && (int) particles.size() < maxParticles)
            spawn(degree);
        n -= 1.0f;
    }
}

void NimbetScene::updateParticles(float dt, bool holdStill, float drift)
{
    // With holdStill no particle ages or dies and `drift` is 0, but flights, settling, turning and
    // the massive pull go on.
    stepAndDrop(particles, [&](Particle& p) {
        if (! holdStill)
            p.age += dt;
        if (p.age > p.life)
            return false;

        // Flight first: min() ends it at exactly 1, and the next frame takes the settling branch.
        if (p.flying && p.flight < 1.0f)
        {
            p.flight = std::min(1.0f, p.flight + dt / p.flightTime);
            const float s = smoothStep(p.flight);
            const auto p0 = p.flightFrom, p1 = p.flightTo;
            const float b = 0.06f * p.jitter;
            // The control point is the midpoint moved at right angles to p0 by up to 6% of its
            // length, so jitter bends paths to either side. The three weights below add up to 1.
            const juce::Point<float> control((p0.x + p1.x) / 2.0f - b * p0.y, (p0.y + p1.y) / 2.0f + b * p0.x);
            p.pos = p0 * ((1.0f - s) * (1.0f - s)) + control * (2.0f * s * (1.0f - s)) + p1 * (s * s);
            p.pos.x += 1.2f * std::sin(9.0f * p.flight + p.phase);
            p.depth = 1.0f;
        }
        else if (p.flying)
        {
            // Settling lasts 0.8 s towards an orbit point that does not turn yet. The wobble
            // shrinks to nothing at q = 1, so the particle meets its orbit without a jump.
            p.settle += dt / 0.8f;
            const float q = std::min(p.settle, 1.0f);
            const auto o = orbitPoint(p);
            const float sm = smoothStep(q);
            p.pos = { p.flightTo.x + sm * (o.x - p.flightTo.x) + 4.0f * (1.0f - q) * std::sin(5.0f * q + p.phase),
                      p.flightTo.y + sm * (o.y - p.flightTo.y) };
            p.depth = 1.0f;
            if (p.settle >= 1.0f)
                p.flying = false;
        }
        else
        {
            // Fade scales both turning and drift, so orbital motion builds up over a second
            // instead of starting abruptly.
            p.fade = std::min(1.0f, p.fade + dt);
            // The floor of 0.06 radii keeps the division below away from zero.
            const float rn = std::max(p.radius, 11.76f) / radius;
            // m reaches 1.4 at full level and amount 1. At m = 1 the band below runs from 0.55 to
            // 1 times 0.42 radii, about 45 to 82 px; capping the share at 1 stops a long frame
            // from jumping past it.
            const float m = (0.8f * level + 0.6f) * in.massiveAmount;
            // Inner orbits turn faster.
            p.angle += (0.55f * std::min(std::sqrt(0.35f / rn), 2.4f) + 0.45f) * spinRate * p.speed * p.fade
                       * (0.9f * m + 1.0f) * dt;
            p.radius = std::max(0.0f, p.radius - (0.8f * rn + 0.6f) * p.fade * drift * dt);
            // Massive pulls the particles into a band that their phase spreads.
            if (m > 0.001f)
                p.radius += std::min(0.5f * dt * m, 1.0f)
                            * (((p.phase / twoPi) * 0.45f + 0.55f) * (0.66f - 0.24f * m) * radius - p.radius);
            // Near the centre at most 0.35 s remain. Repeating this each frame does not extend the
            // life, since min() keeps the earlier end.
            if (p.radius < 13.72f)
                p.life = std::min(p.age + 0.35f, p.life);
            p.pos = orbitPoint(p);
            p.depth = (p.radius / radius) * std::sin(p.angle);
        }
        return true;
    });
}

void NimbetScene::updateRays(float dt)
{
    // One angle convention for rays and pointer: 0 to the right, growing clockwise on screen (y down),
    // so each ray bends towards the pointer.
    float pointerAngle = 0.0f, pointerWeight = 0.0f;
    if (in.pointer.has_value())
    {
        const auto pointer = in.pointer->toFloat();
        pointerAngle = std::atan2(pointer.y, pointer.x);
        // Full weight up to 0.7 radii from the centre, none from 1.7 radii outwards.
        pointerWeight = std::clamp(1.7f - pointer.getDistanceFromOrigin() / radius, 0.0f, 1.0f);
    }

    for (int i = 0; i < (int) rays.size(); ++i)
    {
        auto& ray = rays[(size_t) i];
        ray.angle = ray.base + 0.22f * std::sin(ray.rate * time + ray.phase)
                    + 0.12f * std::sin(1.7f * ray.rate2 * time + 2.0f * ray.phase);
        juce::Point<float> push;
        if (in.pointer.has_value())
        {
            // Wraps the difference to the shorter way round: pointer 3.0 and ray -3.0 differ by
            // -0.28, not 6.0, which would leave the ray unmoved.
            const float d = std::remainder(pointerAngle - ray.angle, twoPi);
            const float g = std::exp(-d * d / 0.64f) * pointerWeight;
            push = { 0.5f * d * g, g };
        }
        ease(ray.bend.x, push.x, dt, 0.8f);
        ease(ray.bend.y, push.y, dt, 0.8f);
        // The more focus, the more rays show, in array order.
        const float target = 0.5f * ray.bend.y + 0.1f * std::sin(1.7f * (float) i + 0.3f * time)
                             - 0.2375f * (float) i + 1.4f * focus + 0.12f;
        // At focus 0.5, without sway or pointer, ray 0 aims at 0.82, ray 3 at about 0.11 and ray 4
        // below zero, which the clamp turns into hidden.
        ease(ray.level, std::clamp(target, 0.0f, 1.0f), dt, 0.6f);
    }
}

void NimbetScene::spawn(int degree)
{
    Particle p;
    // Each draw has its own statement because C++ does not fix the order in which the operands of
    // one sum or product are evaluated.
    const float j = 2.0f * draw() - 1.0f;
    const float ux = draw();
    const float uy = draw();
    p.flightTime = 0.5f + 0.25f * draw();
    p.radius = (0.45f + 0.43f * draw()) * radius;
    p.angle = pi / 2.0f + draw() - 0.5f;
    const float la = 0.1f * draw() - 0.05f;
    const float lb = draw() + 1.0f;
    p.life = (2.0f + 18.0f * in.bloom) * (0.55f + 0.6f * draw());
    p.size = (0.6f + 0.4f * in.glitter) * (0.25f + 0.55f * draw());
    p.twinkle = 1.5f + 3.5f * draw();
    p.phase = twoPi * draw();
    p.glint = draw() < 0.03f + 0.08f * in.glitter;
    p.speed = 0.85f + 0.3f * draw();
    p.jitter = j;

    const int count = scaleCount();
    const int d = std::clamp(degree, 0, std::max(1, count) - 1);
    // The second modulo handles negative sums: -1 gives -1, then 11.
    const int pc = ((in.picture.scale.notes[d] + in.picture.keyRoot) % 12 + 12) % 12;
    // Clockwise from 12 o'clock: the ring direction is (s, -c), its clockwise tangent (c, s).
    const float theta = twoPi * (float) pc / 12.0f;
    // Pitch class 3 gives s = 1 and c = 0, so the particle starts at 3 o'clock.
    const float s = std::sin(theta), c = std::cos(theta);
    constexpr float ringRadius = 207.0f, dotScale = 207.0f / 201.0f;
    p.flightFrom = { ringRadius * s + dotScale * (4.0f * ux - 2.0f) * c,
                     -ringRadius * c + dotScale * (4.0f * uy - 2.0f) * s };
    p.flightTo = { 0.9f * radius * s + 6.0f * j * dotScale * c, -0.9f * radius * c + 6.0f * j * dotScale * s };

    // The two draws together give at most 0.1 radii, 19.6 px, up or down.
    p.lift = la * lb * radius;
    p.flying = true;
    p.flight = 0.0f;
    p.settle = 0.0f;
    p.fade = 0.0f;
    p.age = 0.0f;
    p.depth = 1.0f;
    p.pos = { 0.0f, radius };
    p.degree = degree;
    particles.push_back(p);
}

int NimbetScene::pickDegree()
{
    const auto& levels = in.picture.levels;
    float total = 0.0f;
    for (float l : levels)
        total += l;
    // Quiet or NaN levels return without using a draw.
    if (! (total >= 0.01f))
        return dominant;

    float x = total * draw();
    const int count = scaleCount();
    for (int i = 0; i < count; ++i)
    {
        // Walks the levels until the drawn amount is used up: with 0.2, 0.6, 0.2 and x = 0.5 the
        // rest is 0.3, then -0.3, so degree 1 is picked. If rounding or levels beyond the scale
        // leave a rest, `dominant` is returned.
        x -= levels[i];
        if (x <= 0.0f)
            return i;
    }
    return dominant;
}

NimbetScene::RGB NimbetScene::noteColour(int degree) const
{
    // An empty scale reads its first note, so the index stays valid without a special case.
    const int d = std::clamp(degree, 0, std::max(1, scaleCount()) - 1);
    const auto c = colours::pitch(in.picture.scale.notes[d]);
    return { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() };
}
} // namespace NimbetUI
