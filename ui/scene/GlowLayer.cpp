// The glow layer's set-up, soft dots, polar tables and its tone-mapped, dithered conversion into an image.
#include "GlowLayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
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

    dirty = { untouchedMin, untouchedMin, untouchedMax, untouchedMax };
    lastDirty = { 0, 0, -1, -1 };
    rowMin.assign((size_t) height, untouchedMin);
    rowMax.assign((size_t) height, untouchedMax);
    lastRowMin.assign((size_t) height, untouchedMin);
    lastRowMax.assign((size_t) height, untouchedMax);

    polarRadius.clear();
    polarBin.clear();
    cacheA.clear();
    cacheB.clear();
    cacheC.clear();
    cacheKey = -1.0f;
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

void GlowLayer::stamp(float x, float y, float radius, SceneRGB colour, float alpha)
{
    if (! (radius > 0.0f) || ! (alpha > 0.0005f))
        return;
    if (! std::isfinite(x) || ! std::isfinite(y) || ! std::isfinite(radius) || ! std::isfinite(alpha))
        return;
    if (width <= 0 || height <= 0)
        return;

    const float r = std::max(radius * scale, 0.7f);
    const float px = (x - area.getX()) * scale, py = (y - area.getY()) * scale;
    const int loX = std::max(truncated(px - r), 0), loY = std::max(truncated(py - r), 0);
    const int hiX = std::min(truncated(px + r) + 1, width - 1), hiY = std::min(truncated(py + r) + 1, height - 1);
    if (loX > hiX || loY > hiY)
        return;

    dirty.minX = std::min(dirty.minX, loX);
    dirty.minY = std::min(dirty.minY, loY);
    dirty.maxX = std::max(dirty.maxX, hiX);
    dirty.maxY = std::max(dirty.maxY, hiY);
    for (int row = loY; row <= hiY; ++row)
    {
        rowMin[(size_t) row] = std::min(rowMin[(size_t) row], loX);
        rowMax[(size_t) row] = std::max(rowMax[(size_t) row], hiX);
    }

    const float cr = colour.red * alpha / 255.0f, cg = colour.green * alpha / 255.0f, cb = colour.blue * alpha / 255.0f;
    for (int row = loY; row <= hiY; ++row)
    {
        const float dy = ((float) row + 0.5f - py) / r;
        if (dy * dy >= 1.0f)
            continue;
        const float half = std::sqrt(1.0f - dy * dy) * r;
        const int first = std::max(truncated(px - half) - 1, loX);
        const int last = std::min(truncated(px + half) + 1, hiX);
        const size_t rowStart = (size_t) row * (size_t) width;
        int col = first;
#if defined(__SSE2__)
        // Four columns at a time with the same single-precision steps as below, so the light is bit for bit
        // the one the plain loop adds; only the weights are computed side by side.
        const __m128 centre = _mm_set1_ps(px), radiusV = _mm_set1_ps(r), dy2 = _mm_set1_ps(dy * dy);
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), halfPixel = _mm_set1_ps(0.5f);
        for (; col + 3 <= last; col += 4)
        {
            const __m128 columns = _mm_cvtepi32_ps(_mm_setr_epi32(col, col + 1, col + 2, col + 3));
            const __m128 dx = _mm_div_ps(_mm_sub_ps(_mm_add_ps(columns, halfPixel), centre), radiusV);
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), dy2);
            const __m128 m = _mm_loadu_ps(mask.data() + rowStart + (size_t) col);
            const __m128 inside = _mm_and_ps(_mm_cmplt_ps(d2, one), _mm_cmpgt_ps(m, zero));
            const int lanes = _mm_movemask_ps(inside);
            if (lanes == 0)
                continue;
            const __m128 fall = _mm_sub_ps(one, _mm_sqrt_ps(d2));
            alignas(16) float weights[4];
            _mm_store_ps(weights, _mm_mul_ps(_mm_mul_ps(m, fall), fall));
            for (int k = 0; k < 4; ++k)
                if ((lanes >> k) & 1)
                {
                    float* pixel = rgb.data() + (rowStart + (size_t) (col + k)) * 3;
                    pixel[0] += weights[k] * cr;
                    pixel[1] += weights[k] * cg;
                    pixel[2] += weights[k] * cb;
                }
        }
#endif
        for (; col <= last; ++col)
        {
            const float dx = ((float) col + 0.5f - px) / r;
            const float d2 = dx * dx + dy * dy;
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
    *pixel = ((juce::uint32) alphaByte << 24) | ((juce::uint32) red << 16) | ((juce::uint32) green << 8)
             | (juce::uint32) blue;

    value[0] *= persistence;
    value[1] *= persistence;
    value[2] *= persistence;
}

void GlowLayer::toImage()
{
    juce::ScopedNoDenormals noDenormals;
    if (width <= 0 || height <= 0)
        return;

    if (persistence > 0.0f)
    {
        dirty = { 0, 0, width - 1, height - 1 };
        std::fill(rowMin.begin(), rowMin.end(), 0);
        std::fill(rowMax.begin(), rowMax.end(), width - 1);
    }

    // This frame's spans joined with the last frame's, so what was lit then and is dark now is rewritten.
    const Box region { std::max(0, std::min(dirty.minX, lastDirty.minX)), std::max(0, std::min(dirty.minY, lastDirty.minY)),
                       std::min(width - 1, std::max(dirty.maxX, lastDirty.maxX)),
                       std::min(height - 1, std::max(dirty.maxY, lastDirty.maxY)) };
    if (! region.isEmpty())
    {
        juce::Image::BitmapData pixels(image, region.minX, region.minY, region.maxX - region.minX + 1,
                                       region.maxY - region.minY + 1, juce::Image::BitmapData::writeOnly);
        for (int y = region.minY; y <= region.maxY; ++y)
        {
            const int first = std::max(std::min(rowMin[(size_t) y], lastRowMin[(size_t) y]), region.minX);
            const int last = std::min(std::max(rowMax[(size_t) y], lastRowMax[(size_t) y]), region.maxX);
            for (int x = first; x <= last; ++x)
                convertPixel(x, y, reinterpret_cast<juce::uint32*>(pixels.getPixelPointer(x - region.minX,
                                                                                          y - region.minY)));
        }
    }

    lastDirty = dirty;
    dirty = { untouchedMin, untouchedMin, untouchedMax, untouchedMax };
    std::swap(rowMin, lastRowMin);
    std::swap(rowMax, lastRowMax);
    std::fill(rowMin.begin(), rowMin.end(), untouchedMin);
    std::fill(rowMax.begin(), rowMax.end(), untouchedMax);
}
} // namespace NimbetUI
