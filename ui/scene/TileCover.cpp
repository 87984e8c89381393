// Covers boxes with a few rectangles of whole tiles.
#include "TileCover.h"

#include <algorithm>

namespace NimbetUI::tileCover
{
// Turns boxes into few non-overlapping rectangles in two passes: the boxes first become flags on a
// grid of squares, then the flagged squares are gathered into runs along each row and stacked
// downwards. Overlapping or duplicate boxes just set the same flags again. `tile` must be above
// zero, since both passes divide by it.
void cover(const std::vector<juce::Rectangle<int>>& boxes, int w, int h, int tile, juce::RectangleList<int>& area)
{
    const int columns = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
    if (columns <= 0 || rows <= 0)
        return;
    std::vector<char> marked((size_t) (columns * rows), 0);
    const juce::Rectangle<int> view(0, 0, w, h);
    for (const auto& box : boxes)
    {
        const auto inside = box.getIntersection(view);
        if (inside.isEmpty())
            continue;
        // Right and bottom are exclusive, hence the - 1: with tile 16, a box ending at 32 stops at
        // square 1.
        for (int r = inside.getY() / tile; r <= (inside.getBottom() - 1) / tile; ++r)
            for (int c = inside.getX() / tile; c <= (inside.getRight() - 1) / tile; ++c)
                marked[(size_t) (r * columns + c)] = 1;
    }
    join(marked, w, h, tile, area);
}

void join(const std::vector<char>& marked, int w, int h, int tile, juce::RectangleList<int>& area)
{
    const int columns = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
    if (columns <= 0 || rows <= 0 || marked.size() < (size_t) (columns * rows))
        return;
    const juce::Rectangle<int> view(0, 0, w, h);

    struct Run
    {
        int first, end, top, bottom; // squares [first, end) on rows [top, bottom)
    };
    std::vector<Run> open, next;
    const auto close = [&](const Run& run) {
        // Edge squares can reach past the view: with w 40 and tile 16, the third column spans 32
        // to 48 and is cut to 40.
        area.addWithoutMerging(juce::Rectangle<int>::leftTopRightBottom(run.first * tile, run.top * tile, run.end * tile,
                                                                        run.bottom * tile)
                                   .getIntersection(view));
    };
    // The extra pass at r == rows finds no runs, so it closes those still open at the last row.
    for (int r = 0; r <= rows; ++r)
    {
        next.clear();
        for (int c = 0; r < rows && c < columns;)
        {
            if (! marked[(size_t) (r * columns + c)])
            {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && marked[(size_t) (r * columns + c)])
                ++c;
            next.push_back({ first, c, r, r + 1 });
        }
        for (const auto& run : open)
        {
            // Only an identical span continues a rectangle; a wider or narrower one starts afresh.
            auto same = std::find_if(next.begin(), next.end(),
                                     [&](const Run& n) { return n.first == run.first && n.end == run.end; });
            if (same != next.end())
                same->top = run.top;
            else
                close(run);
        }
        std::swap(open, next);
    }
}
} // namespace NimbetUI::tileCover
