// The stamped glow groups: wisps, degree spirals, rays, the core, the heard-note marker, particles and glints.
#include "HeroGlow.h"

#include "GlowRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace NimbetUI::heroGlow
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr RGB white { 255.0f, 255.0f, 255.0f };
// Stamps this faint are skipped: they would not reach a visible byte.
constexpr float faintest = 0.002f;

// Expects s within 0 to 1, so callers clamp first. Beyond 1 the curve turns back down: s = 2 would
// give -4.
float smoothStep(float s) { return s * s * (3.0f - 2.0f * s); }

RGB mixed(RGB a, RGB b, float f)
{
    return { a.red + f * (b.red - a.red), a.green + f * (b.green - a.green), a.blue + f * (b.blue - a.blue) };
}

// The clamp bounds every use of the scale here: the loop over the levels in degreeSpirals and the
// note index in heardNote. A negative count acts as an empty scale.
int scaleCount(const NimbetScene& scene) { return std::clamp(scene.in.picture.scale.count, 0, 12); }

// As GlowRun, for small dots: gathered (a whole glint at a time) and handed over to the layer's stampSmallRun.
class SmallRun
{
public:
    explicit SmallRun(GlowLayer& target) : layer(target) {}
    // Whatever is still gathered reaches the layer when the object leaves its scope, so that scope
    // decides where the dots fall among the layer's other stamps. The layer must outlive this
    // object.
    ~SmallRun() { flush(); }
    // A copy would hold the same gathered dots and hand them over a second time.
    SmallRun(const SmallRun&) = delete;
    SmallRun& operator=(const SmallRun&) = delete;

    void add(float x, float y, float radius, SceneRGB colour, float alpha)
    {
        // A full buffer is handed over before the next dot is written, so the 161st dot starts a
        // new run instead of writing past the end.
        if (count == (int) stamps.size())
            flush();
        stamps[(size_t) count++] = { x, y, radius, colour, alpha };
    }

    void flush()
    {
        if (count > 0)
            layer.stampSmallRun(stamps.data(), count);
        // Without the reset, the next flush, at the latest the destructor's, would stamp the same
        // dots again.
        count = 0;
    }

private:
    GlowLayer& layer;
    std::array<GlowLayer::Stamp, 160> stamps;
    int count = 0;
};
} // namespace

void wisps(NimbetScene& scene, const Frame& frame)
{
    // Runs from 0.5 with no focus to 1.5 at a focus of 1.
    const float focusShare = scene.focus + 0.5f;
    for (const auto& wisp : scene.wisps)
    {
        // Guards the division by life below. Written as a negation so that a NaN life is skipped
        // too.
        if (! (wisp.life > 0.0f))
            continue;
        const float ph = wisp.age / wisp.life;
        // An arch over the wisp's life: nothing at birth, full at half its life, nothing at the
        // end. The floor matters because single-precision sin(pi) comes out slightly below zero,
        // and pow of a negative base with exponent 1.3 is NaN.
        const float rise = std::max(0.0f, std::sin(pi * ph));
        const float alpha = focusShare * std::pow(rise, 1.3f) * wisp.brightness * frame.k;
        const float r = wisp.length + ph * wisp.growth;
        auto& layer = wisp.front ? scene.frontLayer : scene.haloLayer;
        layer.stamp(wisp.pos.x, wisp.pos.y, r, wisp.colour, alpha);
        layer.stamp(wisp.pos.x, wisp.pos.y, 0.45f * r, wisp.colour, 0.8f * alpha);
    }
}

