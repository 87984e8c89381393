// What a glow layer's drawn pixels changed since the last frame, as view rectangles to repaint.
#include "LayerChange.h"

#include "HeroGeometry.h"
#include "ScenePaths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace NimbetUI
{
namespace
{
// The view pixels between view coordinates left..right and top..bottom, and one more each way.
juce::Rectangle<int> container(float left, float top, float right, float bottom)
{
    return juce::Rectangle<float>::leftTopRightBottom(left, top, right, bottom).getSmallestIntegerContainer().expanded(1);
}
} // namespace

juce::Rectangle<int> LayerChange::viewArea(int x0, int y0, int x1, int y1) const
{
    // Two layer pixels more each way: a device pixel's sample reads its neighbours, and the composite's
    // edge smoothing reaches as far.
    const float left = area.getX() + heroGeometry::centreX, top = area.getY() + heroGeometry::centreY;
    return container((float) (x0 - 2) / scale + left, (float) (y0 - 2) / scale + top, (float) (x1 + 3) / scale + left,
                     (float) (y1 + 3) / scale + top);
}

juce::Rectangle<int> LayerChange::cellsViewArea(int c0, int r0, int c1, int r1, bool plain) const
{
    if (plain)
        return viewArea(c0 * cell, r0 * cell, std::min((c1 + 1) * cell - 1, width - 1), std::min((r1 + 1) * cell - 1, height - 1));
    return container(columnNear[(size_t) c0], rowNear[(size_t) r0], columnFar[(size_t) c1], rowFar[(size_t) r1]);
}

std::pair<int, int> LayerChange::columnReach(int column, bool plain) const
{
    if (plain)
    {
        const auto reach = viewArea(column * cell, 0, column * cell + cell - 1, 0);
        return { reach.getX(), reach.getRight() };
    }
    return { columnReachX[(size_t) column], columnReachRight[(size_t) column] };
}

std::pair<int, int> LayerChange::rowReach(int row, bool plain) const
{
    if (plain)
    {
        const auto reach = viewArea(0, row * cell, 0, row * cell + cell - 1);
        return { reach.getY(), reach.getBottom() };
    }
    return { rowReachY[(size_t) row], rowReachBottom[(size_t) row] };
}

void LayerChange::makeCellEdges()
{
    // The same sums viewArea does, once per geometry rather than for every cell of every frame.
    const float left = area.getX() + heroGeometry::centreX, top = area.getY() + heroGeometry::centreY;
    const auto edges = [this](float origin, int pixels, std::vector<float>& nearEdge, std::vector<float>& farEdge,
                              std::vector<int>& reachStart, std::vector<int>& reachEnd) {
        const int count = (pixels + cell - 1) / cell;
        nearEdge.resize((size_t) count);
        farEdge.resize((size_t) count);
        reachStart.resize((size_t) count);
        reachEnd.resize((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            const int first = i * cell, last = first + cell - 1;
            nearEdge[(size_t) i] = (float) (first - 2) / scale + origin;
            farEdge[(size_t) i] = (float) (std::min(last, pixels - 1) + 3) / scale + origin;
            const auto reach = container(nearEdge[(size_t) i], 0.0f, (float) (last + 3) / scale + origin, 0.0f);
            reachStart[(size_t) i] = reach.getX();
            reachEnd[(size_t) i] = reach.getRight();
        }
    };
    edges(left, width, columnNear, columnFar, columnReachX, columnReachRight);
    edges(top, height, rowNear, rowFar, rowReachY, rowReachBottom);
    reachesRise = true;
    for (const auto* reaches : { &columnReachX, &columnReachRight, &rowReachY, &rowReachBottom })
        reachesRise = reachesRise && std::is_sorted(reaches->begin(), reaches->end());
}

void LayerChange::compareRowPlain(juce::uint32* kept, const juce::uint32* line, Span lit, Span both, const char* states, char* marks, int firstColumn)
{
    for (int x0 = both.minX; x0 <= both.maxX;)
    {
        // One cell's part of the row at a time, cut where the lit box starts and ends.
        int x1 = std::min(both.maxX, (x0 / cell + 1) * cell - 1);
        const bool inside = ! lit.isEmpty() && x0 >= lit.minX && x0 <= lit.maxX;
        if (! lit.isEmpty() && x0 < lit.minX)
            x1 = std::min(x1, lit.minX - 1);
        else if (inside)
            x1 = std::min(x1, lit.maxX);
        const size_t bytes = (size_t) (x1 - x0 + 1) * sizeof(juce::uint32);
        const bool compared = states[x0 / cell - firstColumn] == compare;
        if (compared && inside)
        {
            if (std::memcmp(kept + x0, line + x0, bytes) != 0)
            {
                std::memcpy(kept + x0, line + x0, bytes);
                marks[x0 / cell - firstColumn] = 1;
            }
        }
        else if (compared && ! inside)
        {
            for (int x = x0; x <= x1; ++x)
                if (kept[x] != 0)
                {
                    std::fill(kept + x, kept + x1 + 1, 0u);
                    marks[x0 / cell - firstColumn] = 1;
                    break;
                }
        }
        x0 = x1 + 1;
    }
}

void LayerChange::compareWithKept(const GlowLayer& layer, Span now, Span both, int firstColumn, int firstRow, int columns,
                                  int rows)
{
    const int w = width, h = height;
    const juce::Image::BitmapData pixels(layer.image, juce::Image::BitmapData::readOnly);
    for (int y = both.minY; y <= both.maxY; ++y)
    {
        auto* kept = shown.data() + (size_t) y * (size_t) w;
        const auto* line = reinterpret_cast<const juce::uint32*>(pixels.getLinePointer(y));
        const bool lit = ! now.isEmpty() && y >= now.minY && y <= now.maxY;
        char* marks = changed.data() + (size_t) (y / cell - firstRow) * (size_t) columns;
        const char* state = states.data() + (size_t) (y / cell - firstRow) * (size_t) columns;
        // Most rows of a steady glow are unchanged: one comparison passes them, when the kept row is lit
        // over the same columns and every cell of it is compared.
        if (lit && ! rowStates[(size_t) (y / cell - firstRow)] && now.minX == both.minX && now.maxX == both.maxX
            && std::memcmp(kept + both.minX, line + both.minX, (size_t) (both.maxX - both.minX + 1) * sizeof(juce::uint32)) == 0)
            continue;
        compareRowPlain(kept, line, lit ? now : Span {}, both, state, marks, firstColumn);
    }

    // A stale cell takes all its pixels afresh (the lit ones, clear elsewhere) and is reported.
    for (int row = 0; row < rows; ++row)
    {
        if (! rowStates[(size_t) row])
            continue;
        for (int c = 0; c < columns; ++c)
        {
            if (states[(size_t) row * (size_t) columns + (size_t) c] != resync)
                continue;
            changed[(size_t) row * (size_t) columns + (size_t) c] = 1;
            const int x0 = (c + firstColumn) * cell, x1 = std::min(x0 + cell, w) - 1;
            const int y0 = (row + firstRow) * cell, y1 = std::min(y0 + cell, h) - 1;
            for (int y = y0; y <= y1; ++y)
            {
                auto* kept = shown.data() + (size_t) y * (size_t) w;
                const auto* line = reinterpret_cast<const juce::uint32*>(pixels.getLinePointer(y));
                const bool lit = ! now.isEmpty() && y >= now.minY && y <= now.maxY;
                for (int x = x0; x <= x1; ++x)
                    kept[x] = lit && x >= now.minX && x <= now.maxX ? line[x] : 0u;
            }
        }
    }
}

void LayerChange::track(const GlowLayer& layer, std::vector<juce::Rectangle<int>>& boxes,
                        const std::vector<juce::Rectangle<int>>& covered)
{
    static_assert(cell == GlowLayer::changeCell, "the cells compared are the ones the conversion notes");
    const bool valid = layer.image.isValid() && layer.scale > 0.0f;
    const int w = valid ? layer.image.getWidth() : 0, h = valid ? layer.image.getHeight() : 0;
    // Cells the conversion noted after `seen` changed since the last call.
    const juce::uint32 seen = seenConversions;
    seenConversions = layer.conversions;
    if (w != width || h != height || layer.scale != scale || layer.area != area || layer.pictures != seenPictures)
    {
        // A new picture: what was drawn goes, what is lit now comes, each as a whole.
        if (! shownBox.isEmpty())
            boxes.push_back(viewArea(shownBox.minX, shownBox.minY, shownBox.maxX, shownBox.maxY));
        width = w;
        height = h;
        scale = layer.scale;
        area = layer.area;
        shown.assign((size_t) w * (size_t) h, 0u);
        gridColumns = (w + cell - 1) / cell;
        stale.assign((size_t) gridColumns * (size_t) ((h + cell - 1) / cell), 0);
        busyFrames = 0;
        shownBox = {};
        shownKept = true;
        seenPictures = layer.pictures;
        makeCellEdges();
    }
    if (! valid)
        return;

    // The composite's box: the last conversion's touched box and two pixels round it.
    const auto& box = layer.lastDirty;
    Span now;
    if (! box.isEmpty())
        now = { std::max(box.minX - 2, 0), std::max(box.minY - 2, 0), std::min(box.maxX + 2, w - 1),
                std::min(box.maxY + 2, h - 1) };
    Span both = now;
    if (both.isEmpty())
        both = shownBox;
    else if (! shownBox.isEmpty())
        both = { std::min(now.minX, shownBox.minX), std::min(now.minY, shownBox.minY),
                 std::max(now.maxX, shownBox.maxX), std::max(now.maxY, shownBox.maxY) };
    if (both.isEmpty())
        return;

    const int firstColumn = both.minX / cell, lastColumn = both.maxX / cell;
    const int firstRow = both.minY / cell, lastRow = both.maxY / cell;
    const int columns = lastColumn - firstColumn + 1;
    const int rows = lastRow - firstRow + 1;

    // The plain path sums the cells' view edges afresh rather than reading the kept ones.
    const bool plain = scenePaths::vector() == scenePaths::Vector::plain;
    if (busyFrames > 0)
    {
        // Most of the box changed at the last comparison: for a few frames the box is reported whole without
        // comparing, its cells left stale, then it is taken afresh and compared again.
        --busyFrames;
        for (int row = firstRow; row <= lastRow; ++row)
            std::fill_n(stale.begin() + (std::ptrdiff_t) ((size_t) row * (size_t) gridColumns + (size_t) firstColumn), columns, 1);
        boxes.push_back(cellsViewArea(firstColumn, firstRow, lastColumn, lastRow, plain));
        shownBox = now;
        return;
    }
    changed.assign((size_t) columns * (size_t) rows, 0);
    states.assign((size_t) columns * (size_t) rows, compare);
    rowStates.assign((size_t) rows, 0);

    // A cell whose reach the view repaints anyway is not compared: it is left stale, and copied whole and
    // reported once it is outside what is repainted anyway.
    for (const auto& r : covered)
    {
        if (r.isEmpty())
            continue;
        int c0 = columns, c1 = -1, r0 = rows, r1 = -1;
        if (! plain && reachesRise)
        {
            // The reaches rise with the column (and row): the cells inside are those from the first whose
            // reach starts inside to the last whose reach ends inside.
            const auto spanOf = [](const std::vector<int>& starts, const std::vector<int>& ends, int first, int count, int from,
                                   int to, int& lo, int& hi) {
                const auto s = starts.begin() + first, e = ends.begin() + first;
                lo = (int) (std::lower_bound(s, s + count, from) - s);
                hi = (int) (std::upper_bound(e, e + count, to) - e) - 1;
            };
            spanOf(columnReachX, columnReachRight, firstColumn, columns, r.getX(), r.getRight(), c0, c1);
            if (c0 <= c1)
                spanOf(rowReachY, rowReachBottom, firstRow, rows, r.getY(), r.getBottom(), r0, r1);
        }
        else
        {
            for (int c = 0; c < columns; ++c)
            {
                const auto [from, to] = columnReach(c + firstColumn, plain);
                if (from >= r.getX() && to <= r.getRight())
                {
                    c0 = std::min(c0, c);
                    c1 = c;
                }
            }
            for (int row = 0; row < rows && c0 <= c1; ++row)
            {
                const auto [from, to] = rowReach(row + firstRow, plain);
                if (from >= r.getY() && to <= r.getBottom())
                {
                    r0 = std::min(r0, row);
                    r1 = row;
                }
            }
        }
        if (c0 > c1)
            continue;
        for (int row = r0; row <= r1; ++row)
        {
            std::fill_n(states.begin() + (std::ptrdiff_t) ((size_t) row * (size_t) columns + (size_t) c0), c1 - c0 + 1, skipped);
            rowStates[(size_t) row] = 1;
        }
    }
    const bool noted = ! plain && layer.changeColumns == gridColumns
                       && layer.cellChange.size() == stale.size() + 1;
    if (! noted && ! shownKept)
    {
        // The copy was left behind while the notes were read: every cell takes it afresh before comparing.
        std::fill(stale.begin(), stale.end(), 1);
        shownKept = true;
    }
    // The share of compared cells found changed says whether comparing is worth it at the next frames.
    int compared = 0, differing = 0;
    if (noted)
    {
        // The conversion's notes say which cells changed; stale ones are reported as they are. The copy is
        // not kept meanwhile. One pass per row: a skipped cell turns stale, a stale one is taken afresh and
        // reported, a compared one is reported where the notes say it changed.
        shownKept = false;
        for (int row = 0; row < rows; ++row)
        {
            char* flags = stale.data() + (size_t) (row + firstRow) * (size_t) gridColumns + (size_t) firstColumn;
            char* state = states.data() + (size_t) row * (size_t) columns;
            const auto* notes = layer.cellChange.data() + (size_t) (row + firstRow) * (size_t) gridColumns + (size_t) firstColumn;
            char* marks = changed.data() + (size_t) row * (size_t) columns;
            if (! rowStates[(size_t) row] && std::memchr(flags, 1, (size_t) columns) == nullptr)
            {
                // No cell of the row skipped or stale (the usual case): the notes alone.
                int found = 0;
                for (int c = 0; c < columns; ++c)
                {
                    marks[c] = (char) (notes[c] > seen);
                    found += marks[c];
                }
                compared += columns;
                differing += found;
                continue;
            }
            for (int c = 0; c < columns; ++c)
            {
                if (state[c] == skipped)
                    flags[c] = 1;
                else if (flags[c])
                {
                    state[c] = resync;
                    flags[c] = 0;
                    rowStates[(size_t) row] = 1;
                    marks[c] = 1;
                }
                else
                {
                    const bool differs = notes[c] > seen;
                    marks[c] = (char) differs;
                    ++compared;
                    differing += differs;
                }
            }
        }
    }
    else
    {
        for (int row = 0; row < rows; ++row)
        {
            char* flags = stale.data() + (size_t) (row + firstRow) * (size_t) gridColumns + (size_t) firstColumn;
            char* state = states.data() + (size_t) row * (size_t) columns;
            for (int c = 0; c < columns; ++c)
            {
                if (state[c] == skipped)
                    flags[c] = 1;
                else if (flags[c])
                {
                    state[c] = resync;
                    flags[c] = 0;
                    rowStates[(size_t) row] = 1;
                }
            }
        }
        compareWithKept(layer, now, both, firstColumn, firstRow, columns, rows);
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i] == compare)
            {
                ++compared;
                differing += changed[i] != 0;
            }
    }
    shownBox = now;

    if (compared >= busyCells && differing * 4 > compared * 3)
        busyFrames = busyRun;

    // Runs of changed cells along a row become one box each.
    for (int r = firstRow; r <= lastRow; ++r)
    {
        const char* marks = changed.data() + (size_t) (r - firstRow) * (size_t) columns;
        for (int c = 0; c < columns;)
        {
            std::uint64_t eight = 0;
            if (c + 8 <= columns)
                std::memcpy(&eight, marks + c, sizeof eight);
            if (c + 8 <= columns && eight == 0)
            {
                c += 8;
                continue;
            }
            if (! marks[c])
            {
                ++c;
                continue;
            }
            const int start = c;
            while (c < columns && marks[c])
                ++c;
            boxes.push_back(cellsViewArea(start + firstColumn, r, c - 1 + firstColumn, r, plain));
        }
    }
}
} // namespace NimbetUI
