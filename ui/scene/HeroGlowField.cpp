// The two glow groups written cell by cell: the halo with its corona, and the nimbet's body with its scope wave.
#include "HeroGlow.h"

#include "ScenePaths.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define NIMBET_FIELD_AVX2 1
#endif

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

// Whether the layer's light is all zero: nothing was added since a conversion that left none (a layer without
// persistence converts every span it lit and clears it, unless it holds a base), or since it was set up. (A
// base given up without clearing is not told apart: the one writer that gives it up so overwrites it all.)
bool knownDark(const NimbetScene::Layer& layer)
{
    return layer.persistence == 0.0f && ! layer.baseHeld && layer.dirty.isEmpty();
}

// Where a whole write that is to be kept as the base also puts its light, so no copy of the layer follows it
// (null when it is not to be kept). The vector kernels store each cell's light to both; what they leave, the
// writer copies after its plain loop.
float* baseCopy(NimbetScene::Layer& layer)
{
    if (! layer.baseWanted)
        return nullptr;
    layer.base.resize(layer.rgb.size());
    return layer.base.data();
}

// How far a light's factor may move from a held base: half a level at the base's brightest cell, for a light
// that is the factor times a per-cell weight of at most `peak` (any change, when it lights nothing).
float holdTolerance(float peak)
{
    return peak > 0.0f ? 0.5f / (255.0f * peak) : std::numeric_limits<float>::max();
}

// Per-cell factors of the halo that depend only on the layer and the halo radius R.
void makeHaloTables(NimbetScene::Layer& layer, float haloRadius)
{
    layer.ensurePolar();
    layer.cacheKey = haloRadius;
    const auto cells = cellCount(layer);
    layer.cacheA.assign(cells, 0.0f);
    layer.cacheB.assign(cells, 0.0f);
    layer.cachePeak = 0.0f;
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
            layer.cachePeak = std::max(layer.cachePeak, layer.cacheA[i]);

            const float rho = layer.polarRadius[i];
            if (rho < 0.8f || rho > 1.9f)
                layer.cacheB[i] = 0.0f;
            else if (rho < 1.0f)
                layer.cacheB[i] = smoothStep((rho - 0.8f) / 0.2f);
            else
                layer.cacheB[i] = std::exp((rho - 1.0f) / -0.26f);
        }
}

// The body's light per unit of its brightness, from a cell's height and band.
float bodyShape(float height, float band) { return 0.55f * height + 0.75f * band; }

// Per-cell factors of the body: the height of a unit sphere, a band inside the rim and the wave's ring.
void makeBodyTables(NimbetScene::Layer& layer)
{
    layer.ensurePolar();
    const auto cells = cellCount(layer);
    layer.cacheA.assign(cells, -1.0f);
    layer.cacheB.assign(cells, 0.0f);
    layer.cacheC.assign(cells, 0.0f);
    layer.cachePeak = 0.0f;
    for (size_t i = 0; i < cells; ++i)
    {
        const float rho = layer.polarRadius[i];
        if (! (rho < 1.0f))
            continue;
        layer.cacheA[i] = std::sqrt(1.0f - rho * rho);
        layer.cacheB[i] = std::exp((rho - 0.84f) * (rho - 0.84f) / -0.0169f);
        layer.cacheC[i] = rho < 0.7f ? 0.0f : std::exp((rho - 0.9f) * (rho - 0.9f) / -0.0036f);
        if (layer.mask[i] > 0.0f)
            layer.cachePeak = std::max(layer.cachePeak, bodyShape(layer.cacheA[i], layer.cacheB[i]));
    }
}

#if NIMBET_FIELD_AVX2
// Eight cells' weights spread over their 24 interleaved channels (r g b r g b ...), three registers.
__attribute__((target("avx2"))) inline void spread(__m256 w, __m256 out[3])
{
    out[0] = _mm256_permutevar8x32_ps(w, _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2));
    out[1] = _mm256_permutevar8x32_ps(w, _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5));
    out[2] = _mm256_permutevar8x32_ps(w, _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7));
}

