// The scene view's fixed geometry and its star field.
#include "HeroGeometry.h"
#include "HeroStars.h"

#include <gtest/gtest.h>

namespace geometry = NimbetUI::heroGeometry;

TEST(HeroGeometry, NoteZonesSurroundTheirDots)
{
    for (int i = 0; i < 12; ++i)
    {
        // The zone may be rounded to whole pixels, so its centre can be up to a pixel off the dot.
        const auto zone = geometry::noteZone(i).toFloat();
        const auto dot = geometry::notePosition(i);
        EXPECT_LE(zone.getCentre().getDistanceFrom(dot), 1.0f) << i;
    }
    // Note 0 is at the top and the notes run clockwise on a radius of 213 about (634, 262): 262 -
    // 213 = 49, and note 3, a quarter turn on, is at 634 + 213 = 847.
    EXPECT_EQ(geometry::notePosition(0), juce::Point<float>(634.0f, 49.0f));
    EXPECT_NEAR(geometry::notePosition(3).x, 847.0f, 1.0e-3f);
}

TEST(HeroGeometry, BottomRowFollowsTheHeight)
{
    // The row starts 50 above the bottom edge but no higher than -2: a height of 10 would give
    // -40.
    EXPECT_EQ(geometry::rowTop(540), 490.0f);
    EXPECT_EQ(geometry::rowTop(48), -2.0f);
    EXPECT_EQ(geometry::rowTop(10), -2.0f);

    // Five cells of 116 span x 344 to 924, 32 high. Left and top edges belong to a cell, right and
    // bottom edges do not, and -1 means no cell.
    const std::pair<juce::Point<float>, int> cells[] = {
        { { 344.0f, 490.0f }, 0 }, { { 459.9f, 521.9f }, 0 }, { { 460.0f, 500.0f }, 1 }, { { 700.0f, 500.0f }, 3 },
        { { 923.9f, 500.0f }, 4 }, { { 924.0f, 500.0f }, -1 }, { { 343.9f, 500.0f }, -1 }, { { 500.0f, 489.9f }, -1 },
        { { 500.0f, 522.0f }, -1 },
    };
    for (const auto& [point, cell] : cells)
        EXPECT_EQ(geometry::rowCellAt(point, 490.0f), cell) << point.toString();
}

TEST(HeroGeometry, MoonPlacement)
{
    struct Orbit
    {
        float rx, ry, cos, sin, size;
    };
    const Orbit echo { 382.2f, 70.56f, 0.978f, -0.208f, 43.12f };

    // At angle 0 the moon is at the end of the long axis, turned by the tilt: x = 634 + 373.8, y =
    // 262 - 79.5, level with the centre in depth.
    const auto side = geometry::placeMoon(echo, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(side.position.x, 634.0f + 0.978f * 382.2f, 1.0e-3f);
    EXPECT_NEAR(side.position.y, 262.0f - 0.208f * 382.2f, 1.0e-3f);
    EXPECT_EQ(side.depth, 0.0f);
    EXPECT_NEAR(side.size, 0.93f * 43.12f, 1.0e-3f);
    EXPECT_NEAR(side.alpha, 0.66f, 1.0e-6f);

    const auto front = geometry::placeMoon(echo, juce::MathConstants<float>::halfPi, 1.0f, 0.0f, 2.0f);
    EXPECT_NEAR(front.depth, 1.0f, 1.0e-6f);
    EXPECT_NEAR(front.size, 1.04f * 43.12f * 2.0f, 1.0e-3f);
    EXPECT_NEAR(front.hitRadius(), 1.25f * front.size, 1.0e-3f);

    EXPECT_TRUE(geometry::placeMoon(echo, 0.0f, 0.066f, 0.0f, 1.0f).hidden());
    EXPECT_FALSE(geometry::placeMoon(echo, 0.0f, 0.067f, 0.0f, 1.0f).hidden());
    // The size is only 0.93 * 4.312 = 4.0 here, and 1.25 times that is 5, so the lower limit of 22
    // applies.
    EXPECT_EQ(geometry::placeMoon(echo, 0.0f, 1.0f, 1.0f, 0.1f).hitRadius(), 22.0f);
}

TEST(HeroStars, FieldIsFixedAndKeepsClearOfTheNimbet)
{
    const auto stars = NimbetUI::makeStarField();
    ASSERT_EQ(stars.size(), 704u);
    const int counts[] = { 320, 230, 120, 34 };
    int tierCounts[4] = {};
    // The farthest corner is 634 across and 540 - 262 = 278 down, about 692 away, with 10 to
    // spare.
    const float reach = std::hypot(634.0f, 278.0f) + 10.0f;
    for (const auto& s : stars)
    {
        // These stop the test before a wrong tier is used as an index into tierCounts.
        ASSERT_GE(s.tier, 0);
        ASSERT_LE(s.tier, 3);
        ++tierCounts[s.tier];
        const float x = s.radius * std::cos(s.angle), y = s.radius * std::sin(s.angle);
        // The stretch of y makes the clear zone an ellipse, 196 to the side but about 170 up and
        // down. The factor 0.999 allows for rounding.
        EXPECT_GE(std::hypot(x, 1.15f * y), 196.0f * 0.999f);
        EXPECT_LE(s.radius, reach);
        EXPECT_GE(s.seed, 0.0f);
        EXPECT_LT(s.seed, 1.0f);
        EXPECT_GE(s.rate, 0.8f);
        EXPECT_LE(s.rate, 3.2f);
    }
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(tierCounts[t], counts[t]) << t;

    const auto again = NimbetUI::makeStarField();
    EXPECT_EQ(std::memcmp(stars.data(), again.data(), stars.size() * sizeof(stars[0])), 0);
    // Tiers come in order; the first star of the faint tier is drawn from the generator's first draws.
    EXPECT_EQ(stars.front().tier, 0);
    EXPECT_EQ(stars.back().tier, 3);
}
