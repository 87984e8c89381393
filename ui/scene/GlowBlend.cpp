// Bilinear resampling of a premultiplied ARGB image blended over another one, for the scene's glow layers.
#include "GlowBlend.h"

#include "ScenePaths.h"
#include "SoftwareBlit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
 #include <emmintrin.h>
 #define NIMBET_GLOW_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define NIMBET_GLOW_AVX2 1
#endif

namespace NimbetUI
{
namespace
{
// Red and blue, and alpha and green, of a pixel, each pair in two 32-bit lanes so weighted sums of 16-bit
// weights do not overflow into the neighbouring channel.
inline std::uint64_t evenLanes(juce::uint32 p)
{
    return (std::uint64_t) (p & 0xffu) | ((std::uint64_t) ((p >> 16) & 0xffu) << 32);
}

inline std::uint64_t oddLanes(juce::uint32 p)
{
    return (std::uint64_t) ((p >> 8) & 0xffu) | ((std::uint64_t) (p >> 24) << 32);
}

inline juce::uint32 packLanes(std::uint64_t even, std::uint64_t odd)
{
    constexpr std::uint64_t half = 0x8000u | ((std::uint64_t) 0x8000u << 32);
    even = (even + half) >> 16;
    odd = (odd + half) >> 16;
    return (juce::uint32) (even & 0xffu) | ((juce::uint32) ((even >> 32) & 0xffu) << 16)
           | ((juce::uint32) (odd & 0xffu) << 8) | ((juce::uint32) ((odd >> 32) & 0xffu) << 24);
}

// Premultiplied source-over, rounded the way the graphics context blends.
inline juce::uint32 over(juce::uint32 src, juce::uint32 dst)
{
    const juce::uint32 keep = 0x100u - (src >> 24);
    juce::uint32 rb = (src & 0x00ff00ffu) + ((((dst & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu);
    juce::uint32 ag = ((src >> 8) & 0x00ff00ffu) + (((((dst >> 8) & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu);
    rb = (rb | (0x01000100u - ((rb >> 8) & 0x00010001u))) & 0x00ff00ffu;
    ag = (ag | (0x01000100u - ((ag >> 8) & 0x00010001u))) & 0x00ff00ffu;
    return rb | (ag << 8);
}
} // namespace

void GlowBlend::fillTaps(std::vector<Tap>& taps, int first, int count, Axis axis, int size)
{
    taps.resize((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        const float position = juce::jlimit(0.0f, (float) (size - 1), axis.start + (float) (first + i) * axis.step);
        const int lo = std::min((int) position, size - 1);
        const int hi = std::min(lo + 1, size - 1);
        taps[(size_t) i] = { lo, hi, (juce::uint32) juce::roundToInt((position - (float) lo) * 256.0f) };
    }
}

void GlowBlend::smoothRow(const juce::Image::BitmapData& source, int row, std::vector<Smoothed>& into) const
{
    const auto* line = reinterpret_cast<const juce::uint32*>(source.getLinePointer(row));
    into.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto& column = columns[i];
        const juce::uint32 left = line[column.lo], right = line[column.hi];
        if ((left | right) == 0)
        {
            into[i] = { 0, 0 };
            continue;
        }
        const std::uint64_t wr = column.weight, wl = 256 - wr;
        into[i] = { evenLanes(left) * wl + evenLanes(right) * wr, oddLanes(left) * wl + oddLanes(right) * wr };
    }
}

void GlowBlend::blend(const juce::Image::BitmapData& source, const juce::Image::BitmapData& dest,
                      juce::Rectangle<int> destArea, Axis xAxis, Axis yAxis)
{
    destArea = destArea.getIntersection({ dest.width, dest.height });
    if (dest.pixelFormat != juce::Image::ARGB || ! begin(source, destArea, xAxis, yAxis))
        return;
    for (int j = 0; j < destArea.getHeight(); ++j)
        blendRow(j, reinterpret_cast<juce::uint32*>(dest.getPixelPointer(destArea.getX(), destArea.getY() + j)));
}

bool GlowBlend::begin(const juce::Image::BitmapData& source, juce::Rectangle<int> destArea, Axis xAxis, Axis yAxis,
                      const int* litMin, const int* litMax)
{
    if (destArea.isEmpty() || source.width <= 0 || source.height <= 0 || source.pixelFormat != juce::Image::ARGB)
        return false;

    sourceData = &source;
    width = destArea.getWidth();
    upperRow = lowerRow = -1;
    // The buffers' old sums count as reaching everywhere until a row is smoothed into them.
    upperReach = lowerReach = { 0, width };
    spanMin = litMin != nullptr && litMax != nullptr ? litMin : nullptr;
    spanMax = spanMin != nullptr ? litMax : nullptr;
    const Geometry geometry { source.width, source.height, destArea, xAxis, yAxis, (int) scenePaths::vector() };
    if (! (geometry == made))
        makeTables(geometry);
    if (spanMin != nullptr)
    {
        // The spans are new with every conversion, so each source row's reach is found again.
        reaches.resize((size_t) source.height);
        reachKnown.assign((size_t) source.height, 0);
    }
    return true;
}

bool GlowBlend::Geometry::operator==(const Geometry& other) const
{
    return sourceWidth == other.sourceWidth && sourceHeight == other.sourceHeight && destArea == other.destArea
           && xAxis.start == other.xAxis.start && xAxis.step == other.xAxis.step && yAxis.start == other.yAxis.start
           && yAxis.step == other.yAxis.step && chosen == other.chosen;
}

void GlowBlend::makeTables(const Geometry& geometry)
{
    made = geometry;
    const auto destArea = geometry.destArea;
    const auto xAxis = geometry.xAxis, yAxis = geometry.yAxis;
    const int sourceWidth = geometry.sourceWidth, sourceHeight = geometry.sourceHeight;
    fillTaps(columns, destArea.getX(), destArea.getWidth(), xAxis, sourceWidth);
    fillTaps(rows, destArea.getY(), destArea.getHeight(), yAxis, sourceHeight);
    // The counts serve blends with spans; made for every geometry, they hold whether the next blend has spans.
    // Both tap columns only grow along the row, so each count is one walk along the columns.
    hiBelow.resize((size_t) sourceWidth + 1);
    loUpTo.resize((size_t) sourceWidth + 1);
    size_t below = 0, upTo = 0;
    for (int s = 0; s <= sourceWidth; ++s)
    {
        while (below < columns.size() && columns[below].hi < s)
            ++below;
        while (upTo < columns.size() && columns[upTo].lo <= s)
            ++upTo;
        hiBelow[(size_t) s] = (int) below;
        loUpTo[(size_t) s] = (int) upTo;
    }

    path = Path::plain;
#if NIMBET_GLOW_SSE2
    const auto chosen = scenePaths::vector();
    if (chosen != scenePaths::Vector::plain && copiesPixels())
    {
        // Weights of zero make every sum the pixel times 65536 and every rounding give the pixel back, so the
        // smoothing is a copy and the blend the context's own whole-pixel source-over.
        path = Path::copy;
        return;
    }
    if (chosen != scenePaths::Vector::plain)
    {
        path = chosen == scenePaths::Vector::avx2 ? Path::wide : Path::narrow;
 #if ! NIMBET_GLOW_AVX2
        path = Path::narrow;
 #endif
        const size_t count = columns.size();
        leftWeights.resize(4 * count);
        rightWeights.resize(4 * count);
        columnLo.resize(count);
        columnHi.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            const auto& column = columns[i];
            for (size_t c = 0; c < 4; ++c)
            {
                leftWeights[4 * i + c] = (std::uint16_t) (256 - column.weight);
                rightWeights[4 * i + c] = (std::uint16_t) column.weight;
            }
            columnLo[i] = column.lo;
            columnHi[i] = column.hi;
        }
        upperChannels.resize(4 * count);
        lowerChannels.resize(4 * count);

        groupBase.assign(count / 4, -1);
        groupPicks.assign(count / 4 * 8, 0);
        for (size_t group = 0; group < count / 4; ++group)
        {
            const int* lo = columnLo.data() + 4 * group;
            const int* hi = columnHi.data() + 4 * group;
            const int base = std::min(*std::min_element(lo, lo + 4), *std::min_element(hi, hi + 4));
            const int top = std::max(*std::max_element(lo, lo + 4), *std::max_element(hi, hi + 4));
            if (base < 0 || top - base > 7 || base + 8 > sourceWidth)
                continue;
            groupBase[group] = base;
            for (int k = 0; k < 4; ++k)
            {
                groupPicks[8 * group + (size_t) k] = lo[k] - base;
                groupPicks[8 * group + 4 + (size_t) k] = hi[k] - base;
            }
        }
    }
#endif
}

GlowBlend::Reach GlowBlend::reachOf(int sourceRow)
{
    if (spanMin == nullptr)
        return { 0, width };
    if (reachKnown[(size_t) sourceRow] == 0)
    {
        reaches[(size_t) sourceRow] = findReach(sourceRow);
        reachKnown[(size_t) sourceRow] = 1;
    }
    return reaches[(size_t) sourceRow];
}

GlowBlend::Reach GlowBlend::findReach(int sourceRow) const
{
    if (spanMin == nullptr)
        return { 0, width };
    const int lit0 = spanMin[sourceRow], lit1 = spanMax[sourceRow];
    if (lit0 > lit1 || lit1 < 0)
        return { 0, 0 };
    // The first column whose upper tap reaches the span, and the first after it whose lower tap lies beyond it.
    const int last = (int) hiBelow.size() - 1;
    const int firstColumn = hiBelow[(size_t) std::clamp(lit0, 0, last)];
    const int endColumn = loUpTo[(size_t) std::min(lit1, last)];
    return { firstColumn, std::max(firstColumn, endColumn) };
}

std::pair<int, int> GlowBlend::litColumns(int j)
{
    if (path == Path::plain || spanMin == nullptr)
        return { 0, width };
    const auto& row = rows[(size_t) j];
    const auto upperColumns = reachOf(row.lo);
    if (path == Path::copy || row.hi == row.lo)
        return { upperColumns.first, upperColumns.end };
    const auto lowerColumns = reachOf(row.hi);
    if (upperColumns.first >= upperColumns.end)
        return { lowerColumns.first, lowerColumns.end };
    if (lowerColumns.first >= lowerColumns.end)
        return { upperColumns.first, upperColumns.end };
    return { std::min(upperColumns.first, lowerColumns.first), std::max(upperColumns.end, lowerColumns.end) };
}

bool GlowBlend::copiesPixels() const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].weight != 0 || (i > 0 && columns[i].lo != columns[i - 1].lo + 1))
            return false;
    return std::all_of(rows.begin(), rows.end(), [](const Tap& row) { return row.weight == 0; });
}

void GlowBlend::blendRow(int j, juce::uint32* out)
{
    if (path == Path::copy)
    {
        const int lo = rows[(size_t) j].lo;
        const auto* line = reinterpret_cast<const juce::uint32*>(sourceData->getLinePointer(lo));
        const auto reach = reachOf(lo);
        if (reach.first < reach.end)
            softwareBlit::blendRow(out + reach.first, line + columns.front().lo + reach.first, reach.end - reach.first,
                                   256u);
        return;
    }
#if NIMBET_GLOW_SSE2
    if (path != Path::plain)
        return blendRowVector<false>(j, out, { 0, width });
#endif
    blendRowPlain(j, out);
}

void GlowBlend::writeRow(int j, juce::uint32* out)
{
    if (path == Path::copy)
    {
        const int lo = rows[(size_t) j].lo;
        const auto* line = reinterpret_cast<const juce::uint32*>(sourceData->getLinePointer(lo));
        const auto reach = reachOf(lo);
        std::fill(out, out + width, 0u);
        if (reach.first < reach.end)
            std::copy(line + columns.front().lo + reach.first, line + columns.front().lo + reach.end, out + reach.first);
        return;
    }
#if NIMBET_GLOW_SSE2
    if (path != Path::plain)
        return blendRowVector<true>(j, out, { 0, width });
#endif
    std::fill(out, out + width, 0u);
    blendRowPlain(j, out);
}

bool GlowBlend::blendRowPart(int j, int from, int count, juce::uint32* out)
{
    jassert(from >= 0);
    const int end = std::min(from + count, width);
    if (from >= end)
        return true;
    if (path == Path::copy)
    {
        const int lo = rows[(size_t) j].lo;
        const auto* line = reinterpret_cast<const juce::uint32*>(sourceData->getLinePointer(lo));
        const auto reach = reachOf(lo);
        const int first = std::max(reach.first, from), last = std::min(reach.end, end);
        if (first < last)
            softwareBlit::blendRow(out + (first - from), line + columns.front().lo + first, last - first, 256u);
        return true;
    }
#if NIMBET_GLOW_SSE2
    if (path != Path::plain)
    {
        blendRowVector<false>(j, out, { from, end });
        return true;
    }
#endif
    return false;
}

void GlowBlend::blendRowPlain(int j, juce::uint32* out)
{
    // Each source row is smoothed across once and kept while the destination rows that need it pass by.
    const auto& row = rows[(size_t) j];
    if (row.lo != upperRow)
    {
        if (row.lo == lowerRow)
            std::swap(upper, lower), std::swap(upperRow, lowerRow);
        else
            smoothRow(*sourceData, row.lo, upper), upperRow = row.lo;
    }
    if (row.hi != lowerRow)
        smoothRow(*sourceData, row.hi, lower), lowerRow = row.hi;

    const std::uint64_t wb = row.weight, wt = 256 - wb;
    const auto* top = upper.data();
    const auto* bottom = lower.data();
    for (int i = 0; i < width; ++i)
    {
        const auto& a = top[i];
        const auto& b = bottom[i];
        if ((a.even | a.odd | b.even | b.odd) == 0)
            continue;
        const juce::uint32 sample = packLanes(a.even * wt + b.even * wb, a.odd * wt + b.odd * wb);
        const juce::uint32 under = out[i];
        out[i] = under == 0 ? sample : over(sample, under);
    }
}

#if NIMBET_GLOW_SSE2
namespace
{
// One pixel's channels from its smoothed sums, and that pixel over `under`, in 16-bit lanes: the plain
// path's packLanes and over, step for step.
inline juce::uint32 blendOne(const std::uint16_t* top, const std::uint16_t* bottom, juce::uint32 wt, juce::uint32 wb,
                             juce::uint32 under)
{
    juce::uint32 channels[4];
    for (int c = 0; c < 4; ++c)
        channels[c] = ((juce::uint32) top[c] * wt + (juce::uint32) bottom[c] * wb + 0x8000u) >> 16;
    const juce::uint32 keep = 0x100u - channels[3];
    juce::uint32 result = 0;
    for (int c = 0; c < 4; ++c)
    {
        const juce::uint32 d = (under >> (8 * c)) & 0xffu;
        result |= std::min(0xffu, channels[c] + ((d * keep) >> 8)) << (8 * c);
    }
    return result;
}

inline void smoothOne(const juce::uint32* line, int lo, int hi, const std::uint16_t* wl, const std::uint16_t* wr,
                      std::uint16_t* into)
{
    for (int c = 0; c < 4; ++c)
        into[c] = (std::uint16_t) (((line[lo] >> (8 * c)) & 0xffu) * wl[c] + ((line[hi] >> (8 * c)) & 0xffu) * wr[c]);
}

// Two pixels' sums (eight 16-bit channels) weighted down to bytes in 16-bit lanes.
inline __m128i weighDown(__m128i top, __m128i bottom, __m128i wt, __m128i wb)
{
    const __m128i tl = _mm_mullo_epi16(top, wt), th = _mm_mulhi_epu16(top, wt);
    const __m128i bl = _mm_mullo_epi16(bottom, wb), bh = _mm_mulhi_epu16(bottom, wb);
    const __m128i half = _mm_set1_epi32(0x8000);
    const __m128i first = _mm_srli_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(tl, th), _mm_unpacklo_epi16(bl, bh)), half), 16);
    const __m128i second = _mm_srli_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(tl, th), _mm_unpackhi_epi16(bl, bh)), half), 16);
    return _mm_packs_epi32(first, second);
}

