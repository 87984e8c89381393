// The shared window table and ring buffer.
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
