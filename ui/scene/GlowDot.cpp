// The soft dot's AVX2 kernel: a dot's distances, chords and weighted light, all rows in one call.
#include "GlowDot.h"

#include "ScenePaths.h"

#include <algorithm>

#if NIMBET_GLOW_DOT_AVX2
 #include <immintrin.h>

namespace NimbetUI::glowDot
{
namespace
{
// Truncation towards zero that stays defined for pixel positions far outside any buffer, eight at a time.
__attribute__((target("avx2"))) inline __m256i truncatedEight(__m256 v)
{
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-1.0e9f)), _mm256_set1_ps(1.0e9f)));
}

// Squared distances across a dot, d * d with d = (i + 0.5 - centre) / radius, for i = first..last into out[0..]:
// the division done once per column or row rather than once per pixel, with the same single-precision steps,
// so every sum below is the one the plain loop forms. `out` has room for a group of eight past `last`.
__attribute__((target("avx2"))) void distances(int first, int last, float centre, float r, float* out)
{
    const __m256 c = _mm256_set1_ps(centre), radius = _mm256_set1_ps(r), halfPixel = _mm256_set1_ps(0.5f);
    const __m256 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    for (int i = first; i <= last; i += 8)
    {
        const __m256 at = _mm256_add_ps(_mm256_set1_ps((float) i), steps);
        const __m256 d = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(at, halfPixel), c), radius);
        _mm256_storeu_ps(out + (i - first), _mm256_mul_ps(d, d));
    }
}

// The dot's light per channel, laid out as eight interleaved pixels' channels run:
// r g b r g b r g | b r g b r g b r | g b r g b r g b.
struct Light
{
    __m256 lane[3];
};

// The dot's light in that layout, its three channels spread by three permutations.
__attribute__((target("avx2"))) inline Light lightOf(const Dot& dot)
{
    const __m256 c = _mm256_castps128_ps256(_mm_setr_ps(dot.cr, dot.cg, dot.cb, 0.0f));
    return { { _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(0, 1, 2, 0, 1, 2, 0, 1)),
               _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(2, 0, 1, 2, 0, 1, 2, 0)),
               _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(1, 2, 0, 1, 2, 0, 1, 2)) } };
}

// Eight pixels from `pixel` of one row (d2: their squared distances; `valid`: the lanes in the dot's box). With
// `maskAt`, each weight is cut by the mask from there. With `exact`, only the valid pixels are read or written,
// so the buffer's end is never passed; without it all eight are read and written back, the others unchanged
// (light is never negative, so adding a zero keeps it bit for bit).
template <bool exact>
__attribute__((target("avx2"))) inline void addEight(float* pixel, const float* maskAt, __m256 d2, __m256 valid,
                                                    const Light& light)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 inside = _mm256_and_ps(_mm256_cmp_ps(d2, one, _CMP_LT_OQ), valid);
    if (_mm256_movemask_ps(inside) == 0)
        return;
    __m256 w;
    if (maskAt != nullptr)
    {
        const __m256 m = exact ? _mm256_maskload_ps(maskAt, _mm256_castps_si256(valid)) : _mm256_loadu_ps(maskAt);
        inside = _mm256_and_ps(inside, _mm256_cmp_ps(m, _mm256_setzero_ps(), _CMP_GT_OQ));
        if (_mm256_movemask_ps(inside) == 0)
            return;
        const __m256 fall = _mm256_sub_ps(one, _mm256_sqrt_ps(d2));
        w = _mm256_mul_ps(_mm256_mul_ps(m, fall), fall);
    }
    else
    {
        // Where the mask is one, one times the fall is the fall itself.
        const __m256 fall = _mm256_sub_ps(one, _mm256_sqrt_ps(d2));
        w = _mm256_mul_ps(fall, fall);
    }
    // Lanes outside the dot weigh zero, so adding their (zero) light leaves those pixels as they are.
    w = _mm256_and_ps(w, inside);
    const __m256i spreads[3] = { _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                                 _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7) };
    for (int k = 0; k < 3; ++k)
    {
        const __m256 add = _mm256_mul_ps(_mm256_permutevar8x32_ps(w, spreads[k]), light.lane[k]);
        if (exact)
        {
            const __m256i lanes = _mm256_permutevar8x32_epi32(_mm256_castps_si256(valid), spreads[k]);
            _mm256_maskstore_ps(pixel + 8 * k, lanes, _mm256_add_ps(_mm256_maskload_ps(pixel + 8 * k, lanes), add));
        }
        else
            _mm256_storeu_ps(pixel + 8 * k, _mm256_add_ps(_mm256_loadu_ps(pixel + 8 * k), add));
    }
}

