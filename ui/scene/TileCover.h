// Covers boxes with a few rectangles of whole tiles.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace NimbetUI::tileCover
{
// Covers the boxes, within a w x h area from the origin, with squares of `tile` pixels, joined into few
// rectangles that do not overlap (runs of squares along a row, stacked while the rows below have the same
// run), and adds them to `area`.
void cover(const std::vector<juce::Rectangle<int>>& boxes, int w, int h, int tile, juce::RectangleList<int>& area);

// The same from the squares already marked: `marked` holds a flag per square, row by row, for the
// (w + tile - 1) / tile columns and (h + tile - 1) / tile rows of squares.
void join(const std::vector<char>& marked, int w, int h, int tile, juce::RectangleList<int>& area);
} // namespace NimbetUI::tileCover
