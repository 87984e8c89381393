// Fills an ellipse with the context's radial gradient as the software renderer does, its distances taken four at a time.
#include "RadialFill.h"

#include "KeptEllipse.h"
#include "ScenePaths.h"
#include "SoftwareRendererState.h"
#include "TableRoom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
// The squared distances of pixels px..px + 7, the first four in q0 and the others in q1: the same double
// arithmetic in the same order as Distances::index.
__attribute__((target("avx2"))) inline void distancesAvx2(const Distances& d, int px, __m256d& q0, __m256d& q1)
{
    const __m256d step = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const __m256d x0 = _mm256_add_pd(_mm256_set1_pd((double) px), step);
    const __m256d x1 = _mm256_add_pd(_mm256_set1_pd((double) (px + 4)), step);
    if (d.plainRadial)
    {
        const __m256d centre = _mm256_set1_pd(-d.rowA), row = _mm256_set1_pd(d.rowB);
        const __m256d dx0 = _mm256_sub_pd(x0, centre), dx1 = _mm256_sub_pd(x1, centre);
        q0 = _mm256_add_pd(_mm256_mul_pd(dx0, dx0), row);
        q1 = _mm256_add_pd(_mm256_mul_pd(dx1, dx1), row);
    }
    else
    {
        const __m256d m00 = _mm256_set1_pd(d.m00), m10 = _mm256_set1_pd(d.m10);
        const __m256d a = _mm256_set1_pd(d.rowA), b = _mm256_set1_pd(d.rowB);
        const __m256d y0 = _mm256_add_pd(_mm256_mul_pd(m10, x0), b), y1 = _mm256_add_pd(_mm256_mul_pd(m10, x1), b);
        const __m256d xx0 = _mm256_add_pd(_mm256_mul_pd(m00, x0), a), xx1 = _mm256_add_pd(_mm256_mul_pd(m00, x1), a);
        q0 = _mm256_add_pd(_mm256_mul_pd(xx0, xx0), _mm256_mul_pd(y0, y0));
        q1 = _mm256_add_pd(_mm256_mul_pd(xx1, xx1), _mm256_mul_pd(y1, y1));
    }
}

// The table indices of pixels px..px + 7, as Distances::index gives them. The rounding of distance times
// scale is first taken in floats: their error is at most a few parts in 10^7 of the value (the distance's
// conversion, the root, the scale's conversion and the product, each rounded once), under 0.002 for any
// value below 4096, so wherever every value lies further than that from a half the floats round each one
// as the doubles would. Otherwise, and for longer tables, the doubles decide, as the renderer does.
__attribute__((target("avx2"))) inline __m256i indicesAvx2(const Distances& d, float invScale, bool floatsDecide, int px)
{
    __m256d q0, q1;
    distancesAvx2(d, px, q0, q1);
    __m256i index;
    const __m256 value = _mm256_mul_ps(
        _mm256_sqrt_ps(_mm256_set_m128(_mm256_cvtpd_ps(q1), _mm256_cvtpd_ps(q0))), _mm256_set1_ps(invScale));
    const __m256 nearest = _mm256_round_ps(value, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 off = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(value, nearest));
    // Not below 0.498 also where the value is not a number, so those go to the doubles too.
    if (floatsDecide && _mm256_movemask_ps(_mm256_cmp_ps(off, _mm256_set1_ps(0.498f), _CMP_NLT_UQ)) == 0)
        index = _mm256_cvtps_epi32(nearest);
    else
    {
        const __m256d scale = _mm256_set1_pd(d.invScale);
        index = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_sqrt_pd(q1), scale)),
                                 _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_sqrt_pd(q0), scale)));
    }
    const __m256d maxDist = _mm256_set1_pd(d.maxDist);
    const __m256i outside = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_cmp_pd(q1, maxDist, _CMP_GE_OQ)),
                                             _mm256_cvtpd_epi32(_mm256_cmp_pd(q0, maxDist, _CMP_GE_OQ))); // -1 there
    const __m256i last = _mm256_set1_epi32(d.numEntries);
    index = _mm256_max_epi32(_mm256_min_epi32(index, last), _mm256_setzero_si256());
    return _mm256_blendv_epi8(index, last, outside);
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