// The lanes below `count` (all of them from eight on).
__attribute__((target("avx2"))) inline __m256 firstLanes(int count)
{
    const __m256 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    return _mm256_cmp_ps(steps, _mm256_set1_ps((float) std::min(count, 8)), _CMP_LT_OQ);
}

// The 512-bit kernels' target. It brings FMA with it, and a multiply and add contracted into one would round
// differently from the plain loop, so contraction is off for them.
#define NIMBET_GLOW_DOT_512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2"), optimize("fp-contract=off")))

// Sixteen pixels of a row of a wide dot's box (the first `valid` of them, all with `partial` false) in 512-bit
// registers, each lane with the same steps as in addEight, so the sums are the same bit for bit. Lanes outside the
// dot weigh zero and add nothing, so there is no early way out: a branch taken or not by where a group falls in
// the dot would be mispredicted more often than the work it saves costs. With `partial`, the lanes past `valid`
// are neither read nor written.
template <bool partial>
NIMBET_GLOW_DOT_512 inline void addBoxSixteen(float* pixel, const float* maskAt, const float* dx2, __m512 dy2,
                                              __mmask16 valid, const __mmask16 lanes[3], const __m512 light[3])
{
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 d2 = _mm512_add_ps(partial ? _mm512_maskz_loadu_ps(valid, dx2) : _mm512_loadu_ps(dx2), dy2);
    __mmask16 inside = partial ? _mm512_mask_cmp_ps_mask(valid, d2, one, _CMP_LT_OQ) : _mm512_cmp_ps_mask(d2, one, _CMP_LT_OQ);
    const __m512 fall = _mm512_sub_ps(one, _mm512_sqrt_ps(d2));
    __m512 w;
    if (maskAt != nullptr)
    {
        const __m512 m = partial ? _mm512_maskz_loadu_ps(valid, maskAt) : _mm512_loadu_ps(maskAt);
        inside &= _mm512_cmp_ps_mask(m, _mm512_setzero_ps(), _CMP_GT_OQ);
        w = _mm512_mul_ps(_mm512_mul_ps(m, fall), fall);
    }
    else
        w = _mm512_mul_ps(fall, fall); // where the mask is one, one times the fall is the fall itself
    w = _mm512_maskz_mov_ps(inside, w);
    const __m512i spreads[3] = { _mm512_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
                                 _mm512_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
                                 _mm512_setr_epi32(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15) };
    for (int k = 0; k < 3; ++k)
    {
        const __m512 add = _mm512_mul_ps(_mm512_permutexvar_ps(spreads[k], w), light[k]);
        if (partial)
            _mm512_mask_storeu_ps(pixel + 16 * k, lanes[k], _mm512_add_ps(_mm512_maskz_loadu_ps(lanes[k], pixel + 16 * k), add));
        else
            _mm512_storeu_ps(pixel + 16 * k, _mm512_add_ps(_mm512_loadu_ps(pixel + 16 * k), add));
    }
}

