// Draws an image whose pixels are the device's straight into a software-rendered context, in SIMD rows.
#include "SoftwareBlit.h"

#include "ScenePaths.h"
#include "SoftwareRendererState.h"

#include <algorithm>

#if defined(__SSE2__)
 #include <emmintrin.h>
 #define NIMBET_BLIT_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define NIMBET_BLIT_AVX2 1
#endif

namespace NimbetUI::softwareBlit
{
namespace
{
using State = SoftwareRendererState;

// The context's PixelARGB::blend(source, level): each channel weighted by level / 256, then source-over.
inline juce::uint32 blendOne(juce::uint32 under, juce::uint32 source, juce::uint32 level)
{
    juce::uint32 rb = ((level * (source & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    juce::uint32 ag = ((level * ((source >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    const juce::uint32 keep = 0x100u - (ag >> 16);
    rb += (((under & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu;
    ag += ((((under >> 8) & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu;
    rb = (rb | (0x01000100u - ((rb >> 8) & 0x00010001u))) & 0x00ff00ffu;
    ag = (ag | (0x01000100u - ((ag >> 8) & 0x00010001u))) & 0x00ff00ffu;
    return rb | (ag << 8);
}

#if NIMBET_BLIT_SSE2
// Two pixels as 16-bit channels: weighted, then over `under`, held to 255. Every product is at most
// 255 * 256, so the 16-bit lanes hold the context's 32-bit sums exactly.
inline __m128i overLanes(__m128i source, __m128i under, __m128i level, bool whole)
{
    if (! whole)
        source = _mm_srli_epi16(_mm_mullo_epi16(source, level), 8);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xff), 0xff);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), alpha);
    const __m128i kept = _mm_srli_epi16(_mm_mullo_epi16(under, keep), 8);
    return _mm_min_epi16(_mm_add_epi16(source, kept), _mm_set1_epi16(255));
}

template <bool whole>
void blendRowSse2(juce::uint32* dest, const juce::uint32* source, int count, juce::uint32 level)
{
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16((short) level);
    const __m128i opaque = _mm_set1_epi32((int) 0xff000000u);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i s = _mm_loadu_si128((const __m128i*) (source + i));
        // A clear source pixel leaves the one under it as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff)
            continue;
        // Opaque whole pixels keep 1/256 of bytes below 256 under them, nothing: they replace them.
        if (whole && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(s, opaque), s)) == 0xffff)
        {
            _mm_storeu_si128((__m128i*) (dest + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128((const __m128i*) (dest + i));
        const __m128i low = overLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), weight, whole);
        const __m128i high = overLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), weight, whole);
        _mm_storeu_si128((__m128i*) (dest + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i)
        dest[i] = blendOne(dest[i], source[i], level);
}
#endif

#if NIMBET_BLIT_SSE2 && NIMBET_BLIT_AVX2
// The 256-bit steps' arithmetic sixteen pixels at a time in 512-bit registers; returns the pixels done (a
// multiple of sixteen).
template <bool whole>
__attribute__((target("avx512f,avx512bw,avx512vl"))) int blendRowAvx512(juce::uint32* dest,
                                                                         const juce::uint32* source, int count,
                                                                         juce::uint32 level)
{
    const __m512i weight = _mm512_set1_epi16((short) level), full = _mm512_set1_epi16(256);
    const __m512i top = _mm512_set1_epi16(255), zero = _mm512_setzero_si512();
    const __m512i opaque = _mm512_set1_epi32((int) 0xff000000u);
    // Bytes 6, 7 and 14, 15 of each 128-bit quarter: each pixel's alpha spread over its four channels.
    const __m512i alphas
        = _mm512_set4_epi64(0x0f0e0f0e0f0e0f0e, 0x0706070607060706, 0x0f0e0f0e0f0e0f0e, 0x0706070607060706);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512i packed = _mm512_loadu_si512(source + i);
        if (_mm512_test_epi32_mask(packed, packed) == 0)
            continue;
        if (whole && _mm512_cmpneq_epi32_mask(_mm512_and_si512(packed, opaque), opaque) == 0)
        {
            _mm512_storeu_si512(dest + i, packed);
            continue;
        }
        const __m512i under = _mm512_loadu_si512(dest + i);
        __m512i halves[2] = { _mm512_unpacklo_epi8(packed, zero), _mm512_unpackhi_epi8(packed, zero) };
        const __m512i unders[2] = { _mm512_unpacklo_epi8(under, zero), _mm512_unpackhi_epi8(under, zero) };
        for (int h = 0; h < 2; ++h)
        {
            if (! whole)
                halves[h] = _mm512_srli_epi16(_mm512_mullo_epi16(halves[h], weight), 8);
            const __m512i alpha = _mm512_shuffle_epi8(halves[h], alphas);
            const __m512i kept = _mm512_srli_epi16(_mm512_mullo_epi16(unders[h], _mm512_sub_epi16(full, alpha)), 8);
            halves[h] = _mm512_min_epi16(_mm512_add_epi16(halves[h], kept), top);
        }
        _mm512_storeu_si512(dest + i, _mm512_packus_epi16(halves[0], halves[1]));
    }
    return i;
}

template <bool whole>
__attribute__((target("avx2"))) void blendRowAvx2(juce::uint32* dest, const juce::uint32* source, int count,
                                                  juce::uint32 level, bool wider)
{
    const __m256i weight = _mm256_set1_epi16((short) level), full = _mm256_set1_epi16(256);
    const __m256i top = _mm256_set1_epi16(255);
    const __m128i opaque = _mm_set1_epi32((int) 0xff000000u);
    int i = wider ? blendRowAvx512<whole>(dest, source, count, level) : 0;
    // Eight pixels at a time split into channels within each 128-bit half, so packing them back keeps their
    // order without a cross-lane step, and each pixel's alpha is spread with one byte shuffle.
    const __m256i zero = _mm256_setzero_si256(), opaqueWide = _mm256_set1_epi32((int) 0xff000000u);
    const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6,
                                            7, 14, 15, 14, 15, 14, 15, 14, 15);
    for (; i + 8 <= count; i += 8)
    {
        const __m256i packed = _mm256_loadu_si256((const __m256i*) (source + i));
        if (_mm256_testz_si256(packed, packed))
            continue;
        if (whole && _mm256_testc_si256(packed, opaqueWide))
        {
            _mm256_storeu_si256((__m256i*) (dest + i), packed);
            continue;
        }
        const __m256i under = _mm256_loadu_si256((const __m256i*) (dest + i));
        __m256i halves[2] = { _mm256_unpacklo_epi8(packed, zero), _mm256_unpackhi_epi8(packed, zero) };
        const __m256i unders[2] = { _mm256_unpacklo_epi8(under, zero), _mm256_unpackhi_epi8(under, zero) };
        for (int h = 0; h < 2; ++h)
        {
            if (! whole)
                halves[h] = _mm256_srli_epi16(_mm256_mullo_epi16(halves[h], weight), 8);
            const __m256i alpha = _mm256_shuffle_epi8(halves[h], alphas);
            const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(unders[h], _mm256_sub_epi16(full, alpha)), 8);
            halves[h] = _mm256_min_epi16(_mm256_add_epi16(halves[h], kept), top);
        }
        _mm256_storeu_si256((__m256i*) (dest + i), _mm256_packus_epi16(halves[0], halves[1]));
    }
    for (; i + 4 <= count; i += 4)
    {
        const __m128i packed = _mm_loadu_si128((const __m128i*) (source + i));
        if (_mm_testz_si128(packed, packed))
            continue;
        if (whole && _mm_testc_si128(packed, opaque))
        {
            _mm_storeu_si128((__m128i*) (dest + i), packed);
            continue;
        }
        __m256i s = _mm256_cvtepu8_epi16(packed);
        const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*) (dest + i)));
        if (! whole)
            s = _mm256_srli_epi16(_mm256_mullo_epi16(s, weight), 8);
        const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
        const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(full, alpha)), 8);
        const __m256i result = _mm256_min_epi16(_mm256_add_epi16(s, kept), top);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(result, result), 0xd8);
        _mm_storeu_si128((__m128i*) (dest + i), _mm256_castsi256_si128(bytes));
    }
    for (; i < count; ++i)
        dest[i] = blendOne(dest[i], source[i], level);
}
#endif

