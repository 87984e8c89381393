// The pedal artwork as the view needs it: every image's size and channels, and the knob strip's axis.
#include "PedalArtData.h"
#include "PedalView.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// Data JUCE can't decode gives an invalid image of size 0, and reading a pixel from that gives
// transparent black instead of an error. A test that only expects clear pixels or small
// differences therefore needs a second check that proves there was a picture.
juce::Image decode(const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}
} // namespace

TEST(PedalArt, EveryImageHasItsSizeAndChannels)
{
    using namespace PedalArtData;
    struct Case
    {
        const char* name;
        const char* data;
        int size, width, height;
        bool opaque;
    };
    // The base is 920 x 1548, twice the 460 x 774 view each way, so positions in the art are
    // halved to get view positions. The knob image is one tall strip of frames.
    const Case cases[] = {
        { "base", base_png, base_pngSize, 920, 1548, true },
        { "labels", labels_png, labels_pngSize, 920, 1548, false },
        { "knob", knob_png, knob_pngSize, 303, 25272, false },
        { "foot_up", foot_up_png, foot_up_pngSize, 278, 288, false },
        { "foot_down", foot_down_png, foot_down_pngSize, 278, 288, false },
        { "led0_on", led0_on_png, led0_on_pngSize, 115, 117, true },
        { "led1_on", led1_on_png, led1_on_pngSize, 115, 117, true },
        { "toggle0_0", toggle0_0_png, toggle0_0_pngSize, 269, 229, false },
        { "toggle0_1", toggle0_1_png, toggle0_1_pngSize, 269, 229, false },
        { "toggle0_2", toggle0_2_png, toggle0_2_pngSize, 269, 229, false },
        { "toggle1_0", toggle1_0_png, toggle1_0_pngSize, 269, 229, false },
        { "toggle1_1", toggle1_1_png, toggle1_1_pngSize, 269, 229, false },
        { "toggle1_2", toggle1_2_png, toggle1_2_pngSize, 269, 229, false },
        { "toggle2_0", toggle2_0_png, toggle2_0_pngSize, 268, 229, false },
        { "toggle2_1", toggle2_1_png, toggle2_1_pngSize, 268, 229, false },
        { "toggle2_2", toggle2_2_png, toggle2_2_pngSize, 268, 229, false },
    };
    for (const auto& c : cases)
    {
        const auto image = decode(c.data, c.size);
        // An image that can't be decoded ends the test here, while a wrong size or format is
        // reported and the loop goes on to the next image.
        ASSERT_TRUE(image.isValid()) << c.name;
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
        EXPECT_EQ(image.getFormat(), c.opaque ? juce::Image::RGB : juce::Image::ARGB) << c.name;
    }
}

TEST(PedalArt, KnobPointerTurnsRoundTheAxisFromMinusToPlus135Degrees)
{
    const auto strip = decode(PedalArtData::knob_png, PedalArtData::knob_pngSize);
    // Frame n starts at row n * 312, so frame 80 ends at 81 * 312 = 25272. Another height would
    // shift every row read below, hence the ASSERT.
    ASSERT_EQ(strip.getHeight(), 81 * 312);
    // The axis is given in pixels from a frame's own top left corner, and is the same for each
    // frame.
    const juce::Point<float> axis(120.0f, 128.8f);

    // The 80 steps share 270 degrees, 3.375 each: frame 20 stands at -135 + 20 * 3.375 = -67.5.
    for (const auto& [frame, degrees] : { std::pair { 0, -135.0 }, std::pair { 40, 0.0 }, std::pair { 80, 135.0 },
                                         std::pair { 20, -67.5 } })
    {
        // Levels are never negative, so the first pixel beats this start value and the position is
        // set even in an empty frame.
        float brightest = -1.0f;
        juce::Point<float> at;
        for (int y = 0; y < 312; ++y)
            for (int x = 0; x < 303; ++x)
            {
                const auto c = strip.getPixelAt(x, frame * 312 + y);
                // Weighting by alpha keeps a bright but nearly transparent pixel from passing for
                // the pointer.
                const float level = c.getFloatAlpha() * (c.getFloatRed() + c.getFloatGreen() + c.getFloatBlue());
                if (level > brightest)
                {
                    brightest = level;
                    at = { x + 0.5f, y + 0.5f };
                }
            }
        const auto d = at - axis;
        // The swapped arguments measure clockwise from straight up, with y negated because rows
        // grow downwards. An offset of (-10, 10), down and to the left, gives atan2(-10, -10) =
        // -135 degrees.
        const double angle = juce::radiansToDegrees(std::atan2(static_cast<double>(d.x), static_cast<double>(-d.y)));
        EXPECT_NEAR(angle, degrees, 4.0) << "frame " << frame;
        // Close to the axis one pixel swings the angle by several degrees, so the spot must lie at
        // least this far out for the angle to mean much.
        EXPECT_GT(d.getDistanceFromOrigin(), 12.0f) << "frame " << frame;
        EXPECT_LT(d.getDistanceFromOrigin(), 72.0f) << "frame " << frame << ": inside the knob's outline";
    }
}

