// A kept shape fills the pixels the renderer's own path fill gives: the same through a clip that holds the
// shape, within one level where the clip's bounds cut through it (the renderer's table, made within those
// bounds, stops a shape's edge one 256th short of them) or after the device's origin moved by whole pixels;
// its table is made again only when the path or the scale changes.
#include "KeptShape.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace
{
namespace scenePaths = NimbetUI::scenePaths;

// The largest difference of any channel between two pictures of one size.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour(x, y), q = db.getPixelColour(x, y);
            most = std::max({ most, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                              std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha()) });
        }
    return most;
}

// The shapes the scene fills again and again: a dot, a one-pixel ring as drawEllipse makes it, a thick line,
// a rounded bar, a dashed circle.
std::vector<juce::Path> shapes(juce::Point<float> at)
{
    std::vector<juce::Path> list(5);
    list[0].addEllipse(at.x - 9.0f, at.y - 9.0f, 18.0f, 18.0f);
    list[1].addEllipse(at.x - 9.1f, at.y - 9.1f, 18.2f, 18.2f);
    list[1].addEllipse(at.x - 7.9f, at.y - 7.9f, 15.8f, 15.8f);
    list[1].setUsingNonZeroWinding(false);
    list[2].addLineSegment({ at.x - 20.0f, at.y + 3.3f, at.x + 14.0f, at.y + 17.0f }, 1.4f);
    list[3].addRoundedRectangle(at.x - 1.5f, at.y - 30.0f, 3.0f, 75.3f, 1.5f);
    juce::Path circle;
    circle.addEllipse(at.x - 8.5f, at.y - 8.5f, 17.0f, 17.0f);
    const float dashes[] = { 2.0f, 2.5f };
    juce::PathStrokeType(1.0f).createDashedStroke(list[4], circle, dashes, 2);
    return list;
}
} // namespace

TEST(KeptShape, FillsTheRenderersPixels)
{
    // Device scales with the painting's origin on whole and on fractional device pixels; clips: none, one that
    // cuts through the shapes, scattered rectangles.
    const juce::AffineTransform transforms[] = {
        juce::AffineTransform::translation(7.0f, 5.0f),
        juce::AffineTransform::translation(7.0f, 5.0f).scaled(0.9f),
        juce::AffineTransform::translation(3.3f, 1.7f).scaled(1.5f),
        juce::AffineTransform::translation(7.0f, 5.0f).scaled(2.0f),
    };
    const std::function<void(juce::Graphics&)> clips[] = {
        [](juce::Graphics&) {},
        [](juce::Graphics& g) { g.reduceClipRegion(31, 12, 40, 51); },
        [](juce::Graphics& g) {
            juce::RectangleList<int> parts;
            for (int i = 0; i < 30; ++i)
                parts.add({ (i * 37) % 140, (i * 23) % 110, 1 + (i * 7) % 29, 1 + (i * 11) % 17 });
            g.reduceClipRegion(parts);
        },
    };
    for (const auto& transform : transforms)
        for (size_t c = 0; c < std::size(clips); ++c)
        {
            const auto list = shapes({ 50.0f, 45.0f });
            std::vector<NimbetUI::KeptShape> kept(list.size());
            // Painted twice, the second time into a window whose origin moved by whole device pixels.
            for (const juce::Point<int> origin : { juce::Point<int>(0, 0), juce::Point<int>(-13, 6) })
            {
                const auto paint = [&](bool keep) {
                    juce::Image image(juce::Image::ARGB, 260, 230, true, juce::SoftwareImageType());
                    juce::Graphics g(image);
                    g.fillAll(juce::Colour(0xff10141a));
                    g.setOrigin(origin + juce::Point<int>(40, 30));
                    g.addTransform(transform);
                    clips[c](g);
                    for (size_t i = 0; i < list.size(); ++i)
                    {
                        g.setColour(juce::Colour::fromHSV(0.15f * (float) i, 0.6f, 1.0f, 0.85f));
                        if (keep)
                            kept[i].fill(g, list[i]);
                        else
                            g.fillPath(list[i]);
                    }
                    return image;
                };
                const int most = largestDifference(paint(true), paint(false));
                // Moved, the kept table's points were placed for the first origin: the renderer's floats at the
                // new one may round a point's 256th the other way.
                const bool moved = origin != juce::Point<int>();
                EXPECT_LE(most, c == 0 && ! moved ? 0 : 1) << transform.getTranslationX() << " clip " << c << " origin "
                                                << origin.toString();
            }
            for (const auto& shape : kept)
                EXPECT_EQ(shape.builds(), 1);
        }
}

TEST(KeptShape, IsMadeAgainWhenThePathOrTheScaleChanges)
{
    NimbetUI::KeptShape kept;
    juce::Image image(juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    const auto fill = [&](float scale, float width) {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.setColour(juce::Colours::white);
        juce::Path bar;
        bar.addRectangle(10.25f, 10.0f, width, 20.0f);
        kept.fill(g, bar);
    };
    fill(1.0f, 5.0f);
    fill(1.0f, 5.0f);
    EXPECT_EQ(kept.builds(), 1);
    fill(1.0f, 6.0f);
    EXPECT_EQ(kept.builds(), 2);
    fill(1.5f, 6.0f);
    EXPECT_EQ(kept.builds(), 3);
    // The plain path fills through the renderer itself and keeps nothing.
    scenePaths::setVector(scenePaths::Vector::plain);
    fill(2.0f, 6.0f);
    scenePaths::setVector(scenePaths::Vector::avx2);
    EXPECT_EQ(kept.builds(), 3);
}

TEST(KeptShape, AKeyedShapeIsMadeOnlyWhenItsKeyChanges)
{
    NimbetUI::KeptShape kept;
    int made = 0;
    const auto paint = [&](float width, bool keep) {
        juce::Image image(juce::Image::ARGB, 60, 40, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(0.9f));
        g.setColour(juce::Colours::white);
        const juce::Rectangle<float> bar { 10.25f, 10.0f, width, 20.0f };
        const auto make = [&] {
            ++made;
            return NimbetUI::discPath(bar);
        };
        if (keep)
            kept.fill(g, NimbetUI::shapeKey(bar), make);
        else
            g.fillPath(NimbetUI::discPath(bar));
        return image;
    };
    const auto same = [](const juce::Image& a, const juce::Image& b) {
        const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < da.height; ++y)
            if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), (size_t) da.width * 4) != 0)
                return false;
        return true;
    };
    for (const float width : { 20.0f, 20.0f, 31.5f, 31.5f, 20.0f })
        EXPECT_TRUE(same(paint(width, true), paint(width, false))) << width;
    EXPECT_EQ(made, 3);
    EXPECT_EQ(kept.builds(), 3);
}
