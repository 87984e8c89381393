// The glow layer's set-up, soft dots, polar tables and its tone-mapped, dithered conversion into an image.
#include "GlowLayer.h"

#include "GlowDot.h"
#include "ScenePaths.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define NIMBET_LAYER_AVX2 1
#endif

namespace NimbetUI
{
namespace
{
constexpr float nimbetRadius = 196.0f;

// Truncation towards zero that stays defined for pixel positions far outside any buffer.
int truncated(float v) { return (int) std::clamp(v, -1.0e9f, 1.0e9f); }

// One tone-mapped channel as a byte: the dither only lifts light that is there.
int toByte(float v, float dither)
{
    if (! (v > 0.0f))
        return 0;
    return (int) std::clamp(v * 255.0f + dither, 0.0f, 255.0f);
}

#if defined(__SSE2__)
// A dot's box in pixels (centre px, py, radius r): its four ends truncated together, clamped as truncated()
// clamps them (px - r is px + -r exactly), and cut to columns and rows 0 to lastColumn and lastRow.
inline GlowLayer::Box boxOf(float px, float py, float r, int lastColumn, int lastRow)
{
    alignas(16) int ends[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ends),
                    _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_setr_ps(px, py, px, py), _mm_setr_ps(-r, -r, r, r)),
                                                           _mm_set1_ps(-1.0e9f)),
                                                _mm_set1_ps(1.0e9f))));
    return { std::max(ends[0], 0), std::max(ends[1], 0), std::min(ends[2] + 1, lastColumn), std::min(ends[3] + 1, lastRow) };
}
#endif
} // namespace

void GlowLayer::setUp(juce::Rectangle<float> newArea, float newScale, Clip newClip)
{
    const int w = std::max(0, (int) std::ceil(newArea.getWidth() * newScale));
    const int h = std::max(0, (int) std::ceil(newArea.getHeight() * newScale));
    if (w == width && h == height && newClip == clip && newArea == area)
        return;

    area = newArea;
    scale = newScale;
    clip = newClip;
    width = w;
    height = h;

    const auto pixels = (size_t) width * (size_t) height;
    rgb.assign(pixels * 3, 0.0f);
    mask.assign(pixels, 1.0f);
    if (clip == disc)
        fillMask();

    image = pixels > 0 ? juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
                       : juce::Image();
    ++pictures;
    changeColumns = (width + changeCell - 1) / changeCell;
    // One spare cell past the last, which a group of eight ending at the last row's end may touch.
    cellChange.assign((size_t) changeColumns * (size_t) ((height + changeCell - 1) / changeCell) + 1, 0u);

    dirty = { untouchedMin, untouchedMin, untouchedMax, untouchedMax };
    lastDirty = { 0, 0, -1, -1 };
    rowMin.assign((size_t) height, untouchedMin);
    rowMax.assign((size_t) height, untouchedMax);
    lastRowMin.assign((size_t) height, untouchedMin);
    lastRowMax.assign((size_t) height, untouchedMax);
    carryMin.assign((size_t) height, untouchedMin);
    carryMax.assign((size_t) height, untouchedMax);

    columnD2.assign((size_t) width + 8, 0.0f);
    rowD2.assign((size_t) height + 8, 0.0f);
    fullMin.assign((size_t) height, 0);
    fullMax.assign((size_t) height, width - 1);
    if (clip == disc)
        findFullSpans();

    base.clear();
    baseHeld = baseWanted = lastKeyValid = false;
    heldMin.clear();
    heldMax.clear();

    polarRadius.clear();
    polarBin.clear();
    cacheA.clear();
    cacheB.clear();
    cacheC.clear();
    cacheKey = -1.0f;
    cachePeak = 0.0f;
}

// The nimbet's disc with a soft edge: full inside radius 182.28, nothing from radius 196 on.
void GlowLayer::fillMask()
{
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
        {
            const float x = ((float) col + 0.5f) / scale + area.getX();
            const float y = ((float) row + 0.5f) / scale + area.getY();
            const float r = std::hypot(x, y);
            const float t = std::clamp((1.0f - r / nimbetRadius) / 0.07f, 0.0f, 1.0f);
            mask[(size_t) row * (size_t) width + (size_t) col] = t * t * (3.0f - 2.0f * t);
        }
}

// Each row's run of columns whose mask is exactly one (first > last where there is none). The disc's full
// part is round, so the run is one piece.
void GlowLayer::findFullSpans()
{
    for (int row = 0; row < height; ++row)
    {
        const float* line = mask.data() + (size_t) row * (size_t) width;
        int first = 0, last = width - 1;
        while (first < width && line[first] != 1.0f)
            ++first;
        while (last >= first && line[last] != 1.0f)
            --last;
        for (int col = first; col <= last; ++col)
            if (line[col] != 1.0f)
            {
                first = width;
                last = -1;
                break;
            }
        fullMin[(size_t) row] = first;
        fullMax[(size_t) row] = last;
    }
}

bool GlowLayer::prepare(const Stamp& s, glowDot::Dot& dot)
{
    const float x = s.x, y = s.y, radius = s.radius, alpha = s.alpha;
    if (! (radius > 0.0f) || ! (alpha > faintestAlpha))
        return false;
    if (! std::isfinite(x) || ! std::isfinite(y) || ! std::isfinite(radius) || ! std::isfinite(alpha))
        return false;
    if (width <= 0 || height <= 0)
        return false;

    const float r = std::max(radius * scale, 0.7f);
    const float px = (x - area.getX()) * scale, py = (y - area.getY()) * scale;
#if defined(__SSE2__)
    const auto box = boxOf(px, py, r, width - 1, height - 1);
    const int loX = box.minX, loY = box.minY, hiX = box.maxX, hiY = box.maxY;
#else
    const int loX = std::max(truncated(px - r), 0), loY = std::max(truncated(py - r), 0);
    const int hiX = std::min(truncated(px + r) + 1, width - 1), hiY = std::min(truncated(py + r) + 1, height - 1);
#endif
    if (loX > hiX || loY > hiY)
        return false;

    dirty.minX = std::min(dirty.minX, loX);
    dirty.minY = std::min(dirty.minY, loY);
    dirty.maxX = std::max(dirty.maxX, hiX);
    dirty.maxY = std::max(dirty.maxY, hiY);
    noteRows(loX, loY, hiX, hiY);

    const auto& colour = s.colour;
    const float cr = colour.red * alpha / 255.0f, cg = colour.green * alpha / 255.0f, cb = colour.blue * alpha / 255.0f;
    dot = { px, py, r, loX, loY, hiX, hiY, cr, cg, cb };
    return true;
}

void GlowLayer::stamp(float x, float y, float radius, SceneRGB colour, float alpha)
{
    glowDot::Dot dot;
    if (! prepare({ x, y, radius, colour, alpha }, dot))
        return;
#if NIMBET_GLOW_DOT_AVX2
    if (scenePaths::vector() == scenePaths::Vector::avx2)
    {
        glowDot::stampAvx2({ rgb.data(), mask.data(), fullMin.data(), fullMax.data(), width, mask.size(), columnD2.data(),
                             rowD2.data() },
                           dot);
        return;
    }
#endif
    stampPlain(dot);
}

#if NIMBET_LAYER_AVX2
namespace
{
// Field k of eight seven-float records (`index`: each lane's record start), zero in the lanes not `live`.
__attribute__((target("avx2"))) inline __m256 gatheredField(const float* fields, int k, __m256i index, __m256 live)
{
    return _mm256_mask_i32gather_ps(_mm256_setzero_ps(), fields + k, index, live, 4);
}

// The lanes holding neither an infinity nor a NaN.
__attribute__((target("avx2"))) inline __m256 finiteLanes(__m256 v)
{
    return _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v), _mm256_set1_ps(std::numeric_limits<float>::max()),
                         _CMP_LE_OQ);
}

// truncated() eight at a time.
__attribute__((target("avx2"))) inline __m256i truncatedEight(__m256 v)
{
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-1.0e9f)), _mm256_set1_ps(1.0e9f)));
}