void degreeSpirals(NimbetScene& scene, const Frame& frame)
{
    const auto& in = scene.in;
    const float dotRadius = (0.1f * in.bloom + 0.16f) * 196.0f;
    // Each step's distance from the centre and its logarithm are the same every frame: made once.
    struct Steps
    {
        float rho[9], logs[9];
        Steps()
        {
            for (int j = 0; j < 9; ++j)
            {
                // The radii run from 27.44 to 152.88. Dividing by the innermost one makes the
                // first logarithm 0 and the last about 1.72, so an arm winds 1.4 * 1.72, about 2.4
                // radians, from its first dot to its last.
                rho[j] = (0.08f * (float) j + 0.14f) * 196.0f;
                logs[j] = std::log(rho[j] / 27.44f);
            }
        }
    };
    static const Steps steps;
    GlowRun body(scene.bodyLayer);
    for (int d = 0, count = scaleCount(scene); d < count; ++d)
    {
        const float w = in.picture.levels[d];
        if (! (w >= 0.01f))
            continue;
        // The cap takes hold once a level passes about 1.67.
        const float a = std::min(0.2f, 0.12f * w) * frame.k;
        const auto colour = scene.noteColour(d);
        // Two arms for each degree, half a turn apart.
        for (const float offset : { 0.0f, pi })
            for (int j = 0; j < 9; ++j)
            {
                const float rho = steps.rho[j];
                const float phi = 1.4f * steps.logs[j] + 0.9f * (float) d + scene.spin + offset;
                const float x = rho * std::cos(phi), y = 0.52f * rho * std::sin(phi);
                // Dots with a positive sine are the stronger ones, and the contrast widens with
                // distance: the factor spans about 0.72 to 0.79 on the innermost dots and 0.56 to
                // 0.95 on the outermost.
                const float alpha = (0.5f * (0.5f * (rho / 196.0f) * std::sin(phi) + 0.5f) + 0.5f) * a;
                // Turns the already squashed spiral by about 12 degrees. Squashing after the turn
                // would skew the shape instead.
                body.add(0.978f * x + 0.208f * y, -0.208f * x + 0.978f * y, dotRadius, colour, alpha);
            }
    }
}

namespace
{
constexpr int raySteps = 280;

// What a ray's step takes from its position along the ray alone, the same for every ray of a frame: worked
// out once a frame with the same single-precision steps the ray's loop would take.
struct RayStep
{
    float r, ease, rise2, tail, edge;
    float wave1, wave2, wave3; // the bend's sine arguments before the ray's phase is added
    float sparkRadius, trailRadius, bodyRadius;
    RGB spark, trail;
};

// The caller's array must hold raySteps + 1 entries, because both ends of the ray are included.
void rayStepsOf(const Frame& frame, RGB sc, RGB near, RGB far, RayStep* steps)
{
    const float t = frame.time;
    for (int i = 0; i <= raySteps; ++i)
    {
        // The divisor has to match raySteps so that u ends at exactly 1. Changing one alone would
        // move the tip.
        const float u = (float) i / 280.0f;
        auto& s = steps[i];
        // From 9.8 near the centre to 186.2 at the tip, the same distance at which heardNote
        // places its marker.
        s.r = 176.4f * u + 9.8f;
        s.wave1 = 2.6f * u + 0.31f * t;
        // Time is subtracted here but added in the other two, so this wave travels outward while
        // they travel inward.
        s.wave2 = 5.3f * u - 0.23f * t;
        s.wave3 = 17.0f * u + 0.5f * t;
        // Holds the ray straight at its root: the bend grows from nothing and is complete from u =
        // 0.35 on.
        s.ease = smoothStep(std::min(1.0f, u / 0.35f));
        const float rise = std::min(1.0f, u / 0.12f);
        s.rise2 = rise * rise;
        s.tail = 1.0f - 0.5f * u;
        // Stays 1 up to u = 0.3 and falls to 0 at u = 0.75, which ends the sparks there, at step
        // 210.
        s.edge = std::clamp((0.75f - u) / 0.45f, 0.0f, 1.0f);
        s.sparkRadius = 1.9f - 1.35f * u;
        s.spark = mixed(near, far, u);
        s.trailRadius = 5.5f - 2.0f * u;
        s.trail = mixed(sc, near, 0.4f * (1.0f - u));
        s.bodyRadius = 17.0f - 5.0f * u;
    }
}
} // namespace

