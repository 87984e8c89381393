// The resting engine's clocks and sweeps turned together against each turned alone, sample by sample.
#include "IdleClocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Nimbet::test
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One clock as its moon turns it.
void turnAlone(double& phase, double step, bool upward)
{
    if (upward)
    {
        phase += step;
        if (phase > twoPi)
            phase -= twoPi;
    }
    else
    {
        phase -= step;
        if (phase < 0.0)
            phase += twoPi;
    }
}

// One sweep as its shifter advances it (a step below one in size).
void sweepAlone(float& phase, float step)
{
    phase += step;
    if (phase >= 1.0f)
        phase -= 1.0f;
    else if (phase < 0.0f)
        phase -= -1.0f;
}

struct Lanes
{
    std::vector<double> clocks;
    std::vector<double> clockSteps;
    std::vector<bool> upward;
    std::vector<float> sweeps;
    std::vector<float> sweepSteps;
    bool ramp = false;
};

TEST(RestClocks, TurnTogetherAsEachTurnsAlone)
{
    // Slow clocks, fast ones that wrap within a stretch, phases a step from their wraps, a step of 0, a
    // phase sitting on a bound, sweeps both ways, and each count of lanes up to the four allowed.
    const std::vector<Lanes> cases = {
        { { 1.0 }, { 2.7e-5 }, { false }, {}, {}, false },
        { { 1.0e-5, twoPi - 1.0e-5, 3.0, 0.0 }, { 2.7e-5, 2.7e-5, 0.9, 0.0 }, { false, true, true, false }, {}, {}, true },
        { { 0.5, twoPi }, { 0.013, 0.25 }, { true, false }, { 0.99999f, 0.0f, 0.5f }, { 2.6e-4f, -2.6e-4f, 0.31f }, true },
        { {}, {}, {}, { 0.25f, 0.999f, 1.0e-6f, 0.7f }, { 0.0416f, 0.0017f, -3.0e-5f, -0.9f }, false },
        { { 6.0, 0.2, 4.4 }, { 0.3, 1.3e-4, 6.0 }, { true, false, false }, { 0.0f }, { 0.0f }, true },
    };
    const int pieces[] = { 1, 2, 15, 16, 17, 64, 5, 333 };
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE(k);
        const Lanes& c = cases[k];
        std::vector<double> together = c.clocks, alone = c.clocks;
        std::vector<float> sweptTogether = c.sweeps, sweptAlone = c.sweeps;
        float ramp[4] = { 0.5f, -58.0f, 0.0f, 1.0e-3f };
        float rampAlone[4] = { 0.5f, -58.0f, 0.0f, 1.0e-3f };
        const float rampStep[4] = { 0.011f, -0.37f, 0.0f, 3.3e-7f };
        for (int round = 0; round < 40; ++round)
            for (const int n : pieces)
            {
                RestClocks clocks;
                for (size_t i = 0; i < together.size(); ++i)
                    clocks.add(ClockTurn { &together[i], c.clockSteps[i], c.upward[i] });
                for (size_t i = 0; i < sweptTogether.size(); ++i)
                    clocks.add(SweepTurn { &sweptTogether[i], c.sweepSteps[i] });
                clocks.run(n, c.ramp ? ramp : nullptr, c.ramp ? rampStep : nullptr);
                clocks.store();
                for (int j = 0; j < n; ++j)
                {
                    for (size_t i = 0; i < alone.size(); ++i)
                        turnAlone(alone[i], c.clockSteps[i], c.upward[i]);
                    for (size_t i = 0; i < sweptAlone.size(); ++i)
                        sweepAlone(sweptAlone[i], c.sweepSteps[i]);
                    if (c.ramp)
                        for (int q = 0; q < 4; ++q)
                            rampAlone[q] += rampStep[q];
                }
                for (size_t i = 0; i < alone.size(); ++i)
                    ASSERT_TRUE(sameBits(together[i], alone[i])) << "clock " << i << " round " << round << " piece " << n;
                for (size_t i = 0; i < sweptAlone.size(); ++i)
                    ASSERT_TRUE(sameBits(sweptTogether[i], sweptAlone[i])) << "sweep " << i << " round " << round;
                for (int q = 0; q < 4; ++q)
                    ASSERT_TRUE(sameBits(ramp[q], rampAlone[q])) << "ramp " << q << " round " << round;
            }
    }
}
} // namespace
} // namespace Nimbet::test