// Notes rows loY..hiY as touched from column loX to hiX, as prepare does, eight rows at a time (the rows past the
// last left as they are).
__attribute__((target("avx2"))) inline void noteRowsAvx2(int* mins, int* maxs, int loX, int loY, int hiX, int hiY)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i left = _mm256_set1_epi32(loX), right = _mm256_set1_epi32(hiX);
    for (int row = loY; row <= hiY; row += 8)
    {
        const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(hiY - row + 1), lanes);
        _mm256_maskstore_epi32(mins + row, in, _mm256_min_epi32(_mm256_maskload_epi32(mins + row, in), left));
        _mm256_maskstore_epi32(maxs + row, in, _mm256_max_epi32(_mm256_maskload_epi32(maxs + row, in), right));
    }
}
} // namespace

__attribute__((target("avx2"))) int GlowLayer::prepareEight(const Stamp* stamps, int count, glowDot::Dot* dots)
{
    static_assert(sizeof(Stamp) == 7 * sizeof(float), "a stamp is read as seven floats");
    if (width <= 0 || height <= 0 || count <= 0)
        return 0;
    // Each stamp's fields gathered across the lanes; the lanes past `count` read nothing and are dropped.
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 live = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes));
    const __m256i index = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(7));
    const float* const fields = &stamps[0].x;
    const __m256 x = gatheredField(fields, 0, index, live), y = gatheredField(fields, 1, index, live);
    const __m256 radius = gatheredField(fields, 2, index, live), alpha = gatheredField(fields, 6, index, live);

    // The checks prepare() makes: a radius and alpha that show, and every input finite.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 kept = _mm256_and_ps(live, _mm256_and_ps(_mm256_cmp_ps(radius, _mm256_setzero_ps(), _CMP_GT_OQ),
                                                    _mm256_cmp_ps(alpha, _mm256_set1_ps(faintestAlpha), _CMP_GT_OQ)));
    kept = _mm256_and_ps(kept, _mm256_and_ps(_mm256_and_ps(finiteLanes(x), finiteLanes(y)),
                                               _mm256_and_ps(finiteLanes(radius), finiteLanes(alpha))));

    // The box with prepare()'s steps: r = max(radius * scale, 0.7), the ends truncated after the same clamps.
    const __m256 scaleV = _mm256_set1_ps(scale);
    const __m256 r = _mm256_max_ps(_mm256_mul_ps(radius, scaleV), _mm256_set1_ps(0.7f));
    const __m256 px = _mm256_mul_ps(_mm256_sub_ps(x, _mm256_set1_ps(area.getX())), scaleV);
    const __m256 py = _mm256_mul_ps(_mm256_sub_ps(y, _mm256_set1_ps(area.getY())), scaleV);
    const __m256 minusR = _mm256_xor_ps(r, sign);
    const __m256i one = _mm256_set1_epi32(1), nought = _mm256_setzero_si256();
    const __m256i loX = _mm256_max_epi32(truncatedEight(_mm256_add_ps(px, minusR)), nought);
    const __m256i loY = _mm256_max_epi32(truncatedEight(_mm256_add_ps(py, minusR)), nought);
    const __m256i hiX = _mm256_min_epi32(_mm256_add_epi32(truncatedEight(_mm256_add_ps(px, r)), one), _mm256_set1_epi32(width - 1));
    const __m256i hiY = _mm256_min_epi32(_mm256_add_epi32(truncatedEight(_mm256_add_ps(py, r)), one), _mm256_set1_epi32(height - 1));
    const __m256i empty = _mm256_or_si256(_mm256_cmpgt_epi32(loX, hiX), _mm256_cmpgt_epi32(loY, hiY));
    int keep = _mm256_movemask_ps(_mm256_andnot_ps(_mm256_castsi256_ps(empty), kept));
    if (keep == 0)
        return 0;

    // The light per channel: colour * alpha / 255.
    const __m256 full = _mm256_set1_ps(255.0f);
    alignas(32) float pxs[8], pys[8], rs[8], reds[8], greens[8], blues[8];
    alignas(32) int loXs[8], loYs[8], hiXs[8], hiYs[8];
    _mm256_store_ps(reds, _mm256_div_ps(_mm256_mul_ps(gatheredField(fields, 3, index, live), alpha), full));
    _mm256_store_ps(greens, _mm256_div_ps(_mm256_mul_ps(gatheredField(fields, 4, index, live), alpha), full));
    _mm256_store_ps(blues, _mm256_div_ps(_mm256_mul_ps(gatheredField(fields, 5, index, live), alpha), full));
    _mm256_store_ps(pxs, px);
    _mm256_store_ps(pys, py);
    _mm256_store_ps(rs, r);
    _mm256_store_si256(reinterpret_cast<__m256i*>(loXs), loX);
    _mm256_store_si256(reinterpret_cast<__m256i*>(loYs), loY);
    _mm256_store_si256(reinterpret_cast<__m256i*>(hiXs), hiX);
    _mm256_store_si256(reinterpret_cast<__m256i*>(hiYs), hiY);

    // Each kept box noted in the stamps' order, its rows eight at a time.
    int* const mins = rowMin.data();
    int* const maxs = rowMax.data();
    Box touched = dirty;
    int n = 0;
    for (; keep != 0; keep &= keep - 1)
    {
        const int k = __builtin_ctz((unsigned) keep);
        const int boxLoX = loXs[k], boxLoY = loYs[k], boxHiX = hiXs[k], boxHiY = hiYs[k];
        touched.minX = std::min(touched.minX, boxLoX);
        touched.minY = std::min(touched.minY, boxLoY);
        touched.maxX = std::max(touched.maxX, boxHiX);
        touched.maxY = std::max(touched.maxY, boxHiY);
        noteRowsAvx2(mins, maxs, boxLoX, boxLoY, boxHiX, boxHiY);
        dots[n++] = { pxs[k], pys[k], rs[k], boxLoX, boxLoY, boxHiX, boxHiY, reds[k], greens[k], blues[k] };
    }
    dirty = touched;
    return n;
}
#endif

void GlowLayer::stampRun(const Stamp* stamps, int count)
{
#if NIMBET_LAYER_AVX2 && NIMBET_GLOW_DOT_AVX2
    if (scenePaths::vector() == scenePaths::Vector::avx2)
    {
        // The stamps prepared eight at a time, then added a run at a time, as below.
        glowDot::Dot prepared[runCapacity];
        const glowDot::Buffer buffer { rgb.data(), mask.data(), fullMin.data(), fullMax.data(), width, mask.size(),
                                       columnD2.data(), rowD2.data() };
        for (int i = 0; i < count;)
        {
            int n = 0;
            for (; i < count && n + 8 <= runCapacity; i += 8)
                n += prepareEight(stamps + i, std::min(8, count - i), prepared + n);
            if (n > 0)
                glowDot::stampRunAvx2(buffer, prepared, n);
        }
        return;
    }
#endif
    glowDot::Dot dots[runCapacity];
    for (int i = 0; i < count;)
    {
        int n = 0;
        for (; i < count && n < runCapacity; ++i)
            if (prepare(stamps[i], dots[n]))
                ++n;
        if (n == 0)
            continue;
#if NIMBET_GLOW_DOT_AVX2
        if (scenePaths::vector() == scenePaths::Vector::avx2)
        {
            glowDot::stampRunAvx2({ rgb.data(), mask.data(), fullMin.data(), fullMax.data(), width, mask.size(),
                                    columnD2.data(), rowD2.data() },
                                  dots, n);
            continue;
        }
#endif
        for (int k = 0; k < n; ++k)
            stampPlain(dots[k]);
    }
}

