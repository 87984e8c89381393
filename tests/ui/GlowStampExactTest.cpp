// A soft dot adds exactly the light of its profile, whichever way the layer computes it four or eight columns at a time.
#include "GlowLayer.h"
#include "ScenePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace
{
using NimbetUI::GlowLayer;

// The dot's weight at one pixel, step by step in single precision as the profile is defined.
float profile(const GlowLayer& layer, int col, int row, float x, float y, float radius)
{
    const float r = std::max(radius * layer.scale, 0.7f);
    const float px = (x - layer.area.getX()) * layer.scale, py = (y - layer.area.getY()) * layer.scale;
    const float dy = ((float) row + 0.5f - py) / r;
    const float dx = ((float) col + 0.5f - px) / r;
    const float d2 = dx * dx + dy * dy;
    const float m = layer.mask[(size_t) row * (size_t) layer.width + (size_t) col];
    if (dy * dy >= 1.0f || d2 >= 1.0f || m <= 0.0f)
        return 0.0f;
    const float fall = 1.0f - std::sqrt(d2);
    return m * fall * fall;
}

TEST(GlowStampExact, EveryPixelCarriesItsProfileBitForBit)
{
    struct Dot
    {
        float x, y, radius;
    };
    // Wide and narrow dots, whole and fractional centres, one across the disc's soft edge, and dots on the
    // buffer's last rows and columns, where a group of eight would run past its end.
    const Dot dots[] = { { 0.0f, 0.0f, 40.0f },    { 13.37f, -7.6f, 9.3f },    { -3.2f, 2.9f, 1.1f },
                         { 188.4f, 10.2f, 12.0f }, { -50.5f, 60.25f, 2.6f },   { 224.6f, 274.3f, 2.2f },
                         { 220.1f, 271.7f, 9.0f }, { -225.2f, 275.4f, 5.5f } };
    namespace scenePaths = NimbetUI::scenePaths;
    struct Setting
    {
        scenePaths::Vector path;
        GlowLayer::Clip clip;
        float scale;
    };
    std::vector<Setting> settings;
    for (const auto path : { scenePaths::Vector::sse2, scenePaths::Vector::avx2 })
        for (const auto clip : { GlowLayer::disc, GlowLayer::none })
            for (const float scale : { 0.5f, 1.0f, 2.0f })
                settings.push_back({ path, clip, scale });

    for (const auto& [path, clip, scale] : settings)
        for (const auto& dot : dots)
        {
            scenePaths::setVector(path);
            GlowLayer layer;
            layer.setUp({ -226.0f, -226.0f, 452.0f, 502.0f }, scale, clip);
            const NimbetUI::SceneRGB colour { 200.0f, 120.0f, 40.0f };
            const float alpha = 0.7f;
            layer.stamp(dot.x, dot.y, dot.radius, colour, alpha);

            const float cr = colour.red * alpha / 255.0f, cg = colour.green * alpha / 255.0f,
                        cb = colour.blue * alpha / 255.0f;
            int differing = 0, lit = 0;
            for (int row = 0; row < layer.height; ++row)
                for (int col = 0; col < layer.width; ++col)
                {
                    const float w = profile(layer, col, row, dot.x, dot.y, dot.radius);
                    const float* v = &layer.rgb[((size_t) row * (size_t) layer.width + (size_t) col) * 3];
                    lit += v[0] > 0.0f ? 1 : 0;
                    differing += (v[0] != 0.0f + w * cr || v[1] != 0.0f + w * cg || v[2] != 0.0f + w * cb) ? 1 : 0;
                }
            if (clip == GlowLayer::none || std::abs(dot.y) < 200.0f)
            {
                EXPECT_GT(lit, 0) << scale << " " << dot.x;
            }
            EXPECT_EQ(differing, 0) << scale << " " << dot.x << " path " << (int) path << " clip " << (int) clip;
        }
    scenePaths::setVector(scenePaths::Vector::avx2);
}
} // namespace

