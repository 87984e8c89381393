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
    if (destArea.isEmpty() || source.width <= 0 || source.height <= 0 || source.pixelFormat != juce::Image::ARGB
        || dest.pixelFormat != juce::Image::ARGB)
        return;

    fillTaps(columns, destArea.getX(), destArea.getWidth(), xAxis, source.width);
    fillTaps(rows, destArea.getY(), destArea.getHeight(), yAxis, source.height);

    // Each source row is smoothed across once and kept while the destination rows that need it pass by.
    int upperRow = -1, lowerRow = -1;
    for (int j = 0; j < destArea.getHeight(); ++j)
    {
        const auto& row = rows[(size_t) j];
        if (row.lo != upperRow)
        {
            if (row.lo == lowerRow)
                std::swap(upper, lower), std::swap(upperRow, lowerRow);
            else
                smoothRow(source, row.lo, upper), upperRow = row.lo;
        }
        if (row.hi != lowerRow)
            smoothRow(source, row.hi, lower), lowerRow = row.hi;

        auto* out = reinterpret_cast<juce::uint32*>(dest.getPixelPointer(destArea.getX(), destArea.getY() + j));
        const std::uint64_t wb = row.weight, wt = 256 - wb;
        const auto* top = upper.data();
        const auto* bottom = lower.data();
        for (int i = 0; i < destArea.getWidth(); ++i)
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
}
} // namespace NimbetUI