#if NIMBET_GLOW_DOT_AVX2 && NIMBET_LAYER_AVX2
namespace
{
// stampSmallRun with AVX2: each dot's checks, box and light as prepare takes them, step for step, worked out in
// place, its rows noted eight at a time.
__attribute__((target("avx2"))) void smallRunAvx2(GlowLayer& layer, const GlowLayer::Stamp* stamps, int count)
{
    if (layer.width <= 0 || layer.height <= 0)
        return;
    const glowDot::Buffer buffer { layer.rgb.data(),     layer.mask.data(),     layer.fullMin.data(), layer.fullMax.data(),
                                   layer.width,          layer.mask.size(),     layer.columnD2.data(), layer.rowD2.data() };
    const float left = layer.area.getX(), top = layer.area.getY(), scale = layer.scale;
    const int lastColumn = layer.width - 1, lastRow = layer.height - 1;
    int* const mins = layer.rowMin.data();
    int* const maxs = layer.rowMax.data();
    int minX = layer.dirty.minX, minY = layer.dirty.minY, maxX = layer.dirty.maxX, maxY = layer.dirty.maxY;

    glowDot::Dot dots[GlowLayer::runCapacity];
    for (int i = 0; i < count;)
    {
        int n = 0;
        for (; i < count && n < GlowLayer::runCapacity; ++i)
        {
            const auto& s = stamps[i];
            const float x = s.x, y = s.y, radius = s.radius, alpha = s.alpha;
            if (! (radius > 0.0f) || ! (alpha > GlowLayer::faintestAlpha))
                continue;
            if (! std::isfinite(x) || ! std::isfinite(y) || ! std::isfinite(radius) || ! std::isfinite(alpha))
                continue;
            const float r = std::max(radius * scale, 0.7f);
            const float px = (x - left) * scale, py = (y - top) * scale;
            const auto box = boxOf(px, py, r, lastColumn, lastRow);
            const int loX = box.minX, loY = box.minY, hiX = box.maxX, hiY = box.maxY;
            if (loX > hiX || loY > hiY)
                continue;
            minX = std::min(minX, loX);
            minY = std::min(minY, loY);
            maxX = std::max(maxX, hiX);
            maxY = std::max(maxY, hiY);
            noteRowsAvx2(mins, maxs, loX, loY, hiX, hiY);
            const auto& colour = s.colour;
            dots[n++] = { px, py, r, loX, loY, hiX, hiY, colour.red * alpha / 255.0f, colour.green * alpha / 255.0f,
                          colour.blue * alpha / 255.0f };
        }
        if (n > 0)
            glowDot::stampSmallRunAvx2(buffer, dots, n);
    }
    layer.dirty = { minX, minY, maxX, maxY };
}

// stampPair with AVX2 for a pair on one centre: the checks, boxes and light of prepareCentred, step for step, the
// rows noted eight at a time, then the pair's kernel.
__attribute__((target("avx2"))) void centredPairAvx2(GlowLayer& layer, const GlowLayer::Stamp& first,
                                                     const GlowLayer::Stamp& second)
{
    const float x = first.x, y = first.y;
    if (! std::isfinite(x) || ! std::isfinite(y) || layer.width <= 0 || layer.height <= 0)
        return;
    const auto wanted = [](const GlowLayer::Stamp& s) {
        return s.radius > 0.0f && s.alpha > GlowLayer::faintestAlpha && std::isfinite(s.radius) && std::isfinite(s.alpha);
    };
    const bool wantA = wanted(first), wantB = wanted(second);
    if (! wantA && ! wantB)
        return;
    const float scale = layer.scale;
    const float px = (x - layer.area.getX()) * scale, py = (y - layer.area.getY()) * scale;
    // A dot that is not wanted takes the smallest radius, so its box (never used) stays within the other's.
    const float rA = wantA ? std::max(first.radius * scale, 0.7f) : 0.7f;
    const float rB = wantB ? std::max(second.radius * scale, 0.7f) : 0.7f;
    // Both boxes' ends truncated together, clamped as truncated() clamps them (px - r is px + -r exactly).
    alignas(32) int ends[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ends),
                       _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_add_ps(_mm256_setr_ps(px, py, px, py, px, py, px, py),
                                                                                     _mm256_setr_ps(-rA, -rA, rA, rA, -rB, -rB, rB, rB)),
                                                                       _mm256_set1_ps(-1.0e9f)),
                                                         _mm256_set1_ps(1.0e9f))));
    const int lastColumn = layer.width - 1, lastRow = layer.height - 1;
    const int loXA = std::max(ends[0], 0), loYA = std::max(ends[1], 0);
    const int hiXA = std::min(ends[2] + 1, lastColumn), hiYA = std::min(ends[3] + 1, lastRow);
    const int loXB = std::max(ends[4], 0), loYB = std::max(ends[5], 0);
    const int hiXB = std::min(ends[6] + 1, lastColumn), hiYB = std::min(ends[7] + 1, lastRow);
    const bool hasA = wantA && loXA <= hiXA && loYA <= hiYA;
    const bool hasB = wantB && loXB <= hiXB && loYB <= hiYB;
    if (! hasA && ! hasB)
        return;

    // On one centre the larger radius reaches at least as far each way, so the larger box holds the smaller.
    const bool outerA = hasA && (! hasB || rA >= rB);
    const int loX = outerA ? loXA : loXB, loY = outerA ? loYA : loYB, hiX = outerA ? hiXA : hiXB, hiY = outerA ? hiYA : hiYB;
    auto& dirty = layer.dirty;
    dirty = { std::min(dirty.minX, loX), std::min(dirty.minY, loY), std::max(dirty.maxX, hiX), std::max(dirty.maxY, hiY) };
    noteRowsAvx2(layer.rowMin.data(), layer.rowMax.data(), loX, loY, hiX, hiY);

    const glowDot::Buffer buffer { layer.rgb.data(),     layer.mask.data(),     layer.fullMin.data(), layer.fullMax.data(),
                                   layer.width,          layer.mask.size(),     layer.columnD2.data(), layer.rowD2.data() };
    const auto& ca = first.colour;
    const auto& cb = second.colour;
    const float alphaA = first.alpha, alphaB = second.alpha;
    const glowDot::Dot a { px, py, rA, loXA, loYA, hiXA, hiYA, ca.red * alphaA / 255.0f, ca.green * alphaA / 255.0f,
                           ca.blue * alphaA / 255.0f };
    const glowDot::Dot b { px, py, rB, loXB, loYB, hiXB, hiYB, cb.red * alphaB / 255.0f, cb.green * alphaB / 255.0f,
                           cb.blue * alphaB / 255.0f };
    if (hasA && hasB)
        glowDot::stampPairAvx2(buffer, a, b);
    else if (hasA)
        glowDot::stampAvx2(buffer, a);
    else
        glowDot::stampAvx2(buffer, b);
}
} // namespace
#endif

void GlowLayer::stampSmallRun(const Stamp* stamps, int count)
{
#if NIMBET_GLOW_DOT_AVX2 && NIMBET_LAYER_AVX2
    if (scenePaths::vector() == scenePaths::Vector::avx2)
    {
        smallRunAvx2(*this, stamps, count);
        return;
    }
#endif
    stampRun(stamps, count);
}

void GlowLayer::noteRows(int loX, int loY, int hiX, int hiY)
{
    int* const mins = rowMin.data();
    int* const maxs = rowMax.data();
#if defined(__SSE2__)
    if (hiY - loY >= 3)
    {
        // Four rows at a time, the last four ending on the box's last row: a row noted twice takes the same
        // minimum and maximum again, so the groups may overlap.
        const __m128i left = _mm_set1_epi32(loX), right = _mm_set1_epi32(hiX);
        const auto noteFour = [mins, maxs, left, right](int row) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mins + row));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(maxs + row));
            const __m128i lower = _mm_cmpgt_epi32(lo, left), higher = _mm_cmpgt_epi32(right, hi);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mins + row), _mm_or_si128(_mm_and_si128(lower, left), _mm_andnot_si128(lower, lo)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(maxs + row), _mm_or_si128(_mm_and_si128(higher, right), _mm_andnot_si128(higher, hi)));
        };
        for (int row = loY; row + 3 < hiY; row += 4)
            noteFour(row);
        noteFour(hiY - 3);
        return;
    }
#endif
    for (int row = loY; row <= hiY; ++row)
    {
        mins[row] = std::min(mins[row], loX);
        maxs[row] = std::max(maxs[row], hiX);
    }
}

void GlowLayer::prepareCentred(const Stamp& first, const Stamp& second, glowDot::Dot& a, glowDot::Dot& b, bool& hasA, bool& hasB)
{
    hasA = hasB = false;
    const float x = first.x, y = first.y;
    if (! std::isfinite(x) || ! std::isfinite(y) || width <= 0 || height <= 0)
        return;
    const auto wanted = [](const Stamp& s) {
        return s.radius > 0.0f && s.alpha > GlowLayer::faintestAlpha && std::isfinite(s.radius) && std::isfinite(s.alpha);
    };
    const bool wantA = wanted(first), wantB = wanted(second);
    if (! wantA && ! wantB)
        return;
    const float px = (x - area.getX()) * scale, py = (y - area.getY()) * scale;
    // A dot that is not wanted takes the smallest radius, so its box (never used) stays within the other's.
    const float rA = wantA ? std::max(first.radius * scale, 0.7f) : 0.7f;
    const float rB = wantB ? std::max(second.radius * scale, 0.7f) : 0.7f;
    int ends[8];
#if defined(__SSE2__)
    // Both boxes' ends truncated together, clamped as truncated() clamps them (px - r is px + -r exactly).
    const __m128 centre = _mm_setr_ps(px, py, px, py), low = _mm_set1_ps(-1.0e9f), high = _mm_set1_ps(1.0e9f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ends),
                     _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(centre, _mm_setr_ps(-rA, -rA, rA, rA)), low), high)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ends + 4),
                     _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(centre, _mm_setr_ps(-rB, -rB, rB, rB)), low), high)));