namespace
{
using NimbetUI::GlowLayer;
namespace scenePaths = NimbetUI::scenePaths;

// Runs of overlapping dots of every size, as rays and glints lay them, some cut by the buffer's edges (a wide
// dot whose box the edge leaves no wider than eight columns, dots past the last row and column): each pixel's
// sums, in the order the dots came, are the plain loop's bit for bit.
TEST(GlowStampExact, OverlappingRunsAddUpAsThePlainLoopDoes)
{
    struct Run
    {
        float x, y, dx, dy, radius;
        int count;
    };
    const Run runs[] = { { -40.0f, -30.0f, 0.63f, 0.21f, 1.9f, 120 }, { 10.0f, 5.0f, 0.5f, 0.0f, 0.55f, 80 },
                         { 10.0f, 5.0f, 0.0f, 0.4f, 0.55f, 80 },      { -100.0f, 80.0f, 2.1f, -1.3f, 17.0f, 30 },
                         { 0.0f, 0.0f, 3.0f, 2.0f, 40.0f, 12 },       { -240.0f, -100.0f, 0.0f, 7.0f, 30.0f, 20 },
                         { 200.0f, 240.0f, 1.1f, 1.7f, 6.0f, 30 },    { 150.0f, -150.0f, 0.9f, -0.9f, 12.0f, 40 } };
    for (const auto clip : { GlowLayer::disc, GlowLayer::none })
        for (const float scale : { 0.5f, 1.0f, 2.0f })
        {
            std::vector<float> light[2];
            for (const bool fast : { false, true })
            {
                scenePaths::setVector(fast ? scenePaths::Vector::avx2 : scenePaths::Vector::plain);
                GlowLayer layer;
                layer.setUp({ -226.0f, -226.0f, 452.0f, 502.0f }, scale, clip);
                int n = 0;
                for (const auto& run : runs)
                    for (int i = 0; i < run.count; ++i, ++n)
                    {
                        const NimbetUI::SceneRGB colour { 255.0f - (float) (n % 97), 90.0f + (float) (n % 53), 30.0f };
                        layer.stamp(run.x + run.dx * (float) i, run.y + run.dy * (float) i,
                                    run.radius * (1.0f + 0.01f * (float) (i % 7)), colour, 0.05f + 0.003f * (float) (n % 50));
                    }
                light[fast ? 1 : 0] = layer.rgb;
            }
            size_t differing = 0, lit = 0;
            for (size_t i = 0; i < light[0].size(); ++i)
            {
                differing += light[0][i] != light[1][i] ? 1u : 0u;
                lit += light[0][i] > 0.0f ? 1u : 0u;
            }
            EXPECT_GT(lit, 1000u) << scale;
            EXPECT_EQ(differing, 0u) << "scale " << scale << " clip " << (int) clip;
        }
    scenePaths::setVector(scenePaths::Vector::avx2);
}
} // namespace