// A dot wider than sixteen columns, a row at a time over the box's grid of sixteen columns: every full group of
// the box, then the narrower last group (masked) where the row's chord reaches it. As for the narrower dots, the
// columns a row's chord would leave out lie at least half a pixel outside the dot and weigh nothing either way;
// every row takes the same full groups, so the loop's branches go the same way row after row (a chord's varying
// width made them mispredicted, which cost more than the extra lanes).
NIMBET_GLOW_DOT_512 void stampWide512(const Buffer& buffers, const Dot& dots)
{
    // Copies, so the rows need not read the fields again after each vector store (which may alias anything).
    const Buffer buffer = buffers;
    const Dot dot = dots;
    const __m512 wideLight[3] = { _mm512_setr_ps(dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr,
                                                 dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr),
                                  _mm512_setr_ps(dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg,
                                                 dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg),
                                  _mm512_setr_ps(dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb,
                                                 dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb) };
    const int loX = dot.loX, hiX = dot.hiX, loY = dot.loY, hiY = dot.hiY;
    distances(loX, hiX, dot.px, dot.r, buffer.columnD2);
    distances(loY, hiY, dot.py, dot.r, buffer.rowD2);

    const int width = hiX - loX + 1, groups = width / 16, rest = width % 16;
    const __mmask16 all = (__mmask16) 0xffff, restValid = (__mmask16) ((1u << rest) - 1u);
    const __mmask16 allLanes[3] = { all, all, all };
    const unsigned long long channels = (1ull << (3 * rest)) - 1ull;
    const __mmask16 restLanes[3] = { (__mmask16) channels, (__mmask16) (channels >> 16), (__mmask16) (channels >> 32) };
    const float* const dx2 = buffer.columnD2;
    alignas(32) int firsts[8], lasts[8];
    const __m256 centre = _mm256_set1_ps(dot.px), radius = _mm256_set1_ps(dot.r);
    for (int row = loY; row <= hiY; ++row)
    {
        const int k = (row - loY) & 7;
        if (k == 0)
        {
            // The chords of eight rows, as the eight-at-a-time path takes them.
            const __m256 half = _mm256_mul_ps(
                _mm256_sqrt_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_loadu_ps(buffer.rowD2 + (row - loY)))), radius);
            _mm256_store_si256(reinterpret_cast<__m256i*>(firsts),
                               _mm256_max_epi32(_mm256_sub_epi32(truncatedEight(_mm256_sub_ps(centre, half)), _mm256_set1_epi32(1)),
                                                _mm256_set1_epi32(loX)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(lasts),
                               _mm256_min_epi32(_mm256_add_epi32(truncatedEight(_mm256_add_ps(centre, half)), _mm256_set1_epi32(1)),
                                                _mm256_set1_epi32(hiX)));
        }
        const float dy2 = buffer.rowD2[row - loY];
        if (dy2 >= 1.0f)
            continue;
        const size_t at = (size_t) row * (size_t) buffer.width + (size_t) loX;
        // Rows whose chord lies wholly where the mask is one need no mask at all: the box's lanes past the chord
        // weigh nothing, whatever the mask there.
        const bool masked = firsts[k] < buffer.fullMin[row] || lasts[k] > buffer.fullMax[row];
        const float* maskAt = masked ? buffer.mask + at : nullptr;
        float* pixel = buffer.rgb + at * 3;
        const __m512 dy2s = _mm512_set1_ps(dy2);
        // The last, narrower group only where the chord reaches it.
        const int to = (lasts[k] - loX) / 16;
        for (int g = 0; g < groups; ++g)
            addBoxSixteen<false>(pixel + 48 * g, maskAt != nullptr ? maskAt + 16 * g : nullptr, dx2 + 16 * g, dy2s, all,
                                 allLanes, wideLight);
        if (to == groups)
            addBoxSixteen<true>(pixel + 48 * groups, maskAt != nullptr ? maskAt + 16 * groups : nullptr, dx2 + 16 * groups,
                                dy2s, restValid, restLanes, wideLight);
    }
}

