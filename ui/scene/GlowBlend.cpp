// Bilinear resampling of a premultiplied ARGB image blended over another one, for the scene's glow layers.
#include "GlowBlend.h"

#include <cmath>
#include <cstdint>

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

void GlowBlend::blend(const juce::Image::BitmapData& source, const juce::Image::BitmapData& dest,
                      juce::Rectangle<int> destArea, Axis xAxis, Axis yAxis)
{
    destArea = destArea.getIntersection({ dest.width, dest.height });
    if (destArea.isEmpty() || source.width <= 0 || source.height <= 0 || source.pixelFormat != juce::Image::ARGB
        || dest.pixelFormat != juce::Image::ARGB)
        return;

    fillTaps(columns, destArea.getX(), destArea.getWidth(), xAxis, source.width);
    fillTaps(rows, destArea.getY(), destArea.getHeight(), yAxis, source.height);

    for (int j = 0; j < destArea.getHeight(); ++j)
    {
        const auto& row = rows[(size_t) j];
        const auto* top = reinterpret_cast<const juce::uint32*>(source.getLinePointer(row.lo));
        const auto* bottom = reinterpret_cast<const juce::uint32*>(source.getLinePointer(row.hi));
        auto* out = reinterpret_cast<juce::uint32*>(dest.getPixelPointer(destArea.getX(), destArea.getY() + j));
        const juce::uint32 wy = row.weight;

        for (int i = 0; i < destArea.getWidth(); ++i)
        {
            const auto& column = columns[(size_t) i];
            const juce::uint32 p00 = top[column.lo], p10 = top[column.hi];
            const juce::uint32 p01 = bottom[column.lo], p11 = bottom[column.hi];
            if ((p00 | p10 | p01 | p11) == 0)
                continue;

            const juce::uint32 wx = column.weight;
            const std::uint64_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy);
            const std::uint64_t w01 = (256 - wx) * wy, w11 = wx * wy;
            const std::uint64_t even = evenLanes(p00) * w00 + evenLanes(p10) * w10 + evenLanes(p01) * w01
                                       + evenLanes(p11) * w11;
            const std::uint64_t odd = oddLanes(p00) * w00 + oddLanes(p10) * w10 + oddLanes(p01) * w01
                                      + oddLanes(p11) * w11;
            const juce::uint32 sample = packLanes(even, odd);
            if (sample != 0)
                out[i] = over(sample, out[i]);
        }
    }
}
} // namespace NimbetUI
