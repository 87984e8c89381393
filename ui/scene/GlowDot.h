// A whole soft dot added into a glow layer's light in one call, eight columns at a time with AVX2.
#pragma once

#include <cstddef>

namespace NimbetUI::glowDot
{
// The light a dot is added into: interleaved rgb floats, the clip's mask (all ones without a clip) with each
// row's columns where it is exactly one, and room for one dot's squared column and row distances (each with
// eight spare floats past the widest and tallest dot).
struct Buffer
{
    float* rgb;
    const float* mask;
    const int* fullMin;
    const int* fullMax;
    int width;
    size_t pixels;
    float* columnD2;
    float* rowD2;
};

// One dot in pixels: its centre and radius, its box already clipped to the buffer, and its light per channel.
struct Dot
{
    float px, py, r;
    int loX, loY, hiX, hiY;
    float cr, cg, cb;
};

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define NIMBET_GLOW_DOT_AVX2 1
// Adds the dot's light with the same single-precision steps as the plain per-pixel loop, so each pixel's sum
// is bit for bit the one that loop forms. Only for a processor with AVX2.
void stampAvx2(const Buffer& buffer, const Dot& dot);

// Adds dots[0..count) one after the other, as that many stampAvx2 calls would.
void stampRunAvx2(const Buffer& buffer, const Dot* dots, int count);

// Adds dots[0..count) one after the other, as that many stampAvx2 calls would; made for runs of small dots (a
// glint's, particles' trails), whose boxes of at most eight by eight pixels each take one pass of their rows with
// the columns' and rows' distances in registers, without a call per dot.
void stampSmallRunAvx2(const Buffer& buffer, const Dot* dots, int count);

// Adds `first` then `second`, as two stampAvx2 calls would; where the first is a narrow dot (as a particle's
// is) whose box holds the second's, both go over its rows together, each pixel read and written once.
void stampPairAvx2(const Buffer& buffer, const Dot& first, const Dot& second);
#endif
} // namespace NimbetUI::glowDot