// A dot nine to sixteen columns wide, its whole box a row at a time in 512-bit registers. As for the narrow dots,
// the columns a row's chord would leave out lie at least half a pixel outside the dot and weigh nothing either way;
// each lane takes the same steps as in addEight, and the lanes past the box are neither read nor written, so the
// buffer's end needs no care.
NIMBET_GLOW_DOT_512 void stampSixteen(const Buffer& buffers, const Dot& dots)
{
    // Copies, so the rows need not read the fields again after each vector store (which may alias anything).
    const Buffer buffer = buffers;
    const Dot dot = dots;
    const int loX = dot.loX, hiX = dot.hiX, loY = dot.loY, hiY = dot.hiY;
    const __m512 wideLight[3] = { _mm512_setr_ps(dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr,
                                                 dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr),
                                  _mm512_setr_ps(dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg,
                                                 dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg),
                                  _mm512_setr_ps(dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb,
                                                 dot.cr, dot.cg, dot.cb, dot.cr, dot.cg, dot.cb) };
    // The columns' squared distances stay in a register, with the same steps as distances() takes.
    const __m512 columns = _mm512_add_ps(_mm512_set1_ps((float) loX), _mm512_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f,
                                                                                      8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f));
    const __m512 dx = _mm512_div_ps(_mm512_sub_ps(_mm512_add_ps(columns, _mm512_set1_ps(0.5f)), _mm512_set1_ps(dot.px)),
                                    _mm512_set1_ps(dot.r));
    const __m512 dx2 = _mm512_mul_ps(dx, dx);
    distances(loY, hiY, dot.py, dot.r, buffer.rowD2);

    // The box's pixels, and their interleaved channels' lanes in each of the three registers a row takes.
    const int width = hiX - loX + 1;
    const __mmask16 valid = (__mmask16) ((1u << width) - 1u);
    const unsigned long long channels = (1ull << (3 * width)) - 1ull;
    const __mmask16 lanes[3] = { (__mmask16) channels, (__mmask16) (channels >> 16), (__mmask16) (channels >> 32) };
    const __m512i spreads[3] = { _mm512_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
                                 _mm512_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
                                 _mm512_setr_epi32(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15) };
    const __m512 one = _mm512_set1_ps(1.0f);
    for (int row = loY; row <= hiY; ++row)
    {
        const float dy2 = buffer.rowD2[row - loY];
        if (dy2 >= 1.0f)
            continue;
        const __m512 d2 = _mm512_add_ps(dx2, _mm512_set1_ps(dy2));
        __mmask16 inside = _mm512_mask_cmp_ps_mask(valid, d2, one, _CMP_LT_OQ);
        if (inside == 0)
            continue;
        const size_t at = (size_t) row * (size_t) buffer.width + (size_t) loX;
        const __m512 fall = _mm512_sub_ps(one, _mm512_sqrt_ps(d2));
        __m512 w;
        if (loX < buffer.fullMin[row] || hiX > buffer.fullMax[row])
        {
            const __m512 m = _mm512_maskz_loadu_ps(valid, buffer.mask + at);
            inside &= _mm512_cmp_ps_mask(m, _mm512_setzero_ps(), _CMP_GT_OQ);
            if (inside == 0)
                continue;
            w = _mm512_mul_ps(_mm512_mul_ps(m, fall), fall);
        }
        else
            w = _mm512_mul_ps(fall, fall); // where the mask is one, one times the fall is the fall itself
        w = _mm512_maskz_mov_ps(inside, w);
        float* pixel = buffer.rgb + at * 3;
        for (int k = 0; k < 3; ++k)
            _mm512_mask_storeu_ps(pixel + 16 * k, lanes[k],
                                  _mm512_add_ps(_mm512_maskz_loadu_ps(lanes[k], pixel + 16 * k),
                                                _mm512_mul_ps(_mm512_permutexvar_ps(spreads[k], w), wideLight[k])));
    }
}

