// Fills an edge table with one colour as the software renderer does, its runs of pixels blended many at a time.
#include "SolidFill.h"

#include "KeptFill.h"
#include "ScenePaths.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define NIMBET_SOLID_AVX2 1
#endif

namespace NimbetUI::solidFill
{
namespace
{
#if NIMBET_SOLID_AVX2
// A colour's four channels as 16-bit lanes, repeated for four pixels in each 128-bit half.
__attribute__((target("avx2"))) inline __m256i channelsOf(juce::uint32 colour)
{
    return _mm256_set1_epi64x((long long) ((juce::uint64) (colour & 0xffu) | ((juce::uint64) ((colour >> 8) & 0xffu) << 16)
                                           | ((juce::uint64) ((colour >> 16) & 0xffu) << 32)
                                           | ((juce::uint64) (colour >> 24) << 48)));
}

// Source-over of one colour on eight pixels at a time as 16-bit channels: each channel of the pixel under it
// times 256 less the colour's alpha, shifted down, plus the colour's channel, held to 255. Every product is
// at most 255 * 256, so the lanes hold the renderer's 32-bit sums exactly.
__attribute__((target("avx2"))) void blendRunAvx2(juce::uint32* dest, juce::uint32 colour, int count)
{
    const __m256i source = channelsOf(colour);
    const __m256i keep = _mm256_set1_epi16((short) (256 - (int) (colour >> 24)));
    const __m256i top = _mm256_set1_epi16(255), zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        auto* const at = reinterpret_cast<__m256i*>(dest + i);
        const __m256i under = _mm256_loadu_si256(at);
        const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(under, zero), keep), 8);
        const __m256i high = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(under, zero), keep), 8);
        _mm256_storeu_si256(at, _mm256_packus_epi16(_mm256_min_epi16(_mm256_add_epi16(low, source), top),
                                                    _mm256_min_epi16(_mm256_add_epi16(high, source), top)));
    }
    if (i < count)
        blendRunPlain(dest + i, colour, count - i);
}

// Eight pixels under `colour` (its channels as 16-bit lanes, the same for every pixel), each weighted by its
// level in `cover`, as the renderer's pixel blend does each: the colour's channels times level + 1, shifted
// down, then source-over. A level of 0 weighs the colour by 1/256, which clears every channel, and a clear
// colour leaves a pixel as it is.
__attribute__((target("avx2"), always_inline)) inline __m256i coveredEight(__m256i under, __m128i cover, __m256i source)
{
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
    const __m256i full = _mm256_set1_epi16(256), top = _mm256_set1_epi16(255);
    // Each pixel's level spread over its four bytes, then split as the pixels are.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8,
                                            8, 8, 8, 12, 12, 12, 12);
    const __m256i levels = _mm256_shuffle_epi8(_mm256_cvtepu8_epi32(cover), spread);
    // Bytes 6, 7 and 14, 15 of each 128-bit half: each pixel's alpha spread over its four channels.
    const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6,
                                            7, 14, 15, 14, 15, 14, 15, 14, 15);
    __m256i halves[2] = { _mm256_unpacklo_epi8(levels, zero), _mm256_unpackhi_epi8(levels, zero) };
    const __m256i unders[2] = { _mm256_unpacklo_epi8(under, zero), _mm256_unpackhi_epi8(under, zero) };
    for (int h = 0; h < 2; ++h)
    {
        const __m256i weighted = _mm256_srli_epi16(_mm256_mullo_epi16(source, _mm256_add_epi16(halves[h], one)), 8);
        const __m256i keep = _mm256_sub_epi16(full, _mm256_shuffle_epi8(weighted, alphas));
        const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(unders[h], keep), 8);
        halves[h] = _mm256_min_epi16(_mm256_add_epi16(weighted, kept), top);
    }
    return _mm256_packus_epi16(halves[0], halves[1]);
}

// Pixels first..end - 1 of a row of `width` pixels under `colour`, weighted by their levels in `cover`
// (cover[x] for column x, clear for eight columns either side), eight at a time. A step that would pass the
// row's end is moved back to end with it: each step clears the levels it blended, so the pixels it meets
// again are left as they are.
__attribute__((target("avx2"))) void blendCoveredAvx2(juce::uint32* line, juce::uint8* cover, int first, int end,
                                                      int width, juce::PixelARGB colour)
{
    const __m256i source = channelsOf(colour.getNativeARGB());
    for (int i = first; i < end;)
    {
        const int x = std::min(i, width - 8);
        auto* const levelsAt = reinterpret_cast<__m128i*>(cover + x);
        const __m128i levels = _mm_loadl_epi64(levelsAt);
        if (! _mm_testz_si128(levels, levels))
        {
            auto* const at = reinterpret_cast<__m256i*>(line + x);
            _mm256_storeu_si256(at, coveredEight(_mm256_loadu_si256(at), levels, source));
            _mm_storel_epi64(levelsAt, _mm_setzero_si128());
        }
        i = x + 8;
    }
}
#endif

// The renderer's SolidColour filler for ARGB pixels, blending. A row's levels are gathered first, a cluster of
// nearby pixels at a time (each pixel of a row is met once, so the order they are blended in does not matter),
// and blended together eight at a time; its long runs are blended at once under their one colour.
struct CoveredRows
{
    const juce::Image::BitmapData& dest;
    juce::PixelARGB colour;
    juce::uint8* cover;      // the row's levels by column, 0 outside the columns first..end - 1 met so far
    juce::uint32* line = nullptr;
    int first = 0, end = 0;