namespace
{
using NimbetUI::GlowLayer;
namespace scenePaths = NimbetUI::scenePaths;

// Dots handed over in runs add up to the same light, bit for bit, as the same dots stamped one by one on the
// plain path, and note the same touched rows: runs of every size (one dot, part of a run, more than a run holds)
// of overlapping dots from glint-sized to wider than a group of sixteen columns, crossing each other, cut by the
// disc and by the buffer's edges (the last row and column included, and the last pixel), scattered ones with gaps of rows between
// them, and dots that add nothing (no strength or just too little, no radius, not finite, wholly outside) among
// the rest; through stampRun and through stampSmallRun, which notes the rows of boxes in a line together.
TEST(GlowStampExact, RunsAddUpAsTheDotsStampedOneByOne)
{
    struct Line
    {
        float x, y, dx, dy, radius;
        int count;
    };
    const Line lines[] = { { -40.0f, -30.0f, 0.63f, 0.21f, 1.9f, 70 },  { 10.0f, 5.0f, 0.5f, 0.0f, 0.55f, 40 },
                           { 20.0f, -5.0f, 0.0f, 0.4f, 0.55f, 40 },     { -100.0f, 80.0f, 2.1f, -1.3f, 17.0f, 20 },
                           { 0.0f, 0.0f, 3.0f, 2.0f, 40.0f, 10 },       { -240.0f, -100.0f, 0.0f, 7.0f, 30.0f, 12 },
                           { 200.0f, 240.0f, 1.1f, 1.7f, 6.0f, 20 },    { 150.0f, -150.0f, 0.9f, -0.9f, 12.0f, 25 },
                           { -226.0f, 270.0f, 0.45f, 0.3f, 3.0f, 40 },  { 222.0f, -226.0f, -0.3f, 0.35f, 4.5f, 40 },
                           { -180.0f, -200.0f, 37.0f, 29.0f, 2.5f, 12 }, { 220.5f, 271.0f, 0.2f, 0.15f, 1.3f, 30 },
                           { 120.0f, 130.0f, 0.5f, 0.45f, 1.6f, 60 },   { 100.0f, 110.0f, 0.8f, 0.9f, 14.0f, 30 },
                           { 215.0f, 265.0f, 0.4f, 0.3f, 12.0f, 12 },
                           // Boxes from nine to sixteen columns wide at one scale or another, the last on the buffer's
                           // last rows and columns.
                           { -150.0f, 20.0f, 0.7f, 0.5f, 3.6f, 20 },     { 60.0f, -120.0f, 0.6f, 0.8f, 5.3f, 20 },
                           { 222.0f, 272.0f, 0.3f, 0.35f, 7.2f, 12 },
                           // Wide dots whose boxes end on every column of the last group of sixteen, or on none, as
                           // their centres move by fractions of a pixel: in the disc, across its soft edge and on the
                           // buffer's first and last columns and rows.
                           { -20.0f, -10.0f, 0.29f, 0.17f, 8.6f, 40 },   { 30.0f, 60.0f, -0.23f, 0.31f, 13.4f, 40 },
                           { -170.0f, 40.0f, 0.37f, -0.41f, 21.0f, 24 }, { 205.0f, 262.0f, 0.27f, 0.19f, 25.5f, 16 },
                           { -224.0f, -222.0f, 0.33f, 0.21f, 19.0f, 16 },
                           // Small dots down one column and along one row with gaps of rows and columns between them.
                           { 100.0f, -200.0f, 0.0f, 9.0f, 1.0f, 10 },    { -200.0f, 150.0f, 9.0f, 0.0f, 1.0f, 10 } };
    std::vector<GlowLayer::Stamp> stamps;
    int n = 0;
    for (const auto& line : lines)
        for (int i = 0; i < line.count; ++i, ++n)
        {
            const NimbetUI::SceneRGB colour { 255.0f - (float) (n % 97), 90.0f + (float) (n % 53), 30.0f };
            // A glint line's crossing partner, as the particles lay theirs: each dot followed by one across it.
            stamps.push_back({ line.x + line.dx * (float) i, line.y + line.dy * (float) i,
                               line.radius * (1.0f + 0.01f * (float) (i % 7)), colour, 0.05f + 0.003f * (float) (n % 50) });
            if (line.radius < 1.0f && i % 2 == 0)
                stamps.push_back({ line.x + 0.3f * (float) i, line.y - 0.3f * (float) i, line.radius, colour, 0.04f });
        }
    const NimbetUI::SceneRGB white { 255.0f, 255.0f, 255.0f };
    const GlowLayer::Stamp nothing[] = { { 0.0f, 0.0f, 5.0f, white, 0.0f },      { 0.0f, 0.0f, 0.0f, white, 0.5f },
                                         { NAN, 0.0f, 5.0f, white, 0.5f },       { 0.0f, INFINITY, 5.0f, white, 0.5f },
                                         { 900.0f, 0.0f, 5.0f, white, 0.5f },    { 0.0f, -900.0f, 5.0f, white, 0.5f },
                                         { 0.0f, 0.0f, INFINITY, white, 0.5f },  { 0.0f, 0.0f, NAN, white, 0.5f },
                                         { 0.0f, 0.0f, 5.0f, white, INFINITY },  { 0.0f, 0.0f, 5.0f, white, NAN },
                                         { 0.0f, 0.0f, -5.0f, white, 0.5f },     { 0.0f, 0.0f, 5.0f, white, 0.0005f } };
    for (size_t k = 0; k < std::size(nothing); ++k)
        stamps.insert(stamps.begin() + (std::ptrdiff_t) (37 * k + 5), nothing[k]);

    for (const auto clip : { GlowLayer::disc, GlowLayer::none })
        for (const float scale : { 0.5f, 1.0f, 2.0f })
        {
            scenePaths::setVector(scenePaths::Vector::plain);
            GlowLayer one;
            one.setUp({ -226.0f, -226.0f, 452.0f, 502.0f }, scale, clip);
            for (const auto& s : stamps)
                one.stamp(s.x, s.y, s.radius, s.colour, s.alpha);

            size_t lit = 0;
            for (const float v : one.rgb)
                lit += v > 0.0f ? 1u : 0u;
            EXPECT_GT(lit, 1000u) << scale;

            // Every row of each dot's box (clipped to the buffer), whatever the number of its rows, notes the box's
            // columns, and no other row is noted.
            std::vector<int> mins((size_t) one.height, GlowLayer::untouchedMin), maxs((size_t) one.height, GlowLayer::untouchedMax);
            for (const auto& s : stamps)
            {
                if (! (s.radius > 0.0f) || ! (s.alpha > 0.0005f) || ! std::isfinite(s.x) || ! std::isfinite(s.y)
                    || ! std::isfinite(s.radius) || ! std::isfinite(s.alpha))
                    continue;
                const auto cut = [](float v) { return (int) std::clamp(v, -1.0e9f, 1.0e9f); };
                const float r = std::max(s.radius * scale, 0.7f);
                const float px = (s.x - one.area.getX()) * scale, py = (s.y - one.area.getY()) * scale;
                const int loX = std::max(cut(px - r), 0), loY = std::max(cut(py - r), 0);
                const int hiX = std::min(cut(px + r) + 1, one.width - 1), hiY = std::min(cut(py + r) + 1, one.height - 1);
                for (int row = loY; row <= hiY && loX <= hiX; ++row)
                {
                    mins[(size_t) row] = std::min(mins[(size_t) row], loX);
                    maxs[(size_t) row] = std::max(maxs[(size_t) row], hiX);
                }
            }
            EXPECT_EQ(one.rowMin, mins) << scale;
            EXPECT_EQ(one.rowMax, maxs) << scale;

            // The fast path with and without 512-bit registers for the wide dots (where the processor has them).
            struct Path
            {
                scenePaths::Vector vector;
                bool wide;
            };
            for (const Path path : { Path { scenePaths::Vector::plain, false }, Path { scenePaths::Vector::avx2, false },
                                     Path { scenePaths::Vector::avx2, true } })
                for (const int runLength : { 1, 5, 32, 33, 1000 })
                    for (const bool small : { false, true })
                    {
                        scenePaths::setVector(path.vector);
                        scenePaths::setWideRegisters(path.wide);
                        GlowLayer runs;
                        runs.setUp({ -226.0f, -226.0f, 452.0f, 502.0f }, scale, clip);
                        for (size_t i = 0; i < stamps.size(); i += (size_t) runLength)
                        {
                            const int length = (int) std::min((size_t) runLength, stamps.size() - i);
                            if (small)
                                runs.stampSmallRun(stamps.data() + i, length);
                            else
                                runs.stampRun(stamps.data() + i, length);
                        }
                        size_t differing = 0;
                        for (size_t i = 0; i < one.rgb.size(); ++i)
                            differing += one.rgb[i] != runs.rgb[i] ? 1u : 0u;
                        const auto where = testing::Message() << "scale " << scale << " clip " << (int) clip << " runs of "
                                                              << runLength << " path " << (int) path.vector << " wide "
                                                              << path.wide << " small " << small;
                        EXPECT_EQ(differing, 0u) << where;
                        EXPECT_EQ(one.rowMin, runs.rowMin) << where;
                        EXPECT_EQ(one.rowMax, runs.rowMax) << where;
                        EXPECT_TRUE(one.dirty.minX == runs.dirty.minX && one.dirty.minY == runs.dirty.minY
                                    && one.dirty.maxX == runs.dirty.maxX && one.dirty.maxY == runs.dirty.maxY)
                            << where;
                    }
        }
    scenePaths::setVector(scenePaths::Vector::avx2);
    scenePaths::setWideRegisters(true);
}
} // namespace

