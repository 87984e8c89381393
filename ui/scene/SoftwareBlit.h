// Draws an image whose pixels are the device's straight into a software-rendered context, in SIMD rows.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace NimbetUI::softwareBlit
{
// Draws `image` as g.drawImageTransformed(image, transform) does when the transform lands its pixels one to
// one on the device's: the same pixels blended with the same arithmetic through the same clip, only several
// pixels at a time instead of the context's one-at-a-time loop. Returns false, having drawn nothing, where it
// cannot (another kind of context, a transform that resamples, a translucent fill colour, a format other than
// ARGB, or the plain paths chosen), so the caller draws through the context.
bool draw(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform);

// Makes row y (0-based) of an image that exists only a row at a time and returns its first pixel; the row
// stays valid until the next call.
using RowMaker = std::function<const juce::uint32*(int y)>;

// The same for an image of `size` pixels that is never made whole: each row the clip reaches is made once,
// in increasing order, and blended at once, so rows the clip hides are never made. Returns false, having
// made no row, where draw would.
bool drawRows(juce::Graphics& g, juce::Point<int> size, const juce::AffineTransform& transform, const RowMaker& makeRow);

// Blends pixels x..x + count - 1 of row y of such an image straight over `dest` (its pixel x), as blending the
// made row's pixels whole would; false where it cannot, having blended nothing, so the row is made instead.
using RowBlender = std::function<bool(int y, int x, int count, juce::uint32* dest)>;

// drawRows, where the clip covers whole pixels (rectangles), first offering each covered run of a row to
// `blendDirect`, and making the row only for the runs it turns down.
bool drawRows(juce::Graphics& g, juce::Point<int> size, const juce::AffineTransform& transform, const RowMaker& makeRow,
              const RowBlender& blendDirect);

// A lit pixel of an image drawn by drawSparse: its column and its value, kept side by side so a draw reads
// them in one pass instead of fetching each from the image's scattered rows.
struct LitPixel
{
    int column;
    juce::uint32 value;
};

// Draws `image` as draw(g, image, transform) does, where every pixel of it is clear but those listed: row y's
// lit pixels are lit[rowStarts[y]] .. lit[rowStarts[y + 1] - 1] (rowStarts holds height + 1 entries), each
// holding the image's own value. A clear pixel blended leaves the one under it as it is, so only the listed
// ones are blended, each where the clip's rectangles hold it. Returns false, having drawn nothing, where draw
// would or where the clip is not made of rectangles.
bool drawSparse(juce::Graphics& g, const juce::Image& image, const std::vector<int>& rowStarts,
                const std::vector<LitPixel>& lit, const juce::AffineTransform& transform);

// Premultiplied source-over of `count` pixels of `source` onto `dest`, each source pixel first weighted by
// `level` / 256 (256: the whole pixel), with the graphics context's own rounding.
void blendRow(juce::uint32* dest, const juce::uint32* source, int count, juce::uint32 level);

// The same, one pixel at a time: the reference the vector rows must match.
void blendRowPlain(juce::uint32* dest, const juce::uint32* source, int count, juce::uint32 level);

// One pixel blended as blendRowPlain blends it over a clear pixel: `source` weighted by `level` / 256 (at most
// 256). Over nothing there is nothing to keep or hold to 255, so only the weighting is left.
inline juce::uint32 overClear(juce::uint32 source, juce::uint32 level)
{
    const juce::uint32 rb = ((level * (source & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    const juce::uint32 ag = ((level * ((source >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}
} // namespace NimbetUI::softwareBlit
