// The engine's silence gating: the main reverb and its glitter feedback rest once their whole loop has died away.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
// The most the engine's output may differ from a never-resting engine's while the loop rests and after it
// wakes: a tenth of the -120 dBFS step.
constexpr double restErrorLimit = 1.0e-7;

// A fresh look at the loop's contents (a scan of every line) once per this many samples of silence fed to it.
constexpr int restCheckPeriod = 8192;

// The bound. With nothing fed in, the loop only loses energy: the feedback matrix is orthogonal and each line's
// gain is below 1, the damping is a one-pole (each new state a weighted mean of the last and the new value),
// the all-passes are lossless, every read (interpolated or not) a weighted mean of two stored values, and the
// glitter feeds back a high-passed, shifted and scaled (at most 0.45) copy of the output. So no value the loop
// holds from now on exceeds the square root of the energy it holds now (every stored sample, state and
// fed-back sample, squared and summed), and each reverb output is 0.45 × (1 + 0.5 + 1 + 1 + 1) = 2.025 reads
// at most. Emptying the loop then changes every later output of the loop by at most 2.025 √E, now and after
// sound returns (the loop is linear, so what sound adds is the same either way), and the output side passes
// that on with at most restOutputGain.
constexpr double readsPerOutput = 2.025;

// After sound the one-pole filters of the feed paths stop short of zero (their last step rounds to nothing),
// so a feed this small counts as silence; the rest keeps the sum of what it let pass in its bound.
constexpr float silentFeedLevel = 1.0e-30f;

// The sum of |x| over the run, or -1 when some value is louder than silence.
double silentSum(const float* x, int n)
{
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const float a = std::abs(x[j]);
        if (! (a <= silentFeedLevel))
            return -1.0;
        sum += (double) a;
    }
    return sum;
}
} // namespace

float Engine::restOutputGain(const Settings& s) const
{
    // The massive stage's compressor and clip are not bounded here: with it engaged the loop never rests.
    if (massive.target != 0.0f || massive.current > MassiveStage::engageFloor || s.bypass || bypassFade != 0.0f)
        return -1.0f;
    // The wet pair: saturation (slope at most 1) × 0.9; tone: gLow × low-passed + gHigh × (w - low-passed),
    // at most (gLow + 2 gHigh) × |w|; the mix's wet scale; duck (at most 1); output gain; fades (at most 1).
    // Smoothers still moving count at the larger of where they are and where they go.
    const float gLow = std::max(std::abs(toneLow.current), std::abs(toneLow.target));
    const float gHigh = std::max(std::abs(toneHigh.current), std::abs(toneHigh.target));
    const float wetScale = std::min(1.0f, 2.0f * std::max(mix.current, mix.target));
    const float gain = std::max(std::abs(outputGain.current), std::abs(outputGain.target));
    const float bound = 0.9f * (gLow + 2.0f * gHigh) * wetScale * gain;
    return std::isfinite(bound) ? bound : -1.0f;
}

bool Engine::reverbRests(const float* feedL, const float* feedR, int length, const Settings& s)
{
    // Frozen sound keeps its reverb ringing on purpose; sound fed in wakes the loop at once. What the silence let
    // in while resting (each value changes every later held value by at most itself) adds to the bound.
    const double left = silentSum(feedL, length), right = silentSum(feedR, length);
    const float outputGainBound = restOutputGain(s);
    restFeedSum += left + right;
    if (! restAllowed || capture.frozen || left < 0.0 || right < 0.0 || outputGainBound < 0.0f
        || (resting && ! (readsPerOutput * (restEntryRoot + restFeedSum) * (double) outputGainBound <= restErrorLimit)))
    {
        resting = false;
        silentFeedRun = 0;
        return false;
    }

    if (! resting)
    {
        silentFeedRun += length;
        if (silentFeedRun < restCheckPeriod)
            return false;
        silentFeedRun = 0;
        // The feed paths into the loop: after silence their states hold only the last of a decay, which
        // reaches the loop through the dry feed's DC blockers and the grains' low cut (each at most 1).
        double energy = mainReverb.heldEnergy() + glitter.heldEnergy();
        for (const auto& blocker : dryFeedDcBlocker)
            energy += (double) blocker.held() * blocker.held();
        energy += (double) grainLowCutState[0] * grainLowCutState[0];
        energy += (double) grainLowCutState[1] * grainLowCutState[1];
        restEntryRoot = std::sqrt(energy);
        restFeedSum = left + right;
        if (! (readsPerOutput * restEntryRoot * (double) outputGainBound <= restErrorLimit))
            return false;

        mainReverb.clearSound();
        glitter.clearSound();
        for (auto& blocker : dryFeedDcBlocker)
            blocker.reset();
        grainLowCutState[0] = grainLowCutState[1] = 0.0f;
        resting = true;
        // This sub-block was fed silence through the emptied paths: it rests too.
    }
    // While resting the loop holds nothing, so what it would render is silence; only time moves on.
    mainReverb.skipSilence(length);
    glitter.skipSilence(length);
    return true;
}
} // namespace Nimbet
