// The scene view's star field, drawn from a generator of its own so that it never changes.
#include "HeroStars.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace NimbetUI
{
namespace
{
// A 64-bit linear congruential generator seeded 2310; each draw is 32 middle bits made a float in [0, 1).
class StarRandom
{
public:
    // Each draw advances the state, wrapping modulo 2^64, so the sequence depends only on the seed
    // and the number of draws made before.
    float next()
    {
        state = state * 25214903917ull + 11ull;
        const auto v = (std::uint32_t) ((state >> 16) & 0xffffffffull);
        // Rounding the largest 32-bit values to float gives 2^32, which would scale to exactly 1;
        // the cap keeps the result below it.
        return std::min(0.99999988f, (float) v * (1.0f / 4294967296.0f));
    }

private:
    std::uint64_t state = 2310;
};
} // namespace

// Picks points at random and rejects until each tier is full. A rejected point uses two or three
// draws and an accepted one eight, so adding, removing or reordering a draw changes every later
// star.
std::vector<HeroStar> makeStarField()
{
    constexpr int counts[] = { 320, 230, 120, 34 };
    constexpr float sizes[] = { 0.7f, 1.0f, 1.4f, 2.0f };
    constexpr float lights[] = { 0.14f, 0.28f, 0.45f, 0.8f };
    constexpr float twoPi = 6.283185307179586f;
    const float reach = std::hypot(634.0f, 278.0f) + 10.0f;

    StarRandom random;
    std::vector<HeroStar> stars;
    stars.reserve(704);

    for (int tier = 0; tier < 4; ++tier)
    {
        int accepted = 0;
        while (accepted < counts[tier])
        {
            const float x = (2.0f * random.next() - 1.0f) * reach;
            const float y = (2.0f * random.next() - 1.0f) * reach;
            const float d = std::hypot(x, y);
            // e is 1 on an ellipse 196 px from the centre sideways and about 170 px up or down; no
            // star lies inside it.
            const float e = std::hypot(x, 1.15f * y) / 196.0f;
            if (d > reach || e < 1.0f)
                continue;

            // The factors form a unit vector, so this is the signed distance in px from the band's
            // axis; the density term falls to 1/e at 130 px.
            const float across = 0.94923544f * y - 0.31456655f * x + 120.0f;
            const float band = std::exp(-(across * across) / 16900.0f);
            const float fade = std::clamp((e - 1.05f) / 0.7f, 0.0f, 1.0f);
            // The chance of keeping a point: on the axis at e = 1.4, fade is 0.5 and the chance
            // 0.06 + 0.94 * 0.25 = 0.295.
            if (random.next() > (0.06f + 0.94f * fade * fade) * (0.35f + 0.65f * band))
                continue;

            HeroStar star;
            star.tier = tier;
            star.radius = d;
            star.angle = std::atan2(y, x);
            star.size = (0.8f + 0.4f * random.next()) * sizes[tier];
            // Half to one and a half times the tier's light, so the last tier can reach nearly
            // 1.2.
            star.light = (0.5f + random.next()) * lights[tier];
            star.phase = twoPi * random.next();
            star.rate = 0.8f + 2.4f * random.next();
            star.seed = random.next();
            stars.push_back(star);
            ++accepted;
        }
    }
    return stars;
}
} // namespace NimbetUI