// A colour laid out as eight interleaved cells' channels, three registers.
__attribute__((target("avx2"))) inline void colourLanes(SceneRGB c, __m256 out[3])
{
    out[0] = _mm256_setr_ps(c.red, c.green, c.blue, c.red, c.green, c.blue, c.red, c.green);
    out[1] = _mm256_setr_ps(c.blue, c.red, c.green, c.blue, c.red, c.green, c.blue, c.red);
    out[2] = _mm256_setr_ps(c.green, c.blue, c.red, c.green, c.blue, c.red, c.green, c.blue);
}

// The halo's cells eight at a time, with the plain loop's products and sums in its order. A cell the plain
// loop skips (masked out, or outside the halo and the corona) has zero factors in the tables, and its light
// is never negative, so adding its zero products leaves it bit for bit as it is. With `dark` the buffer holds no
// light and is not read; with `keep` each cell's light also goes to `copy`. Returns the cells done.
template <bool dark, bool keep>
__attribute__((target("avx2"))) size_t haloCellsAvx2Of(NimbetScene::Layer& layer, const float* corona, SceneRGB halo,
                                                       SceneRGB colour, float* copy)
{
    const size_t cells = cellCount(layer);
    __m256 haloLanes[3], colourLanesV[3];
    colourLanes(halo, haloLanes);
    colourLanes(colour, colourLanesV);
    const float* a = layer.cacheA.data();
    const float* c = layer.cacheB.data();
    const unsigned short* cellBins = layer.polarBin.data();
    float* rgb = layer.rgb.data();
    const __m256 zero = _mm256_setzero_ps();
    size_t i = 0;
    for (; i + 8 <= cells; i += 8)
    {
        const __m256 halfWeights = _mm256_loadu_ps(a + i);
        __m256 coronaWeights = zero;
        if (corona != nullptr)
        {
            const __m256 ring = _mm256_loadu_ps(c + i);
            if (! _mm256_testz_ps(_mm256_cmp_ps(ring, zero, _CMP_GT_OQ), _mm256_cmp_ps(ring, zero, _CMP_GT_OQ)))
            {
                const __m256i bin = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*) (cellBins + i)));
                coronaWeights = _mm256_mul_ps(ring, _mm256_i32gather_ps(corona, bin, 4));
            }
        }
        __m256 ha[3], co[3];
        spread(halfWeights, ha);
        spread(coronaWeights, co);
        float* pixel = rgb + 3 * i;
        for (int k = 0; k < 3; ++k)
        {
            // Zero plus the light is the light itself (light is never negative), so a dark buffer need not be read.
            const __m256 lit = _mm256_mul_ps(ha[k], haloLanes[k]);
            __m256 v = dark ? lit : _mm256_add_ps(_mm256_loadu_ps(pixel + 8 * k), lit);
            if (corona != nullptr)
                v = _mm256_add_ps(v, _mm256_mul_ps(co[k], colourLanesV[k]));
            _mm256_storeu_ps(pixel + 8 * k, v);
            if (keep)
                _mm256_storeu_ps(copy + 3 * i + 8 * k, v);
        }
    }
    return i;
}