// An image's rows, read in place.
struct ImageRows
{
    const juce::Image::BitmapData& data;
    const juce::uint32* row(int y) const { return reinterpret_cast<const juce::uint32*>(data.getLinePointer(y)); }
};

// Rows made on demand, each once while the rows come in increasing order.
struct MadeRows
{
    const RowMaker& make;
    int made = -1;
    const juce::uint32* line = nullptr;
    const juce::uint32* row(int y)
    {
        if (y != made)
            line = make(y), made = y;
        return line;
    }
};

// The callback the clip's edge table drives: the context's untransformed image fill for an opaque fill
// colour, whose runs of full or nearly full coverage blend whole pixels and the rest weighted pixels.
template <typename Rows>
struct RowFill
{
    const juce::Image::BitmapData& dest;
    Rows& rows;
    int xOffset, yOffset;
    juce::uint32* destLine = nullptr;
    const juce::uint32* sourceLine = nullptr;

    void setEdgeTableYPos(int y)
    {
        destLine = reinterpret_cast<juce::uint32*>(dest.getLinePointer(y));
        sourceLine = rows.row(y - yOffset);
    }

    void handleEdgeTablePixel(int x, int level) const
    {
        destLine[x] = blendOne(destLine[x], sourceLine[x - xOffset], (juce::uint32) level);
    }