// A run of `count` pixels from px: their colours from the table, blended eight at a time. Eight clear
// colours leave the pixels as they are, so those are not blended.
// The 512-bit target brings FMA with it: distances contracted into multiply-adds would round differently from
// the renderer's, so contraction is off.
#define NIMBET_RADIAL_512 __attribute__((target("avx512f,avx512bw,avx512vl"), optimize("fp-contract=off")))

// The squared distances of pixels px..px + 15 in two registers of eight, as distancesAvx2 gives them.
NIMBET_RADIAL_512 inline void distancesAvx512(const Distances& d, int px, __m512d& q0, __m512d& q1)
{
    const __m512d step = _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    const __m512d x0 = _mm512_add_pd(_mm512_set1_pd((double) px), step);
    const __m512d x1 = _mm512_add_pd(_mm512_set1_pd((double) (px + 8)), step);
    if (d.plainRadial)
    {
        const __m512d centre = _mm512_set1_pd(-d.rowA), row = _mm512_set1_pd(d.rowB);
        const __m512d dx0 = _mm512_sub_pd(x0, centre), dx1 = _mm512_sub_pd(x1, centre);
        q0 = _mm512_add_pd(_mm512_mul_pd(dx0, dx0), row);
        q1 = _mm512_add_pd(_mm512_mul_pd(dx1, dx1), row);
    }
    else
    {
        const __m512d m00 = _mm512_set1_pd(d.m00), m10 = _mm512_set1_pd(d.m10);
        const __m512d a = _mm512_set1_pd(d.rowA), b = _mm512_set1_pd(d.rowB);
        const __m512d y0 = _mm512_add_pd(_mm512_mul_pd(m10, x0), b), y1 = _mm512_add_pd(_mm512_mul_pd(m10, x1), b);
        const __m512d xx0 = _mm512_add_pd(_mm512_mul_pd(m00, x0), a), xx1 = _mm512_add_pd(_mm512_mul_pd(m00, x1), a);
        q0 = _mm512_add_pd(_mm512_mul_pd(xx0, xx0), _mm512_mul_pd(y0, y0));
        q1 = _mm512_add_pd(_mm512_mul_pd(xx1, xx1), _mm512_mul_pd(y1, y1));
    }
}

// The table indices of pixels px..px + 15, decided as indicesAvx2 decides them.
NIMBET_RADIAL_512 inline __m512i indicesAvx512(const Distances& d, float invScale, bool floatsDecide, int px)
{
    __m512d q0, q1;
    distancesAvx512(d, px, q0, q1);
    const __m512 squares = _mm512_castpd_ps(_mm512_insertf64x4(
        _mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(q0))), _mm256_castps_pd(_mm512_cvtpd_ps(q1)), 1));
    const __m512 value = _mm512_mul_ps(_mm512_sqrt_ps(squares), _mm512_set1_ps(invScale));
    const __m512 nearest = _mm512_roundscale_ps(value, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512 off = _mm512_abs_ps(_mm512_sub_ps(value, nearest));
    __m512i index;
    if (floatsDecide && _mm512_cmp_ps_mask(off, _mm512_set1_ps(0.498f), _CMP_NLT_UQ) == 0)
        index = _mm512_cvtps_epi32(nearest);
    else
    {
        const __m512d scale = _mm512_set1_pd(d.invScale);
        index = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_sqrt_pd(q0), scale))),
            _mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_sqrt_pd(q1), scale)), 1);
    }
    const __m512d maxDist = _mm512_set1_pd(d.maxDist);
    const auto outside = (__mmask16) (_mm512_cmp_pd_mask(q0, maxDist, _CMP_GE_OQ)
                                      | (_mm512_cmp_pd_mask(q1, maxDist, _CMP_GE_OQ) << 8));
    const __m512i last = _mm512_set1_epi32(d.numEntries);
    index = _mm512_max_epi32(_mm512_min_epi32(index, last), _mm512_setzero_si512());
    return _mm512_mask_blend_epi32(outside, index, last);
}