// The body's cells eight at a time, with the plain loop's products and sums in its order. A cell the plain
// loop skips (masked out, or outside the sphere) gets zero light added, which leaves it bit for bit as it
// is, since light is never negative. `dark` and `keep` as for the halo. Returns the cells done.
template <bool dark, bool keep>
__attribute__((target("avx2"))) size_t bodyCellsAvx2Of(NimbetScene::Layer& layer, const float* wave, float bodyAmp,
                                                       float waveLift, SceneRGB colour, SceneRGB tint, float* copy)
{
    const size_t cells = cellCount(layer);
    __m256 colourV[3], tintV[3];
    colourLanes(colour, colourV);
    colourLanes(tint, tintV);
    const float* heights = layer.cacheA.data();
    const float* bands = layer.cacheB.data();
    const float* rings = layer.cacheC.data();
    const float* mask = layer.mask.data();
    const unsigned short* cellBins = layer.polarBin.data();
    float* rgb = layer.rgb.data();
    const __m256 zero = _mm256_setzero_ps(), amp = _mm256_set1_ps(bodyAmp), lift = _mm256_set1_ps(waveLift);
    size_t i = 0;
    for (; i + 8 <= cells; i += 8)
    {
        const __m256 height = _mm256_loadu_ps(heights + i);
        const __m256 valid = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(mask + i), zero, _CMP_GT_OQ),
                                           _mm256_cmp_ps(height, zero, _CMP_NLT_UQ));
        if (_mm256_testz_ps(valid, valid))
        {
            if (keep)
                for (int k = 0; k < 3; ++k)
                    _mm256_storeu_ps(copy + 3 * i + 8 * k, dark ? zero : _mm256_loadu_ps(rgb + 3 * i + 8 * k));
            continue;
        }
        const __m256 val = _mm256_and_ps(
            _mm256_add_ps(
                _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.55f), height),
                                            _mm256_mul_ps(_mm256_set1_ps(0.75f), _mm256_loadu_ps(bands + i))),
                              amp),
                _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.6f), height), _mm256_set1_ps(0.4f)), lift)),
            valid);
        __m256 ringWeights = zero;
        if (wave != nullptr)
        {
            const __m256 ring = _mm256_loadu_ps(rings + i);
            const __m256 lit = _mm256_and_ps(_mm256_cmp_ps(ring, zero, _CMP_GT_OQ), valid);
            if (! _mm256_testz_ps(lit, lit))
            {
                const __m256i bin = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*) (cellBins + i)));
                ringWeights = _mm256_and_ps(_mm256_mul_ps(ring, _mm256_i32gather_ps(wave, bin, 4)), lit);
            }
        }
        __m256 va[3], wa[3];
        spread(val, va);
        spread(ringWeights, wa);
        float* pixel = rgb + 3 * i;
        for (int k = 0; k < 3; ++k)
        {
            // As in the halo: a dark buffer's zero plus the light is the light.
            const __m256 lit = _mm256_mul_ps(va[k], colourV[k]);
            __m256 v = dark ? lit : _mm256_add_ps(_mm256_loadu_ps(pixel + 8 * k), lit);
            if (wave != nullptr)
                v = _mm256_add_ps(v, _mm256_mul_ps(wa[k], tintV[k]));
            _mm256_storeu_ps(pixel + 8 * k, v);
            if (keep)
                _mm256_storeu_ps(copy + 3 * i + 8 * k, v);
        }
    }
    return i;
}
// The kernels with the buffer's reading and the base's copy chosen once, outside their loops.
__attribute__((target("avx2"))) size_t haloCellsAvx2(NimbetScene::Layer& layer, const float* corona, SceneRGB halo,
                                                     SceneRGB colour, float* copy, bool dark)
{
    if (dark)
        return copy != nullptr ? haloCellsAvx2Of<true, true>(layer, corona, halo, colour, copy)
                               : haloCellsAvx2Of<true, false>(layer, corona, halo, colour, copy);
    return copy != nullptr ? haloCellsAvx2Of<false, true>(layer, corona, halo, colour, copy)
                           : haloCellsAvx2Of<false, false>(layer, corona, halo, colour, copy);
}

__attribute__((target("avx2"))) size_t bodyCellsAvx2(NimbetScene::Layer& layer, const float* wave, float bodyAmp,
                                                     float waveLift, SceneRGB colour, SceneRGB tint, float* copy,
                                                     bool dark)
{
    if (dark)
        return copy != nullptr ? bodyCellsAvx2Of<true, true>(layer, wave, bodyAmp, waveLift, colour, tint, copy)
                               : bodyCellsAvx2Of<true, false>(layer, wave, bodyAmp, waveLift, colour, tint, copy);
    return copy != nullptr ? bodyCellsAvx2Of<false, true>(layer, wave, bodyAmp, waveLift, colour, tint, copy)
                           : bodyCellsAvx2Of<false, false>(layer, wave, bodyAmp, waveLift, colour, tint, copy);
}
#endif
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

    const float g = (0.16f * in.massive + 0.32f) * scene.glow * frame.k + 0.07f;
    const float r = frame.colour.red / 255.0f, gr = frame.colour.green / 255.0f, b = frame.colour.blue / 255.0f;
    const float haloR = g * r, haloG = g * gr, haloB = g * b;
    // Without the corona the halo is still while its radius and colour hold: the buffer keeps it. Its colour
    // follows the eased glow and so moves a little on every frame while sound plays; a held halo is kept
    // while the colour stays within half a level of it at the halo's brightest cell, so no pixel differs by
    // more than one level from a fresh write (the conversion's tone curve never steepens a change), and the
    // frames between redraw only the light stamped onto it.
    // The vector write stores every cell but the last few, so a base given up need not be cleared first: it is
    // overwritten as a cleared buffer would be written (and the last cells are cleared).
    bool overwrites = false;
