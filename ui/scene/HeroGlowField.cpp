// The two glow groups written cell by cell: the halo with its corona, and the nimbet's body with its scope wave.
#include "HeroGlow.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace NimbetUI::heroGlow
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr int bins = NimbetScene::Layer::polarBins;
// Below this the corona and the wave would add nothing visible, so their tables are not even made.
constexpr float silentAmp = 0.001f;

float smoothStep(float s) { return s * s * (3.0f - 2.0f * s); }

// The whole layer counts as written: it is converted and drawn in full.
void markWhole(NimbetScene::Layer& layer)
{
    layer.dirty = { 0, 0, layer.width - 1, layer.height - 1 };
    std::fill(layer.rowMin.begin(), layer.rowMin.end(), 0);
    std::fill(layer.rowMax.begin(), layer.rowMax.end(), layer.width - 1);
}

size_t cellCount(const NimbetScene::Layer& layer) { return (size_t) layer.width * (size_t) layer.height; }

// Per-cell factors of the halo that depend only on the layer and the halo radius R.
void makeHaloTables(NimbetScene::Layer& layer, float haloRadius)
{
    layer.ensurePolar();
    layer.cacheKey = haloRadius;
    const auto cells = cellCount(layer);
    layer.cacheA.assign(cells, 0.0f);
    layer.cacheB.assign(cells, 0.0f);
    for (int row = 0; row < layer.height; ++row)
        for (int col = 0; col < layer.width; ++col)
        {
            const size_t i = (size_t) row * (size_t) layer.width + (size_t) col;
            if (! (layer.mask[i] > 0.0f))
                continue;
            const float x = ((float) col + 0.5f) / layer.scale + layer.area.getX();
            const float y = (((float) row + 0.5f) / layer.scale + layer.area.getY()) * 1.15f;
            const float d = std::hypot(x, y) / haloRadius;
            layer.cacheA[i] = d > 1.0f ? 0.0f : (1.0f - d) * std::exp(-4.5f * d * d);

            const float rho = layer.polarRadius[i];
            if (rho < 0.8f || rho > 1.9f)
                layer.cacheB[i] = 0.0f;
            else if (rho < 1.0f)
                layer.cacheB[i] = smoothStep((rho - 0.8f) / 0.2f);
            else
                layer.cacheB[i] = std::exp((rho - 1.0f) / -0.26f);
        }
}

// Per-cell factors of the body: the height of a unit sphere, a band inside the rim and the wave's ring.
void makeBodyTables(NimbetScene::Layer& layer)
{
    layer.ensurePolar();
    const auto cells = cellCount(layer);
    layer.cacheA.assign(cells, -1.0f);
    layer.cacheB.assign(cells, 0.0f);
    layer.cacheC.assign(cells, 0.0f);
    for (size_t i = 0; i < cells; ++i)
    {
        const float rho = layer.polarRadius[i];
        if (! (rho < 1.0f))
            continue;
        layer.cacheA[i] = std::sqrt(1.0f - rho * rho);
        layer.cacheB[i] = std::exp((rho - 0.84f) * (rho - 0.84f) / -0.0169f);
        layer.cacheC[i] = rho < 0.7f ? 0.0f : std::exp((rho - 0.9f) * (rho - 0.9f) / -0.0036f);
    }
}
} // namespace

