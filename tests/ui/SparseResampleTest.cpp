// The sparse resampled draw against the context's own draw of the whole image, and where it declines.
#include "ScenePaths.h"
#include "SparseResample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace
{
namespace sparseResample = NimbetUI::sparseResample;
namespace scenePaths = NimbetUI::scenePaths;

bool sameBytes(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly), pb(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp(pa.getLinePointer(y), pb.getLinePointer(y), (size_t) (pa.width * pa.pixelStride)) != 0)
            return false;
    return true;
}

// A clear image with a few premultiplied pixels lit, its edges and corners among them, and their sorted list.
struct SparseImage
{
    juce::Image image { juce::Image::ARGB, 157, 93, true, juce::SoftwareImageType() };
    std::vector<int> lit;

    SparseImage()
    {
        std::mt19937 random(5);
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        const auto light = [&](int x, int y) {
            const juce::uint32 a = 1 + random() % 255;
            juce::uint32 p = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                p |= (juce::uint32) (random() % (a + 1)) << shift;
            *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = p;
            lit.push_back(y * data.width + x);
        };
        for (int i = 0; i < 500; ++i)
            light((int) (random() % 157), (int) (random() % 93));
        for (const auto corner : { juce::Point<int>(0, 0), { 156, 0 }, { 0, 92 }, { 156, 92 }, { 80, 0 }, { 0, 40 },
                                   { 156, 50 }, { 70, 92 } })
            light(corner.x, corner.y);
        // A pixel lit again is listed again.
        std::sort(lit.begin(), lit.end());
    }
};

juce::Image background()
{
    juce::Image image(juce::Image::ARGB, 331, 197, false, juce::SoftwareImageType());
    std::mt19937 random(9);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const juce::uint32 a = (x + y) % 3 == 0 ? 255 : random() % 256;
            juce::uint32 p = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                p |= (juce::uint32) (random() % (a + 1)) << shift;
            *reinterpret_cast<juce::uint32*>(data.getPixelPointer(x, y)) = p;
        }
    return image;
}

struct PathsReset
{
    ~PathsReset() { scenePaths::setVector(scenePaths::Vector::avx2); }
};
} // namespace

// Every scale the scene resamples its stars at (zoom 0.9, 1.5 and 0.9 on a double-density display, shrinking
// or stretching), with fractional offsets, through no clip, a rectangle with fractional edges and an ellipse,
// and at full and partial opacity: the same bytes as the context's own draw, on the vector and SSE2 rows.
TEST(SparseResample, DrawsWhatTheContextDrawsBitForBit)
{
    const PathsReset reset;
    const SparseImage sparse;
    const auto under = background();
    struct Placement
    {
        float device, image; // the context's scale and the image's own scale in it
        juce::Point<float> offset;
    };
    const Placement placements[] = { { 0.9f, 1.0f, { 0.0f, 0.0f } },   { 0.9f, 1.0f, { 3.3f, 7.7f } },
                                     { 1.8f, 0.5f, { 0.45f, 1.2f } },  { 1.5f, 0.5f, { 2.1f, 0.6f } },
                                     { 1.5f, 1.0f, { -4.25f, 2.5f } }, { 0.9f, 0.5f, { 1.0f, 1.0f } } };
    for (const auto path : { scenePaths::Vector::avx2, scenePaths::Vector::sse2 })
        for (const auto& place : placements)
            for (int clip = 0; clip < 3; ++clip)
                for (const float opacity : { 1.0f, 0.6f })
                {
                    scenePaths::setVector(path);
                    const auto paint = [&](bool sparseDraw) {
                        auto target = under.createCopy();
                        juce::Graphics g(target);
                        g.addTransform(juce::AffineTransform::scale(place.device).translated(place.offset));
                        if (clip == 1)
                            g.reduceClipRegion(juce::Rectangle<int>(12, 9, 101, 57));
                        if (clip == 2)
                        {
                            juce::Path ellipse;
                            ellipse.addEllipse(5.5f, 3.25f, 120.0f, 70.0f);
                            g.reduceClipRegion(ellipse);
                        }
                        g.setOpacity(opacity);
                        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
                        const auto transform = juce::AffineTransform::scale(place.image).translated(1.3f, 2.6f);
                        if (sparseDraw)
                            EXPECT_TRUE(sparseResample::draw(g, sparse.image, transform, sparse.lit));
                        else
                            g.drawImageTransformed(sparse.image, transform);
                        return target;
                    };
                    EXPECT_TRUE(sameBytes(paint(true), paint(false)))
                        << "scale " << place.device << " x " << place.image << " clip " << clip << " opacity "
                        << opacity << " path " << (int) path;
                }
}

// A rotation, a mirror, a plain copy, another quality or the plain paths are left to the context.
TEST(SparseResample, DeclinesWhatItDoesNotDrawTheSameWay)
{
    const PathsReset reset;
    const SparseImage sparse;
    auto target = background();
    const auto untouched = target.createCopy();
    juce::Graphics g(target);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    const juce::AffineTransform declined[] = { juce::AffineTransform::rotation(0.3f).scaled(0.9f),
                                               juce::AffineTransform::scale(-0.9f, 0.9f).translated(150.0f, 0.0f),
                                               juce::AffineTransform::translation(2.0f, 3.0f) };
    for (const auto& transform : declined)
        EXPECT_FALSE(sparseResample::draw(g, sparse.image, transform, sparse.lit));
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    EXPECT_FALSE(sparseResample::draw(g, sparse.image, juce::AffineTransform::scale(0.9f), sparse.lit));
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    scenePaths::setVector(scenePaths::Vector::plain);
    EXPECT_FALSE(sparseResample::draw(g, sparse.image, juce::AffineTransform::scale(0.9f), sparse.lit));
    EXPECT_TRUE(sameBytes(target, untouched));
}
