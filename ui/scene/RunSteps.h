// The software renderer's stepping through an image along one run of device pixels, as its nearest-pixel draw takes it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace NimbetUI
{
// The renderer's span interpolator along one run of `width` device pixels: pixel k reads the image column
// position(k) >> 8, stepping from the run's first position to its last in 1/256 pixels as its Bresenham
// stepper does (the position moves on by `step`, and by one more each time the remainder passes zero).
struct RunSteps
{
    std::int64_t first, width, step, remainder, modulo;

    RunSteps(int firstPosition, int lastPosition, int runWidth)
        : first(firstPosition), width(runWidth), step((lastPosition - firstPosition) / runWidth),
          remainder((lastPosition - firstPosition) % runWidth), modulo(remainder)
    {
        if (modulo <= 0)
        {
            modulo += width;
            remainder += width;
            --step;
        }
        modulo -= width;
    }

    int position(std::int64_t k) const
    {
        const std::int64_t passed = modulo + k * remainder;
        const std::int64_t carries = passed > 0 ? (passed + width - 1) / width : 0;
        return (int) (first + k * step + carries);
    }

    int column(std::int64_t k) const { return position(k) >> 8; }

    // The first pixel of the run that reads column `c` or one to its right (`width` where none does); the
    // columns never fall along a run.
    int firstReaching(int c) const
    {
        const std::int64_t span = (std::int64_t) position((int) width - 1) - first;
        std::int64_t k = span > 0 ? ((std::int64_t) c * 256 - first) * (width - 1) / span : 0;
        k = std::clamp<std::int64_t>(k, 0, width);
        while (k > 0 && column(k - 1) >= c)
            --k;
        while (k < width && column(k) < c)
            ++k;
        return (int) k;
    }
};
} // namespace NimbetUI