TEST(PedalArt, KnobFramesAreClearBeyondTheKnobAndItsShadow)
{
    // Neighbouring frames overlap on the pedal, so the edges of every frame must be fully transparent.
    const auto strip = decode(PedalArtData::knob_png, PedalArtData::knob_pngSize);
    // Steps of 8 take in both end frames, 0 and 80, and nine between them.
    for (int frame = 0; frame < 81; frame += 8)
    {
        // Corner pixels are counted by both loops, which doesn't matter as the only accepted count
        // is 0.
        int opaqueEdgePixels = 0;
        for (int x = 0; x < 303; ++x)
            for (const int y : { 0, 311 })
                opaqueEdgePixels += strip.getPixelAt(x, frame * 312 + y).getAlpha() != 0 ? 1 : 0;
        for (int y = 0; y < 312; ++y)
            for (const int x : { 0, 302 })
                opaqueEdgePixels += strip.getPixelAt(x, frame * 312 + y).getAlpha() != 0 ? 1 : 0;
        EXPECT_EQ(opaqueEdgePixels, 0) << "frame " << frame;
        // The knob's body is solid at its axis.
        EXPECT_EQ(strip.getPixelAt(120, frame * 312 + 128).getAlpha(), 255) << "frame " << frame;
    }
}

TEST(PedalArt, PressedFootswitchDiffersAtTheCap)
{
    const auto up = decode(PedalArtData::foot_up_png, PedalArtData::foot_up_pngSize);
    const auto down = decode(PedalArtData::foot_down_png, PedalArtData::foot_down_pngSize);
    double capDifference = 0.0, cornerDifference = 0.0;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 278; ++x)
        {
            const auto a = up.getPixelAt(x, y), b = down.getPixelAt(x, y);
            const double diff = std::abs(a.getBrightness() - b.getBrightness());
            // The cap is the circle of radius 38 round (111, 109); the right and bottom strips
            // stand for the surroundings. Pixels between the two are left out of both sums.
            if (juce::Point<int>(x, y).getDistanceFrom({ 111, 109 }) < 38)
                capDifference += diff;
            else if (x > 240 || y > 250)
                cornerDifference += diff;
        }
    // The circle holds about 4536 pixels, so the summed difference must pass about 227, an average
    // of 0.05 on a brightness scale of 0 to 1.
    EXPECT_GT(capDifference / (juce::MathConstants<double>::pi * 38 * 38), 0.05);
    // The terms are absolute values and can't cancel out, so an exact 0 means that no pixel in the
    // strips changed brightness.
    EXPECT_EQ(cornerDifference, 0.0);
}

TEST(PedalArt, LitLedPatchesJoinTheBaseWithoutASeam)
{
    using namespace PedalArtData;
    const auto base = decode(base_png, base_pngSize);
    // The point is where the patch's top left corner lies in the base image, in art pixels.
    const struct
    {
        const char* data;
        int size;
        juce::Point<int> at;
    } leds[] = { { led0_on_png, led0_on_pngSize, { 184, 1131 } }, { led1_on_png, led1_on_pngSize, { 621, 1131 } } };

    for (const auto& led : leds)
    {
        const auto patch = decode(led.data, led.size);
        int worstEdge = 0;
        for (int y = 0; y < patch.getHeight(); ++y)
            for (int x = 0; x < patch.getWidth(); ++x)
            {
                // Only a rim two pixels wide is compared: for a width of 115 that is columns 0, 1,
                // 113 and 114. The inside is meant to differ.
                if (x > 1 && y > 1 && x < patch.getWidth() - 2 && y < patch.getHeight() - 2)
                    continue;
                const auto a = patch.getPixelAt(x, y), b = base.getPixelAt(led.at.x + x, led.at.y + y);
                worstEdge = std::max({ worstEdge, std::abs(a.getRed() - b.getRed()),
                                       std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue()) });
            }
        EXPECT_LE(worstEdge, 1) << "the patch's rim matches the unlit body";

        const auto centre = juce::Point<int>(patch.getWidth() / 2, patch.getHeight() / 2);
        EXPECT_GT(patch.getPixelAt(centre.x, centre.y).getBrightness(),
                  base.getPixelAt(led.at.x + centre.x, led.at.y + centre.y).getBrightness() + 0.4f)
            << "the lens glows when lit";
    }
}

TEST(PedalArt, EveryKnobBodyPixelLiesInsideTheKnobsHitCircle)
{
    // Knob 0 is drawn into its frame area and clicked inside the circle inscribed in (79, 91, 84, 84).
    const auto strip = decode(PedalArtData::knob_png, PedalArtData::knob_pngSize);
    // The 303 x 312 frame is scaled into this area, so strip pixels have to be converted before
    // they can be compared with the hit circle.
    const auto area = NimbetUI::PedalView::knobFrameArea(0).toFloat();
    const juce::Point<float> hitCentre(79.0f + 42.0f, 91.0f + 42.0f);
    int bodyPixels = 0, outside = 0;
    for (int y = 0; y < 312; ++y)
        for (int x = 0; x < 303; ++x)
            if (strip.getPixelAt(x, 40 * 312 + y).getAlpha() >= 250)
            {
                ++bodyPixels;
                // The pixel's centre is scaled into the view: strip pixel (120, 128) lands near
                // (120.9, 138.7), about 5.7 from the hit centre and well within the radius of 42.
                const juce::Point<float> inView(area.getX() + (x + 0.5f) * area.getWidth() / 303.0f,
                                                area.getY() + (y + 0.5f) * area.getHeight() / 312.0f);
                outside += inView.getDistanceFrom(hitCentre) > 42.0f ? 1 : 0;
            }
    // Without this count a blank strip would pass, because no body pixels also means none outside.
    EXPECT_GT(bodyPixels, 10000);
    EXPECT_EQ(outside, 0);
}
