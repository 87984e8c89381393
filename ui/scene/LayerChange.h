// What a glow layer's drawn pixels changed since the last frame, as view rectangles to repaint.
#pragma once

#include "GlowLayer.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace NimbetUI
{
// The glow composite draws a layer's image inside the box its last conversion touched (and two pixels
// round it), nothing outside; the image is clear outside that box anyway. Once a frame a LayerChange finds
// the cells whose drawn pixels differ from the last frame's: only those need repainting, however large the
// touched box is. The conversion notes the cells where it wrote a different value, so the fast path reads
// those notes; the plain one keeps a copy of the drawn pixels and compares the new ones with it. The view
// pixels a cell can reach through the composite's smoothing and resampling are reported, so a repaint of
// them redraws every pixel the change can move.
class LayerChange
{
public:
    // Adds to `boxes` the view pixels (the scene view's coordinates) where what the composite draws of
    // `layer` now can differ from what it drew at the last call, and keeps the new pixels. Cells whose
    // reach lies inside one of `covered` (view pixels this frame repaints anyway) are not compared.
    void track(const GlowLayer& layer, std::vector<juce::Rectangle<int>>& boxes,
               const std::vector<juce::Rectangle<int>>& covered = {});

    // The side of the square cells compared, in layer pixels.
    static constexpr int cell = 8;
    // When more than three quarters of at least `busyCells` compared cells changed, the next `busyRun` frames
    // report the layer's box whole without comparing.
    static constexpr int busyCells = 64;
    static constexpr int busyRun = 6;

private:
    struct Span
    {
        int minX = 0, minY = 0, maxX = -1, maxY = -1;
        bool isEmpty() const { return minX > maxX || minY > maxY; }
    };

    // The view pixels layer pixels x0..x1, y0..y1 (inclusive) can reach, with the smoothing's margin.
    juce::Rectangle<int> viewArea(int x0, int y0, int x1, int y1) const;
    // The same for whole cells: columns c0..c1 and rows r0..r1 of the grid, cut at the layer's edge; from
    // the kept edges, or `plain`, summed afresh (the reference the kept edges must match).
    juce::Rectangle<int> cellsViewArea(int c0, int r0, int c1, int r1, bool plain) const;
    // The first and the past-the-end view column a grid column's whole cell reaches, and the same for rows.
    std::pair<int, int> columnReach(int column, bool plain) const;
    std::pair<int, int> rowReach(int row, bool plain) const;
    // Works out the cells' view edges for the present geometry.
    void makeCellEdges();

    // What a cell of this frame's box does: compared, not compared (repainted anyway) or taken afresh
    // (it was not compared at an earlier frame, so what it keeps is not what was drawn).
    enum : char
    {
        compare = 0,
        skipped = 1,
        resync = 2
    };

    // One row's cells of `both`: where the cell's state is `compare`, compares the kept pixels with `line`
    // where `lit` (empty: nowhere) and with clear elsewhere, marks the cells that differ (states[0] and
    // marks[0] are column `firstColumn`) and keeps the new pixels. The reference the conversion's notes
    // must match.
    static void compareRowPlain(juce::uint32* kept, const juce::uint32* line, Span lit, Span both, const char* states, char* marks,
                                int firstColumn);

    // The plain comparison of this frame's cells of `both` (the composite's box `now` and the last one's) with
    // the kept pixels: marks the cells that differ, takes stale ones afresh and keeps the new pixels.
    void compareWithKept(const GlowLayer& layer, Span now, Span both, int firstColumn, int firstRow, int columns, int rows);

    std::vector<juce::uint32> shown; // what was drawn, at the layer's pixels; clear outside `shownBox`
    std::vector<char> changed, states, rowStates;
    std::vector<char> stale; // per cell of the whole layer: what it keeps is not what was drawn
    int width = 0, height = 0, gridColumns = 0;
    int busyFrames = 0; // frames left that report the box whole
    // The layer's conversion and picture counts at the last call: its cells noted later changed since.
    juce::uint32 seenConversions = 0, seenPictures = 0;
    // Whether `shown` holds what was drawn wherever a cell is not stale (the notes leave it behind).
    bool shownKept = true;
    float scale = 0.0f;
    juce::Rectangle<float> area;
    Span shownBox;
    // Per column and row of the grid: the view coordinates of the cell's near and far edges as viewArea works
    // them out (the near edge two pixels before the cell, the far one three past its last pixel inside the
    // layer), and the whole view pixels the cell reaches, uncut by the layer's edge, for the covered test.
    std::vector<float> columnNear, columnFar, rowNear, rowFar;
    std::vector<int> columnReachX, columnReachRight, rowReachY, rowReachBottom;
    bool reachesRise = false; // whether each of those never falls from one cell to the next
};
} // namespace NimbetUI