NIMBET_RADIAL_512 inline __m512i overLanesAvx512(__m512i source, __m512i under, __m512i level, bool whole)
{
    if (! whole)
        source = _mm512_srli_epi16(_mm512_mullo_epi16(source, level), 8);
    // Bytes 6, 7 and 14, 15 of each 128-bit quarter: each pixel's alpha spread over its four channels.
    const __m512i alphas
        = _mm512_set4_epi64(0x0f0e0f0e0f0e0f0e, 0x0706070607060706, 0x0f0e0f0e0f0e0f0e, 0x0706070607060706);
    const __m512i keep = _mm512_sub_epi16(_mm512_set1_epi16(256), _mm512_shuffle_epi8(source, alphas));
    const __m512i kept = _mm512_srli_epi16(_mm512_mullo_epi16(under, keep), 8);
    return _mm512_min_epi16(_mm512_add_epi16(source, kept), _mm512_set1_epi16(255));
}

// runAvx2's steps sixteen pixels at a time in 512-bit registers, the last pixels of the run (fewer than
// sixteen) in one step that reads and writes only them; returns the pixels done (all of them).
NIMBET_RADIAL_512 int runAvx512(const Distances& d, int px, int count, const juce::PixelARGB* table,
                                juce::PixelARGB* dest, juce::uint32 level)
{
    const bool whole = level >= 256u;
    const bool floatsDecide = d.numEntries < 4096;
    const auto invScale = (float) d.invScale;
    const __m512i zero = _mm512_setzero_si512(), weight = _mm512_set1_epi16((short) level);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512i s = _mm512_i32gather_epi32(indicesAvx512(d, invScale, floatsDecide, px + i), table, 4);
        if (_mm512_test_epi32_mask(s, s) == 0)
            continue;
        auto* const at = dest + i;
        const __m512i under = _mm512_loadu_si512(at);
        const __m512i low = overLanesAvx512(_mm512_unpacklo_epi8(s, zero), _mm512_unpacklo_epi8(under, zero), weight, whole);
        const __m512i high = overLanesAvx512(_mm512_unpackhi_epi8(s, zero), _mm512_unpackhi_epi8(under, zero), weight, whole);
        _mm512_storeu_si512(at, _mm512_packus_epi16(low, high));
    }
    if (i < count)
    {
        // The lanes past the run work on pixels beyond it, which are neither read from the table nor stored.
        const auto lanes = (__mmask16) ((1u << (count - i)) - 1u);
        const __m512i s = _mm512_mask_i32gather_epi32(zero, lanes, indicesAvx512(d, invScale, floatsDecide, px + i),
                                                      table, 4);
        auto* const at = dest + i;
        const __m512i under = _mm512_maskz_loadu_epi32(lanes, at);
        const __m512i low = overLanesAvx512(_mm512_unpacklo_epi8(s, zero), _mm512_unpacklo_epi8(under, zero), weight, whole);
        const __m512i high = overLanesAvx512(_mm512_unpackhi_epi8(s, zero), _mm512_unpackhi_epi8(under, zero), weight, whole);
        _mm512_mask_storeu_epi32(at, lanes, _mm512_packus_epi16(low, high));
        i = count;
    }
    return i;
}
#undef NIMBET_RADIAL_512