#else
    const float rs[2] = { rA, rB };
    for (int k = 0; k < 2; ++k)
    {
        ends[4 * k] = truncated(px - rs[k]);
        ends[4 * k + 1] = truncated(py - rs[k]);
        ends[4 * k + 2] = truncated(px + rs[k]);
        ends[4 * k + 3] = truncated(py + rs[k]);
    }
#endif
    const int loXA = std::max(ends[0], 0), loYA = std::max(ends[1], 0);
    const int hiXA = std::min(ends[2] + 1, width - 1), hiYA = std::min(ends[3] + 1, height - 1);
    const int loXB = std::max(ends[4], 0), loYB = std::max(ends[5], 0);
    const int hiXB = std::min(ends[6] + 1, width - 1), hiYB = std::min(ends[7] + 1, height - 1);
    hasA = wantA && loXA <= hiXA && loYA <= hiYA;
    hasB = wantB && loXB <= hiXB && loYB <= hiYB;
    if (! hasA && ! hasB)
        return;

    // On one centre the larger radius reaches at least as far each way (the same sums and truncations of a
    // larger reach), so the larger box holds the smaller: noting it alone notes what both would.
    const bool outerA = hasA && (! hasB || rA >= rB);
    const int loX = outerA ? loXA : loXB, loY = outerA ? loYA : loYB, hiX = outerA ? hiXA : hiXB, hiY = outerA ? hiYA : hiYB;
    dirty.minX = std::min(dirty.minX, loX);
    dirty.minY = std::min(dirty.minY, loY);
    dirty.maxX = std::max(dirty.maxX, hiX);
    dirty.maxY = std::max(dirty.maxY, hiY);
    noteRows(loX, loY, hiX, hiY);

    if (hasA)
    {
        const auto& c = first.colour;
        const float alpha = first.alpha;
        a = { px, py, rA, loXA, loYA, hiXA, hiYA, c.red * alpha / 255.0f, c.green * alpha / 255.0f, c.blue * alpha / 255.0f };
    }
    if (hasB)
    {
        const auto& c = second.colour;
        const float alpha = second.alpha;
        b = { px, py, rB, loXB, loYB, hiXB, hiYB, c.red * alpha / 255.0f, c.green * alpha / 255.0f, c.blue * alpha / 255.0f };
    }
}

void GlowLayer::stampPair(const Stamp& first, const Stamp& second)
{
#if NIMBET_GLOW_DOT_AVX2 && NIMBET_LAYER_AVX2
    if (first.x == second.x && first.y == second.y && scenePaths::vector() == scenePaths::Vector::avx2)
    {
        centredPairAvx2(*this, first, second);
        return;
    }
#endif
    glowDot::Dot a, b;
    bool hasA, hasB;
    if (first.x == second.x && first.y == second.y)
        prepareCentred(first, second, a, b, hasA, hasB);
    else
    {
        hasA = prepare(first, a);
        hasB = prepare(second, b);
    }
#if NIMBET_GLOW_DOT_AVX2
    if (scenePaths::vector() == scenePaths::Vector::avx2)
    {
        const glowDot::Buffer buffer { rgb.data(), mask.data(), fullMin.data(), fullMax.data(), width, mask.size(),
                                       columnD2.data(), rowD2.data() };
        if (hasA && hasB)
            glowDot::stampPairAvx2(buffer, a, b);
        else if (hasA)
            glowDot::stampAvx2(buffer, a);
        else if (hasB)
            glowDot::stampAvx2(buffer, b);
        return;
    }
#endif
    if (hasA)
        stampPlain(a);
    if (hasB)
        stampPlain(b);
}

void GlowLayer::stampPlain(const glowDot::Dot& dot)
{
    const float px = dot.px, py = dot.py, r = dot.r, cr = dot.cr, cg = dot.cg, cb = dot.cb;
    const int loX = dot.loX, loY = dot.loY, hiX = dot.hiX, hiY = dot.hiY;
    for (int row = loY; row <= hiY; ++row)
    {
        const float dy = ((float) row + 0.5f - py) / r;
        const float dy2 = dy * dy;
        if (dy2 >= 1.0f)
            continue;
        const float half = std::sqrt(1.0f - dy2) * r;
        const int first = std::max(truncated(px - half) - 1, loX);
        const int last = std::min(truncated(px + half) + 1, hiX);
        const size_t rowStart = (size_t) row * (size_t) width;
        int col = first;
#if defined(__SSE2__)
        // Four columns at a time with the same single-precision steps as below, so the light is bit for bit
        // the one the plain loop adds.
        const __m128 centre = _mm_set1_ps(px), radiusV = _mm_set1_ps(r), rowD2V = _mm_set1_ps(dy2);
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), halfPixel = _mm_set1_ps(0.5f);
        // The colour laid out as four interleaved pixels' channels run: r g b r | g b r g | b r g b.
        const __m128 light0 = _mm_setr_ps(cr, cg, cb, cr), light1 = _mm_setr_ps(cg, cb, cr, cg);
        const __m128 light2 = _mm_setr_ps(cb, cr, cg, cb);
        for (; col + 3 <= last; col += 4)
        {
            const __m128 columns = _mm_cvtepi32_ps(_mm_setr_epi32(col, col + 1, col + 2, col + 3));
            const __m128 dx = _mm_div_ps(_mm_sub_ps(_mm_add_ps(columns, halfPixel), centre), radiusV);
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), rowD2V);
            const __m128 m = _mm_loadu_ps(mask.data() + rowStart + (size_t) col);
            const __m128 inside = _mm_and_ps(_mm_cmplt_ps(d2, one), _mm_cmpgt_ps(m, zero));
            const int lanes = _mm_movemask_ps(inside);
            if (lanes == 0)
                continue;
            const __m128 fall = _mm_sub_ps(one, _mm_sqrt_ps(d2));
            // Lanes outside the dot weigh zero, so adding their (zero) light leaves those pixels as they are.
            const __m128 w = _mm_and_ps(_mm_mul_ps(_mm_mul_ps(m, fall), fall), inside);
            float* pixel = rgb.data() + (rowStart + (size_t) col) * 3;
            _mm_storeu_ps(pixel, _mm_add_ps(_mm_loadu_ps(pixel),
                                            _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 0, 0, 0)), light0)));
            _mm_storeu_ps(pixel + 4, _mm_add_ps(_mm_loadu_ps(pixel + 4),
                                                _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 1, 1)), light1)));
            _mm_storeu_ps(pixel + 8, _mm_add_ps(_mm_loadu_ps(pixel + 8),
                                                _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 3, 2)), light2)));
        }
#endif
        for (; col <= last; ++col)
        {
            const float dx = ((float) col + 0.5f - px) / r;
            const float d2 = dx * dx + dy2;
            const float m = mask[rowStart + (size_t) col];
            if (d2 >= 1.0f || m <= 0.0f)
                continue;
            const float fall = 1.0f - std::sqrt(d2);
            const float w = m * fall * fall;
            float* pixel = rgb.data() + (rowStart + (size_t) col) * 3;
            pixel[0] += w * cr;
            pixel[1] += w * cg;
            pixel[2] += w * cb;
        }
    }
}

void GlowLayer::ensurePolar()
{
    if (! polarRadius.empty())
        return;
    const auto pixels = (size_t) width * (size_t) height;
    polarRadius.resize(pixels);
    polarBin.resize(pixels);
    constexpr float pi = juce::MathConstants<float>::pi;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
        {
            const float x = ((float) col + 0.5f) / scale + area.getX();
            const float y = ((float) row + 0.5f) / scale + area.getY();
            const size_t i = (size_t) row * (size_t) width + (size_t) col;
            polarRadius[i] = std::hypot(x, y) / nimbetRadius;
            // Bin 0 starts at the negative x axis; the bins follow increasing atan2(y, x).
            const int bin = truncated((std::atan2(y, x) + pi) / (2.0f * pi) * (float) polarBins);
            polarBin[i] = (unsigned short) std::clamp(bin, 0, polarBins - 1);
        }
}

