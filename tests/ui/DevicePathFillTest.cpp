// A fixed translucent shape filled once at the device's pixels and copied: the straight fill within a level.
#include "DevicePathFill.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

namespace
{
// The largest difference of any channel between the two images, and how many pixels differ at all.
std::pair<int, int> difference(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);
    int largest = 0, count = 0;
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
        {
            const auto pa = da.getPixelColour(x, y).getARGB(), pb = db.getPixelColour(x, y).getARGB();
            count += pa != pb;
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs((int) ((pa >> shift) & 0xffu) - (int) ((pb >> shift) & 0xffu)));
        }
    return { largest, count };
}
} // namespace

// A one-pixel ring and a soft blob at zoom 0.9, 1 and 1.5 on display scales 1 and 2, placed a fraction of a
// device pixel off the grid, over a backdrop and through a clip of scattered rectangles, into window images
// whose device origin moves by whole pixels between paints (the image moved, not filled again): within a
// level of the straight fill, and the ring is drawn at all.
TEST(DevicePathFill, CopiedFillIsTheStraightFillWithinALevel)
{
    juce::Path ring;
    ring.addEllipse(juce::Rectangle<float>(433.0f, 61.0f, 402.0f, 402.0f).expanded(0.5f));
    ring.addEllipse(juce::Rectangle<float>(433.0f, 61.0f, 402.0f, 402.0f).reduced(0.5f));
    ring.setUsingNonZeroWinding(false);
    juce::Path blob;
    blob.addStar({ 300.0f, 200.0f }, 7, 20.0f, 60.0f, 0.3f);
    juce::RectangleList<int> scattered;
    for (int y = 0; y < 1200; y += 37)
        for (int x = (y / 37) % 3 * 5; x < 1800; x += 41)
            scattered.add({ x, y, 9 + x % 13, 6 + y % 11 });

    for (const auto& [shape, colour] : { std::pair { ring, juce::Colour(0x12ffffff) }, std::pair { blob, juce::Colour(0x80ff8040) } })
        for (const float zoom : { 0.9f, 1.0f, 1.5f })
            for (const int scale : { 1, 2 })
            {
                const float density = zoom * (float) scale;
                NimbetUI::DevicePathFill fill;
                for (const juce::Point<int> origin : { juce::Point<int>(), juce::Point<int>(-30, -20), juce::Point<int>(-7, 0) })
                {
                    const auto paint = [&](bool copied) {
                        juce::Image target(juce::Image::ARGB, (int) (900.0f * density), (int) (500.0f * density), true,
                                           juce::SoftwareImageType());
                        target.clear(target.getBounds(), juce::Colour(0xff101418));
                        juce::RectangleList<int> region = scattered;
                        region.offsetAll(origin);
                        region.clipTo(target.getBounds());
                        juce::LowLevelGraphicsSoftwareRenderer context(target, origin, region);
                        juce::Graphics g(context);
                        g.addTransform(juce::AffineTransform::translation(7.3f, 5.6f).scaled(density));
                        g.setColour(colour);
                        if (! copied)
                            g.fillPath(shape);
                        else
                            EXPECT_TRUE(fill.draw(g, shape, colour));
                        return target;
                    };
                    const auto straight = paint(false);
                    const int largest = difference(paint(true), straight).first;
                    EXPECT_LE(largest, 1) << "zoom " << zoom << " scale " << scale << " origin " << origin.toString();
                    juce::Image backdrop(juce::Image::ARGB, straight.getWidth(), straight.getHeight(), true,
                                         juce::SoftwareImageType());
                    backdrop.clear(backdrop.getBounds(), juce::Colour(0xff101418));
                    EXPECT_GT(difference(straight, backdrop).second, 100) << "zoom " << zoom << " scale " << scale;
                }
            }
}