// Source-over of 16-bit channel lanes: each channel plus under's times (256 - alpha) / 256, held to 255.
inline __m128i overLanes(__m128i sample, __m128i under)
{
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sample, 0xff), 0xff);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), alpha);
    const __m128i kept = _mm_srli_epi16(_mm_mullo_epi16(under, keep), 8);
    return _mm_min_epi16(_mm_add_epi16(sample, kept), _mm_set1_epi16(255));
}

void smoothRowSse2(const juce::uint32* line, const std::uint16_t* wl, const std::uint16_t* wr, const int* lo,
                   const int* hi, size_t count, std::uint16_t* into)
{
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 2 <= count; i += 2)
    {
        const __m128i left = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128((int) line[lo[i]]), _mm_cvtsi32_si128((int) line[lo[i + 1]])), zero);
        const __m128i right = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128((int) line[hi[i]]), _mm_cvtsi32_si128((int) line[hi[i + 1]])), zero);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(left, _mm_loadu_si128((const __m128i*) (wl + 4 * i))),
                                          _mm_mullo_epi16(right, _mm_loadu_si128((const __m128i*) (wr + 4 * i))));
        _mm_storeu_si128((__m128i*) (into + 4 * i), sum);
    }
    for (; i < count; ++i)
        smoothOne(line, lo[i], hi[i], wl + 4 * i, wr + 4 * i, into + 4 * i);
}

