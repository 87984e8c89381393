// The pedal edition's note ring: names alone, whatever the chords switch says.
#include "HeroNoteRing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Non-transparent pixels in the ring between 7.5 and 10.5 px from every note's place: where dots are drawn.
int dotPixels(const juce::Image& image)
{
    int count = 0;
    for (int pc = 0; pc < 12; ++pc)
    {
        const float theta = (float) pc * juce::MathConstants<float>::twoPi / 12.0f;
        const juce::Point<float> d { 634.0f + 213.0f * std::sin(theta), 262.0f - 213.0f * std::cos(theta) };
        for (int y = (int) d.y - 12; y <= (int) d.y + 12; ++y)
            for (int x = (int) d.x - 12; x <= (int) d.x + 12; ++x)
            {
                const float r = d.getDistanceFrom({ (float) x + 0.5f, (float) y + 0.5f });
                count += r >= 7.5f && r <= 10.5f && image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
            }
    }
    return count;
}

TEST(PedalNoteRing, NamesOnlyWithChordsOffAndOn)
{
    Nimbet::EnginePicture picture;
    picture.scale = Nimbet::Scale::ofKind(1);
    const float glows[12] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (const bool chordsOn : { false, true })
    {
        juce::Image image(juce::Image::ARGB, 1268, 540, true, juce::SoftwareImageType());
        {
            juce::Graphics g(image);
            NimbetUI::noteRing::draw(g, { picture, 0, 1, -1, chordsOn, 1.0f, glows, glows });
        }
        EXPECT_EQ(dotPixels(image), 0) << chordsOn;
        // The names are there: C's place holds text.
        int namePixels = 0;
        for (int y = 44; y < 55; ++y)
            for (int x = 629; x < 640; ++x)
                namePixels += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT(namePixels, 5) << chordsOn;
    }
}
} // namespace