// A particle's pair whose first dot is nine to sixteen columns wide and holds the second's box, both over the
// first's rows together in 512-bit registers: each pixel takes the first's light then the second's, with the
// same steps as stampSixteen takes for each, read and written once.
NIMBET_GLOW_DOT_512 void stampPairSixteen(const Buffer& buffers, const Dot& a, const Dot& b)
{
    constexpr int tallest = 24;
    const Buffer buffer = buffers;
    const int loX = a.loX, hiX = a.hiX, loY = a.loY, hiY = a.hiY;
    const int bLoX = b.loX, bHiX = b.hiX, bLoY = b.loY, bHiY = b.hiY;
    const __m512 lightA[3] = { _mm512_setr_ps(a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr),
                               _mm512_setr_ps(a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg),
                               _mm512_setr_ps(a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb, a.cr, a.cg, a.cb) };
    const __m512 lightB[3] = { _mm512_setr_ps(b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr),
                               _mm512_setr_ps(b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg),
                               _mm512_setr_ps(b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb, b.cr, b.cg, b.cb) };
    // Both dots' squared column distances over the first's box, with the same steps as distances() takes; the
    // second's columns outside its own box are pushed past its edge, so they add nothing, as there.
    const __m512 steps = _mm512_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f);
    const __m512 columns = _mm512_add_ps(_mm512_add_ps(_mm512_set1_ps((float) loX), steps), _mm512_set1_ps(0.5f));
    const __m512 dxA = _mm512_div_ps(_mm512_sub_ps(columns, _mm512_set1_ps(a.px)), _mm512_set1_ps(a.r));
    const __m512 dxB = _mm512_div_ps(_mm512_sub_ps(columns, _mm512_set1_ps(b.px)), _mm512_set1_ps(b.r));
    const int width = hiX - loX + 1;
    const __mmask16 validA = (__mmask16) ((1u << width) - 1u);
    const __mmask16 validB = (__mmask16) (((1u << (bHiX - loX + 1)) - 1u) & ~((1u << (bLoX - loX)) - 1u));
    const __m512 dxA2 = _mm512_mul_ps(dxA, dxA);
    const __m512 dxB2 = _mm512_mask_mul_ps(_mm512_set1_ps(2.0f), validB, dxB, dxB);
    alignas(32) float rowsA[tallest + 8], rowsB[tallest + 8];
    distances(loY, hiY, a.py, a.r, rowsA);
    distances(bLoY, bHiY, b.py, b.r, rowsB);

    const unsigned long long channels = (1ull << (3 * width)) - 1ull;
    const __mmask16 lanes[3] = { (__mmask16) channels, (__mmask16) (channels >> 16), (__mmask16) (channels >> 32) };
    const __m512i spreads[3] = { _mm512_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
                                 _mm512_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
                                 _mm512_setr_epi32(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15) };
    const __m512 one = _mm512_set1_ps(1.0f);
    for (int row = loY; row <= hiY; ++row)
    {
        const float dyA2 = rowsA[row - loY];
        const float dyB2 = row >= bLoY && row <= bHiY ? rowsB[row - bLoY] : 1.0f;
        if (dyA2 >= 1.0f && dyB2 >= 1.0f)
            continue;
        const __m512 d2A = _mm512_add_ps(dxA2, _mm512_set1_ps(dyA2)), d2B = _mm512_add_ps(dxB2, _mm512_set1_ps(dyB2));
        __mmask16 insideA = dyA2 < 1.0f ? _mm512_mask_cmp_ps_mask(validA, d2A, one, _CMP_LT_OQ) : (__mmask16) 0;
        __mmask16 insideB = dyB2 < 1.0f ? _mm512_cmp_ps_mask(d2B, one, _CMP_LT_OQ) : (__mmask16) 0;
        const size_t at = (size_t) row * (size_t) buffer.width + (size_t) loX;
        const bool masked = loX < buffer.fullMin[row] || hiX > buffer.fullMax[row];
        __m512 m = one;
        if (masked)
        {
            m = _mm512_maskz_loadu_ps(validA, buffer.mask + at);
            const __mmask16 lit = _mm512_cmp_ps_mask(m, _mm512_setzero_ps(), _CMP_GT_OQ);
            insideA &= lit;
            insideB &= lit;
        }
        if ((insideA | insideB) == 0)
            continue;
        const __m512 fallA = _mm512_sub_ps(one, _mm512_sqrt_ps(d2A)), fallB = _mm512_sub_ps(one, _mm512_sqrt_ps(d2B));
        // Where the mask is one, one times the fall is the fall itself, as addEight leaves it out there.
        const __m512 wA = _mm512_maskz_mov_ps(insideA, masked ? _mm512_mul_ps(_mm512_mul_ps(m, fallA), fallA) : _mm512_mul_ps(fallA, fallA));
        const __m512 wB = _mm512_maskz_mov_ps(insideB, masked ? _mm512_mul_ps(_mm512_mul_ps(m, fallB), fallB) : _mm512_mul_ps(fallB, fallB));
        float* pixel = buffer.rgb + at * 3;
        for (int k = 0; k < 3; ++k)
        {
            __m512 v = _mm512_maskz_loadu_ps(lanes[k], pixel + 16 * k);
            v = _mm512_add_ps(v, _mm512_mul_ps(_mm512_permutexvar_ps(spreads[k], wA), lightA[k]));
            v = _mm512_add_ps(v, _mm512_mul_ps(_mm512_permutexvar_ps(spreads[k], wB), lightB[k]));
            _mm512_mask_storeu_ps(pixel + 16 * k, lanes[k], v);
        }
    }
}