// With `clear`, `out` is taken as clear and only written: the sample itself, source-over nothing.
template <bool clear>
void blendRowSse2(const std::uint16_t* top, const std::uint16_t* bottom, juce::uint32 wt, juce::uint32 wb,
                  juce::uint32* out, int count)
{
    const __m128i topWeight = _mm_set1_epi16((short) wt), bottomWeight = _mm_set1_epi16((short) wb);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        const __m128i t = _mm_loadu_si128((const __m128i*) (top + 4 * i));
        const __m128i b = _mm_loadu_si128((const __m128i*) (bottom + 4 * i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(t, b), zero)) == 0xffff)
        {
            if (clear)
                _mm_storel_epi64((__m128i*) (out + i), zero);
            continue;
        }
        const __m128i sample = weighDown(t, b, topWeight, bottomWeight);
        // A sample is at most 255 in every channel, so over a clear pixel it stays as it is.
        const __m128i result
            = clear ? sample : overLanes(sample, _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*) (out + i)), zero));
        _mm_storel_epi64((__m128i*) (out + i), _mm_packus_epi16(result, result));
    }
    for (; i < count; ++i)
        out[i] = blendOne(top + 4 * i, bottom + 4 * i, wt, wb, clear ? 0u : out[i]);
}

 #if NIMBET_GLOW_AVX2
