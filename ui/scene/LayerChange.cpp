// What a glow layer's drawn pixels changed since the last frame, as view rectangles to repaint.
#include "LayerChange.h"

#include "HeroGeometry.h"

#include <algorithm>
#include <cstring>

namespace NimbetUI
{
juce::Rectangle<int> LayerChange::viewArea(int x0, int y0, int x1, int y1) const
{
    // Two layer pixels more each way: a device pixel's sample reads its neighbours, and the composite's
    // edge smoothing reaches as far.
    const float left = area.getX() + heroGeometry::centreX, top = area.getY() + heroGeometry::centreY;
    return juce::Rectangle<float>::leftTopRightBottom((float) (x0 - 2) / scale + left, (float) (y0 - 2) / scale + top,
                                                      (float) (x1 + 3) / scale + left, (float) (y1 + 3) / scale + top)
        .getSmallestIntegerContainer()
        .expanded(1);
}

void LayerChange::track(const GlowLayer& layer, std::vector<juce::Rectangle<int>>& boxes)
{
    const bool valid = layer.image.isValid() && layer.scale > 0.0f;
    const int w = valid ? layer.image.getWidth() : 0, h = valid ? layer.image.getHeight() : 0;
    if (w != width || h != height || layer.scale != scale || layer.area != area)
    {
        // A new picture: what was drawn goes, what is lit now comes, each as a whole.
        if (! shownBox.isEmpty())
            boxes.push_back(viewArea(shownBox.minX, shownBox.minY, shownBox.maxX, shownBox.maxY));
        width = w;
        height = h;
        scale = layer.scale;
        area = layer.area;
        shown.assign((size_t) w * (size_t) h, 0u);
        shownBox = {};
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
    changed.assign((size_t) columns * (size_t) (lastRow - firstRow + 1), 0);

    const juce::Image::BitmapData pixels(layer.image, juce::Image::BitmapData::readOnly);
    for (int y = both.minY; y <= both.maxY; ++y)
    {
        auto* kept = shown.data() + (size_t) y * (size_t) w;
        const auto* line = reinterpret_cast<const juce::uint32*>(pixels.getLinePointer(y));
        const bool lit = ! now.isEmpty() && y >= now.minY && y <= now.maxY;
        char* marks = changed.data() + (size_t) (y / cell - firstRow) * (size_t) columns;
        // Most rows of a steady glow are unchanged: one comparison passes them, when the kept row is lit
        // over the same columns.
        if (lit && now.minX == both.minX && now.maxX == both.maxX
            && std::memcmp(kept + both.minX, line + both.minX, (size_t) (both.maxX - both.minX + 1) * sizeof(juce::uint32)) == 0)
            continue;
        for (int x0 = both.minX; x0 <= both.maxX;)
        {
            // One cell's part of the row at a time, cut where the lit box starts and ends.
            int x1 = std::min(both.maxX, (x0 / cell + 1) * cell - 1);
            const bool inside = lit && x0 >= now.minX && x0 <= now.maxX;
            if (lit && x0 < now.minX)
                x1 = std::min(x1, now.minX - 1);
            else if (inside)
                x1 = std::min(x1, now.maxX);
            const size_t bytes = (size_t) (x1 - x0 + 1) * sizeof(juce::uint32);
            if (inside)
            {
                if (std::memcmp(kept + x0, line + x0, bytes) != 0)
                {
                    std::memcpy(kept + x0, line + x0, bytes);
                    marks[x0 / cell - firstColumn] = 1;
                }
            }
            else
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
    shownBox = now;

    // Runs of changed cells along a row become one box each.
    for (int r = firstRow; r <= lastRow; ++r)
    {
        const char* marks = changed.data() + (size_t) (r - firstRow) * (size_t) columns;
        for (int c = 0; c < columns;)
        {
            if (! marks[c])
            {
                ++c;
                continue;
            }
            const int start = c;
            while (c < columns && marks[c])
                ++c;
            boxes.push_back(viewArea((start + firstColumn) * cell, r * cell,
                                     std::min((c + firstColumn) * cell - 1, w - 1), std::min(r * cell + cell - 1, h - 1)));
        }
    }
}
} // namespace NimbetUI