void rays(NimbetScene& scene, const Frame& frame)
{
    const float t = frame.time;
    const auto sc = frame.colour;
    const auto near = towardsWhite(sc, 0.35f), far = towardsWhite(sc, 0.08f);
    RayStep steps[raySteps + 1];
    bool stepsMade = false;
    for (const auto& ray : scene.rays)
    {
        if (! (ray.level > 0.01f))
            continue;
        // The steps are filled in by the first ray that shows, so a frame without one skips that
        // work. The array holds nothing usable before this.
        if (! stepsMade)
        {
            rayStepsOf(frame, sc, near, far, steps);
            stepsMade = true;
        }
        const float s = ray.level * (0.26f * frame.k + 0.32f);
        // The slow sine keeps the strength between 0.7 and 1 of its level. Of the bend, y only
        // scales brightness, while x turns the whole ray below.
        const float w = (0.15f * std::sin(0.5f * t + ray.phase) + 0.85f) * s * (0.7f * ray.bend.y + 1.0f);
        const float phi0 = ray.angle + ray.bend.x;
        const float phase2 = 2.0f * ray.phase, phase3 = 3.0f * ray.phase;
        // Each layer's dots along the ray, handed over in runs.
        GlowRun spark(scene.sparkLayer), trail(scene.trailLayer), body(scene.bodyLayer);
        // Declared outside the loop because the tip's dots need the last position, which the loop
        // works out even when no dot shows there.
        juce::Point<float> p;
        for (int i = 0; i <= raySteps; ++i)
        {
            const auto& step = steps[i];
            const float a = step.rise2 * w * step.tail;
            // A dot too faint for its layer adds nothing, so a step whose dots all are (or that has none: past
            // the sparks' end most steps lay no trail or body dot) needs no position; the tip needs the last.
            const float sparkAlpha = 0.075f * a * step.edge * step.edge, trailAlpha = 0.022f * a, bodyAlpha = 0.02f * a;
            const bool sparkShows = step.edge > 0.0f && sparkAlpha > GlowLayer::faintestAlpha;
            // Step 280 divides by 8 but not by 3, so the loop lays no trail dot at the very tip.
            // The one added after the loop covers it.
            const bool trailShows = i % 3 == 0 && trailAlpha > GlowLayer::faintestAlpha;
            const bool bodyShows = i % 8 == 0 && bodyAlpha > GlowLayer::faintestAlpha;
            if (! (sparkShows || trailShows || bodyShows || i == raySteps))
                continue;
            // The three waves together can swing the ray by at most 0.22 * 0.85, about 0.19
            // radians, either way.
            const float bend = 0.22f * (0.5f * std::sin(step.wave1 + ray.phase) + 0.3f * std::sin(step.wave2 + phase2)
                                        + 0.05f * std::sin(step.wave3 + phase3));
            const float phi = phi0 + bend * step.ease;
            p = { step.r * std::cos(phi), step.r * std::sin(phi) };

            if (sparkShows)
                spark.add(p.x, p.y, step.sparkRadius, step.spark, sparkAlpha);
            if (trailShows)
                trail.add(p.x, p.y, step.trailRadius, step.trail, trailAlpha);
            if (bodyShows)
                body.add(p.x, p.y, step.bodyRadius, sc, bodyAlpha);
        }

        // Five dots fan out along the arc through the tip. Neighbours lie about 8.4 apart with a
        // radius of 15, so they overlap into one soft cap.
        const float tipAngle = std::atan2(p.y, p.x), tipRadius = p.getDistanceFromOrigin();
        const float offsets[] = { -0.09f, -0.045f, 0.0f, 0.045f, 0.09f };
        const float shares[] = { 0.4f, 0.85f, 1.0f, 0.85f, 0.4f };
        for (int n = 0; n < 5; ++n)
        {
            const float a = tipAngle + offsets[n];
            body.add(tipRadius * std::cos(a), tipRadius * std::sin(a), 15.0f, sc, shares[n] * 0.05f * w);
        }
        trail.add(p.x, p.y, 8.0f, far, 0.03f * w);
    }
}

void core(NimbetScene& scene, const Frame& frame)
{
    const auto& in = scene.in;
    const float coreRadius = (0.03f * scene.focus + 0.07f) * 196.0f * 3.2f;
    const float breath = 0.5f * std::sin(twoPi * frame.time / 4.5f) + 0.5f;
    // Exactly 1 when both massive and massiveAmount are 0. With those two, breath and scopeLevel
    // all at 1 it reaches 1.6 * 1.9 = 3.04.
    const float boost = (1.0f + 0.6f * in.massive * in.massive)
                        * (1.0f + in.massiveAmount * (0.25f * breath + 0.35f + 0.3f * in.scopeLevel));
    // Radius and alpha both scale with massiveAmount, so this wide glow grows out of nothing.
    scene.bodyLayer.stamp(0.0f, 0.0f, (0.1f * breath + 0.45f) * 196.0f * in.massiveAmount,
                          towardsWhite(frame.colour, 0.2f), (0.3f * breath + 0.7f) * 0.16f * in.massiveAmount * frame.k);
    scene.bodyLayer.stamp(0.0f, 0.0f, coreRadius * (0.25f * in.massive + 1.0f), frame.colour,
                          (0.4f * scene.focus + 0.35f) * boost);
    scene.sparkLayer.stamp(0.0f, 0.0f, 0.3f * coreRadius, white, (0.5f * scene.focus + 0.35f) * boost);
}

