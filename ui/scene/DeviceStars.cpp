// The star image resampled once to the device's own pixels, so any clip draws the same star pixels.
#include "DeviceStars.h"

#include "RunSteps.h"
#include "ScenePaths.h"
#include "SoftwareBlit.h"
#include "SoftwareRendererState.h"
#include "TileCover.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace NimbetUI
{
namespace
{
using State = SoftwareRendererState;

// Tiles of device pixels the lit pixels are copied in: few pieces, each cut from the image once.
constexpr int tile = 16;

// The runs the renderer's edge table hands its image fill, row by row, with the blend level of each (256:
// the whole pixel), as its transformed image fill takes them.
struct RunCollector
{
    std::vector<std::vector<DeviceStars::Run>>& rows;
    int top, extraAlpha;
    std::vector<DeviceStars::Run>* row = nullptr;

    void setEdgeTableYPos(int y)
    {
        row = y >= top && y - top < (int) rows.size() ? &rows[(size_t) (y - top)] : nullptr;
    }
    void add(int x, int width, juce::uint32 level)
    {
        if (row != nullptr && width > 0)
            row->push_back({ x, width, level });
    }
    void handleEdgeTablePixel(int x, int level) { add(x, 1, (juce::uint32) ((level * extraAlpha) >> 8)); }
    void handleEdgeTablePixelFull(int x) { add(x, 1, (juce::uint32) extraAlpha); }
    void handleEdgeTableLine(int x, int width, int level)
    {
        level = (level * extraAlpha) >> 8;
        add(x, width, level < 0xfe ? (juce::uint32) level : 256u);
    }
    void handleEdgeTableLineFull(int x, int width) { handleEdgeTableLine(x, width, 255); }
};

// For each image column (or row) the device columns reading it, [first, end), from the device columns'
// image columns (-1: none), which never fall along the row.
void invert(const int* read, int count, int size, int* first, int* end)
{
    std::fill(first, first + size, 0);
    std::fill(end, end + size, 0);
    for (int i = 0; i < count; ++i)
    {
        const int c = read[i];
        if (c < 0)
            continue;
        if (end[c] == 0)
            first[c] = i;
        end[c] = i + 1;
    }
}
} // namespace

void DeviceStars::layOut(const juce::Image& image, const juce::AffineTransform& t, juce::Rectangle<int> deviceArea)
{
    laidOut = true;
    made = false;
    madeWith = t;
    madeFrom = { image.getWidth(), image.getHeight() };
    const int w = deviceArea.getWidth(), h = deviceArea.getHeight();
    if (! onDevice.isValid() || onDevice.getWidth() != w || onDevice.getHeight() != h)
    {
        shownOnDevice.clear();
        onDevice = w > 0 && h > 0 ? juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType()) : juce::Image();
    }
    placed = deviceArea;
    if (! onDevice.isValid())
    {
        shownOnDevice.clear();
        return;
    }

    // The runs of a whole paint of the area: the area's clip met with the image's bounds, as the renderer
    // meets them. Rows with the same runs (nearly all) share one pattern of image columns and levels.
    runRows.resize((size_t) h);
    for (auto& r : runRows)
        r.clear();
    {
        const State::BaseRegionType::Ptr whole = new State::RectangleListRegionType(deviceArea);
        juce::Path bounds;
        bounds.addRectangle(image.getBounds());
        const auto clipped = whole->clipToPath(bounds, t);
        if (const auto* table = dynamic_cast<const State::EdgeTableRegionType*>(clipped.get()))
        {
            RunCollector collector { runRows, deviceArea.getY(), 256 };
            table->edgeTable.iterate(collector);
        }
    }
    const auto inverse = t.inverted();
    const int maxX = madeFrom.x - 1, maxY = madeFrom.y - 1;
    rowPattern.resize((size_t) h);
    patterns.clear();
    for (int j = 0; j < h; ++j)
    {
        const auto& runs = runRows[(size_t) j];
        int found = -1;
        for (int p = (int) patterns.size(); --p >= 0 && found < 0;)
            if (runRows[(size_t) patterns[(size_t) p]] == runs)
                found = p;
        if (found < 0)
        {
            found = (int) patterns.size();
            patterns.push_back(j);
        }
        rowPattern[(size_t) j] = found;
    }
    // Per pattern, the image column each device column reads (-1: none) and its level, stepping along each
    // run as the renderer's interpolator does; and per image column the device columns reading it.
    const auto count = patterns.size();
    columns.assign(count * (size_t) w, -1);
    levels.assign(count * (size_t) w, 0);
    firstX.resize(count * (size_t) madeFrom.x);
    endX.resize(count * (size_t) madeFrom.x);
    for (size_t p = 0; p < count; ++p)
    {
        for (const auto& run : runRows[(size_t) patterns[p]])
        {
            float x1 = (float) run.x, y1 = (float) deviceArea.getY();
            float x2 = (float) (run.x + run.width), y2 = y1;
            inverse.transformPoints(x1, y1, x2, y2);
            const RunSteps steps((int) (x1 * 256.0f), (int) (x2 * 256.0f), run.width);
            for (int k = 0; k < run.width; ++k)
            {
                const int i = run.x + k - deviceArea.getX();
                if (i < 0 || i >= w)
                    continue;
                columns[p * (size_t) w + (size_t) i] = std::clamp(steps.column(k), 0, maxX);
                levels[p * (size_t) w + (size_t) i] = run.level;
            }
        }
        invert(columns.data() + p * (size_t) w, w, madeFrom.x, firstX.data() + p * (size_t) madeFrom.x,
               endX.data() + p * (size_t) madeFrom.x);
    }
    // Along a run the row stays the one its first pixel reads.
    rows.resize((size_t) h);
    for (int j = 0; j < h; ++j)
    {
        float x1 = (float) deviceArea.getX(), y1 = (float) (deviceArea.getY() + j);
        float x2 = x1 + 1.0f, y2 = y1;
        inverse.transformPoints(x1, y1, x2, y2);
        rows[(size_t) j] = std::clamp(((int) (y1 * 256.0f)) >> 8, 0, maxY);
    }
    rowFirst.resize((size_t) madeFrom.y);
    rowEnd.resize((size_t) madeFrom.y);
    invert(rows.data(), h, madeFrom.y, rowFirst.data(), rowEnd.data());
}

