// Fills an ellipse with the context's radial gradient as the software renderer does, its distances taken four at a time.
#include "RadialFill.h"

#include "ScenePaths.h"
#include "SoftwareRendererState.h"

#include <algorithm>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define NIMBET_RADIAL_AVX2 1
#endif

namespace NimbetUI::radialFill
{
namespace
{
using State = SoftwareRendererState;

// A pixel's squared distance from the gradient's centre in the gradient's own space, as the renderer's
// radial iterators work it out: x' = m00 x + a, y' = m10 x + b along a row (for an untransformed gradient
// m00 = 1, m10 = 0 and b² is the row's part), then the colour table's entry for that distance.
struct Distances
{
    bool plainRadial = true; // the renderer's Radial iterator: (x - gx)² + (y - gy)²
    double m00 = 1.0, m10 = 0.0;
    double rowA = 0.0, rowB = 0.0; // plain: -gx and (y - gy)²; transformed: the row's x' and y' offsets
    double maxDist = 0.0, invScale = 0.0;
    int numEntries = 0;

    int index(int px) const
    {
        double q;
        if (plainRadial)
        {
            double x = px - -rowA;
            x *= x;
            q = x + rowB;
        }
        else
        {
            double x = px;
            const double y = m10 * x + rowB;
            x = m00 * x + rowA;
            x *= x;
            q = x + y * y;
        }
        if (q >= maxDist)
            return numEntries;
        // Held to the table as well below: only a distance that is not a number could leave it.
        return juce::jlimit(0, numEntries, juce::roundToInt(std::sqrt(q) * invScale));
    }
};

#if NIMBET_RADIAL_AVX2
// The same indices for `count` pixels from px, four at a time; the same double arithmetic in the same
// order, and the conversion rounds to nearest even as roundToInt does.
__attribute__((target("avx2"))) void indicesAvx2(const Distances& d, int px, int count, int* out)
{
    const __m256d step = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const __m256d maxDist = _mm256_set1_pd(d.maxDist), invScale = _mm256_set1_pd(d.invScale);
    const __m128i last = _mm_set1_epi32(d.numEntries);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m256d x = _mm256_add_pd(_mm256_set1_pd((double) (px + i)), step);
        __m256d q;
        if (d.plainRadial)
        {
            const __m256d dx = _mm256_sub_pd(x, _mm256_set1_pd(-d.rowA));
            q = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_set1_pd(d.rowB));
        }
        else
        {
            const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(d.m10), x), _mm256_set1_pd(d.rowB));
            const __m256d xx = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(d.m00), x), _mm256_set1_pd(d.rowA));
            q = _mm256_add_pd(_mm256_mul_pd(xx, xx), _mm256_mul_pd(y, y));
        }
        const __m128i rounded = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_sqrt_pd(q), invScale));
        const __m128i outside = _mm256_cvtpd_epi32(_mm256_cmp_pd(q, maxDist, _CMP_GE_OQ)); // -1 where outside
        __m128i index = _mm_max_epi32(_mm_min_epi32(rounded, last), _mm_setzero_si128());
        index = _mm_blendv_epi8(index, last, outside);
        _mm_storeu_si128((__m128i*) (out + i), index);
    }
    for (; i < count; ++i)
        out[i] = d.index(px + i);
}

// Eight pixels as 16-bit channels: the table's colours weighted by level / 256 (256: whole), then over the
// pixels under them, held to 255, as PixelARGB::blend does each. Every product is at most 255 * 256, so
// the 16-bit lanes hold the renderer's sums exactly.
__attribute__((target("avx2"))) inline __m256i overLanes(__m256i source, __m256i under, __m256i level, bool whole)
{
    if (! whole)
        source = _mm256_srli_epi16(_mm256_mullo_epi16(source, level), 8);
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(source, 0xff), 0xff);
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), alpha);
    const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(under, keep), 8);
    return _mm256_min_epi16(_mm256_add_epi16(source, kept), _mm256_set1_epi16(255));
}

// A run of `count` pixels from px: their colours from the table, blended eight at a time.
__attribute__((target("avx2"))) void runAvx2(const Distances& d, int px, int count, const juce::PixelARGB* table,
                                             juce::PixelARGB* dest, juce::uint32 level)
{
    const bool whole = level >= 256u;
    const __m256i zero = _mm256_setzero_si256(), weight = _mm256_set1_epi16((short) level);
    const void* const colours = table;
    int indices[8];
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        indicesAvx2(d, px + i, 8, indices);
        const __m256i s = _mm256_i32gather_epi32(static_cast<const int*>(colours),
                                                 _mm256_loadu_si256((const __m256i*) indices), 4);
        auto* at = reinterpret_cast<__m256i*>(dest + i);
        const __m256i under = _mm256_loadu_si256(at);
        const __m256i low = overLanes(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(under, zero), weight, whole);
        const __m256i high = overLanes(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(under, zero), weight, whole);
        _mm256_storeu_si256(at, _mm256_packus_epi16(low, high));
    }
    for (; i < count; ++i)
    {
        if (whole)
            dest[i].blend(table[d.index(px + i)]);
        else
            dest[i].blend(table[d.index(px + i)], level);
    }
}
#endif

