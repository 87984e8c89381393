// The shared window tables and ring buffer.
#include "DelayLine.h"
#include "GrainWindows.h"
#include "SinSquared.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SinSquared, KnownPoints)
{
    EXPECT_NEAR (Nimbet::sinSquared (0.0f), 0.0f, 1e-7f);
    EXPECT_NEAR (Nimbet::sinSquared (0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR (Nimbet::sinSquared (0.25f), 0.5f, 1e-6f);
    EXPECT_NEAR (Nimbet::sinSquared (std::nextafter (1.0f, 0.0f)), 0.0f, 1e-6f);
}

TEST (GrainWindows, FollowTheirCurvesAcrossTheWholeGrain)
{
    // Between table points, on them and at both ends: each grain window (peak 1) must stay within a few
    // float steps of its curve, or the grains would change their sound.
    struct Curve
    {
        const char* name;
        float (*approximation) (float);
        double (*exact) (double);
        double tolerance;
    };
    const Curve curves[] = {
        { "exp(-4x)", Nimbet::fourfoldDecay, [] (double x) { return std::exp (-4.0 * x); }, 2.0e-7 },
        { "sin²(πx)", Nimbet::plainWindow,
          [] (double x) { return std::pow (std::sin (3.14159265358979323846 * x), 2.0); }, 4.0e-7 },
    };
    for (const auto& c : curves)
        for (int k = 0; k <= 100000; ++k)
        {
            const float x = k == 100000 ? 1.0f : (float) k / 100000.0f;
            const double exact = c.exact ((double) x);
            ASSERT_NEAR (c.approximation (x), exact, c.tolerance) << c.name << " at " << x;
        }
}

TEST (DelayLine, DefaultWrapsEverythingToZeroAndAllocationRoundsUp)
{
    Nimbet::DelayLine line;
    EXPECT_EQ (line.size, 1);
    EXPECT_EQ (line.mask, 0);
    EXPECT_EQ (5 & line.mask, 0);

    line.allocate (6194);
    EXPECT_EQ (line.size, 8192);
    EXPECT_EQ (line.mask, 8191);
    line.at (8192 + 3) = 1.0f;
    EXPECT_EQ (line.at (3), 1.0f);
}
