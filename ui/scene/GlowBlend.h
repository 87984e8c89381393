// Bilinear resampling of a premultiplied ARGB image blended over another one, for the scene's glow layers.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace NimbetUI
{
// Draws a source image into a destination of another resolution with bilinear smoothing and
// source-over blending, without going through a graphics context's general transformed-image path.
class GlowBlend
{
public:
    // How one axis of the destination maps onto the source: destination pixel i (its centre) samples the
    // source at position start + i * step, in source pixels whose centres lie at whole numbers.
    struct Axis
    {
        float start = 0.0f;
        float step = 1.0f;
    };

    // Blends `source`, resampled through the two axes, over the pixels of `destArea` in `dest`. Sample
    // positions outside the source take its nearest edge pixel.
    void blend(const juce::Image::BitmapData& source, const juce::Image::BitmapData& dest,
               juce::Rectangle<int> destArea, Axis xAxis, Axis yAxis);

    // The same blend a row at a time, for a destination that is not one image: begin() prepares the blend of
    // `source` over `destArea` (false: nothing to blend), then blendRow(j, out) blends row j of the area over
    // the pixels from `out` on. `source` must stay alive meanwhile; rows are cheapest in increasing order.
    // With `litMin` and `litMax` (one entry per source row: the first and last column of the row that may be
    // lit; first > last for a clear row), every pixel outside those columns must be clear, and the vector
    // paths then smooth and blend only the columns that reach them. The plain path reads every pixel.
    bool begin(const juce::Image::BitmapData& source, juce::Rectangle<int> destArea, Axis xAxis, Axis yAxis,
               const int* litMin = nullptr, const int* litMax = nullptr);
    void blendRow(int j, juce::uint32* out);
    // Row j blended over a clear row, written into every pixel from `out` on: the row's own pixels, whatever
    // `out` held before.
    void writeRow(int j, juce::uint32* out);
    // Columns from..from + count - 1 of row j blended over the pixels from `out` on, the same pixels blendRow
    // gives those columns. False, having blended nothing, on the plain path, which blends whole rows only.
    bool blendRowPart(int j, int from, int count, juce::uint32* out);
    // Whether blendRowPart blends (every path but the plain one).
    bool blendsParts() const { return path != Path::plain; }
    // The columns first..end - 1 of row j outside which its blend leaves every pixel as it is: those whose
    // taps reach the lit spans of the row's source rows (the whole row without spans, or on the plain path).
    std::pair<int, int> litColumns(int j);

private:
    struct Tap
    {
        int lo, hi;
        juce::uint32 weight; // of `hi`, 0..256
    };

    // One source row smoothed across at every destination column, as the two channel pairs of a pixel
    // weighted by 256.
    struct Smoothed
    {
        std::uint64_t even, odd;
    };

    // A range of destination columns, first to end (exclusive).
    struct Reach
    {
        int first, end;
    };

    // The destination columns whose taps reach the lit span of `sourceRow` (all of them without spans),
    // found once per source row and kept until the next begin().
    Reach reachOf(int sourceRow);
    Reach findReach(int sourceRow) const;

    static void fillTaps(std::vector<Tap>& taps, int first, int count, Axis axis, int size);
    void smoothRow(const juce::Image::BitmapData& source, int row, std::vector<Smoothed>& into) const;
    void blendRowPlain(int j, juce::uint32* out);

    // The vector paths keep the same sums as 16-bit channels side by side (a smoothed channel is at most
    // 255 * 256), so every step is the plain path's integer arithmetic, lane by lane.
    // With `clear`, `out` is taken as clear and only written.
    // Only columns window.first..window.end - 1 are blended (with `clear`, the window must be the whole
    // row), into the pixels from `out` on.
    template <bool clear>
    void blendRowVector(int j, juce::uint32* out, Reach window);

    // Whether the taps pick whole source pixels (every weight zero) and the columns side by side, so a row is
    // a source row itself, blended as it is.
    bool copiesPixels() const;

    enum class Path
    {
        plain,
        narrow,
        wide,
        copy // the taps land one to one: each row is the source's, blended without smoothing
    };
    Path path = Path::plain;

    // What the taps, weights, groups and column counts are worked out from: while a blend's are the last
    // one's, those tables are the same and kept (a scene's layers are mostly drawn through the same geometry
    // frame after frame).
    struct Geometry
    {
        int sourceWidth = 0, sourceHeight = 0;
        juce::Rectangle<int> destArea;
        Axis xAxis, yAxis;
        int chosen = -1; // the vector path the tables were made for (-1: none made)
        bool operator==(const Geometry& other) const;
    };
    Geometry made;
    // Makes the tables for `geometry` and picks the path.
    void makeTables(const Geometry& geometry);
    const juce::Image::BitmapData* sourceData = nullptr;
    int width = 0;
    int upperRow = -1, lowerRow = -1; // the source rows smoothed into the upper and lower sums
    Reach upperReach { 0, 0 }, lowerReach { 0, 0 }; // where those sums may be non-zero
    const int* spanMin = nullptr;
    const int* spanMax = nullptr;
    std::vector<Reach> reaches; // per source row, where reachKnown
    std::vector<std::uint8_t> reachKnown;
    // Per source column s (0..source width): how many destination columns have their upper tap before s,
    // and how many their lower tap at s or before.
    std::vector<int> hiBelow, loUpTo;

    std::vector<Tap> columns, rows;
    std::vector<Smoothed> upper, lower;
    std::vector<std::uint16_t> leftWeights, rightWeights; // each column's two weights, four times over
    std::vector<std::uint16_t> upperChannels, lowerChannels;
    std::vector<int> columnLo, columnHi;
    // For each four columns whose eight taps lie within eight pixels of one another: the first of those
    // pixels, and where each tap (the four lower, then the four upper) sits among them; -1 where they do not.
    std::vector<int> groupBase;
    std::vector<std::int32_t> groupPicks;
};
} // namespace NimbetUI