    void setEdgeTableYPos(int y)
    {
        flush();
        line = reinterpret_cast<juce::uint32*>(dest.getLinePointer(y));
    }

    void mark(int x, int width, int level)
    {
        // Pixels past a gap start a cluster of their own, so the gap is not stepped over.
        if (x >= end + 8)
        {
            flush();
            first = x;
        }
        if (width == 1)
            cover[x] = (juce::uint8) level;
        else
            std::memset(cover + x, level, (size_t) width);
        end = x + width;
    }

    // A pixel's own level weighs the colour by level / 256, a run's by (level + 1) / 256 (multiplyAlpha), so
    // the pixel's is kept one lower. A weight of 1/256 clears every channel, as an untouched pixel's does.
    void handleEdgeTablePixel(int x, int level) { mark(x, 1, level - 1); }
    void handleEdgeTablePixelFull(int x) { mark(x, 1, 255); }

    void handleEdgeTableLine(int x, int width, int level)
    {
        if (width < 16)
            return mark(x, width, level);
        auto p = colour;
        p.multiplyAlpha(level);
        run(x, width, p);
    }

    void handleEdgeTableLineFull(int x, int width)
    {
        if (width < 16)
            return mark(x, width, 255);
        run(x, width, colour);
    }

    void run(int x, int width, juce::PixelARGB p) const
    {
        auto* const at = reinterpret_cast<juce::PixelARGB*>(line + x);
        if (p.getAlpha() >= 0xff)
            std::fill(at, at + width, p);
        else
            blendRun(line + x, p.getNativeARGB(), width);
    }

    void flush()
    {
        if (first < end)
        {
#if NIMBET_SOLID_AVX2
            blendCoveredAvx2(line, cover, first, end, dest.width, colour);
#endif
        }
        first = end = 0;
    }
};
} // namespace

void blendRunPlain(juce::uint32* dest, juce::uint32 colour, int count)
{
    const juce::PixelARGB source((juce::uint8) (colour >> 24), (juce::uint8) (colour >> 16), (juce::uint8) (colour >> 8),
                                 (juce::uint8) colour);
    auto* const pixels = reinterpret_cast<juce::PixelARGB*>(dest);
    for (int i = 0; i < count; ++i)
        pixels[i].blend(source);
}

void blendRun(juce::uint32* dest, juce::uint32 colour, int count)
{
#if NIMBET_SOLID_AVX2
    if (scenePaths::vector() == scenePaths::Vector::avx2)
        return blendRunAvx2(dest, colour, count);
#endif
    blendRunPlain(dest, colour, count);
}

bool fill(SoftwareRendererState& state, const juce::EdgeTable& table, juce::PixelARGB colour)
{
#if NIMBET_SOLID_AVX2
    if (scenePaths::vector() != scenePaths::Vector::avx2 || ! state.image.isValid()
        || state.image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Image::BitmapData destData(state.image, juce::Image::BitmapData::readWrite);
    if (destData.pixelStride != 4)
        return false;
    // Steps of eight pixels need rows of eight; every pixel the table meets lies within the image.
    const auto bounds = table.getMaximumBounds();
    if (bounds.isEmpty())
        return true;
    if (destData.width < 8 || ! destData.getBounds().contains(bounds))
        return false;
    // The levels of one row by column, kept clear between rows, with eight clear columns either side.
    thread_local std::vector<juce::uint8> cover;
    if (cover.size() < (size_t) destData.width + 16)
        cover.assign((size_t) destData.width + 16, 0);
    CoveredRows rows { destData, colour, cover.data() + 8 };
    table.iterate(rows);
    rows.flush();
    return true;
#else
    juce::ignoreUnused(state, table, colour);
    return false;
#endif
}

bool fillPath(juce::Graphics& g, const juce::Path& path)
{
    if (scenePaths::vector() != scenePaths::Vector::avx2)
        return false;
    auto* const current = softwareRendererState(g);
    if (current == nullptr)
        return false;
    auto& state = *current;
    if (! state.fillType.isColour() || ! state.image.isValid() || state.image.getFormat() != juce::Image::ARGB)
        return false;
    // Graphics::fillPath, then the renderer's: nothing for an empty clip or path, or where the path's bounds
    // miss the clip's.
    if (g.getInternalContext().isClipEmpty() || path.isEmpty() || state.clip == nullptr)
        return true;
    const auto trans = state.transform.getTransformWith({});
    const auto clipRect = state.clip->getClipBounds();
    const auto pathBounds = path.getBoundsTransformed(trans).getSmallestIntegerContainer();
    if (! pathBounds.intersects(clipRect))
        return true;
    using State = SoftwareRendererState;
    const State::BaseRegionType::Ptr shape
        = state.clip->applyClipTo(new State::EdgeTableRegionType(pathTableArea(clipRect, pathBounds), path, trans));
    if (shape == nullptr)
        return true;
    const auto colour = state.fillType.colour.getPixelARGB();
    const auto* const table = dynamic_cast<const State::EdgeTableRegionType*>(shape.get());
    if (table == nullptr || ! fill(state, table->edgeTable, colour))
        shape->fillAllWithColour(state, colour, false);
    return true;
}
} // namespace NimbetUI::solidFill
