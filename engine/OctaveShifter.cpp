// Delay-line pitch shifter shared by the octave-up and octave-down stages and the glitter feedback.
#include "OctaveShifter.h"

#include "FastFloor.h"
#include "SinSquared.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
void OctaveShifter::prepare (float windowSamples, int minimumLength)
{
    window = std::max (windowSamples, 1.0f);
    line.allocate (minimumLength);
    phase = 0.0f;
}

void OctaveShifter::reset()
{
    line.clear();
    phase = 0.0f;
}

float OctaveShifter::read (float delay) const
{
    // Double keeps the interpolation fraction exact however far the write index has run.
    const double position = (double) line.writeIndex - (double) delay;
    const double floorPosition = floorOf (position);
    const int i = (int) floorPosition;
    const float fraction = (float) (position - floorPosition);
    const float a = line.at (i);
    const float b = line.at (i + 1);
    return a + (b - a) * fraction;
}

float OctaveShifter::process (float input)
{
    if (! line.isAllocated())
        return 0.0f;

    line.at (line.writeIndex) = input;
    line.writeIndex = (line.writeIndex + 1) & line.mask;

    // The tap whose phase wraps jumps by a whole window exactly where its sin² weight is 0.
    phase += sweep / window;
    phase -= floorOf (phase);

    const float otherPhase = phase < 0.5f ? phase + 0.5f : phase - 0.5f;
    const float weight = sinSquared (phase);
    const float tap1 = read (std::max (2.0f + phase * window, 1.0f));
    const float tap2 = read (std::max (2.0f + otherPhase * window, 1.0f));
    return weight * tap1 + (1.0f - weight) * tap2;
}
} // namespace Nimbet
