// The scene model's moon rings and wisps: the echo moon and its flows, the inner moons' rises, the wisps.
#include "NimbetScene.h"
#include "StepAndDrop.h"

#include <algorithm>
#include <cmath>

namespace NimbetUI
{
namespace
{
// Moves the moons, the small lights that gather round them and the wisps rising past the nimbet. A
// moon's state is eased first, then new lights spawn at a rate set by it, and then the lights take
// their step, new ones included. A light travels out, is placed on the ring at the rim point
// facing the nimbet when it arrives, and circles until its life ends. Spawning shares the scene's
// random generator and pickDegree(), so the order of these updates is part of what makes a scene
// repeatable.
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float radius = NimbetScene::nimbetRadius;

void ease(float& x, float target, float dt, float tau) { x += (1.0f - std::exp(-dt / tau)) * (target - x); }

// The offset from a moon's centre to its rim facing the nimbet; a moon at the centre itself counts as 1 px away.
juce::Point<float> rimTowardsNimbet(juce::Point<float> moonCentre, float drawnSize)
{
    // Beyond 1 px the result is 0.6 of the drawn size long and points to the origin: a moon at
    // (300, 0) of size 40 gives (-24, 0). The floor avoids dividing by zero.
    const float distance = std::max(1.0f, moonCentre.getDistanceFromOrigin());
    return moonCentre * (-0.6f * drawnSize / distance);
}
} // namespace

void NimbetScene::updateEcho(float dt)
{
    const auto& picture = in.picture;
    echoAngle = picture.echoPhase;
    ease(echoLevel, picture.echoActivity, dt, picture.echoActivity > echoLevel ? 0.4f : 1.2f);
    const bool on = picture.echoAmount > 0.001f;
    // Switching on aims at 0.65 or more straight away, so even a small amount shows clearly;
    // amount 1 aims at 1.
    ease(echoPresence, on ? 0.35f * picture.echoAmount + 0.65f : 0.0f, dt, 0.6f);
    // The moon keeps its last size while it is off.
    if (on)
        ease(echoSize, 0.8f * picture.echoAmount + 0.6f, dt, 0.3f);
}

void NimbetScene::updateFlows(float dt)
{
    float n = (45.0f * echoLevel + 9.0f) * echoPresence * dt;
    while (n > 0.0f && (int) flows.size() < maxFlows)
    {
        // Whole parts of n pass and the rest is a chance: n = 2.3 adds two flows and a third in
        // 30% of frames. A full list ends the loop without a draw.
        if (draw() >= n)
            break;
        Flow f;
        f.growRate = 0.22f + 0.1f * draw();
        f.sway = 12.0f * draw() - 6.0f;
        f.size = 0.25f + 0.45f * draw();
        f.twinkle = 1.5f + 2.5f * draw();
        f.twinklePhase = twoPi * draw();
        f.degree = pickDegree();
        // The launch below replaces this angle, but the draw still moves the generator on, so
        // removing it would change the values that follow.
        f.orbitAngle = twoPi * draw();
        f.orbitRadius = 1.45f + 0.9f * draw();
        f.life = 14.0f + 8.0f * draw();
        flows.push_back(f);
        n -= 1.0f;
    }

    stepAndDrop(flows, [&](Flow& f) {
        // Travelling out to the moon: it neither turns nor ages yet.
        if (f.grow < 1.0f)
        {
            // Growth at 0.22 to 0.32 per second makes the journey last about 3 to 4.5 s.
            f.grow = std::min(1.0f, f.grow + f.growRate * dt);
            return true;
        }
        // Age stays exactly 0 until dt is added below, so the launch point is worked out on
        // arrival. The moon moves during the journey, so a point fixed at spawning would be out of
        // date.
        if (f.age == 0.0f)
        {
            const auto e = echoOrbit.pointAt(echoAngle);
            const float sz = echoOrbit.drawnSize(echoAngle, echoSize);
            const auto d = rimTowardsNimbet(e, sz);
            // The echo ring's own frame: tilted, squashed to 0.3 of its width.
            const float lx = 0.956f * d.x + 0.292f * d.y;
            // Undoing the squash turns the ellipse back into a circle, where atan2 gives the true
            // orbit angle. The launch radius is in units of the moon's drawn size.
            const float ly = (0.956f * d.y - 0.292f * d.x) / 0.3f;
            f.orbitAngle = std::atan2(ly, lx);
            f.launchRadius = std::sqrt(lx * lx + ly * ly) / sz;
        }
        f.age += dt;
        // Angular speed falls with radius to the power 1.5: about 0.86 rad/s at the inner 1.45 and
        // 0.42 at the outer 2.35.
        f.orbitAngle -= 1.5f * dt / std::pow(f.orbitRadius, 1.5f);
        return ! (f.age > f.life);
    });
}

void NimbetScene::updateInnerMoon(InnerMoon& moon, const Orbit& orbit, float angle, float amount,
                                  float moonLevel, float dt, const RingStyle& style)
{
    moon.angle = angle;
    const bool on = amount > 0.001f;
    ease(moon.presence, on ? 0.35f * amount + 0.65f : 0.0f, dt, 0.6f);
    ease(moon.level, moonLevel, dt, moonLevel > moon.level ? 0.5f : 1.5f);
    if (on)
        ease(moon.amountSize, 0.8f * amount + 0.6f, dt, 0.3f);

    // The number of rises expected this frame, spent by the loop as for the echo flows; it shrinks
    // to nothing as presence fades.
    float h = (42.0f * moon.level + 8.0f) * moon.presence * style.spawnScale * dt;
    while (h > 0.0f && (int) moon.rises.size() < maxRises)
    {
        if (draw() >= h)
            break;
        Rise r;
        r.growRate = 0.22f + 0.1f * draw();
        r.sway = 10.0f * draw() - 5.0f;
        r.size = (0.4f * draw() + 0.2f) * style.sizeScale;
        r.twinkle = 3.0f * draw() + 1.5f;
        r.twinklePhase = twoPi * draw();
        r.degree = pickDegree();
        r.life = 14.0f + 8.0f * draw();
        r.orbitRadius = style.inner + (style.outer - style.inner) * draw();
        r.floats = draw() < style.floatChance;
        moon.rises.push_back(r);
        h -= 1.0f;
    }

    // Outer rises turn slower; a negative period turns the ring backwards.
    const float meanRadius = (style.inner + style.outer) / 2.0f;
    // A rise at the mean radius makes one turn in `period` seconds, as its factor below is 1.
    const float turn = twoPi / style.period;
    stepAndDrop(moon.rises, [&](Rise& r) {
        if (r.grow < 1.0f)
        {
            r.grow = std::min(1.0f, r.grow + r.growRate * dt);
            return true;
        }
        // The same launch as for the flows, but in this ring's own tilt and squash, so the rise
        // joins its orbit at the rim facing the nimbet.
        if (r.age == 0.0f)
        {
            const auto e = orbit.pointAt(moon.angle);
            const float sz = orbit.drawnSize(moon.angle, moon.amountSize);
            const auto d = rimTowardsNimbet(e, sz);
            const float lx = d.x * style.tiltCos + d.y * style.tiltSin;
            const float ly = (d.y * style.tiltCos - d.x * style.tiltSin) / style.squash;
            r.orbitAngle = std::atan2(ly, lx);
            // The floor of 1 keeps a tiny drawn size from inflating the radius or dividing by
            // zero.
            r.launchRadius = std::sqrt(lx * lx + ly * ly) / std::max(sz, 1.0f);
        }
        r.age += dt;
        r.orbitAngle += std::pow(meanRadius / r.orbitRadius, 1.5f) * turn * dt;
        return ! (r.age > r.life);
    });
}

void NimbetScene::updateWisps(float dt)
{
    const bool frozen = in.freeze;
    const float rate = frozen ? 2.0f : (3.5f * glow + 0.8f) * presence;
    // At most one wisp a frame, by chance: full glow and presence give 4.3 a second, presence 0
    // none unless frozen. The draw is made even when the list is full.
    if (draw() < rate * dt && (int) wisps.size() < maxWisps)
    {
        Wisp w;
        // Keeps the angle between about 22° and 158°, so its sine is positive and, with y down,
        // the start lies below the centre.
        const float a = (0.76f * draw() + 0.12f) * pi;
        const float r0 = (0.5f * draw() + 0.85f) * radius;
        const bool side = draw() < 0.5f;
        w.vel.x = 12.0f * draw() - 6.0f;
        // Negative y is up: the wisp starts at roughly 10 to 24 px/s.
        w.vel.y = -radius * (0.05f + 0.07f * draw());
        w.length = radius * (0.12f + 0.12f * draw());
        w.growth = (0.2f * draw() + 0.25f) * radius;
        w.life = 4.0f * draw() + 5.0f;
        w.brightness = (frozen ? 1.3f : 1.0f) * (0.05f * draw() + 0.07f);
        // The colour is fixed at birth. A frozen wisp skips pickDegree() and with it that
        // function's draw.
        w.colour = frozen ? RGB { 190.0f, 220.0f, 255.0f } : noteColour(pickDegree());
        w.front = draw() < 0.28f;
        w.phase = 50.0f * draw();
        // Somewhere on the lower half of an ellipse just around the nimbet.
        w.pos = { (side ? 1.0f : -1.0f) * std::cos(a) * r0, 0.75f * std::sin(a) * r0 };
        wisps.push_back(w);
    }

    stepAndDrop(wisps, [&](Wisp& w) {
        w.age += dt;
        if (w.age > w.life)
            return false;
        const float s = 0.07f * radius * std::sin(0.35f * time + w.phase + 0.012f * w.pos.y);
        // Sideways speed approaches the sway instead of jumping to it, and the cap of 1 prevents
        // overshoot on a long frame.
        w.vel.x += std::min(0.8f * dt, 1.0f) * (s - w.vel.x);
        // Speeds the wisp upwards by 1% of the nimbet radius per second, each second.
        w.vel.y -= 1.96f * dt;
        w.pos += w.vel * dt;
        return true;
    });
}
} // namespace NimbetUI
