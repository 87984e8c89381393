// The shared window tables and ring buffer.
#include "DecayTable.h"
#include "DelayLine.h"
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

TEST (DecayTable, FollowsTheExponentialAcrossTheWholeGrain)
{
    // Between table points, on them and at both ends: the grain's window must stay as close as a float
    // holds exp(-4x), or the octave grains would change their sound.
    for (int k = 0; k <= 100000; ++k)
    {
        const float x = k == 100000 ? 1.0f : (float) k / 100000.0f;
        const double exact = std::exp (-4.0 * (double) x);
        EXPECT_NEAR (Nimbet::fourfoldDecay (x), exact, 2.5e-7 * exact) << x;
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