#if NIMBET_FIELD_AVX2
    overwrites = scenePaths::vector() == scenePaths::Vector::avx2;
#endif
    if (! corona)
    {
        const float within = holdTolerance(layer.cachePeak);
        if (layer.holdsBase({ haloRadius, haloR, haloG, haloB }, { 0.0f, within, within, within }, ! overwrites))
            return;
    }
    else
        layer.dropBase(! overwrites);

    const bool dark = layer.leftBase || knownDark(layer);
    markWhole(layer);
    const auto cells = cellCount(layer);
    float* rgb = layer.rgb.data();
    float* const copy = baseCopy(layer);
    size_t i = 0;
#if NIMBET_FIELD_AVX2
    if (overwrites)
        i = haloCellsAvx2(layer, corona ? table.data() : nullptr, { haloR, haloG, haloB }, { r, gr, b }, copy, dark);
    rgb += 3 * i;
    if (layer.leftBase)
        std::fill(rgb, layer.rgb.data() + layer.rgb.size(), 0.0f);
#endif
    const size_t copied = copy != nullptr ? 3 * i : 0;
    for (; i < cells; ++i, rgb += 3)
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
    if (copy != nullptr)
        std::copy(layer.rgb.begin() + (std::ptrdiff_t) copied, layer.rgb.end(), layer.base.begin() + (std::ptrdiff_t) copied);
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

    const float bodyAmp = (0.11f * scene.glow + 0.035f) * frame.k * (1.0f + 0.9f * in.massive * in.massive);
    const float waveLift = wave ? 0.035f * amp2 : 0.0f;
    const auto tint = towardsWhite(frame.colour, 0.12f);
    const float r = frame.colour.red / 255.0f, g = frame.colour.green / 255.0f, b = frame.colour.blue / 255.0f;
    // Without the wave the body is still while its brightness and colour hold, kept as the halo is: each
    // channel's light is a per-cell weight times the brightness times the channel, and both follow the eased
    // glow and colour, so it is held while those products stay within half a level at its brightest cell.
    if (! wave)
    {
        const float within = holdTolerance(layer.cachePeak);
        if (layer.holdsBase({ bodyAmp * r, bodyAmp * g, bodyAmp * b, 0.0f }, { within, within, within, 0.0f }))
            return;
    }
    else
        layer.dropBase();

    const bool dark = knownDark(layer);
    markWhole(layer);
    const float tr = tint.red / 255.0f, tg = tint.green / 255.0f, tb = tint.blue / 255.0f;
    const auto cells = cellCount(layer);
    float* rgb = layer.rgb.data();
    float* const copy = baseCopy(layer);
    size_t i = 0;
#if NIMBET_FIELD_AVX2
    if (scenePaths::vector() == scenePaths::Vector::avx2)
        i = bodyCellsAvx2(layer, wave ? table.data() : nullptr, bodyAmp, waveLift, { r, g, b }, { tr, tg, tb }, copy, dark);
    rgb += 3 * i;
#endif
    const size_t copied = copy != nullptr ? 3 * i : 0;
    for (; i < cells; ++i, rgb += 3)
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
    if (copy != nullptr)
        std::copy(layer.rgb.begin() + (std::ptrdiff_t) copied, layer.rgb.end(), layer.base.begin() + (std::ptrdiff_t) copied);
}
} // namespace NimbetUI::heroGlow
