// The pan oscillators of idle moons, turned side by side so that their step-by-step chains overlap.
#pragma once

#include <limits>

namespace Nimbet
{
// One oscillator as its idle moon turns it each sample: phase -= step, then + 2π below 0 (downward); or
// phase += step, then - 2π above 2π (upward).
struct ClockTurn
{
    double* phase = nullptr;
    double step = 0.0;
    bool upward = false;
};

// n samples of each of the first count (at most 4) clocks, each exactly as its moon turns it alone. Every lane
// adds its signed step (subtracting a step is adding its negation) and wraps at its own bound; the lanes are
// independent, so their chains run side by side.
inline void turnClocks(const ClockTurn* clocks, int count, int n)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double p[4] = {}, d[4] = {}, lo[4] = { -infinity, -infinity, -infinity, -infinity };
    double hi[4] = { infinity, infinity, infinity, infinity };
    for (int c = 0; c < count && c < 4; ++c)
    {
        p[c] = *clocks[c].phase;
        d[c] = clocks[c].upward ? clocks[c].step : -clocks[c].step;
        (clocks[c].upward ? hi[c] : lo[c]) = clocks[c].upward ? twoPi : 0.0;
    }
    double p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
    const auto turn = [twoPi](double& phase, double step, double low, double high) {
        const double q = phase + step;
        phase = q < low ? q + twoPi : (q > high ? q - twoPi : q);
    };
    for (int j = 0; j < n; ++j)
    {
        turn(p0, d[0], lo[0], hi[0]);
        turn(p1, d[1], lo[1], hi[1]);
        turn(p2, d[2], lo[2], hi[2]);
        turn(p3, d[3], lo[3], hi[3]);
    }
    p[0] = p0, p[1] = p1, p[2] = p2, p[3] = p3;
    for (int c = 0; c < count && c < 4; ++c)
        *clocks[c].phase = p[c];
}
} // namespace Nimbet
