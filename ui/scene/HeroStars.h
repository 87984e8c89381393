// The scene view's star field: one star's record and the fixed field of 704 stars round the nimbet.
#pragma once

#include <vector>

namespace NimbetUI
{
struct HeroStar
{
    int tier = 0;        // 0..3, from the faint many to the bright few
    float radius = 0.0f; // px from the nimbet centre
    float angle = 0.0f;  // radians
    float size = 0.0f;
    float light = 0.0f;
    float phase = 0.0f;  // twinkle phase, 0..2 pi
    float rate = 0.0f;   // twinkle speed
    float seed = 0.0f;   // 0..1
};

// The star field, the same on every run: stars thin out near the nimbet and gather along a tilted band.
std::vector<HeroStar> makeStarField();
} // namespace NimbetUI