void GlowLayer::convertPixel(int x, int y, juce::uint32* pixel)
{
    float* value = rgb.data() + ((size_t) y * (size_t) width + (size_t) x) * 3;
    if (value[0] == 0.0f && value[1] == 0.0f && value[2] == 0.0f)
    {
        if (*pixel != 0)
            noteChange(y, x, x);
        *pixel = 0;
        return;
    }

    const float r = value[0] / (value[0] + 1.0f), g = value[1] / (value[1] + 1.0f), b = value[2] / (value[2] + 1.0f);
    const float a = std::max({ r, g, b });
    // A fixed hash of the position, so a still scene gives identical frames.
    const juce::uint32 hash = (juce::uint32) y * 1387841383u + (juce::uint32) x * 500282233u;
    const float dither = ((float) (hash >> 24) / 255.0f - 0.5f) * 1.2f;
    const int alphaByte = toByte(a, dither);
    const int red = std::min(toByte(r, dither), alphaByte);
    const int green = std::min(toByte(g, dither), alphaByte);
    const int blue = std::min(toByte(b, dither), alphaByte);
    const juce::uint32 converted = ((juce::uint32) alphaByte << 24) | ((juce::uint32) red << 16)
                                   | ((juce::uint32) green << 8) | (juce::uint32) blue;
    if (*pixel != converted)
        noteChange(y, x, x);
    *pixel = converted;

    for (int k = 0; k < 3; ++k)
    {
        value[k] *= persistence;
        if (value[k] < faint)
            value[k] = 0.0f;
    }
}

namespace
{
#if defined(__SSE2__)
// Four interleaved pixels (r g b r | g b r g | b r g b) as a register of reds, one of greens, one of blues.
inline void deinterleave(__m128 a, __m128 b, __m128 c, __m128& red, __m128& green, __m128& blue)
{
    const __m128 t = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2)); // r2 g2 b2 r3
    red = _mm_shuffle_ps(a, t, _MM_SHUFFLE(3, 0, 3, 0));
    const __m128 u = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1)); // g0 b0 g1 b1
    const __m128 w = _mm_shuffle_ps(b, c, _MM_SHUFFLE(3, 2, 3, 3)); // g2 g2 g3 b3
    green = _mm_shuffle_ps(u, w, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 x = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 3, 0)); // b2 b3 b2 b3
    blue = _mm_shuffle_ps(u, x, _MM_SHUFFLE(1, 0, 3, 1));
}

// toByte for four values at once: the same product, sum, clamp and truncation.
inline __m128i toBytes(__m128 v, __m128 dither)
{
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), dither);
    const __m128 held = _mm_max_ps(_mm_min_ps(scaled, _mm_set1_ps(255.0f)), _mm_setzero_ps());
    return _mm_and_si128(_mm_cvttps_epi32(held), _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps())));
}

// Light decayed by `persistence`, cleared where it fell below `faint`.
inline __m128 decayed(__m128 v, __m128 persistence, __m128 faint)
{
    const __m128 d = _mm_mul_ps(v, persistence);
    return _mm_and_ps(d, _mm_cmpnlt_ps(d, faint));
}

// The tone-mapped, dithered bytes of four pixels, and their light decayed by `persistence`.
inline __m128i convertFour(float* value, __m128i hash, __m128 persistence, __m128 faint)
{
    const __m128 a = _mm_loadu_ps(value), b = _mm_loadu_ps(value + 4), c = _mm_loadu_ps(value + 8);
    __m128 red, green, blue;
    deinterleave(a, b, c, red, green, blue);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 r = _mm_div_ps(red, _mm_add_ps(red, one));
    const __m128 g = _mm_div_ps(green, _mm_add_ps(green, one));
    const __m128 bl = _mm_div_ps(blue, _mm_add_ps(blue, one));
    const __m128 dither = _mm_mul_ps(
        _mm_sub_ps(_mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(hash, 24)), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)),
        _mm_set1_ps(1.2f));
    const __m128i redByte = toBytes(r, dither), greenByte = toBytes(g, dither), blueByte = toBytes(bl, dither);
    // A byte grows with its light, so the brightest channel's byte is the largest byte, and no colour byte
    // exceeds it. (The bytes are below 256, so a 16-bit maximum is the 32-bit one.)
    const __m128i alphaByte = _mm_max_epi16(_mm_max_epi16(redByte, greenByte), blueByte);

    _mm_storeu_ps(value, decayed(a, persistence, faint));
    _mm_storeu_ps(value + 4, decayed(b, persistence, faint));
    _mm_storeu_ps(value + 8, decayed(c, persistence, faint));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(alphaByte, 24), _mm_slli_epi32(redByte, 16)),
                        _mm_or_si128(_mm_slli_epi32(greenByte, 8), blueByte));
}
#endif

#if defined(__SSE2__) && NIMBET_LAYER_AVX2
__attribute__((target("avx2"))) inline __m256i toBytesWide(__m256 v, __m256 dither)
{
    const __m256 scaled = _mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), dither);
    const __m256 held = _mm256_max_ps(_mm256_min_ps(scaled, _mm256_set1_ps(255.0f)), _mm256_setzero_ps());
    return _mm256_and_si256(_mm256_cvttps_epi32(held),
                            _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ)));
}

// The lanes of `v` at the given indices.
__attribute__((target("avx2"))) inline __m256 pick(__m256 v, int i0, int i1, int i2, int i3, int i4, int i5, int i6,
                                                   int i7)
{
    return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(i0, i1, i2, i3, i4, i5, i6, i7));
}

__attribute__((target("avx2"))) inline __m256 decayedWide(__m256 v, __m256 persistence, __m256 faint)
{
    const __m256 d = _mm256_mul_ps(v, persistence);
    return _mm256_and_ps(d, _mm256_cmp_ps(d, faint, _CMP_NLT_UQ));
}

// Eight pixels: the channels picked out of the interleaved light, the rest as in convertFour. With `refilled`
// the light left behind is refill's instead of the decayed light (a kept base put back in the same pass), and
// `apart` says whether any of the light differed from refill's.
template <bool refilled>
__attribute__((target("avx2"))) inline __m256i convertEight(float* value, __m256i hash, __m256 persistence,
                                                            __m256 faint, const float* refill, bool& apart)
{
    const __m256 a = _mm256_loadu_ps(value), b = _mm256_loadu_ps(value + 8), c = _mm256_loadu_ps(value + 16);
    if constexpr (refilled)
    {
        const __m256 ra = _mm256_loadu_ps(refill), rb = _mm256_loadu_ps(refill + 8), rc = _mm256_loadu_ps(refill + 16);
        const __m256i bits = _mm256_or_si256(
            _mm256_or_si256(_mm256_xor_si256(_mm256_castps_si256(a), _mm256_castps_si256(ra)),
                            _mm256_xor_si256(_mm256_castps_si256(b), _mm256_castps_si256(rb))),
            _mm256_xor_si256(_mm256_castps_si256(c), _mm256_castps_si256(rc)));
        apart = ! _mm256_testz_si256(bits, bits);
        _mm256_storeu_ps(value, ra);
        _mm256_storeu_ps(value + 8, rb);
        _mm256_storeu_ps(value + 16, rc);
    }
    // Eight dark pixels convert to nothing and their light stays nothing.
    const __m256i any = _mm256_castps_si256(_mm256_or_ps(_mm256_or_ps(a, b), c));
    if (_mm256_testz_si256(any, any))
        return _mm256_setzero_si256();
    // a holds r0 g0 b0 r1 g1 b1 r2 g2, b holds b2 r3 g3 b3 r4 g4 b4 r5, c holds g5 b5 r6 g6 b6 r7 g7 b7.
    const __m256 red = _mm256_blend_ps(
        _mm256_blend_ps(pick(a, 0, 3, 6, 0, 0, 0, 0, 0), pick(b, 0, 0, 0, 1, 4, 7, 0, 0), 0x38),
        pick(c, 0, 0, 0, 0, 0, 0, 2, 5), 0xc0);
    const __m256 green = _mm256_blend_ps(
        _mm256_blend_ps(pick(a, 1, 4, 7, 0, 0, 0, 0, 0), pick(b, 0, 0, 0, 2, 5, 0, 0, 0), 0x18),
        pick(c, 0, 0, 0, 0, 0, 0, 3, 6), 0xe0);
    const __m256 blue = _mm256_blend_ps(
        _mm256_blend_ps(pick(a, 2, 5, 0, 0, 0, 0, 0, 0), pick(b, 0, 0, 0, 3, 6, 0, 0, 0), 0x1c),
        pick(c, 0, 0, 0, 0, 0, 1, 4, 7), 0xe0);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 r = _mm256_div_ps(red, _mm256_add_ps(red, one));
    const __m256 g = _mm256_div_ps(green, _mm256_add_ps(green, one));
    const __m256 bl = _mm256_div_ps(blue, _mm256_add_ps(blue, one));
    const __m256 dither = _mm256_mul_ps(_mm256_sub_ps(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(hash, 24)),
                                                                    _mm256_set1_ps(255.0f)),
                                                      _mm256_set1_ps(0.5f)),
                                        _mm256_set1_ps(1.2f));
    const __m256i redByte = toBytesWide(r, dither), greenByte = toBytesWide(g, dither),
                  blueByte = toBytesWide(bl, dither);
    // The brightest channel's byte is the alpha byte (see convertFour).
    const __m256i alphaByte = _mm256_max_epi32(_mm256_max_epi32(redByte, greenByte), blueByte);

    if constexpr (! refilled)
    {
        _mm256_storeu_ps(value, decayedWide(a, persistence, faint));
        _mm256_storeu_ps(value + 8, decayedWide(b, persistence, faint));
        _mm256_storeu_ps(value + 16, decayedWide(c, persistence, faint));
    }
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(alphaByte, 24), _mm256_slli_epi32(redByte, 16)),
                           _mm256_or_si256(_mm256_slli_epi32(greenByte, 8), blueByte));
}

