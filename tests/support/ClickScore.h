// Scores a change heard on a sustained tone: its loudest 5 ms above 4 kHz over the background around it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace clicks
{
// How long after a change (or the end of a turn) a click may still arrive: the echo's first repeat and the
// ghost's one-second delay both fall inside it.
constexpr double lateSeconds = 1.2;
// The background is taken over this long before the change and this long after the late window.
constexpr double backgroundSeconds = 1.0;
constexpr double windowSeconds = 0.005;

// RMS of both channels above 4 kHz (fourth-order Butterworth high-pass, in double) in consecutive 5 ms windows.
class HighBand
{
public:
    HighBand(const float* left, const float* right, std::size_t count, double rate)
        : windowsPerSecond(1.0 / windowSeconds)
    {
        Section l[2], r[2];
        const double qs[2] = { 0.54119610, 1.3065630 };
        const double w = 2.0 * 3.14159265358979323846 * 4000.0 / rate;
        for (int k = 0; k < 2; ++k)
        {
            const double alpha = std::sin(w) / (2.0 * qs[k]);
            const double c = std::cos(w);
            const double a0 = 1.0 + alpha;
            l[k] = r[k] = { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                            (1.0 - alpha) / a0 };
        }
        const auto window = (std::size_t) std::nearbyint(windowSeconds * rate);
        double sum = 0.0;
        for (std::size_t i = 0; i < count; ++i)
        {
            const double a = l[1].process(l[0].process(left[i]));
            const double b = r[1].process(r[0].process(right[i]));
            sum += 0.5 * (a * a + b * b);
            if ((i + 1) % window == 0)
            {
                levels.push_back(std::sqrt(sum / (double) window));
                sum = 0.0;
            }
        }
    }

    // The loudest window from the change to lateSeconds after the turn ends (turnEnd = change for a jump), in
    // decibels over the background: the loudest window of the `background` seconds before the change or of
    // those after the late window, whichever is louder (the grains and the top-end movement make the high band itself rise
    // and fall by several decibels).
    double burst(double change, double turnEnd, double background = backgroundSeconds) const
    {
        const double around = std::max(loudest(change - background, change),
                                       loudest(turnEnd + lateSeconds, turnEnd + lateSeconds + background));
        return 20.0 * std::log10(std::max(loudest(change, turnEnd + lateSeconds) / std::max(around, 1e-12), 1e-12));
    }

    // The second at which the loudest window between two times begins.
    double loudestAt(double from, double to) const
    {
        const auto a = std::min(index(from), levels.size() - 1), b = std::max(index(to), a + 1);
        return (double) (std::max_element(levels.begin() + (std::ptrdiff_t) a, levels.begin() + (std::ptrdiff_t) b)
                         - levels.begin())
               / windowsPerSecond;
    }

private:
    struct Section
    {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double process(double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    std::size_t index(double seconds) const
    {
        return std::min(levels.size(), (std::size_t) std::max(0.0, std::floor(seconds * windowsPerSecond + 0.5)));
    }

    double loudest(double from, double to) const
    {
        const auto a = std::min(index(from), levels.size() - 1), b = std::max(index(to), a + 1);
        return *std::max_element(levels.begin() + (std::ptrdiff_t) a, levels.begin() + (std::ptrdiff_t) b);
    }

    double windowsPerSecond;
    std::vector<double> levels;
};
} // namespace clicks