__attribute__((target("avx2"))) void runAvx2(const Distances& d, int px, int count, const juce::PixelARGB* table,
                                             juce::PixelARGB* dest, juce::uint32 level, bool wider)
{
    const bool whole = level >= 256u;
    const bool floatsDecide = d.numEntries < 4096;
    const auto invScale = (float) d.invScale;
    const __m256i zero = _mm256_setzero_si256(), weight = _mm256_set1_epi16((short) level);
    const void* const colours = table;
    int i = wider ? runAvx512(d, px, count, table, dest, level) : 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i s = _mm256_i32gather_epi32(static_cast<const int*>(colours),
                                                 indicesAvx2(d, invScale, floatsDecide, px + i), 4);
        if (_mm256_testz_si256(s, s))
            continue;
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

    // Where the table ends in clear colours, a clear colour blended leaves a pixel as it is: from the squared
    // distance `clearBeyond` on every index lies in that end, and each row's pixels outside columns
    // litFirst..litEnd - 1 lie beyond it (with two pixels to spare), so they are left alone.
    bool trims = false;
    double clearBeyond = 0.0;
    bool wider = false; // sixteen pixels at a time in 512-bit registers
    int litFirst = 0, litEnd = 0;

    void setEdgeTableYPos(int y)
    {
        line = dest.getLinePointer(y);
        if (d.plainRadial)
        {
            double dy = y - gy;
            dy *= dy;
            d.rowB = dy;
            if (trims)
                trimRow(gx, clearBeyond - dy);
        }
        else
        {
            const auto floatY = (float) y;
            d.rowA = inverse.mat01 * floatY + inverse.mat02 - gx;
            d.rowB = inverse.mat11 * floatY + inverse.mat12 - gy;
            if (trims)
            {
                // Along the row the point (m00 x + a, m10 x + b) passes the centre closest at column `centre`,
                // its squared distance there `closest`, growing by `growth` times the square of the columns
                // from there. Worked out apart from the distances themselves, `closest` may be off by a
                // rounding, so a row is never left out whole: its two pixels either side of the centre stay.
                const double growth = d.m00 * d.m00 + d.m10 * d.m10;
                if (growth >= 1.0e-6 && std::abs(d.rowA) < 1.0e6 && std::abs(d.rowB) < 1.0e6)
                {
                    const double centre = -(d.m00 * d.rowA + d.m10 * d.rowB) / growth;
                    const double cross = d.rowA * d.m10 - d.rowB * d.m00;
                    const double closest = cross * cross / growth;
                    trimRow(centre, std::max(0.0, (clearBeyond - closest) / growth));
                }
                else
                {
                    litFirst = std::numeric_limits<int>::min();
                    litEnd = std::numeric_limits<int>::max();
                }
            }
        }
    }

    // The columns within sqrt(reach), plus two, of `centre`; none where reach is negative.
    void trimRow(double centre, double reach)
    {
        if (reach < 0.0)
        {
            litFirst = litEnd = 0;
            return;
        }
        const double half = std::sqrt(reach);
        litFirst = (int) juce::jlimit(-1.0e9, 1.0e9, std::floor(centre - half) - 2.0);
        litEnd = (int) juce::jlimit(-1.0e9, 1.0e9, std::ceil(centre + half) + 3.0);
    }

    bool outside(int x) const { return trims && (x < litFirst || x >= litEnd); }

    juce::PixelARGB* pixel(int x) const { return reinterpret_cast<juce::PixelARGB*>(line + x * dest.pixelStride); }

    void handleEdgeTablePixel(int x, int alpha) const
    {
        if (! outside(x))
            pixel(x)->blend(table[d.index(x)], (juce::uint32) alpha);
    }

    void handleEdgeTablePixelFull(int x) const
    {
        if (! outside(x))
            pixel(x)->blend(table[d.index(x)]);
    }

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
        if (trims)
        {
            const int first = std::max(x, litFirst), end = std::min(x + width, litEnd);
            if (first >= end)
                return;
            x = first;
            width = end - first;
        }
#if NIMBET_RADIAL_AVX2
        if (dest.pixelStride == 4)
            return runAvx2(d, x, width, table, pixel(x), alpha, wider);
#endif
        auto* p = pixel(x);
        for (int i = 0; i < width; ++i)
        {
            if (alpha >= 256u)
                p[i].blend(table[d.index(x + i)]);
            else
                p[i].blend(table[d.index(x + i)], alpha);
        }
    }
};
} // namespace