// A dot wider than eight columns, each row's chord eight pixels at a time.
__attribute__((target("avx2"))) void wideRows(const Buffer& buffers, const Dot& dots, const Light& light)
{
    // Copies, so the rows need not read the fields again after each vector store (which may alias anything).
    const Buffer buffer = buffers;
    const Dot dot = dots;
    distances(dot.loX, dot.hiX, dot.px, dot.r, buffer.columnD2);
    distances(dot.loY, dot.hiY, dot.py, dot.r, buffer.rowD2);

    const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    // Each row's chord of the dot, with a column to spare either side, worked out for eight rows at a time with
    // the same steps as one row at a time: half = sqrt(1 - dy2) * r, its ends truncated.
    alignas(32) int firsts[8], lasts[8];
    const __m256 centre = _mm256_set1_ps(dot.px), radius = _mm256_set1_ps(dot.r);
    for (int row = dot.loY; row <= dot.hiY; ++row)
    {
        const int k = (row - dot.loY) & 7;
        if (k == 0)
        {
            const __m256 half = _mm256_mul_ps(
                _mm256_sqrt_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_loadu_ps(buffer.rowD2 + (row - dot.loY)))), radius);
            _mm256_store_si256(reinterpret_cast<__m256i*>(firsts),
                               _mm256_max_epi32(_mm256_sub_epi32(truncatedEight(_mm256_sub_ps(centre, half)), _mm256_set1_epi32(1)),
                                                _mm256_set1_epi32(dot.loX)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(lasts),
                               _mm256_min_epi32(_mm256_add_epi32(truncatedEight(_mm256_add_ps(centre, half)), _mm256_set1_epi32(1)),
                                                _mm256_set1_epi32(dot.hiX)));
        }
        const float dy2 = buffer.rowD2[row - dot.loY];
        if (dy2 >= 1.0f)
            continue;
        const int first = firsts[k], last = lasts[k];
        const size_t rowStart = (size_t) row * (size_t) buffer.width;
        // Rows that lie wholly where the mask is one need no mask at all.
        const bool masked = first < buffer.fullMin[row] || last > buffer.fullMax[row];
        const float* maskRow = masked ? buffer.mask + rowStart : nullptr;
        float* rgbRow = buffer.rgb + rowStart * 3;
        const __m256 dy2s = _mm256_set1_ps(dy2);
        const float* dx2 = buffer.columnD2 - dot.loX;
        int col = first;
        for (; col + 7 <= last; col += 8)
            addEight<false>(rgbRow + (size_t) col * 3, maskRow != nullptr ? maskRow + col : nullptr,
                            _mm256_add_ps(_mm256_loadu_ps(dx2 + col), dy2s), all, light);
        if (col <= last)
        {
            const __m256 valid = firstLanes(last - col + 1);
            const __m256 d2 = _mm256_add_ps(_mm256_loadu_ps(dx2 + col), dy2s);
            if (rowStart + (size_t) col + 8 <= buffer.pixels)
                addEight<false>(rgbRow + (size_t) col * 3, maskRow != nullptr ? maskRow + col : nullptr, d2, valid, light);
            else
                addEight<true>(rgbRow + (size_t) col * 3, maskRow != nullptr ? maskRow + col : nullptr, d2, valid, light);
        }
    }
}

// The squared column distances of a dot no wider than eight columns, in one register, with the same steps as
// distances() takes.
__attribute__((target("avx2"), always_inline)) inline __m256 columnDistancesEight(const Dot& dot)
{
    const __m256 columns = _mm256_add_ps(_mm256_set1_ps((float) dot.loX), _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    const __m256 dx = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(columns, _mm256_set1_ps(0.5f)), _mm256_set1_ps(dot.px)),
                                    _mm256_set1_ps(dot.r));
    return _mm256_mul_ps(dx, dx);
}

// The rows of a dot no wider than eight columns (dx2: its columns' squared distances; rowD2: its rows', from its
// first row on), each taking the whole box: the columns the row's chord would leave out lie at least half a pixel
// outside the dot and weigh nothing either way. What the rows need is read into locals first: the vector stores
// may alias anything, so a field read through a reference would be read again after each of them.
__attribute__((target("avx2"), always_inline)) inline void narrowRows(const Buffer& buffer, const Dot& dot, __m256 dx2,
                                                                       const float* rowD2, const Light& light)
{
    const int loX = dot.loX, hiX = dot.hiX, loY = dot.loY, hiY = dot.hiY;
    float* const rgb = buffer.rgb;
    const float* const mask = buffer.mask;
    const int* const fullMin = buffer.fullMin;
    const int* const fullMax = buffer.fullMax;
    const size_t stride = (size_t) buffer.width, pixels = buffer.pixels;
    const __m256 valid = firstLanes(hiX - loX + 1);
    // Only a dot whose last row's group of eight passes the buffer's end needs the exact rows.
    const bool within = (size_t) hiY * stride + (size_t) loX + 8 <= pixels;
    for (int row = loY; row <= hiY; ++row)
    {
        const float dy2 = rowD2[row - loY];
        if (dy2 >= 1.0f)
            continue;
        const size_t rowStart = (size_t) row * stride;
        const bool masked = loX < fullMin[row] || hiX > fullMax[row];
        const float* maskAt = masked ? mask + rowStart + loX : nullptr;
        float* pixel = rgb + (rowStart + (size_t) loX) * 3;
        const __m256 d2 = _mm256_add_ps(dx2, _mm256_set1_ps(dy2));
        if (within || rowStart + (size_t) loX + 8 <= pixels)
            addEight<false>(pixel, maskAt, d2, valid, light);
        else
            addEight<true>(pixel, maskAt, d2, valid, light);
    }
}