// The renderer's gradient filler for ARGB pixels, with the distances of each run worked out ahead.
struct RadialRows
{
    const juce::Image::BitmapData& dest;
    const juce::PixelARGB* table;
    Distances d;
    // Rows of a plain radial gradient: the centre; of a transformed one: the inverse transform.
    double gx = 0.0, gy = 0.0;
    juce::AffineTransform inverse;
    juce::uint8* line = nullptr;

    void setEdgeTableYPos(int y)
    {
        line = dest.getLinePointer(y);
        if (d.plainRadial)
        {
            double dy = y - gy;
            dy *= dy;
            d.rowB = dy;
        }
        else
        {
            const auto floatY = (float) y;
            d.rowA = inverse.mat01 * floatY + inverse.mat02 - gx;
            d.rowB = inverse.mat11 * floatY + inverse.mat12 - gy;
        }
    }

    juce::PixelARGB* pixel(int x) const { return reinterpret_cast<juce::PixelARGB*>(line + x * dest.pixelStride); }

    void handleEdgeTablePixel(int x, int alpha) const { pixel(x)->blend(table[d.index(x)], (juce::uint32) alpha); }
    void handleEdgeTablePixelFull(int x) const { pixel(x)->blend(table[d.index(x)]); }

    void handleEdgeTableLine(int x, int width, int alpha) const
    {
        if (alpha < 0xff)
            run(x, width, (juce::uint32) alpha);
        else
            run(x, width, 256u);
    }

    void handleEdgeTableLineFull(int x, int width) const { run(x, width, 256u); }

    void run(int x, int width, juce::uint32 alpha) const
    {
#if NIMBET_RADIAL_AVX2
        if (dest.pixelStride == 4)
            return runAvx2(d, x, width, table, pixel(x), alpha);
#endif
        int indices[64];
        while (width > 0)
        {
            const int count = std::min(width, 64);
#if NIMBET_RADIAL_AVX2
            indicesAvx2(d, x, count, indices);
#else
            for (int i = 0; i < count; ++i)
                indices[i] = d.index(x + i);
#endif
            auto* p = pixel(x);
            if (alpha >= 256u)
                for (int i = 0; i < count; ++i)
                    p[i].blend(table[indices[i]]);
            else
                for (int i = 0; i < count; ++i)
                    p[i].blend(table[indices[i]], alpha);
            x += count;
            width -= count;
        }
    }
};
} // namespace

bool fillEllipseFast(juce::Graphics& g, juce::Rectangle<float> area)
{
#if NIMBET_RADIAL_AVX2
    if (scenePaths::vector() != scenePaths::Vector::avx2)
        return false;
    auto* const current = softwareRendererState(g);
    if (current == nullptr)
        return false;
    auto& state = *current;
    if (state.clip == nullptr)
        return true; // nothing of the context shows
    if (! state.fillType.isGradient() || ! state.fillType.gradient->isRadial || ! state.image.isValid()
        || state.image.getFormat() != juce::Image::ARGB)
        return false;

    // Graphics::fillEllipse: the ellipse as a path, filled through the context's transform.
    juce::Path path;
    path.addEllipse(area);
    if (path.isEmpty())
        return true;
    const auto trans = state.transform.getTransformWith({});
    const auto clipBounds = state.clip->getClipBounds();
    if (! path.getBoundsTransformed(trans).getSmallestIntegerContainer().intersects(clipBounds))
        return true;
    const typename State::BaseRegionType::Ptr shape
        = state.clip->applyClipTo(new typename State::EdgeTableRegionType(clipBounds, path, trans));
    if (shape == nullptr)
        return true;
    const auto* table = dynamic_cast<const typename State::EdgeTableRegionType*>(shape.get());
    if (table == nullptr)
        return false;

    // The renderer's gradient set-up: opacity, the transform moved by half a pixel, an untransformed
    // gradient moved onto the device, and its colour table.
    auto gradient = *state.fillType.gradient;
    gradient.multiplyOpacity(state.fillType.getOpacity());
    auto t = state.transform.getTransformWith(state.fillType.transform).translated(-0.5f, -0.5f);
    const bool isIdentity = t.isOnlyTranslation();
    if (isIdentity)
    {
        gradient.point1.applyTransform(t);
        gradient.point2.applyTransform(t);
        t = {};
    }
    juce::HeapBlock<juce::PixelARGB> lookup;
    const int entries = gradient.createLookupTable(t, lookup);
    if (entries <= 0)
        return false;

    const juce::Image::BitmapData destData(state.image, juce::Image::BitmapData::readWrite);
    RadialRows rows { destData, lookup.get(), {}, gradient.point1.x, gradient.point1.y, {}, nullptr };
    rows.d.plainRadial = isIdentity;
    rows.d.numEntries = entries - 1;
    const auto diff = gradient.point1 - gradient.point2;
    rows.d.maxDist = diff.x * diff.x + diff.y * diff.y;
    rows.d.invScale = rows.d.numEntries / std::sqrt(rows.d.maxDist);
    if (isIdentity)
        rows.d.rowA = -rows.gx;
    else
    {
        rows.inverse = t.inverted();
        rows.d.m00 = rows.inverse.mat00;
        rows.d.m10 = rows.inverse.mat10;
    }
    table->edgeTable.iterate(rows);
    return true;
#else
    juce::ignoreUnused(g, area);
    return false;
#endif
}

void fillEllipse(juce::Graphics& g, juce::Rectangle<float> area)
{
    if (! fillEllipseFast(g, area))
        g.fillEllipse(area);
}
} // namespace NimbetUI::radialFill