void haloAndCorona(NimbetScene& scene, const Frame& frame)
{
    auto& layer = scene.haloLayer;
    const auto& in = scene.in;
    const float t = frame.time;
    if (layer.width <= 0 || layer.height <= 0)
        return;

    const float amp = (0.1f * in.scopeLevel + 0.1f) * in.massiveAmount * frame.k
                      * (0.25f * std::sin(twoPi * t / 5.5f) + 0.75f);
    const bool corona = amp > silentAmp;
    std::array<float, bins> table {};
    if (corona)
        for (int i = 0; i < bins; ++i)
        {
            const float theta = ((float) i + 0.5f) / (float) bins * twoPi - pi;
            const float x = std::sin(3.0f * theta + 0.17f * t) * std::sin(2.0f * theta - 0.11f * t + 0.7f);
            const float y = 0.4f * std::sin(5.0f * theta - 0.23f * t + 2.0f);
            const float v = std::clamp(0.65f * (x + y) + 0.35f, 0.0f, 1.0f);
            table[(size_t) i] = (0.85f * v * v + 0.15f) * amp;
        }

    const float haloRadius = (1.4f * in.massive + 3.4f) * 196.0f;
    if (haloRadius != layer.cacheKey || layer.cacheA.size() != cellCount(layer))
        makeHaloTables(layer, haloRadius);

    markWhole(layer);

    const float g = (0.16f * in.massive + 0.32f) * scene.glow * frame.k + 0.07f;
    const float r = frame.colour.red / 255.0f, gr = frame.colour.green / 255.0f, b = frame.colour.blue / 255.0f;
    const float haloR = g * r, haloG = g * gr, haloB = g * b;
    const auto cells = cellCount(layer);
    float* rgb = layer.rgb.data();
    for (size_t i = 0; i < cells; ++i, rgb += 3)
    {
        if (! (layer.mask[i] > 0.0f))
            continue;
        const float a = layer.cacheA[i];
        if (a > 0.0f)
        {
            rgb[0] += a * haloR;
            rgb[1] += a * haloG;
            rgb[2] += a * haloB;
        }
        const float c = layer.cacheB[i];
        if (corona && c > 0.0f)
        {
            const float v = c * table[layer.polarBin[i]];
            rgb[0] += v * r;
            rgb[1] += v * gr;
            rgb[2] += v * b;
        }
    }
}

void bodyAndWave(NimbetScene& scene, const Frame& frame)
{
    auto& layer = scene.bodyLayer;
    const auto& in = scene.in;
    const float t = frame.time;
    if (layer.width <= 0 || layer.height <= 0)
        return;

    const float amp2 = in.massiveAmount * frame.k;
    const bool wave = amp2 > silentAmp;
    std::array<float, bins> table {};
    if (wave)
        for (int i = 0; i < bins; ++i)
        {
            const float u = ((float) i + 0.5f) / (float) bins;
            const float at = u * 192.0f;
            const int first = std::clamp((int) at, 0, 191);
            const float frac = at - (float) first;
            const float sample = in.scopeRing[first] + frac * (in.scopeRing[(first + 1) % 192] - in.scopeRing[first]);
            const float s = std::abs(sample);
            const float theta = u * twoPi - pi;
            const float base = 0.8f * (0.5f * std::sin(4.0f * theta + 0.31f * t) * std::sin(7.0f * theta - 0.19f * t + 1.3f)
                                       + 0.5f)
                               - 0.1f;
            const float v = std::clamp(base + 0.5f * std::min(s, 1.5f) * in.scopeLevel, 0.0f, 1.0f);
            table[(size_t) i] = 0.5f * amp2 * v * v;
        }

    if (layer.cacheA.size() != cellCount(layer))
        makeBodyTables(layer);

    markWhole(layer);

    const float bodyAmp = (0.11f * scene.glow + 0.035f) * frame.k * (1.0f + 0.9f * in.massive * in.massive);
    const float waveLift = wave ? 0.035f * amp2 : 0.0f;
    const auto tint = towardsWhite(frame.colour, 0.12f);
    const float r = frame.colour.red / 255.0f, g = frame.colour.green / 255.0f, b = frame.colour.blue / 255.0f;
    const float tr = tint.red / 255.0f, tg = tint.green / 255.0f, tb = tint.blue / 255.0f;
    const auto cells = cellCount(layer);
    float* rgb = layer.rgb.data();
    for (size_t i = 0; i < cells; ++i, rgb += 3)
    {
        const float height = layer.cacheA[i];
        if (! (layer.mask[i] > 0.0f) || height < 0.0f)
            continue;
        const float val = (0.55f * height + 0.75f * layer.cacheB[i]) * bodyAmp + (0.6f * height + 0.4f) * waveLift;
        rgb[0] += val * r;
        rgb[1] += val * g;
        rgb[2] += val * b;
        const float c = layer.cacheC[i];
        if (wave && c > 0.0f)
        {
            const float w = c * table[layer.polarBin[i]];
            rgb[0] += w * tr;
            rgb[1] += w * tg;
            rgb[2] += w * tb;
        }
    }
}
} // namespace NimbetUI::heroGlow
