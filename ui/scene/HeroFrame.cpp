// The scene view's values of one frame: the key the ring shows, eased glows, meters, bypass, freeze
// ripple, hovered moon, tail, massive amount, scope rings, strip, grains panel and stars.
#include "Hero.h"

#include "HeroStarField.h"
#include "PluginProcessor.h"
#include "TileCover.h"

#include <algorithm>
#include <cmath>

namespace NimbetUI
{
namespace
{
int nearest(const std::atomic<float>* value)
{
    return value != nullptr ? (int) std::nearbyint(value->load()) : 0;
}

float ease(float dt, float tau)
{
    return 1.0f - std::exp(-dt / tau);
}
} // namespace

void Hero::takePicture(const Nimbet::EnginePicture& copied, float dt)
{
    picture = copied;
    takeKeyState();

    const float k = ease(dt, 0.12f);
    ringGlow += k * ((ringHover && ! chordsOn ? 1.0f : 0.0f) - ringGlow);
    for (int i = 0; i < 12; ++i)
    {
        noteGlow[i] += k * ((i == hoverNote && ! chordsOn ? 1.0f : 0.0f) - noteGlow[i]);
        noteFlash[i] = i == clickedNote ? 1.0f : noteFlash[i] + k * (0.0f - noteFlash[i]);
    }

    outputPeak = processor.outputPeak.load();
    inputPeak = processor.inputPeak.load();
    bypassed = isOn(processor.cache.bypass);
    bypassFade += (1.0f - std::exp(-4.0f * dt)) * ((bypassed ? 1.0f : 0.0f) - bypassFade);
    bypassTime = bypassed ? bypassTime + dt : 0.0f;
}

void Hero::takeKeyState()
{
    const auto& cache = processor.cache;
    const bool chords = isOn(cache.chords);
    const bool autoOn = isOn(cache.keyAuto);
    int root = 0, scale = 0, mask = -1;

    if (autoOn)
    {
        root = picture.keyRoot;
        scale = picture.keyScale;
    }
    else
    {
        const int rawScale = nearest(cache.keyScale);
        scale = juce::jlimit(0, 8, rawScale);
        root = rawScale > 0 ? juce::jlimit(0, 11, nearest(cache.keyRoot)) : 0;
        if (cache.picksFor != nullptr && nearest(cache.picksFor) == scale + 1)
        {
            mask = 0;
            for (int i = 0; i < 12; ++i)
                if (cache.picks[i] != nullptr && cache.picks[i]->load() >= 0.5f)
                    mask |= 1 << i;
            if (mask == 0)
                mask = -1;
        }
        if (chords)
            mask = -1;
        else if (mask > 0)
            mask = ((mask << root) | (mask >> (12 - root))) & 0xfff;
    }

    shownRoot = root;
    shownScale = scale;
    pickMask = mask;
    chordsOn = chords;
    autoKey = autoOn;
}

void Hero::advance(float dt)
{
    for (auto& hold : meterHold)
    {
        hold.time += dt;
        if (hold.time > 1.5f)
            hold.value = std::max(0.0f, hold.value - 0.5f * dt);
    }

    const bool freezeNow = isOn(processor.cache.freeze);
    if (freezeNow && ! freezeOn)
    {
        freezeAge = 0.0f;
        freezeOrigin = freezeClick.value_or(heroGeometry::centre());
    }
    freezeClick.reset();
    freezeOn = freezeNow;
    freezeAge += dt;

    if (pressedMoon < 0)
    {
        setHoverMoon(pointer.has_value() ? moonAt(*pointer) : -1);
    }

    const float bloom = valueOf(processor.cache.bloom);
    massive = valueOf(processor.cache.massive);
    tailSeconds = bloom * bloom * 16.0f + 2.0f + massive * 8.0f;

    const float m = juce::jlimit(0.0f, 1.0f, (massive - 0.45f) / 0.55f);
    const float target = (1.0f - bypassFade) * (3.0f - 2.0f * m) * m * m;
    massiveAmount += ease(dt, 0.3f) * (target - massiveAmount);
    clock += dt;

    easeScopeRing();
}

void Hero::easeScopeRing()
{
    constexpr int n = 192;
    float peak = 0.0f;
    for (float v : picture.scope)
        peak = std::max(peak, std::abs(v));

    scopeScale += 0.1f * (std::max(peak, 0.03f) - scopeScale);
    const float loud = std::min(1.0f, 3.0f * peak);
    scopeLevel += (peak > scopeLevel ? 0.4f : 0.08f) * (loud - scopeLevel);

    float r[n];
    for (int i = 0; i < n; ++i)
    {
        const float t = (float) i / (float) n;
        const float w = t > 0.92f ? (t - 0.92f) / 0.08f : 0.0f;
        r[i] = (w * picture.scope[0] + (1.0f - w) * picture.scope[i]) / scopeScale;
    }
    for (int i = 0; i < n; ++i)
    {
        const auto at = [&r](int j) { return r[(j + n) % n]; };
        const float blurred = 0.36f * r[i] + 0.22f * (at(i - 1) + at(i + 1)) + 0.1f * (at(i - 2) + at(i + 2));
        scopeRing[i] += 0.3f * (blurred - scopeRing[i]);
    }

    ++frameCount;
    if (frameCount % 4 == 0)
    {
        std::copy(std::begin(scopeRingOld), std::end(scopeRingOld), std::begin(scopeRingOlder));
        std::copy(std::begin(scopeRing), std::end(scopeRing), std::begin(scopeRingOld));
    }
}

void Hero::finishFrame(float dt, bool drawn)
{
    // The strip's copies exist only to be drawn: a hidden window skips them, and its first shown frame
    // takes them afresh.
    if (drawn)
        strip.update(&picture);

    // The grains panel lies inside the view, so the view's own repaint below redraws it every drawn frame;
    // its knobs keep their faces until a value, the hover or SPEED's state changes, and ask for nothing more.
    if (grains.isVisible() && ! picture.hasSample)
    {
        grains.setVisible(false);
        strip.repaint();
    }

    const float g = juce::jlimit(0.0f, 1.0f, 1.6f * std::max(outputPeak, picture.inputLevel));
    meterGlow += ease(dt, g > meterGlow ? 0.3f : 2.5f) * (g - meterGlow);
    detailGlow += ease(dt, 0.12f) * (picture.highLevel - detailGlow);

    for (auto& star : stars)
    {
        star.angle -= 0.011f * dt;
        star.phase += star.tier >= 2 ? star.rate * dt * (1.0f + 3.0f * detailGlow) : star.rate * dt * 0.5f;
    }

    if (! drawn)
        return;

    // With the layers filled and the stars turned here, the frame repaints only what changed; otherwise,
    // or while the veil or a moon's tag (which follows its moon) shows, the whole view.
    const bool prepared = prepareFrame();
    bool starsRedrawn = false;
    auto& oldStars = litStarsBefore;
    oldStars.clear();
    if (prepared)
    {
        for (const auto& r : litStarArea)
            oldStars.addWithoutMerging(r);
        starsRedrawn = starField::update(starCanvas(), stars, starLight(), getWidth(), getHeight(), paintScale,
                                         std::abs(paintDensity - paintScale) < 1.0e-4f);
    }
    const auto& changed = changedArea(starsRedrawn, oldStars);
    const bool veil = bypassFade > 0.01f, tag = hoverMoon >= 0 || pressedMoon >= 0;
    frameArea.clear();
    if (! prepared || veil || veilShown || tag || tagShown)
        frameArea.add(getLocalBounds());
    else
    {
        // Squares of 32 round what changed, joined into few rectangles: every part of the drawing shows the
        // same pixels through any clip (the stars resampled once to the device's pixels), and a repaint of
        // a few rectangles costs the renderer far less per fill than one of many.
        tileCover::cover(changed, getWidth(), getHeight(), 32, frameArea);
    }
    veilShown = veil;
    tagShown = tag;
    for (const auto& area : frameArea)
        repaint(area);
}
} // namespace NimbetUI