    void handleEdgeTablePixelFull(int x) const
    {
        destLine[x] = blendOne(destLine[x], sourceLine[x - xOffset], 256u);
    }

    void handleEdgeTableLine(int x, int width, int level) const
    {
        blendRow(destLine + x, sourceLine + (x - xOffset), width, level < 0xfe ? (juce::uint32) level : 256u);
    }

    void handleEdgeTableLineFull(int x, int width) const
    {
        blendRow(destLine + x, sourceLine + (x - xOffset), width, 256u);
    }
};

// The state of a software context that can take an image through `transform` as a plain copy, and where
// that copy lands; nullptr where the context would resample or blend it some other way.
State* directState(juce::Graphics& g, const juce::AffineTransform& transform, juce::Point<int>& position)
{
    if (scenePaths::vector() == scenePaths::Vector::plain)
        return nullptr;
    auto* const current = softwareRendererState(g);
    if (current == nullptr)
        return nullptr;
    auto& state = *current;
    if (state.clip != nullptr
        && (state.fillType.colour.getAlpha() != 255 || ! state.image.isValid()
            || state.image.getFormat() != juce::Image::ARGB))
        return nullptr;

    // The context's own test for a plain copy, and its rounding of the position to whole pixels.
    const auto t = state.transform.getTransformWith(transform);
    if (! State::isOnlyTranslationAllowingError(t, 0.002f))
        return nullptr;
    const int tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return nullptr;
    position = { (tx + 128) >> 8, (ty + 128) >> 8 };
    return &state;
}

// Blends the rows through the state's clip as the context's untransformed image draw does.
template <typename Rows>
bool blendThroughClip(State& state, juce::Point<int> size, juce::Point<int> position, Rows& rows,
                      const RowBlender* blendDirect = nullptr)
{
    if (state.clip == nullptr)
        return true; // nothing of the context shows
    const auto area
        = juce::Rectangle<int>(position.x, position.y, size.x, size.y).getIntersection(state.image.getBounds());
    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData destData(state.image, juce::Image::BitmapData::readWrite);
    RowFill<Rows> fill { destData, rows, position.x, position.y };

    if (const auto* rectangles = dynamic_cast<const State::RectangleListRegionType*>(state.clip.get()))
    {
        // Whole-pixel rectangles cover their pixels fully, as the edge table the context would make of them;
        // walked row by row so each row is fetched once. The clip's parts within the area, in the clip's order,
        // go to a list that keeps its storage from one draw to the next.
        thread_local juce::RectangleList<int> parts;
        parts.clear();
        for (const auto& r : rectangles->clip)
        {
            const auto part = r.getIntersection(area);
            if (! part.isEmpty())
                parts.addWithoutMerging(part);
        }
        const auto bounds = parts.getBounds();
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        {
            bool started = false;
            auto* const destLine = reinterpret_cast<juce::uint32*>(destData.getLinePointer(y));
#if NIMBET_BLIT_SSE2
            // The next row's pixels are fetched into the cache while this row is blended.
            if (y + 1 < bounds.getBottom())
            {
                const auto* next = destData.getLinePointer(y + 1);
                for (int at = 4 * bounds.getX() & ~63; at < 4 * bounds.getRight(); at += 64)
                    _mm_prefetch((const char*) (next + at), _MM_HINT_T0);
            }
#endif
            for (const auto& part : parts)
                if (y >= part.getY() && y < part.getBottom())
                {
                    if (blendDirect != nullptr
                        && (*blendDirect)(y - position.y, part.getX() - position.x, part.getWidth(), destLine + part.getX()))
                        continue;
                    if (! started)
                        fill.setEdgeTableYPos(y), started = true;
                    fill.handleEdgeTableLineFull(part.getX(), part.getWidth());
                }
        }
        return true;
    }

    // Any other clip meets the image's area the way the context meets them, and its coverage is followed.
    const typename State::BaseRegionType::Ptr clipped
        = state.clip->applyClipTo(new typename State::EdgeTableRegionType(area));
    if (clipped == nullptr)
        return true;
    const auto* table = dynamic_cast<const State::EdgeTableRegionType*>(clipped.get());
    if (table == nullptr)
        return false;
    table->edgeTable.iterate(fill);
    return true;
}
} // namespace

