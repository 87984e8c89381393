// Glitter feedback of the main reverb.
#include "GlitterFeedback.h"

#include "Filters.h"

#include <cmath>

namespace Nimbet
{
void GlitterFeedback::prepare (float sampleRate)
{
    highPassCoefficient = onePoleCoefficient (500.0f, sampleRate);
    // At 48 kHz the window is 3840 samples and the requested ring 9604.
    shifter.prepare (windowSeconds * sampleRate, (int) (0.2f * sampleRate) + 4);
    reset();
}

void GlitterFeedback::reset()
{
    shifter.reset();
    highPassState = 0.0f;
    glitterSample = 0.0f;
}

void GlitterFeedback::set (float glitter, float bloom)
{
    if (! std::isfinite (glitter))
        glitter = 0.0f;
    if (! std::isfinite (bloom))
        bloom = 0.0f;
    gain = (0.5f + 0.5f * bloom) * (0.12f + 0.33f * glitter);
}

float GlitterFeedback::process (float reverbL, float reverbR)
{
    const float r = 0.5f * (reverbL + reverbR);
    // A one-pole low-pass follows the mono sum, and subtracting its updated state leaves the
    // high-passed signal. processKnown repeats these steps in the same order, so change both
    // together.
    highPassState += (r - highPassState) * highPassCoefficient;
    glitterSample = shifter.process (r - highPassState) * gain;
    return glitterSample;
}
int GlitterFeedback::peek (float* samples, int count) const
{
    if (count <= 0)
        return 0;
    samples[0] = glitterSample;
    const int known = shifter.peek (samples + 1, count - 1);
    // The shifter's values carry no gain yet, while samples[0] got its own in process; the
    // forecast holds only until set changes the gain.
    for (int j = 1; j <= known; ++j)
        samples[j] *= gain;
    return known + 1;
}
} // namespace Nimbet