void heardNote(NimbetScene& scene, const Frame&)
{
    if (! (scene.pulse > 0.02f))
        return;
    const auto& picture = scene.in.picture;
    const int count = scaleCount(scene);
    // An empty scale falls back to index 0, and a dominant outside the scale is pulled to its
    // nearest end before it indexes the notes.
    const int d = count < 1 ? 0 : std::clamp(scene.dominant, 0, count - 1);
    // The remainder of a negative sum is negative in C++, so 12 is added and the remainder taken
    // again: -1 becomes 11.
    const int pc = (((picture.scale.notes[d] + picture.keyRoot) % 12) + 12) % 12;
    const float a = (float) pc * twoPi / 12.0f;
    // Pitch class 0 lands at (0, -186.2) and 3 at (186.2, 0). The alpha reaches its full 0.12 at a
    // pulse of 0.4, while the radius keeps growing beyond that.
    scene.frontLayer.stamp(186.2f * std::sin(a), -186.2f * std::cos(a), 16.0f * scene.pulse + 14.0f,
                           scene.noteColour(d), 0.12f * std::min(1.0f, 2.5f * scene.pulse));
}

void particles(NimbetScene& scene, const Frame& frame)
{
    const float t = frame.time;
    const float glitter = scene.in.glitter;
    const NoteColours notes(scene);
    // Only the particles' trail dots go to the trail layer here, so they are handed over together.
    SmallRun trail(scene.trailLayer);
    for (const auto& p : scene.particles)
    {
        const auto colour = notes(p.degree);
        const float d01 = 0.5f * p.depth + 0.5f;
        const float tw = 0.4f * std::sin(t * p.twinkle + p.phase) + 0.6f;
        const float sz = (0.7f * d01 + 0.55f) * (3.0f * tw + 4.0f) * p.size;
        const float x = p.pos.x, y = p.pos.y;

        if (p.flying && p.flight < 1.0f)
        {
            // Fades out over the last 15 percent of the flight: at 0.925 half the light is left.
            const float landing = p.flight > 0.85f ? 1.0f - (p.flight - 0.85f) / 0.15f : 1.0f;
            const float alpha = std::clamp(std::min(1.0f, 6.0f * p.flight) * landing * tw * frame.k * 0.9f, 0.0f, 1.0f);
            if (alpha > faintest)
            {
                scene.moonFrontLayer.stampPair({ x, y, 0.5f * sz, colour, 0.9f * alpha },
                                               { x, y, std::max(0.8f, 0.12f * sz), white, alpha });
            }
            // A particle in flight lays neither trail dot nor glint, and its pair goes to the
            // moons' front layer instead of the spark layer.
            continue;
        }

        // A life of zero counts as fully aged, which avoids the division and fades the particle
        // out.
        const float ratio = p.life > 0.0f ? p.age / p.life : 1.0f;
        // Full from an age of 0.125 until 70 percent of the life, then down in a straight line: at
        // 85 percent half is left.
        const float fade = std::min(1.0f, 8.0f * p.age) * (ratio > 0.7f ? 1.0f - (ratio - 0.7f) / 0.3f : 1.0f);
        const float alpha = std::clamp((0.7f * d01 + 0.3f) * fade * tw * frame.k, 0.0f, 1.0f);
        if (alpha > faintest)
        {
            scene.sparkLayer.stampPair({ x, y, 0.5f * sz, colour, 0.9f * alpha },
                                       { x, y, std::max(0.8f, 0.12f * sz), white, alpha });
        }
        trail.add(x, y, 1.4f * sz, colour, 0.06f * alpha);

        // The twinkle passes 0.94 only while its sine is above 0.85, near the peak. The strength
        // below starts from zero at that threshold, so a glint swells instead of popping in.
        if (p.glint && d01 > 0.55f && tw > 0.94f)
        {
            const float strength = ((tw - 0.94f) / 0.06f) * fade * frame.k * 0.7f;
            const float len = (9.0f * p.size + 5.0f) * (0.6f * glitter + 0.6f);
            if (! (len > 0.0f))
                continue;
            // The glint's dots follow the pair into the spark layer, handed over together before the next
            // particle's pair.
            SmallRun glint(scene.sparkLayer);
            // Two dots every half unit from -len to len. A size of 1 and glitter of 1 give len =
            // 16.8, hence 68 positions and 136 dots, which fit one run. From len = 20 the buffer
            // fills and is handed over early.
            for (int n = 0;; ++n)
            {
                const float off = -len + 0.5f * (float) n;
                if (off > len)
                    break;
                // Falls from 1 at the centre to 0 at the ends and is then squared, so halfway out
                // a quarter of the strength remains.
                const float fall = 1.0f - std::abs(off) / len;
                const float g = strength * fall * fall;
                glint.add(x + off, y, 0.55f, white, g);
                glint.add(x, y + 0.8f * off, 0.55f, white, 0.8f * g);
            }
        }
    }
}
} // namespace NimbetUI::heroGlow