// A dot no wider than eight columns (`light`: its light as lightOf lays it out), as stampAvx2 adds it, inlined
// into a caller that stamps many.
__attribute__((target("avx2"), always_inline)) inline void narrowDot(const Buffer& buffer, const Dot& dot, const Light& light)
{
    distances(dot.loY, dot.hiY, dot.py, dot.r, buffer.rowD2);
    narrowRows(buffer, dot, columnDistancesEight(dot), buffer.rowD2, light);
}
} // namespace

__attribute__((target("avx2"))) void stampAvx2(const Buffer& buffer, const Dot& dot)
{
    if (dot.hiX - dot.loX + 1 > 8 && scenePaths::wideRegisters())
    {
        if (dot.hiX - dot.loX + 1 > 16)
            stampWide512(buffer, dot);
        else
            stampSixteen(buffer, dot);
        return;
    }
    const Light light = lightOf(dot);
    const int width = dot.hiX - dot.loX + 1;

    if (width <= 8)
    {
        narrowDot(buffer, dot, light);
        return;
    }
    wideRows(buffer, dot, light);
}

__attribute__((target("avx2"))) void stampPairAvx2(const Buffer& buffer, const Dot& a, const Dot& b)
{
    constexpr int tallest = 16;
    const bool nested = b.loX >= a.loX && b.hiX <= a.hiX && b.loY >= a.loY && b.hiY <= a.hiY;
    if (nested && a.hiX - a.loX >= 8 && a.hiX - a.loX < 16 && a.hiY - a.loY < 24 && scenePaths::wideRegisters())
    {
        stampPairSixteen(buffer, a, b);
        return;
    }
    if (a.hiX - a.loX >= 8 || a.hiY - a.loY >= tallest || ! nested)
    {
        stampAvx2(buffer, a);
        stampAvx2(buffer, b);
        return;
    }
    const Light lightA = lightOf(a), lightB = lightOf(b);
    // Locals, so the rows need not read the fields again after each vector store (which may alias anything).
    const int loX = a.loX, hiX = a.hiX, loY = a.loY, hiY = a.hiY;
    float* const rgb = buffer.rgb;
    const float* const mask = buffer.mask;
    const int* const fullMin = buffer.fullMin;
    const int* const fullMax = buffer.fullMax;
    const size_t stride = (size_t) buffer.width, pixels = buffer.pixels;

    // Both dots' squared column distances over the first's box, with the same steps as distances() takes; the
    // second's columns outside its own box are pushed past its edge, so they add nothing, as there.
    const __m256 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 columns = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps((float) loX), steps), _mm256_set1_ps(0.5f));
    const __m256 dxA = _mm256_div_ps(_mm256_sub_ps(columns, _mm256_set1_ps(a.px)), _mm256_set1_ps(a.r));
    const __m256 dxB = _mm256_div_ps(_mm256_sub_ps(columns, _mm256_set1_ps(b.px)), _mm256_set1_ps(b.r));
    const __m256 validA = firstLanes(hiX - loX + 1);
    const __m256 validB = _mm256_and_ps(firstLanes(b.hiX - loX + 1),
                                        _mm256_cmp_ps(steps, _mm256_set1_ps((float) (b.loX - loX)), _CMP_GE_OQ));
    const __m256 dxA2 = _mm256_mul_ps(dxA, dxA);
    const __m256 dxB2 = _mm256_blendv_ps(_mm256_set1_ps(2.0f), _mm256_mul_ps(dxB, dxB), validB);
    alignas(32) float rowsA[tallest + 8], rowsB[tallest + 8];
    distances(loY, hiY, a.py, a.r, rowsA);
    distances(b.loY, b.hiY, b.py, b.r, rowsB);

    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256i spreads[3] = { _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                                 _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7) };
    for (int row = loY; row <= hiY; ++row)
    {
        const float dyA2 = rowsA[row - loY];
        const float dyB2 = row >= b.loY && row <= b.hiY ? rowsB[row - b.loY] : 1.0f;
        if (dyA2 >= 1.0f && dyB2 >= 1.0f)
            continue;
        const size_t at = (size_t) row * stride + (size_t) loX;
        const bool masked = loX < fullMin[row] || hiX > fullMax[row];
        __m256 insideA = dyA2 < 1.0f ? _mm256_and_ps(_mm256_cmp_ps(_mm256_add_ps(dxA2, _mm256_set1_ps(dyA2)), one, _CMP_LT_OQ), validA)
                                     : zero;
        __m256 insideB = dyB2 < 1.0f ? _mm256_cmp_ps(_mm256_add_ps(dxB2, _mm256_set1_ps(dyB2)), one, _CMP_LT_OQ) : zero;
        const bool exact = at + 8 > pixels;
        __m256 m = one;
        if (masked)
        {
            m = exact ? _mm256_maskload_ps(mask + at, _mm256_castps_si256(validA)) : _mm256_loadu_ps(mask + at);
            const __m256 lit = _mm256_cmp_ps(m, zero, _CMP_GT_OQ);
            insideA = _mm256_and_ps(insideA, lit);
            insideB = _mm256_and_ps(insideB, lit);
        }
        if (_mm256_movemask_ps(_mm256_or_ps(insideA, insideB)) == 0)
            continue;
        const __m256 fallA = _mm256_sub_ps(one, _mm256_sqrt_ps(_mm256_add_ps(dxA2, _mm256_set1_ps(dyA2))));
        const __m256 fallB = _mm256_sub_ps(one, _mm256_sqrt_ps(_mm256_add_ps(dxB2, _mm256_set1_ps(dyB2))));
        // Where the mask is one, one times the fall is the fall itself, as addEight leaves it out there.
        const __m256 wA = _mm256_and_ps(masked ? _mm256_mul_ps(_mm256_mul_ps(m, fallA), fallA) : _mm256_mul_ps(fallA, fallA), insideA);
        const __m256 wB = _mm256_and_ps(masked ? _mm256_mul_ps(_mm256_mul_ps(m, fallB), fallB) : _mm256_mul_ps(fallB, fallB), insideB);
        float* pixel = rgb + at * 3;
        for (int k = 0; k < 3; ++k)
        {
            const __m256i lanes = _mm256_permutevar8x32_epi32(_mm256_castps_si256(validA), spreads[k]);
            __m256 v = exact ? _mm256_maskload_ps(pixel + 8 * k, lanes) : _mm256_loadu_ps(pixel + 8 * k);
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_permutevar8x32_ps(wA, spreads[k]), lightA.lane[k]));
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_permutevar8x32_ps(wB, spreads[k]), lightB.lane[k]));
            if (exact)
                _mm256_maskstore_ps(pixel + 8 * k, lanes, v);
            else
                _mm256_storeu_ps(pixel + 8 * k, v);
        }
    }
}