void DeviceStars::fill(const juce::Image& image, const std::vector<int>& lit)
{
    made = true;
    shown = false;
    pieces.clear();
    piecesMade = false;
    litRowStarts.clear();
    litPixels.clear();
    litOnDevice.clear();
    if (! onDevice.isValid())
        return;
    const int w = onDevice.getWidth(), h = onDevice.getHeight();
    const int tileColumns = (w + tile - 1) / tile;
    tileMarks.assign((size_t) (tileColumns * ((h + tile - 1) / tile)), 0);

    const juce::Image::BitmapData source(image, juce::Image::BitmapData::readOnly);
    // A device pixel holds its image pixel as the renderer blends it over a clear pixel, at its level. Each
    // device pixel reads one image pixel, so it is set once.
    const auto set = [&](int x, int y, juce::uint32 pixel) {
        if (pixel == 0)
            return;
        litOnDevice.push_back({ y * w + x, y, pixel });
        // x and y are never negative: an unsigned division is a plain shift.
        tileMarks[(size_t) ((unsigned) y / tile) * (size_t) tileColumns + (unsigned) x / tile] = 1;
    };
    if (scenePaths::vector() == scenePaths::Vector::plain)
    {
        // Every device pixel reads its image pixel: the reference for the visit of the lit ones only.
        for (int y = 0; y < h; ++y)
        {
            const size_t p = (size_t) rowPattern[(size_t) y];
            for (int x = 0; x < w; ++x)
            {
                const int c = columns[p * (size_t) w + (size_t) x];
                const auto* value = reinterpret_cast<const juce::uint32*>(source.getPixelPointer(std::max(c, 0), rows[(size_t) y]));
                if (c >= 0 && *value != 0)
                {
                    juce::uint32 pixel = 0;
                    softwareBlit::blendRowPlain(&pixel, value, 1, levels[p * (size_t) w + (size_t) x]);
                    set(x, y, pixel);
                }
            }
        }
    }
    else
    {
        // A clear image pixel leaves its device pixels clear: only the lit ones are visited.
        const int size = madeFrom.x * madeFrom.y;
        for (const int index : lit)
        {
            if (index < 0 || index >= size)
                continue;
            const int r = index / madeFrom.x, c = index % madeFrom.x;
            const auto* value = reinterpret_cast<const juce::uint32*>(source.getPixelPointer(c, r));
            if (*value == 0)
                continue;
            for (int y = rowFirst[(size_t) r]; y < rowEnd[(size_t) r]; ++y)
            {
                const size_t p = (size_t) rowPattern[(size_t) y];
                const size_t at = p * (size_t) madeFrom.x + (size_t) c;
                for (int x = firstX[at]; x < endX[at]; ++x)
                    set(x, y, softwareBlit::overClear(*value, levels[p * (size_t) w + (size_t) x]));
            }
        }
    }
    // The lit pixels by rows (their order within a row does not matter: each is blended on its own).
    litRowStarts.assign((size_t) h + 1, 0);
    for (const auto& pixel : litOnDevice)
        ++litRowStarts[(size_t) pixel.row + 1];
    for (int y = 0; y < h; ++y)
        litRowStarts[(size_t) y + 1] += litRowStarts[(size_t) y];
    litPixels.resize(litOnDevice.size());
    thread_local std::vector<int> next;
    next.assign(litRowStarts.begin(), litRowStarts.end() - 1);
    for (const auto& pixel : litOnDevice)
        litPixels[(size_t) next[(size_t) pixel.row]++] = { pixel.index - pixel.row * w, pixel.value };
}