// `bases` and `picks` (per four columns, see GlowBlend::groupBase) let the eight taps of four columns come
// from one load of eight neighbouring pixels where they lie that close; elsewhere each tap is read alone.
__attribute__((target("avx2"))) void smoothRowAvx2(const juce::uint32* line, const std::uint16_t* wl,
                                                   const std::uint16_t* wr, const int* lo, const int* hi,
                                                   const int* bases, const std::int32_t* picks, size_t count,
                                                   std::uint16_t* into)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m256i left, right;
        if (const int base = bases[i / 4]; base >= 0)
        {
            const __m256i taps = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*) (line + base)),
                                                             _mm256_loadu_si256((const __m256i*) (picks + 2 * i)));
            left = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(taps));
            right = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(taps, 1));
        }
        else
        {
            left = _mm256_cvtepu8_epi16(
                _mm_setr_epi32((int) line[lo[i]], (int) line[lo[i + 1]], (int) line[lo[i + 2]], (int) line[lo[i + 3]]));
            right = _mm256_cvtepu8_epi16(
                _mm_setr_epi32((int) line[hi[i]], (int) line[hi[i + 1]], (int) line[hi[i + 2]], (int) line[hi[i + 3]]));
        }
        const __m256i weight = _mm256_loadu_si256((const __m256i*) (wr + 4 * i));
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(left, _mm256_sub_epi16(_mm256_set1_epi16(256), weight)),
                                             _mm256_mullo_epi16(right, weight));
        _mm256_storeu_si256((__m256i*) (into + 4 * i), sum);
    }
    for (; i < count; ++i)
        smoothOne(line, lo[i], hi[i], wl + 4 * i, wr + 4 * i, into + 4 * i);
}

