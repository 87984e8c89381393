// The still image kept at the display's pixel density: it looks like the image drawn through a transform,
// and a replaced image is drawn anew.
#include "DeviceImage.h"

#include <gtest/gtest.h>

namespace
{
juce::Image gradientImage(int w, int h, juce::Colour from, juce::Colour to)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(from, 0.0f, 0.0f, to, (float) w, (float) h, false));
    g.fillEllipse(2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f);
    return image;
}

// Paints `image` over `area` at `density` device pixels per unit, through a DeviceImage or directly.
juce::Image render(NimbetUI::DeviceImage* onDevice, const juce::Image& image, juce::Rectangle<float> area,
                   float density, juce::Graphics::ResamplingQuality quality)
{
    juce::Image target(juce::Image::ARGB, juce::roundToInt(120.0f * density), juce::roundToInt(90.0f * density), true);
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale(density));
    if (onDevice != nullptr)
        onDevice->draw(g, image, area, quality);
    else
    {
        g.setImageResamplingQuality(quality);
        g.drawImageTransformed(image, juce::AffineTransform::scale(area.getWidth() / (float) image.getWidth(),
                                                                   area.getHeight() / (float) image.getHeight())
                                          .translated(area.getPosition()));
    }
    return target;
}

int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Premultiplied, so the colour of an almost clear pixel counts as little as it shows.
            const auto p = a.getPixelAt(x, y).getPixelARGB(), q = b.getPixelAt(x, y).getPixelARGB();
            for (int d : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(),
                           p.getBlue() - q.getBlue() })
                worst = std::max(worst, std::abs(d));
        }
    return worst;
}
} // namespace

TEST(DeviceImage, LooksLikeTheImageDrawnThroughATransform)
{
    struct Case
    {
        float imageScale, density;
        juce::Graphics::ResamplingQuality quality;
    };
    // Image at the display scale of the scene, drawn on displays of other densities, as the zoom gives them.
    const Case cases[] = { { 1.0f, 1.0f, juce::Graphics::mediumResamplingQuality },
                           { 1.0f, 0.9f, juce::Graphics::mediumResamplingQuality },
                           { 2.0f, 1.8f, juce::Graphics::mediumResamplingQuality },
                           { 2.0f, 3.0f, juce::Graphics::mediumResamplingQuality },
                           { 2.0f, 3.0f, juce::Graphics::lowResamplingQuality } };
    const juce::Rectangle<float> area { 10.0f, 8.0f, 100.0f, 80.0f };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "image scale " << c.imageScale << ", density " << c.density);
        const auto image = gradientImage((int) (100.0f * c.imageScale), (int) (80.0f * c.imageScale),
                                         juce::Colour(0xffff8020), juce::Colour(0x4010c0ff));
        NimbetUI::DeviceImage onDevice;
        const auto expected = render(nullptr, image, area, c.density, c.quality);
        // The second frame draws the kept copy.
        render(&onDevice, image, area, c.density, c.quality);
        const auto drawn = render(&onDevice, image, area, c.density, c.quality);
        // Resampling twice moves a value by a few levels at most; at the image's own density it is exact.
        EXPECT_LE(largestDifference(drawn, expected), c.density == c.imageScale ? 0 : 12);
    }
}

TEST(DeviceImage, AReplacedImageOrADifferentDensityIsDrawnAnew)
{
    const juce::Rectangle<float> area { 10.0f, 8.0f, 100.0f, 80.0f };
    const auto red = gradientImage(200, 160, juce::Colours::red, juce::Colours::darkred);
    const auto blue = gradientImage(200, 160, juce::Colours::blue, juce::Colours::darkblue);
    NimbetUI::DeviceImage onDevice;
    render(&onDevice, red, area, 1.5f, juce::Graphics::mediumResamplingQuality);

    const auto centreOf = [](const juce::Image& image) { return image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2); };
    EXPECT_GT(centreOf(render(&onDevice, blue, area, 1.5f, juce::Graphics::mediumResamplingQuality)).getBlue(), 100);
    const auto atThree = render(&onDevice, blue, area, 3.0f, juce::Graphics::mediumResamplingQuality);
    EXPECT_LE(largestDifference(atThree, render(nullptr, blue, area, 3.0f, juce::Graphics::mediumResamplingQuality)), 12);
}
