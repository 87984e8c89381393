// A still picture that hides what lies under it, kept at the display's pixel density and copied onto the
// device pixels instead of blended.
#include "OpaqueBackdrop.h"

#include "ScenePaths.h"
#include "SoftwareBlit.h"
#include "SoftwareRendererState.h"

#include <algorithm>
#include <cstring>

namespace NimbetUI
{
namespace
{
using State = SoftwareRendererState;

// The callback the clip drives: the context's untransformed image fill, with the opaque run of each row
// copied wherever the coverage is whole.
struct CopyFill
{
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& source;
    const std::vector<std::pair<int, int>>& opaque;
    int xOffset, yOffset;
    juce::uint32* destLine = nullptr;
    const juce::uint32* sourceLine = nullptr;
    std::pair<int, int> run; // this row's opaque run, in device columns

    void setEdgeTableYPos(int y)
    {
        destLine = reinterpret_cast<juce::uint32*>(dest.getLinePointer(y));
        sourceLine = reinterpret_cast<const juce::uint32*>(source.getLinePointer(y - yOffset));
        run = opaque[(size_t) (y - yOffset)];
        run.first += xOffset;
        run.second += xOffset;
    }

    // Source-over of the source pixels under device columns [x, end) with `level` (256: whole pixels).
    void blend(int x, int end, juce::uint32 level) const
    {
        softwareBlit::blendRow(destLine + x, sourceLine + (x - xOffset), end - x, level);
    }

    void handleEdgeTablePixel(int x, int level) const { blend(x, x + 1, (juce::uint32) level); }

    void handleEdgeTablePixelFull(int x) const { handleEdgeTableLineFull(x, 1); }

    void handleEdgeTableLine(int x, int width, int level) const
    {
        if (level < 0xfe)
            blend(x, x + width, (juce::uint32) level);
        else
            handleEdgeTableLineFull(x, width);
    }

    void handleEdgeTableLineFull(int x, int width) const
    {
        const int end = x + width;
        const int first = std::clamp(run.first, x, end), last = std::clamp(run.second, first, end);
        if (first > x)
            blend(x, first, 256u);
        if (last > first)
            std::memcpy(destLine + first, sourceLine + (first - xOffset), (size_t) (last - first) * sizeof(juce::uint32));
        if (end > last)
            blend(last, end, 256u);
    }
};
} // namespace

bool OpaqueBackdrop::blit(juce::Graphics& g, const juce::Image& kept, const juce::AffineTransform& transform)
{
    if (scenePaths::vector() == scenePaths::Vector::plain || kept.getFormat() != juce::Image::ARGB)
        return false;
    auto* const current = softwareRendererState(g);
    if (current == nullptr)
        return false;
    auto& state = *current;
    if (state.clip == nullptr)
        return true; // nothing of the context shows
    if (state.fillType.colour.getAlpha() != 255 || ! state.image.isValid()
        || state.image.getFormat() != juce::Image::ARGB)
        return false;

    // The context's own test for a plain copy, and its rounding of the position to whole pixels.
    const auto t = state.transform.getTransformWith(transform);
    if (! State::isOnlyTranslationAllowingError(t, 0.002f))
        return false;
    const int tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return false;
    const juce::Point<int> position { (tx + 128) >> 8, (ty + 128) >> 8 };

    const juce::Image::BitmapData sourceData(kept, juce::Image::BitmapData::readOnly);
    if (! (measured == kept) || opaque.size() != (size_t) sourceData.height)
    {
        // Each row's longest run of opaque pixels, found once for the kept picture.
        measured = kept;
        opaque.assign((size_t) sourceData.height, { 0, 0 });
        for (int y = 0; y < sourceData.height; ++y)
        {
            const auto* row = reinterpret_cast<const juce::uint32*>(sourceData.getLinePointer(y));
            auto& best = opaque[(size_t) y];
            for (int x = 0; x < sourceData.width;)
            {
                if ((row[x] >> 24) != 0xffu)
                {
                    ++x;
                    continue;
                }
                const int first = x;
                while (x < sourceData.width && (row[x] >> 24) == 0xffu)
                    ++x;
                if (x - first > best.second - best.first)
                    best = { first, x };
            }
        }
    }

    const auto area = juce::Rectangle<int>(position.x, position.y, sourceData.width, sourceData.height)
                          .getIntersection(state.image.getBounds());
    if (area.isEmpty())
        return true;
    const juce::Image::BitmapData destData(state.image, juce::Image::BitmapData::readWrite);
    CopyFill fill { destData, sourceData, opaque, position.x, position.y, nullptr, nullptr, {} };
    // Whole-pixel rectangles cover their pixels fully.
    const auto copyRectangles = [&fill, area](const juce::RectangleList<int>& rectangles) {
        for (const auto& rectangle : rectangles)
        {
            const auto part = rectangle.getIntersection(area);
            for (int y = part.getY(); y < part.getBottom(); ++y)
            {
                fill.setEdgeTableYPos(y);
                fill.handleEdgeTableLineFull(part.getX(), part.getWidth());
            }
        }
    };
    // A clip of rectangles is met directly: made into an edge table of the whole area first, its many
    // rectangles of a scattered repaint would each be cut out of it.
    if (const auto* rectangles = dynamic_cast<const State::RectangleListRegionType*>(state.clip.get()))
    {
        copyRectangles(rectangles->clip);
        return true;
    }
    const typename State::BaseRegionType::Ptr clipped
        = state.clip->applyClipTo(new typename State::EdgeTableRegionType(area));
    if (clipped == nullptr)
        return true;
    if (const auto* table = dynamic_cast<const State::EdgeTableRegionType*>(clipped.get()))
    {
        table->edgeTable.iterate(fill);
        return true;
    }
    if (const auto* rectangles = dynamic_cast<const State::RectangleListRegionType*>(clipped.get()))
    {
        copyRectangles(rectangles->clip);
        return true;
    }
    return false;
}
} // namespace NimbetUI