// Four pixels' samples from their smoothed sums, as 16-bit channels (within each 128-bit half the first
// pixel's, then the second's): each channel's two sums weighted and added by one multiply-add. Its lanes are
// signed, so the sums (at most 65280) go in less 32768, and the 32768 * 256 that takes off comes back with
// the rounding's 0x8000: the plain path's (top * wt + bottom * wb + 0x8000) >> 16 exactly.
__attribute__((target("avx2"))) inline __m256i samplesAvx2(__m256i top, __m256i bottom, __m256i weights)
{
    const __m256i offset = _mm256_set1_epi16((short) 0x8000), bias = _mm256_set1_epi32((1 << 23) + 0x8000);
    const __m256i first = _mm256_xor_si256(_mm256_unpacklo_epi16(top, bottom), offset);
    const __m256i second = _mm256_xor_si256(_mm256_unpackhi_epi16(top, bottom), offset);
    return _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(first, weights), bias), 16),
                              _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(second, weights), bias), 16));
}

// Samples over the pixels under them, in 16-bit lanes: each channel plus under's times (256 - alpha) / 256,
// held to 255.
__attribute__((target("avx2"))) inline __m256i overAvx2(__m256i sample, __m256i under)
{
    const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6,
                                            7, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), _mm256_shuffle_epi8(sample, alphas));
    const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(under, keep), 8);
    return _mm256_min_epi16(_mm256_add_epi16(sample, kept), _mm256_set1_epi16(255));
}