bool fillEllipseFast(juce::Graphics& g, juce::Rectangle<float> area, KeptEllipse* kept)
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

    // Graphics::fillEllipse: the ellipse as a path, filled through the context's transform. The path and the
    // colour table below keep their storage from one fill to the next.
    thread_local juce::Path path;
    path.clear();
    path.addEllipse(area);
    if (path.isEmpty())
        return true;
    const auto trans = state.transform.getTransformWith({});
    const auto clipBounds = state.clip->getClipBounds();
    const auto pathBounds = path.getBoundsTransformed(trans).getSmallestIntegerContainer();
    if (! pathBounds.intersects(clipBounds))
        return true;
    // A kept table, made within the ellipse's own bounds, stands for the renderer's where it holds the same
    // rows; filled as it is where the clip would leave it so, met with the clip like the renderer's otherwise.
    typename State::BaseRegionType::Ptr shape;
    const KeptRegion* table = nullptr;
    const auto placed = kept != nullptr ? kept->tableFor(area, trans) : KeptEllipse::Placed {};
    if (placed.table != nullptr && tableFits(placed.device, clipBounds))
    {
        switch (howClipMeets(state, placed.table->edgeTable.getMaximumBounds()))
        {
            case ClipMeets::none:
                return true;
            case ClipMeets::whole:
                table = placed.table;
                break;
            case ClipMeets::part:
            {
                auto* const copy = new KeptRegion(*placed.table);
                tableRoom::makeRoom(copy->edgeTable);
                shape = state.clip->applyClipTo(copy);
                break;
            }
        }
    }
    else
        shape = state.clip->applyClipTo(
            new typename State::EdgeTableRegionType(pathTableArea(clipBounds, pathBounds), path, trans));
    if (table == nullptr)
    {
        if (shape == nullptr)
            return true;
        table = dynamic_cast<const typename State::EdgeTableRegionType*>(shape.get());
        if (table == nullptr)
            return false;
    }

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
    // As ColourGradient::createLookupTable(t, block) sizes and fills it.
    thread_local std::vector<juce::PixelARGB> lookup;
    const int entries = juce::jlimit(1, juce::jmax(1, (gradient.getNumColours() - 1) << 8),
                                     3 * (int) gradient.point1.transformedBy(t).getDistanceFrom(gradient.point2.transformedBy(t)));
    if (lookup.size() < (size_t) entries)
        lookup.resize((size_t) entries);
    gradient.createLookupTable(lookup.data(), entries);

    const juce::Image::BitmapData destData(state.image, juce::Image::BitmapData::readWrite);
    RadialRows rows { destData, lookup.data(), {}, gradient.point1.x, gradient.point1.y, {}, nullptr };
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
    rows.wider = scenePaths::wideRegisters();
    // The clear end of the table: every index from clearFrom to the last one has a clear colour.
    int clearFrom = entries;
    while (clearFrom > 0 && lookup[clearFrom - 1].getNativeARGB() == 0)
        --clearFrom;
    if (clearFrom == 0)
        return true; // every colour is clear, so nothing changes
    if (clearFrom <= rows.d.numEntries)
    {
        // A distance whose value is at least clearFrom - 0.49 rounds to clearFrom or more, whatever its
        // last bits.
        rows.trims = true;
        const double reach = (clearFrom - 0.49) / rows.d.invScale;
        rows.clearBeyond = reach * reach;
    }
    table->edgeTable.iterate(rows);
    return true;
#else
    juce::ignoreUnused(g, area, kept);
    return false;
#endif
}

void fillEllipse(juce::Graphics& g, juce::Rectangle<float> area, KeptEllipse* kept)
{
    if (! fillEllipseFast(g, area, kept))
        g.fillEllipse(area);
}
} // namespace NimbetUI::radialFill