__attribute__((target("avx2"))) void stampSmallRunAvx2(const Buffer& buffers, const Dot* dots, int count)
{
    // A copy, so the rows need not read the fields again after each vector store (which may alias anything).
    const Buffer buffer = buffers;
    const __m256 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f), halfPixel = _mm256_set1_ps(0.5f);
    alignas(32) float rows[8];
    for (int k = 0; k < count; ++k)
    {
        const Dot& dot = dots[k];
        if (dot.hiX - dot.loX + 1 > 8 || dot.hiY - dot.loY >= 8)
        {
            stampAvx2(buffer, dot);
            continue;
        }
        // The rows' squared distances in one register, with the same steps as distances() takes.
        const __m256 dy = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps((float) dot.loY), steps), halfPixel),
                                                      _mm256_set1_ps(dot.py)),
                                        _mm256_set1_ps(dot.r));
        _mm256_store_ps(rows, _mm256_mul_ps(dy, dy));
        narrowRows(buffer, dot, columnDistancesEight(dot), rows, lightOf(dot));
    }
}

__attribute__((target("avx2"))) void stampRunAvx2(const Buffer& buffers, const Dot* dots, int count)
{
    // The narrow dots (a ray's sparks and trail) go through the loop here rather than a call each, so what they
    // share (the buffer, the kernel's constants) is set up once for the run.
    const Buffer buffer = buffers;
    for (int k = 0; k < count; ++k)
    {
        const Dot& dot = dots[k];
        if (dot.hiX - dot.loX + 1 <= 8)
            narrowDot(buffer, dot, lightOf(dot));
        else
            stampAvx2(buffer, dot);
    }
}
} // namespace NimbetUI::glowDot
#endif