// The same samples and blend for eight pixels in 512-bit registers (within each 128-bit quarter the first
// pixel's channels, then the second's).
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i samplesAvx512(__m512i top, __m512i bottom,
                                                                                   __m512i weights)
{
    const __m512i offset = _mm512_set1_epi16((short) 0x8000), bias = _mm512_set1_epi32((1 << 23) + 0x8000);
    const __m512i first = _mm512_xor_si512(_mm512_unpacklo_epi16(top, bottom), offset);
    const __m512i second = _mm512_xor_si512(_mm512_unpackhi_epi16(top, bottom), offset);
    return _mm512_packs_epi32(_mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(first, weights), bias), 16),
                              _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(second, weights), bias), 16));
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i overAvx512(__m512i sample, __m256i under)
{
    // Bytes 6, 7 and 14, 15 of each 128-bit quarter: each pixel's alpha spread over its four channels.
    const __m512i alphas
        = _mm512_set4_epi64(0x0f0e0f0e0f0e0f0e, 0x0706070607060706, 0x0f0e0f0e0f0e0f0e, 0x0706070607060706);
    const __m512i keep = _mm512_sub_epi16(_mm512_set1_epi16(256), _mm512_shuffle_epi8(sample, alphas));
    const __m512i kept = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_cvtepu8_epi16(under), keep), 8);
    return _mm512_min_epi16(_mm512_add_epi16(sample, kept), _mm512_set1_epi16(255));
}

// Sixteen pixels in 512-bit registers, the same lanes' arithmetic as the 256-bit steps. The masks leave out
// the lanes past the row's end: a left-out lane loads as zero and is never stored.
template <bool clear>
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void blendSixteen(const std::uint16_t* top,
                                                                               const std::uint16_t* bottom,
                                                                               __m512i weights, juce::uint32* out,
                                                                               __mmask32 firstHalf,
                                                                               __mmask32 secondHalf,
                                                                               __mmask16 pixels)
{
    // Packing works within 128-bit quarters: their halves are put back in pixel order.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    const __m512i t0 = _mm512_maskz_loadu_epi16(firstHalf, top), t1 = _mm512_maskz_loadu_epi16(secondHalf, top + 32);
    const __m512i b0 = _mm512_maskz_loadu_epi16(firstHalf, bottom);
    const __m512i b1 = _mm512_maskz_loadu_epi16(secondHalf, bottom + 32);
    const __m512i any = _mm512_or_si512(_mm512_or_si512(t0, b0), _mm512_or_si512(t1, b1));
    if (_mm512_test_epi64_mask(any, any) == 0)
    {
        if (clear)
            _mm512_mask_storeu_epi32(out, pixels, _mm512_setzero_si512());
        return;
    }
    __m512i low = samplesAvx512(t0, b0, weights), high = samplesAvx512(t1, b1, weights);
    if (! clear)
    {
        const __m512i under = _mm512_maskz_loadu_epi32(pixels, out);
        low = overAvx512(low, _mm512_castsi512_si256(under));
        high = overAvx512(high, _mm512_extracti64x4_epi64(under, 1));
    }
    _mm512_mask_storeu_epi32(out, pixels, _mm512_permutexvar_epi64(order, _mm512_packus_epi16(low, high)));
}

