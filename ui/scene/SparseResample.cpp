// Draws a mostly clear image through a scaling transform, as the software renderer's nearest-pixel draw would,
// visiting only the device pixels that show one of the image's few lit pixels.
#include "SparseResample.h"

#include "RunSteps.h"
#include "ScenePaths.h"
#include "SoftwareBlit.h"
#include "SoftwareRendererState.h"

#include <algorithm>

namespace NimbetUI::sparseResample
{
namespace
{
using State = SoftwareRendererState;

// The callback the clip's edge table drives: the renderer's transformed image fill at the low quality (its
// span interpolator, its clamping at the image's edges and its blend levels), drawing only the device pixels
// that read a lit image pixel.
struct SparseFill
{
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& source;
    const juce::AffineTransform inverse;
    const int extraAlpha;
    const std::vector<int>& lit;

    juce::uint32* line = nullptr;
    int currentY = 0;

    void setEdgeTableYPos(int y)
    {
        currentY = y;
        line = reinterpret_cast<juce::uint32*>(dest.getLinePointer(y));
    }

    void handleEdgeTablePixel(int x, int level) { run(x, 1, (juce::uint32) ((level * extraAlpha) >> 8)); }
    void handleEdgeTablePixelFull(int x) { run(x, 1, (juce::uint32) extraAlpha); }

    void handleEdgeTableLine(int x, int width, int level)
    {
        level = (level * extraAlpha) >> 8;
        run(x, width, level < 0xfe ? (juce::uint32) level : 256u);
    }

    void handleEdgeTableLineFull(int x, int width) { handleEdgeTableLine(x, width, 255); }

    // One run of `width` pixels from x, each reading the image pixel the renderer's interpolator picks for it
    // and blended with `level` (256: the whole pixel); only pixels that read a lit one are touched.
    void run(int x, int width, juce::uint32 level)
    {
        float x1 = (float) x, y1 = (float) currentY;
        float x2 = x1 + (float) width, y2 = y1;
        inverse.transformPoints(x1, y1, x2, y2);
        const int row = std::clamp(((int) (y1 * 256.0f)) >> 8, 0, source.height - 1);
        const std::int64_t rowStart = (std::int64_t) row * source.width;
        const auto from = std::lower_bound(lit.begin(), lit.end(), rowStart);
        const auto to = std::lower_bound(from, lit.end(), rowStart + source.width);
        if (from == to)
            return;

        const RunSteps steps((int) (x1 * 256.0f), (int) (x2 * 256.0f), width);
        const int maxX = source.width - 1;
        const int firstColumn = std::clamp(steps.column(0), 0, maxX);
        const int lastColumn = std::clamp(steps.column(width - 1), 0, maxX);
        const auto* sourceRow = reinterpret_cast<const juce::uint32*>(source.getLinePointer(row));
        for (auto at = from; at != to; ++at)
        {
            const int c = (int) (*at - rowStart);
            if (c < firstColumn || c > lastColumn || (at != from && *at == *(at - 1)))
                continue;
            // Pixels reading beyond the image's edge read its edge column.
            const int begin = c == 0 ? 0 : steps.firstReaching(c);
            const int end = c == maxX ? width : steps.firstReaching(c + 1);
            for (int k = begin; k < end; ++k)
                softwareBlit::blendRow(line + x + k, sourceRow + c, 1, level);
        }
    }
};
} // namespace

bool draw(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform,
          const std::vector<int>& lit)
{
    if (scenePaths::vector() == scenePaths::Vector::plain || ! image.isValid()
        || image.getFormat() != juce::Image::ARGB)
        return false;
    auto* const current = softwareRendererState(g);
    if (current == nullptr)
        return false;
    auto& state = *current;
    if (state.clip == nullptr || state.fillType.colour.isTransparent())
        return true; // the context draws nothing either
    if (! state.image.isValid() || state.image.getFormat() != juce::Image::ARGB
        || state.interpolationQuality != juce::Graphics::lowResamplingQuality)
        return false;

    // The context's own choice: a transform it takes as a plain copy, or one that resamples.
    const auto t = state.transform.getTransformWith(transform);
    if (t.mat01 != 0.0f || t.mat10 != 0.0f || ! (t.mat00 > 0.0f) || ! (t.mat11 > 0.0f)
        || State::isOnlyTranslationAllowingError(t, 0.002f))
        return false;

    // The clip the context would fill: its own, met with the image's transformed bounds.
    juce::Path bounds;
    bounds.addRectangle(image.getBounds());
    const typename State::BaseRegionType::Ptr clipped = state.clip->clone()->clipToPath(bounds, t);
    if (clipped == nullptr)
        return true;
    const auto* table = dynamic_cast<const State::EdgeTableRegionType*>(clipped.get());
    if (table == nullptr)
        return false;

    const juce::Image::BitmapData destData(state.image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData sourceData(image, juce::Image::BitmapData::readOnly);
    SparseFill fill { destData, sourceData, t.inverted(), state.fillType.colour.getAlpha() + 1, lit };
    table->edgeTable.iterate(fill);
    return true;
}
} // namespace NimbetUI::sparseResample