// Converts groups of eight pixels from column `first` while at least eight are left, each written over the
// last conversion's; where a group's values differ from those, the cells of the pixels that differ (in
// `cells`, the row's cells from column 0) take `serial`. With `refilled` the light becomes refill's, and the
// groups whose light differed from it widen apart (pixels from `value`; first > last: none yet).
template <bool refilled>
__attribute__((target("avx2"))) int convertWide(float* value, juce::uint32 hash, float persistence, float faint,
                                                int count, juce::uint32* out, int first, juce::uint32* cells,
                                                juce::uint32 serial, const float* refill, GlowLayer::Span& apart)
{
    // Every group starts at the same column within its cell: its first 8 - first % 8 pixels lie in one cell,
    // the rest in the next.
    const unsigned inFirstCell = 0xffu >> (first & 7), inNextCell = 0xffu & ~inFirstCell;
    juce::uint32* cell = cells + (first >> 3);
    constexpr juce::uint32 step = 500282233u;
    __m256i hashes = _mm256_add_epi32(_mm256_set1_epi32((int) hash),
                                      _mm256_setr_epi32(0, (int) step, (int) (2u * step), (int) (3u * step),
                                                        (int) (4u * step), (int) (5u * step), (int) (6u * step),
                                                        (int) (7u * step)));
    const __m256i advance = _mm256_set1_epi32((int) (8u * step));
    const __m256 decay = _mm256_set1_ps(persistence), clearBelow = _mm256_set1_ps(faint);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        bool differs = false;
        const __m256i converted = convertEight<refilled>(value + 3 * i, hashes, decay, clearBelow,
                                                         refilled ? refill + 3 * i : nullptr, differs);
        if constexpr (refilled)
        {
            // Without a branch: the dots lie anywhere along the row.
            apart.first = std::min(apart.first, differs ? i : apart.first);
            apart.last = differs ? i + 7 : apart.last;
        }
        const __m256i before = _mm256_loadu_si256((const __m256i*) (out + i));
        const unsigned differ = 0xffu & ~(unsigned) _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(converted, before)));
        // Chosen without a branch: one that guessed wrong would hold up the next groups' divisions.
        // (cell[1] may be the next row's first cell, or the spare one past the last row: kept as it is.)
        const juce::uint32 here = 0u - (juce::uint32) ((differ & inFirstCell) != 0);
        const juce::uint32 there = 0u - (juce::uint32) ((differ & inNextCell) != 0);
        cell[0] = (cell[0] & ~here) | (serial & here);
        cell[1] = (cell[1] & ~there) | (serial & there);
        _mm256_storeu_si256((__m256i*) (out + i), converted);
        hashes = _mm256_add_epi32(hashes, advance);
        ++cell;
    }
    return i;
}

// The 512-bit target brings FMA with it: a multiply and add contracted into one would round differently
// from the 256-bit and plain conversions, so contraction is off.
#define NIMBET_LAYER_512 __attribute__((target("avx512f,avx512bw,avx512vl"), optimize("fp-contract=off")))

// Sixteen values of channel k (0 red, 1 green, 2 blue) out of 48 interleaved floats in a, b and c: those in
// a and b first, then the rest from c.
template <int k>
NIMBET_LAYER_512 inline __m512 channelOfSixteen(__m512 a, __m512 b, __m512 c)
{
    constexpr auto indices = [] {
        std::array<std::array<int, 16>, 2> at {};
        for (int i = 0; i < 16; ++i)
        {
            const int in = 3 * i + k;
            at[0][(size_t) i] = in < 32 ? in : 0;
            at[1][(size_t) i] = in < 32 ? i : 16 + in - 32;
        }
        return at;
    }();
    const __m512 first = _mm512_permutex2var_ps(a, _mm512_loadu_si512(indices[0].data()), b);
    return _mm512_permutex2var_ps(first, _mm512_loadu_si512(indices[1].data()), c);
}

NIMBET_LAYER_512 inline __m512i toBytesSixteen(__m512 v, __m512 dither)
{
    const __m512 scaled = _mm512_add_ps(_mm512_mul_ps(v, _mm512_set1_ps(255.0f)), dither);
    const __m512 held = _mm512_max_ps(_mm512_min_ps(scaled, _mm512_set1_ps(255.0f)), _mm512_setzero_ps());
    return _mm512_maskz_cvttps_epi32(_mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GT_OQ), held);
}

NIMBET_LAYER_512 inline __m512 decayedSixteen(__m512 v, __m512 persistence, __m512 faint)
{
    const __m512 d = _mm512_mul_ps(v, persistence);
    return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(d, faint, _CMP_NLT_UQ), d);
}

// Sixteen pixels, as convertEight.
template <bool refilled>
NIMBET_LAYER_512 inline __m512i convertSixteen(float* value, __m512i hash, __m512 persistence, __m512 faint,
                                               const float* refill, bool& apart)
{
    const __m512 a = _mm512_loadu_ps(value), b = _mm512_loadu_ps(value + 16), c = _mm512_loadu_ps(value + 32);
    if constexpr (refilled)
    {
        const __m512 ra = _mm512_loadu_ps(refill), rb = _mm512_loadu_ps(refill + 16), rc = _mm512_loadu_ps(refill + 32);
        apart = (_mm512_cmpneq_epi32_mask(_mm512_castps_si512(a), _mm512_castps_si512(ra))
                 | _mm512_cmpneq_epi32_mask(_mm512_castps_si512(b), _mm512_castps_si512(rb))
                 | _mm512_cmpneq_epi32_mask(_mm512_castps_si512(c), _mm512_castps_si512(rc)))
                != 0;
        _mm512_storeu_ps(value, ra);
        _mm512_storeu_ps(value + 16, rb);
        _mm512_storeu_ps(value + 32, rc);
    }
    const __m512i any = _mm512_or_si512(_mm512_or_si512(_mm512_castps_si512(a), _mm512_castps_si512(b)),
                                        _mm512_castps_si512(c));
    if (_mm512_test_epi32_mask(any, any) == 0)
        return _mm512_setzero_si512();
    const __m512 red = channelOfSixteen<0>(a, b, c), green = channelOfSixteen<1>(a, b, c),
                 blue = channelOfSixteen<2>(a, b, c);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 r = _mm512_div_ps(red, _mm512_add_ps(red, one));
    const __m512 g = _mm512_div_ps(green, _mm512_add_ps(green, one));
    const __m512 bl = _mm512_div_ps(blue, _mm512_add_ps(blue, one));
    const __m512 dither = _mm512_mul_ps(_mm512_sub_ps(_mm512_div_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(hash, 24)),
                                                                    _mm512_set1_ps(255.0f)),
                                                      _mm512_set1_ps(0.5f)),
                                        _mm512_set1_ps(1.2f));
    const __m512i redByte = toBytesSixteen(r, dither), greenByte = toBytesSixteen(g, dither),
                  blueByte = toBytesSixteen(bl, dither);
    const __m512i alphaByte = _mm512_max_epi32(_mm512_max_epi32(redByte, greenByte), blueByte);

    if constexpr (! refilled)
    {
        _mm512_storeu_ps(value, decayedSixteen(a, persistence, faint));
        _mm512_storeu_ps(value + 16, decayedSixteen(b, persistence, faint));
        _mm512_storeu_ps(value + 32, decayedSixteen(c, persistence, faint));
    }
    return _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(alphaByte, 24), _mm512_slli_epi32(redByte, 16)),
                           _mm512_or_si512(_mm512_slli_epi32(greenByte, 8), blueByte));
}