// Sixteen pixels a step, and the last fewer than sixteen in one masked step; returns the pixels done (all).
template <bool clear>
__attribute__((target("avx512f,avx512bw,avx512vl"))) int blendRowAvx512(const std::uint16_t* top,
                                                                         const std::uint16_t* bottom,
                                                                         juce::uint32 wt, juce::uint32 wb,
                                                                         juce::uint32* out, int count)
{
    const __m512i weights = _mm512_set1_epi32((int) (wt | (wb << 16)));
    int i = 0;
    for (; i + 16 <= count; i += 16)
        blendSixteen<clear>(top + 4 * i, bottom + 4 * i, weights, out + i, ~(__mmask32) 0, ~(__mmask32) 0,
                            (__mmask16) 0xffff);
    if (const int left = count - i; left > 0)
    {
        // Four 16-bit channels a pixel: the first eight pixels' channels in the first half, the rest in the second.
        const auto lanes = [](int n) { return n >= 32 ? ~(__mmask32) 0 : (__mmask32) ((1u << n) - 1u); };
        blendSixteen<clear>(top + 4 * i, bottom + 4 * i, weights, out + i, lanes(4 * left),
                            lanes(std::max(0, 4 * left - 32)), (__mmask16) ((1u << left) - 1u));
        i = count;
    }
    return i;
}

template <bool clear>
__attribute__((target("avx2"))) void blendRowAvx2(const std::uint16_t* top, const std::uint16_t* bottom,
                                                  juce::uint32 wt, juce::uint32 wb, juce::uint32* out, int count,
                                                  bool wider)
{
    const __m256i weights = _mm256_set1_epi32((int) (wt | (wb << 16)));
    int i = wider ? blendRowAvx512<clear>(top, bottom, wt, wb, out, count) : 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i t0 = _mm256_loadu_si256((const __m256i*) (top + 4 * i));
        const __m256i t1 = _mm256_loadu_si256((const __m256i*) (top + 4 * i + 16));
        const __m256i b0 = _mm256_loadu_si256((const __m256i*) (bottom + 4 * i));
        const __m256i b1 = _mm256_loadu_si256((const __m256i*) (bottom + 4 * i + 16));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(t0, b0), _mm256_or_si256(t1, b1));
        if (_mm256_testz_si256(any, any))
        {
            if (clear)
                _mm256_storeu_si256((__m256i*) (out + i), _mm256_setzero_si256());
            continue;
        }
        // Within each 128-bit half the pixels' order, so packing the two fours keeps them in order after
        // swapping the middle quarters.
        __m256i low = samplesAvx2(t0, b0, weights), high = samplesAvx2(t1, b1, weights);
        if (! clear)
        {
            const __m256i under = _mm256_loadu_si256((const __m256i*) (out + i));
            low = overAvx2(low, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(under)));
            high = overAvx2(high, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(under, 1)));
        }
        _mm256_storeu_si256((__m256i*) (out + i), _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xd8));
    }
    for (; i + 4 <= count; i += 4)
    {
        const __m256i t = _mm256_loadu_si256((const __m256i*) (top + 4 * i));
        const __m256i b = _mm256_loadu_si256((const __m256i*) (bottom + 4 * i));
        if (_mm256_testz_si256(_mm256_or_si256(t, b), _mm256_or_si256(t, b)))
        {
            if (clear)
                _mm_storeu_si128((__m128i*) (out + i), _mm_setzero_si128());
            continue;
        }
        __m256i result = samplesAvx2(t, b, weights);
        if (! clear)
            result = overAvx2(result, _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*) (out + i))));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(result, result), 0xd8);
        _mm_storeu_si128((__m128i*) (out + i), _mm256_castsi256_si128(packed));
    }
    for (; i < count; ++i)
        out[i] = blendOne(top + 4 * i, bottom + 4 * i, wt, wb, clear ? 0u : out[i]);
}
 #endif
} // namespace

