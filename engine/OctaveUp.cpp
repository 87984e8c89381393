// The shimmer's octave-up shifter.
#include "OctaveUp.h"

namespace Nimbet
{
namespace Shimmer
{
void OctaveUp::prepare (float sampleRate)
{
    const float window = windowSeconds * sampleRate;
    shifter.prepare (window, (int) (2.0f * window) + 20);
}

void OctaveUp::reset()
{
    shifter.reset();
}
} // namespace Shimmer
} // namespace Nimbet