namespace
{
using NimbetUI::GlowLayer;
namespace scenePaths = NimbetUI::scenePaths;

// A pair of dots handed over together adds up, bit for bit, to the two dots stamped one after the other on the
// plain path, with the same touched rows: a particle's pair on one centre with the larger dot first or second,
// pairs whose second dot reaches past the first's box, first dots from nine to sixteen columns wide (at the larger
// scales), a first dot wider or taller than the pair's rows take,
// pairs across the disc's soft edge and on the buffer's last row and column, and pairs with a dot that adds
// nothing (no strength, no radius, an endless radius, a centre that is not a number, a box wholly outside while
// the other dot's reaches in).
TEST(GlowStampExact, PairsAddUpAsTheirDotsStampedOneByOne)
{
    struct Pair
    {
        float x, y, radius, dx, dy, radius2, alpha2;
        float alpha = 0.7f;
    };
    const Pair pairs[] = { { 3.3f, -7.1f, 2.2f, 0.0f, 0.0f, 0.8f, 0.6f },      { -20.4f, 11.9f, 0.6f, 0.0f, 0.0f, 0.8f, 0.6f },
                           { 40.2f, 40.7f, 1.5f, 0.0f, 0.0f, 1.5f, 0.6f },      { 12.0f, 30.0f, 2.0f, 1.7f, -0.6f, 1.0f, 0.6f },
                           { -60.0f, 5.0f, 12.0f, 0.0f, 0.0f, 1.4f, 0.6f },     { -7.0f, -80.0f, 2.5f, 0.0f, 0.0f, 6.0f, 0.6f },
                           { 0.0f, 187.0f, 2.5f, 0.0f, 0.0f, 0.9f, 0.6f },      { 140.0f, 128.0f, 2.0f, 0.3f, 0.2f, 0.8f, 0.6f },
                           { -225.5f, 275.6f, 2.4f, 0.0f, 0.0f, 0.8f, 0.6f },   { 225.7f, 275.4f, 2.4f, 0.0f, 0.0f, 0.9f, 0.6f },
                           { 225.8f, -120.0f, 40.0f, 0.0f, 0.0f, 1.0f, 0.6f },  { 5.0f, 5.0f, 2.0f, 0.0f, 0.0f, 0.9f, 0.0f },
                           { 900.0f, 5.0f, 2.0f, -895.0f, 0.0f, 0.9f, 0.6f },   { -100.0f, 150.0f, 3.6f, 0.0f, 0.0f, 1.2f, 0.6f },
                           { 225.6f, 275.5f, 3.7f, 0.0f, 0.0f, 1.1f, 0.6f },    { 60.3f, -40.6f, 4.1f, 0.4f, -0.3f, 1.3f, 0.6f },
                           { -2.0f, -188.0f, 3.2f, 0.0f, 0.0f, 1.0f, 0.6f },
                           { 8.0f, -9.0f, 2.2f, 0.0f, 0.0f, 0.8f, 0.6f, 0.0f },  { -30.0f, 22.0f, 0.0f, 0.0f, 0.0f, 1.1f, 0.6f },
                           { 31.0f, 52.0f, INFINITY, 0.0f, 0.0f, 0.9f, 0.6f },  { NAN, 5.0f, 2.0f, 0.0f, 0.0f, 0.9f, 0.6f },
                           { 50.0f, 60.0f, 0.3f, 0.0f, 0.0f, 2.5f, 0.6f },      { -229.0f, 10.0f, 4.0f, 0.0f, 0.0f, 0.8f, 0.6f },
                           { -229.0f, 40.0f, 0.8f, 0.0f, 0.0f, 4.0f, 0.6f },    { 70.0f, 18.0f, 1.9f, 0.0f, 0.0f, 1.9f, 0.6f } };
    const NimbetUI::SceneRGB colour { 210.0f, 130.0f, 50.0f }, white { 255.0f, 255.0f, 255.0f };
    for (const auto clip : { GlowLayer::disc, GlowLayer::none })
        for (const float scale : { 0.5f, 1.0f, 2.0f })
        {
            scenePaths::setVector(scenePaths::Vector::plain);
            GlowLayer one;
            one.setUp({ -226.0f, -226.0f, 452.0f, 502.0f }, scale, clip);
            // Twice over, so the second round adds onto light already there.
            for (int round = 0; round < 2; ++round)
                for (const auto& p : pairs)
                {
                    one.stamp(p.x, p.y, p.radius, colour, p.alpha);
                    one.stamp(p.x + p.dx, p.y + p.dy, p.radius2, white, p.alpha2);
                }
            // The fast path with and without 512-bit registers (where the processor has them).
            for (const auto& [path, wide] : { std::pair { scenePaths::Vector::plain, false }, std::pair { scenePaths::Vector::avx2, false },
                                             std::pair { scenePaths::Vector::avx2, true } })
            {
                scenePaths::setVector(path);
                scenePaths::setWideRegisters(wide);
                GlowLayer paired;
                paired.setUp({ -226.0f, -226.0f, 452.0f, 502.0f }, scale, clip);
                for (int round = 0; round < 2; ++round)
                    for (const auto& p : pairs)
                        paired.stampPair({ p.x, p.y, p.radius, colour, p.alpha }, { p.x + p.dx, p.y + p.dy, p.radius2, white, p.alpha2 });
                size_t differing = 0, lit = 0;
                for (size_t i = 0; i < one.rgb.size(); ++i)
                {
                    differing += one.rgb[i] != paired.rgb[i] ? 1u : 0u;
                    lit += one.rgb[i] > 0.0f ? 1u : 0u;
                }
                const auto where = testing::Message() << "scale " << scale << " clip " << (int) clip << " path " << (int) path
                                                      << " wide " << wide;
                EXPECT_GT(lit, 100u) << where;
                EXPECT_EQ(differing, 0u) << where;
                EXPECT_EQ(one.rowMin, paired.rowMin) << where;
                EXPECT_EQ(one.rowMax, paired.rowMax) << where;
                EXPECT_TRUE(one.dirty.minX == paired.dirty.minX && one.dirty.minY == paired.dirty.minY
                            && one.dirty.maxX == paired.dirty.maxX && one.dirty.maxY == paired.dirty.maxY)
                    << where;
            }
        }
    scenePaths::setVector(scenePaths::Vector::avx2);
    scenePaths::setWideRegisters(true);
}
} // namespace