template <bool clear>
void GlowBlend::blendRowVector(int j, juce::uint32* out, Reach window)
{
    const bool wide = path == Path::wide;
    // Smooths source row `row` into `into` over the columns its lit span reaches (all of them without spans),
    // clearing what the buffer held beyond them, and notes those columns in `reach`.
    const auto smooth = [&](int row, std::vector<std::uint16_t>& into, Reach& reach) {
        const auto* line = reinterpret_cast<const juce::uint32*>(sourceData->getLinePointer(row));
        // Whole groups of four columns, so the grouped taps stay aligned with their groups.
        Reach next = reachOf(row);
        if (next.first < next.end)
            next = { next.first & ~3, std::min(width, (next.end + 3) & ~3) };
        for (const auto& [from, to] : { std::pair<int, int> { reach.first, std::min(reach.end, next.first) },
                                        std::pair<int, int> { std::max(reach.first, next.end), reach.end } })
            if (from < to)
                std::fill(into.data() + 4 * from, into.data() + 4 * to, (std::uint16_t) 0);
        reach = next;
        if (next.first >= next.end)
            return;
        const auto first = (size_t) next.first, count = (size_t) (next.end - next.first);
 #if NIMBET_GLOW_AVX2
        if (wide)
            return smoothRowAvx2(line, leftWeights.data() + 4 * first, rightWeights.data() + 4 * first,
                                 columnLo.data() + first, columnHi.data() + first, groupBase.data() + first / 4,
                                 groupPicks.data() + 2 * first, count, into.data() + 4 * first);
 #endif
        smoothRowSse2(line, leftWeights.data() + 4 * first, rightWeights.data() + 4 * first, columnLo.data() + first,
                      columnHi.data() + first, count, into.data() + 4 * first);
    };

    const auto& row = rows[(size_t) j];
    if (row.lo != upperRow)
    {
        if (row.lo == lowerRow)
            std::swap(upperChannels, lowerChannels), std::swap(upperRow, lowerRow), std::swap(upperReach, lowerReach);
        else
            smooth(row.lo, upperChannels, upperReach), upperRow = row.lo;
    }
    if (row.hi != lowerRow)
    {
        smooth(row.hi, lowerChannels, lowerReach), lowerRow = row.hi;
        // The next row to be smoothed is fetched while this one is blended: the layer's image was written
        // long before the paint and has mostly left the caches.
        if (const int next = row.hi + 1; next < sourceData->height)
            if (const auto reach = reachOf(next); reach.first < reach.end)
            {
                const auto* line = sourceData->getLinePointer(next);
                const int last = 4 * columnHi[(size_t) reach.end - 1] + 3;
                for (int at = 4 * columnLo[(size_t) reach.first] & ~63; at <= last; at += 64)
                    _mm_prefetch((const char*) (line + at), _MM_HINT_T0);
            }
    }

    // Beyond both rows' reach both sums are zero: nothing to blend there.
    int first = std::min(upperReach.first, lowerReach.first), end = std::max(upperReach.end, lowerReach.end);
    if (upperReach.first >= upperReach.end)
        first = lowerReach.first, end = lowerReach.end;
    else if (lowerReach.first >= lowerReach.end)
        first = upperReach.first, end = upperReach.end;
    if (first >= end)
        first = end = 0;
    if (clear)
    {
        std::fill(out, out + first, 0u);
        std::fill(out + end, out + width, 0u);
    }
    else
    {
        // Each pixel's blend stands alone, so a window of the row gives those pixels of the whole row's blend.
        first = std::max(first, window.first);
        end = std::min(end, window.end);
    }
    if (first >= end)
        return;

    const juce::uint32 wb = row.weight, wt = 256 - wb;
    const auto offset = (size_t) first;
    auto* const at = out + (first - window.first);
 #if NIMBET_GLOW_AVX2
    if (wide)
        return blendRowAvx2<clear>(upperChannels.data() + 4 * offset, lowerChannels.data() + 4 * offset, wt, wb, at,
                                   end - first, scenePaths::wideRegisters());
 #endif
    blendRowSse2<clear>(upperChannels.data() + 4 * offset, lowerChannels.data() + 4 * offset, wt, wb, at,
                        end - first);
}
#endif
} // namespace NimbetUI