// convertWide sixteen pixels at a time; a group spans parts of three cells.
template <bool refilled>
NIMBET_LAYER_512 int convertSixteens(float* value, juce::uint32 hash, float persistence, float faint, int count,
                                     juce::uint32* out, int first, juce::uint32* cells, juce::uint32 serial,
                                     const float* refill, GlowLayer::Span& apart)
{
    const unsigned inFirstCell = 0xffu >> (first & 7), toSecondCell = 0xffffu >> (first & 7);
    const unsigned inSecondCell = toSecondCell & ~inFirstCell, inThirdCell = 0xffffu & ~toSecondCell;
    juce::uint32* cell = cells + (first >> 3);
    constexpr juce::uint32 step = 500282233u;
    __m512i hashes = _mm512_add_epi32(_mm512_set1_epi32((int) hash),
                                      _mm512_mullo_epi32(_mm512_set1_epi32((int) step),
                                                         _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                                           13, 14, 15)));
    const __m512i advance = _mm512_set1_epi32((int) (16u * step));
    const __m512 decay = _mm512_set1_ps(persistence), clearBelow = _mm512_set1_ps(faint);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        bool differs = false;
        const __m512i converted = convertSixteen<refilled>(value + 3 * i, hashes, decay, clearBelow,
                                                           refilled ? refill + 3 * i : nullptr, differs);
        if constexpr (refilled)
        {
            // Without a branch: the dots lie anywhere along the row.
            apart.first = std::min(apart.first, differs ? i : apart.first);
            apart.last = differs ? i + 15 : apart.last;
        }
        const unsigned differ = _mm512_cmpneq_epi32_mask(converted, _mm512_loadu_si512(out + i));
        // Without a branch, as in convertWide; cell[2] past the row's last cell is kept as it is.
        const juce::uint32 here = 0u - (juce::uint32) ((differ & inFirstCell) != 0);
        const juce::uint32 there = 0u - (juce::uint32) ((differ & inSecondCell) != 0);
        const juce::uint32 beyond = 0u - (juce::uint32) ((differ & inThirdCell) != 0);
        cell[0] = (cell[0] & ~here) | (serial & here);
        cell[1] = (cell[1] & ~there) | (serial & there);
        cell[2] = (cell[2] & ~beyond) | (serial & beyond);
        _mm512_storeu_si512(out + i, converted);
        hashes = _mm512_add_epi32(hashes, advance);
        cell += 2;
    }
    return i;
}
#endif
} // namespace

GlowLayer::Span GlowLayer::convertSpan(int y, int first, int last, juce::uint32* out, const float* refill)
{
    int x = first;
    int refilledTo = 0; // the pixels from `first` whose light refill's already replaced
    bool compared = false;
    // Where the light differed from refill's (pixels from `first`; first > last: nowhere).
    Span apart { last - first + 1, -1 };
#if defined(__SSE2__)
    const auto path = scenePaths::vector();
    if (path != scenePaths::Vector::plain)
    {
        float* value = rgb.data() + ((size_t) y * (size_t) width + (size_t) first) * 3;
        const juce::uint32 start = (juce::uint32) y * 1387841383u + (juce::uint32) first * 500282233u;
        const int count = last - first + 1;
        int done = 0;
        const auto changed = [this, y, first](int i, unsigned lanes) {
            noteChange(y, first + i + __builtin_ctz(lanes), first + i + 31 - __builtin_clz(lanes));
        };
 #if NIMBET_LAYER_AVX2
        if (path == scenePaths::Vector::avx2)
        {
            static_assert(changeCell == 8, "a group of eight spans at most two cells");
            auto* cells = cellChange.data() + (size_t) (y / changeCell) * (size_t) changeColumns;
            if (refill != nullptr)
            {
                if (scenePaths::wideRegisters())
                    done = convertSixteens<true>(value, start, persistence, faint, count, out, first, cells, conversions,
                                                 refill, apart);
                Span wide { count, -1 };
                const int at = done;
                done += convertWide<true>(value + 3 * done, start + (juce::uint32) done * 500282233u, persistence,
                                          faint, count - done, out + done, first + done, cells, conversions,
                                          refill + 3 * done, wide);
                if (wide.first <= wide.last)
                {
                    apart.first = std::min(apart.first, at + wide.first);
                    apart.last = at + wide.last;
                }
                // The few pixels left are compared one by one before their conversion clears them.
                for (int i = done; i < count; ++i)
                    if (std::memcmp(value + 3 * i, refill + 3 * i, 3 * sizeof(float)) != 0)
                    {
                        apart.first = std::min(apart.first, i);
                        apart.last = i;
                    }
                refilledTo = done;
                compared = true;
            }
            else
            {
                if (scenePaths::wideRegisters())
                    done = convertSixteens<false>(value, start, persistence, faint, count, out, first, cells,
                                                  conversions, nullptr, apart);
                done += convertWide<false>(value + 3 * done, start + (juce::uint32) done * 500282233u, persistence,
                                           faint, count - done, out + done, first + done, cells, conversions, nullptr,
                                           apart);
            }
        }
 #endif
        constexpr juce::uint32 step = 500282233u;
        __m128i hashes = _mm_add_epi32(_mm_set1_epi32((int) (start + (juce::uint32) done * step)),
                                       _mm_setr_epi32(0, (int) step, (int) (2u * step), (int) (3u * step)));
        const __m128i advance = _mm_set1_epi32((int) (4u * step));
        const __m128 decay = _mm_set1_ps(persistence), clearBelow = _mm_set1_ps(faint);
        for (; done + 4 <= count; done += 4)
        {
            const __m128i converted = convertFour(value + 3 * done, hashes, decay, clearBelow);
            const __m128i before = _mm_loadu_si128((const __m128i*) (out + done));
            const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(converted, before)));
            if (same != 0xf)
                changed(done, (unsigned) ~same & 0xfu);
            _mm_storeu_si128((__m128i*) (out + done), converted);
            hashes = _mm_add_epi32(hashes, advance);
        }
        x = first + done;
    }
#endif
    for (; x <= last; ++x)
        convertPixel(x, y, out + (x - first));
    if (refill == nullptr)
        return { untouchedMin, untouchedMax };
    // The pixels the refilling groups did not take get refill's light here; uncompared, the whole span counts
    // as differing.
    float* light = rgb.data() + ((size_t) y * (size_t) width + (size_t) first) * 3;
    std::copy(refill + 3 * refilledTo, refill + 3 * (last - first + 1), light + 3 * refilledTo);
    if (! compared)
        apart = { 0, last - first };
    return apart.first <= apart.last ? Span { first + apart.first, first + apart.last } : Span { untouchedMin, untouchedMax };
}

void GlowLayer::noteChange(int y, int first, int last)
{
    auto* row = cellChange.data() + (size_t) (y / changeCell) * (size_t) changeColumns;
    for (int c = first / changeCell; c <= last / changeCell; ++c)
        row[c] = conversions;
}