void DeviceStars::show()
{
    if (shown || ! onDevice.isValid())
        return;
    shown = true;
    const int w = onDevice.getWidth();
    const juce::Image::BitmapData dest(onDevice, juce::Image::BitmapData::readWrite);
    for (const int index : shownOnDevice)
        *reinterpret_cast<juce::uint32*>(dest.getPixelPointer(index % w, index / w)) = 0;
    shownOnDevice.clear();
    for (const auto& pixel : litOnDevice)
    {
        shownOnDevice.push_back(pixel.index);
        *reinterpret_cast<juce::uint32*>(dest.getPixelPointer(pixel.index % w, pixel.row)) = pixel.value;
    }
}

bool DeviceStars::draw(juce::Graphics& g, const juce::Image& image, const std::vector<int>& lit,
                       const juce::AffineTransform& toView, juce::Rectangle<int> area)
{
    auto* const state = softwareRendererState(g);
    if (state == nullptr || ! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return false;
    const auto& transform = state->transform;
    const auto t = transform.getTransformWith(toView);
    if (t.mat01 != 0.0f || t.mat10 != 0.0f || ! (t.mat00 > 0.0f) || ! (t.mat11 > 0.0f)
        || State::isOnlyTranslationAllowingError(t, 0.002f))
        return false;
    if (state->clip == nullptr)
        return true; // nothing of the context shows

    // The area in device pixels as the context clips to it.
    const auto device = transform.isOnlyTranslated ? juce::AffineTransform::translation(transform.offset.toFloat())
                                                   : transform.complexTransform;
    const auto deviceArea = transform.isOnlyTranslated ? area + transform.offset : area.transformedBy(device);
    // A window paints each repaint into an image of its own size, so the device's origin moves by whole
    // pixels from one paint to the next: the resampled image, and the way it is laid out over the device's
    // pixels, move with it rather than being made again, and the stars keep the very pixels they had.
    const float dx = t.getTranslationX() - madeWith.getTranslationX(), dy = t.getTranslationY() - madeWith.getTranslationY();
    const juce::Point<int> shift { juce::roundToInt(dx), juce::roundToInt(dy) };
    const bool moved = laidOut && t.mat00 == madeWith.mat00 && t.mat11 == madeWith.mat11
                       && std::abs(dx - (float) shift.x) < 1.0e-3f && std::abs(dy - (float) shift.y) < 1.0e-3f
                       && deviceArea == placed + shift && madeFrom == juce::Point<int>(image.getWidth(), image.getHeight());
    if (moved)
    {
        madeWith = madeWith.translated((float) shift.x, (float) shift.y);
        placed = deviceArea;
    }
    else
        layOut(image, t, deviceArea);
    if (! made)
        fill(image, lit);
    if (! onDevice.isValid())
        return true;

    const juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    const auto toUser = device.inverted();
    const auto at = [&](juce::Point<int> p) {
        return juce::AffineTransform::translation((float) (placed.getX() + p.x), (float) (placed.getY() + p.y))
            .followedBy(toUser);
    };
    if (scenePaths::clipStars() && scenePaths::vector() != scenePaths::Vector::plain)
    {
        // Only the lit pixels, where the clip is made of rectangles; otherwise the tiles holding them.
        if (softwareBlit::drawSparse(g, onDevice, litRowStarts, litPixels, at({})))
            return true;
        show();
        if (! piecesMade)
        {
            tileCover::join(tileMarks, onDevice.getWidth(), onDevice.getHeight(), tile, pieces);
            piecesMade = true;
        }
        const auto clipped = state->clip->getClipBounds() - placed.getPosition();
        for (const auto& piece : pieces)
        {
            if (! piece.intersects(clipped))
                continue;
            const auto pieceImage = onDevice.getClippedImage(piece);
            if (! softwareBlit::draw(g, pieceImage, at(piece.getPosition())))
                g.drawImageTransformed(pieceImage, at(piece.getPosition()));
        }
    }
    else
    {
        show();
        g.drawImageTransformed(onDevice, at({}));
    }
    return true;
}
} // namespace NimbetUI
