// The engine's silence gating: the main reverb and its glitter feedback rest once their loop has died away, and the
// whole engine rests with them once every other stage sits where silence leaves it.
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Nimbet
{
namespace
{
// The most the engine's output may differ from a never-resting engine's while the loop rests and after it
// wakes: half the -120 dBFS step, the other half left for the rounding of the output that follows.
constexpr double restErrorLimit = 5.0e-7;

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

namespace
{
// Whether every sample of the run is +0 (a -0 or anything else counts as sound).
bool positiveZeros(const float* x, int n)
{
    std::uint32_t bits = 0;
    for (int j = 0; j < n; ++j)
    {
        std::uint32_t b;
        std::memcpy(&b, &x[j], sizeof b);
        bits |= b;
    }
    return bits == 0;
}
} // namespace

bool Engine::restWhole(float* left, float* right, int length, const Settings& s)
{
    // The checks, cheapest first. Each stage skipped below must sit where a sample of silence leaves it: its
    // state exactly unchanged and its output exactly 0, so skipping it is rendering it. What silence still
    // moves (followers, smoothers at rest, counters, rings that take zeros, the moons) runs as in full.
    const bool ringKnownEmpty = wholeResting;
    wholeResting = false;
    float highPassed = 0.0f;
    const auto settled = [](const Smoothed& v) { return v.current + (v.target - v.current) * v.coef == v.current; };
    if (! restAllowed || ! resting || length <= 0 || ! positiveZeros(left, length) || ! positiveZeros(right, length)
        || s.bypass || bypassFade != 0.0f || capture.frozen || ghost.isRunning() || grains.activeSampleVoices() > 0
        || grains.freezeVoicesOn() || grains.activeMidiVoices() > 0 || grains.freezeVoices.rendersAhead()
        || grains.freeGrains.activeCount() > 0 || resonatorFade != 1.0f || ! settled(dryFeed) || ! settled(toneLow)
        || ! settled(toneHigh) || ! settled(mix) || ! settled(outputGain) || ! settled(massive)
        || massive.current > MassiveStage::engageFloor || grainLowCutState[0] != 0.0f || grainLowCutState[1] != 0.0f
        || dryFeedDcBlocker[0].held() != 0.0f || dryFeedDcBlocker[1].held() != 0.0f
        || ! drumGuard.restsOnSilence(ringKnownEmpty, highPassed) || ! drive.restsOnSilence(resonators, highPassed)
        || ! (capture.cascadesAtRest() || capture.emptyQuietCascades()))
    {
        captureSilentRun = 0;
        return false;
    }
    // The loop, fed the silence the stages above give it; it may wake here (its bound or the settings).
    static constexpr float silence[Resonators::blockLength] = {};
    if (length > Resonators::blockLength || ! reverbRests(silence, silence, length, s))
    {
        captureSilentRun = 0;
        return false;
    }
    wholeResting = true;

    // The input side as in full, stage by stage (each hears only the silent input), without the stages that
    // rest; dry feed and the output controls are settled, so their steps change nothing and are left out.
    const bool keyRuns = s.keyAuto && ! capture.frozen;
    for (int j = 0; j < length; ++j)
        recorder.record(0.0f);
    ghost.writeSilence(length);
    const float m = 0.0f; // the mono input, 0.5 (+0 + +0)
    float inputLevels[Resonators::blockLength];
    const float high = std::abs(m - (highBandState + (m - highBandState) * highBandCoef));
    if (inputLevel + (0.0f - inputLevel) * 0.0002f == inputLevel && ! (0.0f > inputLevel)
        && highBandState + (m - highBandState) * highBandCoef == highBandState
        && highLevel + (high - highLevel) * (high > highLevel ? 0.01f : 0.0002f) == highLevel)
    {
        // The followers have settled where silence leaves them.
        std::fill(inputLevels, inputLevels + length, inputLevel);
    }
    else
        for (int j = 0; j < length; ++j)
        {
            inputLevel += (0.0f - inputLevel) * (0.0f > inputLevel ? 0.01f : 0.0002f);
            inputLevels[j] = inputLevel;
            highBandState += (m - highBandState) * highBandCoef;
            const float highNow = std::abs(m - highBandState);
            highLevel += (highNow - highLevel) * (highNow > highLevel ? 0.01f : 0.0002f);
        }
    if (s.editorOpen && pitchTracker.restsOnSilence())
        pitchTracker.skipSilence(length);
    else if (s.editorOpen)
        for (int j = 0; j < length; ++j)
            pitchTracker.push(m);
    if (keyRuns)
        for (int j = 0; j < length; ++j)
            keyDetector.process(m, inputLevels[j]);

    // Moons, in order: echo, shimmer, deep, the ghost pair (silent while it does not run), the massive sub
    // layer; and the duck. One sample of each at a time, so their (mostly idle) steps overlap.
    float moons[2][Resonators::blockLength], duckGains[Resonators::blockLength];
    for (int j = 0; j < length; ++j)
    {
        float moonL = 0.0f, moonR = 0.0f;
        echo.process(m, moonL, moonR);
        shimmer.process(m, moonL, moonR);
        deep.process(m, moonL, moonR);
        moonL += -0.0f;
        moonR += -0.0f;
        float subL = 0.0f, subR = 0.0f;
        massiveDeep.process(m, subL, subR);
        massiveStage.addSubLayer(subL, subR, moonL, moonR);
        moons[0][j] = moonL;
        moons[1][j] = moonR;
        duckGains[j] = duck.process(m);
    }
    drumGuard.skipSilence(length);
    const bool wroteZeros = capture.writeSilence(length, captureSilentRun >= capture.captureLength);
    captureSilentRun = wroteZeros ? std::min(captureSilentRun + length, (std::int64_t) capture.captureLength) : 0;
    captureView.writeCount = capture.writeCount;
    if (captureView.usable())
        grains.freeGrains.skipSilence(length);

    // The output side with a silent wet pair: saturation and tone as in full, the settled controls as they stand.
    const float w = 0.9f * softSaturate(0.0f);
    const float fade = ghost.switchFade();
    const float gLow = toneLow.current, gHigh = toneHigh.current, c = mix.current, g = outputGain.current;
    const float wetScale = std::min(1.0f, 2.0f * c);
    const float dryScale = std::min(1.0f, 2.0f * (1.0f - c));
    const float dryGain = dryScale * dryScale;
    // Not engaged, the massive stage leaves the pair alone: after its first call (which may clear it) the rest
    // change nothing.
    float unusedL = 0.0f, unusedR = 0.0f;
    massiveStage.process(unusedL, unusedR, massive.current);
    const bool toneSettled = toneState[0] + (w - toneState[0]) * toneCoef == toneState[0]
                             && toneState[1] + (w - toneState[1]) * toneCoef == toneState[1];
    for (int j = 0; j < length; ++j)
    {
        if (! toneSettled)
        {
            toneState[0] += (w - toneState[0]) * toneCoef;
            toneState[1] += (w - toneState[1]) * toneCoef;
        }
        const float tonedL = gLow * toneState[0] + gHigh * (w - toneState[0]);
        const float tonedR = gLow * toneState[1] + gHigh * (w - toneState[1]);
        const float wetL = duckGains[j] * (wetScale * tonedL + moons[0][j]);
        const float wetR = duckGains[j] * (wetScale * tonedR + moons[1][j]);
        const float outL = (0.0f * dryGain + wetL) * g * fade;
        const float outR = (0.0f * dryGain + wetR) * g * fade;
        scope[(size_t) scopeWriteIndex] = 0.5f * (outL + outR);
        if (++scopeWriteIndex == scopeLength)
            scopeWriteIndex = 0;
        left[j] = outL;
        right[j] = outR;
    }
    return true;
}
} // namespace Nimbet