bool GlowLayer::holdsBase(const std::array<float, 4>& key, const std::array<float, 4>& tolerance, bool clear)
{
    leftBase = false;
    const auto near = [&](const std::array<float, 4>& other)
    {
        for (size_t i = 0; i < key.size(); ++i)
            if (! (std::abs(key[i] - other[i]) <= tolerance[i]))
                return false;
        return true;
    };
    if (baseHeld && near(baseKey) && base.size() == rgb.size())
        return true;
    if (baseHeld && clear)
        std::fill(rgb.begin(), rgb.end(), 0.0f);
    leftBase = baseHeld && ! clear;
    baseHeld = false;
    baseWanted = persistence == 0.0f && lastKeyValid && near(lastKey);
    baseKey = lastKey = key;
    lastKeyValid = true;
    return false;
}

void GlowLayer::dropBase(bool clear)
{
    if (baseHeld && clear)
        std::fill(rgb.begin(), rgb.end(), 0.0f);
    leftBase = baseHeld && ! clear;
    baseHeld = baseWanted = lastKeyValid = false;
}

float GlowLayer::faintLight() const
{
    if (! trimFaint || ! (persistence > 0.0f) || ! (persistence < 1.0f))
        return 0.0f;
    // Cleared light keeps decaying in the light it is missing from: less than faint / (1 - persistence) in all.
    return 0.5f * (1.0f - persistence) / 255.0f;
}

void GlowLayer::findCarried(int y, int first, int last)
{
    const float* line = rgb.data() + (size_t) y * (size_t) width * 3;
    int lo = first * 3, hi = last * 3 + 2;
    while (lo <= hi && line[lo] == 0.0f)
        ++lo;
    while (hi >= lo && line[hi] == 0.0f)
        --hi;
    carryMin[(size_t) y] = lo <= hi ? lo / 3 : untouchedMin;
    carryMax[(size_t) y] = lo <= hi ? hi / 3 : untouchedMax;
}

void GlowLayer::toImage()
{
    juce::ScopedNoDenormals noDenormals;
    if (width <= 0 || height <= 0)
        return;
    ++conversions;

    faint = faintLight();
    // A persistent layer's light is where it was stamped and where it stayed lit after the last conversion
    // (which the spans already hold when faint light is cleared); without clearing, it is everywhere.
    const bool carry = faint > 0.0f;
    if (persistence > 0.0f)
    {
        if (! carry)
        {
            dirty = { 0, 0, width - 1, height - 1 };
            std::fill(rowMin.begin(), rowMin.end(), 0);
            std::fill(rowMax.begin(), rowMax.end(), width - 1);
        }
        baseHeld = baseWanted = false;
    }
    if (carry)
    {
        std::fill(carryMin.begin(), carryMin.end(), untouchedMin);
        std::fill(carryMax.begin(), carryMax.end(), untouchedMax);
    }

    if (baseHeld && ! baseWanted)
    {
        // The base stays as it was converted; only what was stamped now or at the last conversion is
        // rewritten, and the base goes back where the conversion cleared it. What the image shows, and so
        // what is drawn, stays the whole base's box.
        const bool anyHeld = heldMin.size() == (size_t) height && heldMax.size() == (size_t) height;
        if (! anyHeld)
        {
            heldMin.assign((size_t) height, 0);
            heldMax.assign((size_t) height, width - 1);
        }
        {
            juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < height; ++y)
            {
                const int first = std::max(std::min(rowMin[(size_t) y], heldMin[(size_t) y]), 0);
                const int last = std::min(std::max(rowMax[(size_t) y], heldMax[(size_t) y]), width - 1);
                if (first > last)
                    continue;
                const size_t at = ((size_t) y * (size_t) width + (size_t) first) * 3;
                convertSpan(y, first, last, reinterpret_cast<juce::uint32*>(pixels.getPixelPointer(first, y)),
                            base.data() + at);
            }
        }
        std::copy(rowMin.begin(), rowMin.end(), heldMin.begin());
        std::copy(rowMax.begin(), rowMax.end(), heldMax.begin());
        dirty = { untouchedMin, untouchedMin, untouchedMax, untouchedMax };
        std::fill(rowMin.begin(), rowMin.end(), untouchedMin);
        std::fill(rowMax.begin(), rowMax.end(), untouchedMax);
        return;
    }

    // This frame's spans joined with the last frame's, so what was lit then and is dark now is rewritten.
    const Box region { std::max(0, std::min(dirty.minX, lastDirty.minX)), std::max(0, std::min(dirty.minY, lastDirty.minY)),
                       std::min(width - 1, std::max(dirty.maxX, lastDirty.maxX)),
                       std::min(height - 1, std::max(dirty.maxY, lastDirty.maxY)) };
    // The whole write is converted and cleared, and the base goes back in: a row at a time right after its
    // conversion, while the row is still in the cache, and the rows the conversion left alone after it.
    const auto restoreBase = [this](int fromRow, int toRow) {
        if (fromRow < toRow)
            std::copy(base.begin() + (std::ptrdiff_t) ((size_t) fromRow * (size_t) width * 3),
                      base.begin() + (std::ptrdiff_t) ((size_t) toRow * (size_t) width * 3),
                      rgb.begin() + (std::ptrdiff_t) ((size_t) fromRow * (size_t) width * 3));
    };
    if (baseWanted)
    {
        heldMin.assign((size_t) height, untouchedMin);
        heldMax.assign((size_t) height, untouchedMax);
    }
    if (! region.isEmpty())
    {
        juce::Image::BitmapData pixels(image, region.minX, region.minY, region.maxX - region.minX + 1,
                                       region.maxY - region.minY + 1, juce::Image::BitmapData::readWrite);
        for (int y = region.minY; y <= region.maxY; ++y)
        {
            const int first = std::max(std::min(rowMin[(size_t) y], lastRowMin[(size_t) y]), region.minX);
            const int last = std::min(std::max(rowMax[(size_t) y], lastRowMax[(size_t) y]), region.maxX);
            if (first <= last)
            {
                auto* line = reinterpret_cast<juce::uint32*>(pixels.getPixelPointer(first - region.minX, y - region.minY));
                const size_t rowStart = (size_t) y * (size_t) width;
                const auto apart = convertSpan(y, first, last, line,
                                               baseWanted ? base.data() + (rowStart + (size_t) first) * 3 : nullptr);
                if (carry)
                    findCarried(y, first, last);
                if (baseWanted)
                {
                    heldMin[(size_t) y] = apart.first;
                    heldMax[(size_t) y] = apart.last;
                    // The conversion put the base back over its span; the rest of the row gets it here.
                    std::copy(base.begin() + (std::ptrdiff_t) (rowStart * 3),
                              base.begin() + (std::ptrdiff_t) ((rowStart + (size_t) first) * 3),
                              rgb.begin() + (std::ptrdiff_t) (rowStart * 3));
                    std::copy(base.begin() + (std::ptrdiff_t) ((rowStart + (size_t) last + 1) * 3),
                              base.begin() + (std::ptrdiff_t) ((rowStart + (size_t) width) * 3),
                              rgb.begin() + (std::ptrdiff_t) ((rowStart + (size_t) last + 1) * 3));
                }
            }
            else if (baseWanted)
                restoreBase(y, y + 1);
        }
    }

    if (baseWanted)
    {
        // The next conversion rewrites where this one's light was not the base's (its stamps, as far as the
        // conversion told them apart: a superset); elsewhere this one wrote the base's own bytes already.
        if (region.isEmpty())
            restoreBase(0, height);
        else
        {
            restoreBase(0, region.minY);
            restoreBase(region.maxY + 1, height);
        }
        baseHeld = true;
        baseWanted = false;
    }
    else
        baseHeld = false;

    lastDirty = dirty;
    dirty = { untouchedMin, untouchedMin, untouchedMax, untouchedMax };
    std::swap(rowMin, lastRowMin);
    std::swap(rowMax, lastRowMax);
    std::fill(rowMin.begin(), rowMin.end(), untouchedMin);
    std::fill(rowMax.begin(), rowMax.end(), untouchedMax);
    if (carry)
    {
        // What stays lit is the next conversion's start, as if stamped there.
        std::swap(rowMin, carryMin);
        std::swap(rowMax, carryMax);
        for (int y = 0; y < height; ++y)
            if (rowMin[(size_t) y] <= rowMax[(size_t) y])
            {
                dirty.minX = std::min(dirty.minX, rowMin[(size_t) y]);
                dirty.maxX = std::max(dirty.maxX, rowMax[(size_t) y]);
                dirty.minY = std::min(dirty.minY, y);
                dirty.maxY = y;
            }
    }
}
} // namespace NimbetUI
