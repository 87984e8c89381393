// One-pole high-pass a few hertz above DC, for signals that must not carry an offset into a long feedback path.
#pragma once

#include "Filters.h"

namespace Nimbet
{
class DcBlocker
{
public:
    static constexpr float cornerHz = 5.0f;

    void prepare(float sampleRate) { coefficient = onePoleCoefficient(cornerHz, sampleRate); }
    void reset() { state = 0.0f; }
    float held() const { return state; }

    // One sample in, the sample less its slow average out.
    float process(float x)
    {
        state += (x - state) * coefficient;
        return x - state;
    }

private:
    float coefficient = 1.0f;
    float state = 0.0f;
};
} // namespace Nimbet
