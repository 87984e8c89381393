// Gathers glow layers that are drawn one after the other into one image at the display's pixel density.
#include "GlowComposite.h"

#include "HeroGeometry.h"
#include "ScenePaths.h"
#include "SoftwareBlit.h"

#include <cmath>
#include <algorithm>

namespace NimbetUI
{
juce::Rectangle<float> GlowComposite::litArea(const NimbetScene::Layer& layer)
{
    const auto& box = layer.lastDirty;
    if (box.maxX < box.minX || box.maxY < box.minY || ! layer.image.isValid() || ! (layer.scale > 0.0f))
        return {};

    // The lit box and two pixels round it, where the smoothing of its edge pixels fades out.
    const int iw = layer.image.getWidth(), ih = layer.image.getHeight();
    const int x0 = std::max(box.minX - 2, 0), y0 = std::max(box.minY - 2, 0);
    const int x1 = std::min(box.maxX + 2, iw - 1), y1 = std::min(box.maxY + 2, ih - 1);
    if (x1 < x0 || y1 < y0)
        return {};

    const float left = layer.area.getX() + heroGeometry::centreX;
    const float top = layer.area.getY() + heroGeometry::centreY;
    return { (float) x0 / layer.scale + left, (float) y0 / layer.scale + top, (float) (x1 - x0 + 1) / layer.scale,
             (float) (y1 - y0 + 1) / layer.scale };
}

void GlowComposite::draw(juce::Graphics& g, std::initializer_list<const NimbetScene::Layer*> layers)
{
    const auto clip = g.getClipBounds().toFloat();
    if (clip.isEmpty())
        return;

    juce::Rectangle<float> lit;
    for (const auto* layer : layers)
        lit = lit.getUnion(litArea(*layer));
    lit = lit.getIntersection(clip);
    if (lit.isEmpty())
        return;

    // The scratch's pixels are the device's, so handing it over is a plain copy with blending.
    const float density = juce::jlimit(0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int x0 = (int) std::floor(lit.getX() * density), y0 = (int) std::floor(lit.getY() * density);
    const int x1 = (int) std::ceil(lit.getRight() * density), y1 = (int) std::ceil(lit.getBottom() * density);
    const juce::Rectangle<int> region { x0, y0, x1 - x0, y1 - y0 };
    if (region.isEmpty())
        return;

    // Each layer's blend is prepared once; a row of the group is then the layers blended in order over a
    // clear row, the same pixels whether the rows go straight to the device or into the scratch image.
    int count = 0;
    ++draws;
    for (const auto* layer : layers)
        if (count < maxLayers)
            if (auto* part = prepare(*layer, region, density, count))
                parts[(size_t) count++] = part;
    if (count == 0)
        return;
    row.resize((size_t) region.getWidth());
    const bool fast = scenePaths::vector() != scenePaths::Vector::plain;
    const auto makeRow = [this, count, fast](int y, juce::uint32* out) {
        int k = 0;
        auto& first = *parts[0];
        if (fast && y >= first.target.getY() && y < first.target.getBottom())
        {
            // The first layer over a clear row is that layer's row itself, written without reading the row.
            std::fill(out, out + first.target.getX(), 0u);
            first.blender.writeRow(y - first.target.getY(), out + first.target.getX());
            std::fill(out + first.target.getRight(), out + row.size(), 0u);
            k = 1;
        }
        else
            std::fill(out, out + row.size(), 0u);
        for (; k < count; ++k)
        {
            auto& part = *parts[(size_t) k];
            if (y >= part.target.getY() && y < part.target.getBottom())
                part.blender.blendRow(y - part.target.getY(), out + part.target.getX());
        }
    };

    const juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    const auto transform
        = juce::AffineTransform::scale(1.0f / density).translated((float) x0 / density, (float) y0 / density);
    const auto toRow = [&](int y) -> const juce::uint32* {
        makeRow(y, row.data());
        return row.data();
    };
    // A run of a row goes straight over the device's pixels: where only the lowest layer reaches, that
    // layer's pixels are blended there directly; where others reach too, the layers are blended in order over
    // a clear run first, as the made row would have them, and that run blended over the device's pixels.
    // Every step works pixel by pixel, so the device gets what the made row would give it.
    const auto toDevice = [this, count, fast](int y, int x, int width, juce::uint32* dest) {
        if (! fast)
            return false;
        // Where one layer alone covers the row, its blend of the run is the run's whole blend; it finds the
        // columns its lit spans reach by itself, so they are not looked up first.
        Part* only = nullptr;
        for (int k = 0; k < count; ++k)
            if (auto& part = *parts[(size_t) k]; y >= part.target.getY() && y < part.target.getBottom())
            {
                if (only != nullptr)
                {
                    only = nullptr;
                    break;
                }
                only = &part;
            }
        if (only != nullptr)
        {
            const int a = std::max(x, only->target.getX()), b = std::min(x + width, only->target.getRight());
            return a >= b
                   || only->blender.blendRowPart(y - only->target.getY(), a - only->target.getX(), b - a, dest + (a - x));
        }
        // The layers whose lit columns meet the run, in order, and the columns of the run each covers: a
        // layer leaves every pixel beyond its lit columns as it is, so it takes no part there.
        std::array<Part*, maxLayers> present {};
        std::array<std::pair<int, int>, maxLayers> spans {};
        int reaching = 0;
        for (int k = 0; k < count; ++k)
        {
            auto& part = *parts[(size_t) k];
            if (y >= part.target.getY() && y < part.target.getBottom())
            {
                if (! part.blender.blendsParts())
                    return false; // before anything is blended, so the made row stands in for the whole run
                const auto [litFirst, litEnd] = part.blender.litColumns(y - part.target.getY());
                const int a = std::max(x, part.target.getX() + litFirst);
                const int b = std::min({ x + width, part.target.getRight(), part.target.getX() + litEnd });
                if (a < b)
                {
                    spans[(size_t) reaching] = { a, b };
                    present[(size_t) reaching++] = &part;
                }
            }
        }
        // Layer k's blend of columns a..b - 1 over the pixels from `at` on.
        const auto blend = [y](Part& part, int a, int b, juce::uint32* at) {
            return a >= b || part.blender.blendRowPart(y - part.target.getY(), a - part.target.getX(), b - a, at);
        };
        if (reaching == 0)
            return true;

        int upperFirst = x + width, upperEnd = x;
        for (int k = 1; k < reaching; ++k)
            upperFirst = std::min(upperFirst, spans[(size_t) k].first), upperEnd = std::max(upperEnd, spans[(size_t) k].second);
        auto& lowest = *present[0];
        const auto [first, end] = spans[0];
        if (upperFirst >= upperEnd)
            return blend(lowest, first, end, dest + (first - x));
        const int leftEnd = std::min(end, upperFirst), rightFirst = std::max(first, upperEnd);
        if (! blend(lowest, first, leftEnd, dest + (first - x)) || ! blend(lowest, rightFirst, end, dest + (rightFirst - x)))
            return false;

        overlap.assign((size_t) (upperEnd - upperFirst), 0u);
        for (int k = 0; k < reaching; ++k)
        {
            const auto [a, b] = spans[(size_t) k];
            const int from = std::max(a, upperFirst), to = std::min(b, upperEnd);
            if (! blend(*present[(size_t) k], from, to, overlap.data() + (from - upperFirst)))
                return false;
        }
        softwareBlit::blendRow(dest + (upperFirst - x), overlap.data(), upperEnd - upperFirst, 256u);
        return true;
    };
    const bool drawn = softwareBlit::drawRows(g, { region.getWidth(), region.getHeight() }, transform, toRow, toDevice);
    if (! drawn)
    {
        // The scratch image's pixels are the device's, so handing it over is a plain copy with blending.
        if (! scratch.isValid() || scratch.getWidth() < region.getWidth() || scratch.getHeight() < region.getHeight())
            scratch = juce::Image(juce::Image::ARGB,
                                  std::max(region.getWidth(), scratch.isValid() ? scratch.getWidth() : 0),
                                  std::max(region.getHeight(), scratch.isValid() ? scratch.getHeight() : 0), true);
        {
            const juce::Image::BitmapData pixels(scratch, 0, 0, region.getWidth(), region.getHeight(),
                                                 juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < region.getHeight(); ++y)
                makeRow(y, reinterpret_cast<juce::uint32*>(pixels.getLinePointer(y)));
        }
        g.drawImageTransformed(scratch.getClippedImage({ region.getWidth(), region.getHeight() }), transform);
    }
    for (auto& part : kept)
        part.source.reset();
}

GlowComposite::Part* GlowComposite::prepare(const NimbetScene::Layer& layer, juce::Rectangle<int> region, float density,
                                            int taken)
{
    const auto area = litArea(layer);
    if (area.isEmpty())
        return nullptr;

    // Device pixels whose centres fall inside the layer's lit part, relative to the region.
    const int first = (int) std::ceil(area.getX() * density - 0.5f), last = (int) std::ceil(area.getRight() * density - 0.5f);
    const int top = (int) std::ceil(area.getY() * density - 0.5f), bottom = (int) std::ceil(area.getBottom() * density - 0.5f);
    const auto target = juce::Rectangle<int>(first, top, last - first, bottom - top).getIntersection(region)
                        - region.getPosition();
    if (target.isEmpty())
        return nullptr;

    const float left = layer.area.getX() + heroGeometry::centreX;
    const float upper = layer.area.getY() + heroGeometry::centreY;
    const GlowBlend::Axis xAxis { (((float) region.getX() + 0.5f) / density - left) * layer.scale - 0.5f,
                                  layer.scale / density };
    const GlowBlend::Axis yAxis { (((float) region.getY() + 0.5f) / density - upper) * layer.scale - 0.5f,
                                  layer.scale / density };

    // The part last prepared for this layer, target and axes if there is one, else the longest unused one.
    // Which part it is only decides whether the blend's tables can be kept: the blend itself checks that.
    const auto free = [&](const Part& candidate) {
        return std::find(parts.begin(), parts.begin() + taken, &candidate) == parts.begin() + taken;
    };
    Part* chosen = nullptr;
    for (auto& candidate : kept)
        if (free(candidate))
        {
            if (candidate.layer == &layer && candidate.target == target && candidate.xAxis.start == xAxis.start
                && candidate.xAxis.step == xAxis.step && candidate.yAxis.start == yAxis.start
                && candidate.yAxis.step == yAxis.step)
            {
                chosen = &candidate;
                break;
            }
            if (chosen == nullptr || candidate.used < chosen->used)
                chosen = &candidate;
        }
    auto& part = *chosen;
    part.layer = &layer;
    part.target = target;
    part.xAxis = xAxis;
    part.yAxis = yAxis;
    part.used = draws;

    part.source.emplace(layer.image, juce::Image::BitmapData::readOnly);
    // After a conversion the layer's image is clear outside the spans lit before it: the next conversion
    // rewrites every span lit the frame before, so what went dark becomes clear.
    const bool spans = layer.lastRowMin.size() == (size_t) layer.image.getHeight()
                       && layer.lastRowMax.size() == (size_t) layer.image.getHeight();
    return part.blender.begin(*part.source, part.target, xAxis, yAxis, spans ? layer.lastRowMin.data() : nullptr,
                              spans ? layer.lastRowMax.data() : nullptr)
               ? &part
               : nullptr;
}

} // namespace NimbetUI