void blendRowPlain(juce::uint32* dest, const juce::uint32* source, int count, juce::uint32 level)
{
    for (int i = 0; i < count; ++i)
        dest[i] = blendOne(dest[i], source[i], level);
}

void blendRow(juce::uint32* dest, const juce::uint32* source, int count, juce::uint32 level)
{
#if NIMBET_BLIT_SSE2
    const auto path = scenePaths::vector();
 #if NIMBET_BLIT_AVX2
    if (path == scenePaths::Vector::avx2)
    {
        const bool wider = count >= 16 && scenePaths::wideRegisters();
        return level >= 256u ? blendRowAvx2<true>(dest, source, count, 256u, wider)
                             : blendRowAvx2<false>(dest, source, count, level, wider);
    }
 #endif
    if (path != scenePaths::Vector::plain)
        return level >= 256u ? blendRowSse2<true>(dest, source, count, 256u)
                             : blendRowSse2<false>(dest, source, count, level);
#endif
    blendRowPlain(dest, source, count, level);
}

bool draw(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Point<int> size { image.getWidth(), image.getHeight() };
    juce::Point<int> position;
    auto* state = directState(g, transform, position);
    if (state == nullptr)
        return false;
    const juce::Image::BitmapData sourceData(image, juce::Image::BitmapData::readOnly);
    ImageRows rows { sourceData };
    return blendThroughClip(*state, size, position, rows);
}

bool drawSparse(juce::Graphics& g, const juce::Image& image, const std::vector<int>& rowStarts,
                const std::vector<LitPixel>& lit, const juce::AffineTransform& transform)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB || (int) rowStarts.size() != image.getHeight() + 1)
        return false;
    juce::Point<int> position;
    auto* state = directState(g, transform, position);
    if (state == nullptr)
        return false;
    if (state->clip == nullptr)
        return true; // nothing of the context shows
    const auto* rectangles = dynamic_cast<const State::RectangleListRegionType*>(state->clip.get());
    if (rectangles == nullptr)
        return false;
    const auto area = juce::Rectangle<int>(position.x, position.y, image.getWidth(), image.getHeight())
                          .getIntersection(state->image.getBounds());
    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData destData(state->image, juce::Image::BitmapData::readWrite);
    // The clip's rectangles never overlap, so each lit pixel is blended once, as through their union.
    for (const auto& r : rectangles->clip)
    {
        const auto part = r.getIntersection(area);
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            const int row = y - position.y;
            const int first = rowStarts[(size_t) row], end = rowStarts[(size_t) row + 1];
            if (first == end)
                continue;
            auto* const destLine = reinterpret_cast<juce::uint32*>(destData.getLinePointer(y));
            for (int i = first; i < end; ++i)
            {
                const auto& pixel = lit[(size_t) i];
                const int x = position.x + pixel.column;
                if (x >= part.getX() && x < part.getRight())
                    destLine[x] = blendOne(destLine[x], pixel.value, 256u);
            }
        }
    }
    return true;
}

bool drawRows(juce::Graphics& g, juce::Point<int> size, const juce::AffineTransform& transform, const RowMaker& makeRow)
{
    juce::Point<int> position;
    auto* state = directState(g, transform, position);
    if (state == nullptr)
        return false;
    MadeRows rows { makeRow };
    return blendThroughClip(*state, size, position, rows);
}

bool drawRows(juce::Graphics& g, juce::Point<int> size, const juce::AffineTransform& transform, const RowMaker& makeRow,
              const RowBlender& blendDirect)
{
    juce::Point<int> position;
    auto* state = directState(g, transform, position);
    if (state == nullptr)
        return false;
    MadeRows rows { makeRow };
    return blendThroughClip(*state, size, position, rows, &blendDirect);
}
} // namespace NimbetUI::softwareBlit
