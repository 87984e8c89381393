// The engine's silence gating: once every stage but the main reverb's loop sits where silence leaves it, only what
// silence still moves runs (the loop while it rings on, the moons, clocks and positions); the loop, the echo and
// the shimmer each rest on their own bound once what they hold can no longer reach -120 dBFS at the output.
#include "Engine.h"
#include "OnePolePair.h"

#include "SaturateScaled.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nimbet
{
namespace
{
// The most the engine's output may differ from a never-resting engine's while the loop rests and after it
// wakes: half the -120 dBFS step.
constexpr double restErrorLimit = 5.0e-7;

// The most each moon that rests with its own bound (the echo, the shimmer) may add to that; the 2e-7 left of the
// -120 dBFS step stays for the rounding of the output that follows.
constexpr double moonErrorLimit = 1.5e-7;

// A fresh look at the loop's contents (a scan of every line) once per this many samples of silence fed to it.
constexpr int restCheckPeriod = 8192;

// The bound. With nothing fed in, the loop only loses energy: the feedback matrix is orthogonal and each line's
// gain is below 1, the damping is a one-pole (each new state a weighted mean of the last and the new value),
// the all-passes are lossless, every read (interpolated or not) a weighted mean of two stored values, and the
// glitter feeds back a high-passed, shifted and scaled (at most 0.45) copy of the output. So the values the
// loop reads at any later sample, squared and summed, never exceed the energy E it holds now (every stored
// sample a read may still reach, every state and the fed-back sample, squared and summed; what lies further back
// than any read reaches is overwritten before it could be read). Each reverb output is 0.45 times a weighted sum of
// five reads of different lines, weights 1, 0.5, 1, 1, 1, so by Cauchy-Schwarz at most
// 0.45 × √(1 + 0.25 + 1 + 1 + 1) √E = 0.9277 √E. Emptying the loop then changes every later output of the
// loop by at most that, now and after sound returns (the loop is linear, so what sound adds is the same either
// way), and the output side passes that on with at most restOutputGain.
constexpr double readsPerOutput = 0.928;

// After sound the one-pole filters of the feed paths stop short of zero (their last step rounds to nothing),
// so a feed this small counts as silence; the rest keeps the sum of what it let pass in its bound.
constexpr float silentFeedLevel = 1.0e-30f;

// Whether no value of the run is louder than silence (one that is not a number is), four at a time.
bool silentRun(const float* x, int n)
{
    // Sound fed in shows at once in the common case: no scan of the rest then.
    if (n > 0 && ! (std::abs(x[0]) <= silentFeedLevel))
        return false;
    int j = 0;
#if defined(__SSE2__)
    const __m128 level = _mm_set1_ps(silentFeedLevel);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 quiet = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; j + 4 <= n; j += 4)
        quiet = _mm_and_ps(quiet, _mm_cmple_ps(_mm_and_ps(_mm_loadu_ps(x + j), magnitude), level));
    if (_mm_movemask_ps(quiet) != 0xF)
        return false;
#endif
    for (; j < n; ++j)
        if (! (std::abs(x[j]) <= silentFeedLevel))
            return false;
    return true;
}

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
    // The wet pair: saturation (slope at most 1) × 0.9; tone: gLow × low-passed + gHigh × (w - low-passed), which
    // is gHigh × w + (gLow - gHigh) × low-passed, at most (|gHigh| + |gLow - gHigh|) × |w|; the mix's wet
    // scale; duck (at most 1); output gain; fades (at most 1). Smoothers still moving count at the larger of
    // where they are and where they go; the two tone gains move alike, so their difference does too (give or
    // take a rounding, which the small allowance covers).
    const float gHigh = std::max(std::abs(toneHigh.current), std::abs(toneHigh.target));
    const float gApart = std::max(std::abs(toneLow.current - toneHigh.current),
                                  std::abs(toneLow.target - toneHigh.target))
                         + 1.0e-6f * std::max(gHigh, 1.0f);
    const float wetScale = std::min(1.0f, 2.0f * std::max(mix.current, mix.target));
    const float gain = std::max(std::abs(outputGain.current), std::abs(outputGain.target));
    const float bound = 0.9f * (gHigh + gApart) * wetScale * gain;
    return std::isfinite(bound) ? bound : -1.0f;
}

bool Engine::reverbRests(const float* feedL, const float* feedR, int length, const Settings& s, RestClocks* alongside)
{
    // Frozen sound keeps its reverb ringing on purpose; sound fed in wakes the loop at once. What the silence let
    // in while resting (each value changes every later held value by at most itself) adds to the bound; until a
    // rest begins only whether the feed is silent counts (the sum starts afresh with the rest).
    const bool feedSilent = (feedL == nullptr || silentRun(feedL, length)) && (feedR == nullptr || silentRun(feedR, length));
    const auto feedSum = [&] {
        return (feedL != nullptr ? silentSum(feedL, length) : 0.0) + (feedR != nullptr ? silentSum(feedR, length) : 0.0);
    };
    const float outputGainBound = restOutputGain(s);
    if (resting && feedSilent)
        restFeedSum += feedSum();
    if (! restAllowed || capture.frozen || ! feedSilent || outputGainBound < 0.0f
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
        restFeedSum = feedSum();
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
    // While resting the loop holds nothing, so what it would render is silence; only time moves on, the caller's
    // clocks beside the loop's own.
    if (alongside != nullptr)
    {
        glitter.skipSilence(length, *alongside);
        mainReverb.skipSilence(length, *alongside);
        return true;
    }
    RestClocks own;
    glitter.skipSilence(length, own);
    mainReverb.skipSilence(length, own);
    own.store();
    return true;
}

namespace
{
// Whether every sample of the run is +0 (a -0 or anything else counts as sound).
bool positiveZeros(const float* x, int n)
{
    std::uint32_t bits = 0;
    int j = 0;
#if defined(__SSE2__)
    __m128i lanes = _mm_setzero_si128();
    for (; j + 4 <= n; j += 4)
        lanes = _mm_or_si128(lanes, _mm_castps_si128(_mm_loadu_ps(x + j)));
    bits = (std::uint32_t) _mm_movemask_epi8(_mm_cmpeq_epi8(lanes, _mm_setzero_si128())) == 0xFFFFu ? 0u : 1u;
#endif
    for (; j < n; ++j)
    {
        std::uint32_t b;
        std::memcpy(&b, &x[j], sizeof b);
        bits |= b;
    }
    return bits == 0;
}

// The output side's settled controls while the engine rests.
struct RestGains
{
    float low, high, wetScale, dryGain, gain, fade;
};

// left[j], right[j] = the output of the silent input's sample j with the wet pair w, the tone's states, the moons
// and the duck's gains (tone, wet mix, dry mix, output gain and fade as in full), and monos[j] half their sum,
// four at a time with the same operations in the same order.
void mixOutputs(const float (*w)[Resonators::blockLength], const float (*states)[Resonators::blockLength],
                const float (*moons)[Resonators::blockLength], const float* duckGains, RestGains k, float* left,
                float* right, float* monos, int n)
{
    float* const out[2] = { left, right };
    int j = 0;
#if defined(__SSE2__)
    const __m128 low = _mm_set1_ps(k.low), high = _mm_set1_ps(k.high), wetScale = _mm_set1_ps(k.wetScale);
    const __m128 dry = _mm_mul_ps(_mm_setzero_ps(), _mm_set1_ps(k.dryGain));
    const __m128 gain = _mm_set1_ps(k.gain), fade = _mm_set1_ps(k.fade), half = _mm_set1_ps(0.5f);
    for (; j + 4 <= n; j += 4)
    {
        const __m128 duck = _mm_loadu_ps(duckGains + j);
        __m128 pair[2];
        for (int c = 0; c < 2; ++c)
        {
            const __m128 state = _mm_loadu_ps(states[c] + j);
            const __m128 toned = _mm_add_ps(_mm_mul_ps(low, state),
                                            _mm_mul_ps(high, _mm_sub_ps(_mm_loadu_ps(w[c] + j), state)));
            const __m128 wet = _mm_mul_ps(duck, _mm_add_ps(_mm_mul_ps(wetScale, toned), _mm_loadu_ps(moons[c] + j)));
            pair[c] = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(dry, wet), gain), fade);
            _mm_storeu_ps(out[c] + j, pair[c]);
        }
        _mm_storeu_ps(monos + j, _mm_mul_ps(half, _mm_add_ps(pair[0], pair[1])));
    }
#endif
    for (; j < n; ++j)
    {
        float pair[2];
        for (int c = 0; c < 2; ++c)
        {
            const float toned = k.low * states[c][j] + k.high * (w[c][j] - states[c][j]);
            const float wet = duckGains[j] * (k.wetScale * toned + moons[c][j]);
            pair[c] = (0.0f * k.dryGain + wet) * k.gain * k.fade;
            out[c][j] = pair[c];
        }
        monos[j] = 0.5f * (pair[0] + pair[1]);
    }
}

// out[j] = v for j < n, four at a time.
void fillFour(float* out, int n, float v)
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 lanes = _mm_set1_ps(v);
    for (; j + 4 <= n; j += 4)
        _mm_storeu_ps(out + j, lanes);
#endif
    for (; j < n; ++j)
        out[j] = v;
}
} // namespace

namespace
{
// A moon's rest within the whole engine's rest: a resting moon moves on by the sub-block; otherwise it is left to
// render the sub-block (resting comes back false), with a look now and then whether it may rest. It may once
// nothing it holds could reach moonErrorLimit at the output: its share of the moon pair reaches the output through
// the duck (at most 1), the output gain and the fades (at most 1), and the massive stage is not engaged while the
// engine rests.
template <typename Moon>
void moonRests(Moon& moon, bool& resting, int& silentRun, int length, bool allowed, float outputGainAtMost)
{
    if (resting && moon.mayRest())
    {
        moon.skipSilence(length);
        return;
    }
    resting = false;
    if (! allowed || ! moon.mayRest())
    {
        silentRun = 0;
        return;
    }
    silentRun += length;
    if (silentRun < restCheckPeriod)
        return;
    silentRun = 0;
    const float bound = moon.heldBound();
    if (bound >= 0.0f && (double) bound * outputGainAtMost <= moonErrorLimit)
    {
        moon.clearSound();
        resting = true;
        moon.skipSilence(length);
    }
}
} // namespace

void Engine::moonsRest(int length)
{
    const float gain = std::max(std::abs(outputGain.current), std::abs(outputGain.target));
    moonRests(echo, echoResting, echoSilentRun, length, restAllowed, gain);
    moonRests(shimmer, shimmerResting, shimmerSilentRun, length, restAllowed, gain);
}

bool Engine::restWhole(float* left, float* right, int length, const Settings& s)
{
    // The checks, cheapest first. Each stage skipped below must sit where a sample of silence leaves it: its
    // state exactly unchanged and its output exactly 0, so skipping it is rendering it. What silence still
    // moves (followers, smoothers at rest, counters, rings that take zeros, the moons, the reverb loop while it
    // still rings) runs as in full.
    const bool ringKnownEmpty = wholeResting;
    wholeResting = false;
    float highPassed = 0.0f;
    const auto settled = [](const Smoothed& v) { return v.current + (v.target - v.current) * v.coef == v.current; };
    if (! restAllowed || length <= 0 || length > Resonators::blockLength || ! positiveZeros(left, length)
        || ! positiveZeros(right, length) || s.bypass || bypassFade != 0.0f || capture.frozen || ghost.isRunning()
        || grains.activeSampleVoices() > 0 || grains.freezeVoicesOn() || grains.activeMidiVoices() > 0
        || grains.freezeVoices.rendersAhead() || grains.freeGrains.activeCount() > 0 || resonatorFade != 1.0f
        || ! settled(dryFeed) || ! settled(toneLow) || ! settled(toneHigh) || ! settled(mix) || ! settled(outputGain)
        || ! settled(massive) || massive.current > MassiveStage::engageFloor
        || ! drumGuard.restsOnSilence(ringKnownEmpty, highPassed) || ! drive.restsOnSilence(resonators, highPassed)
        || ! (capture.cascadesAtRest() || capture.emptyQuietCascades()))
    {
        captureSilentRun = 0;
        // The full rendering plays the moons from wherever they are (emptied ones included).
        echoResting = shimmerResting = false;
        echoSilentRun = shimmerSilentRun = 0;
        return false;
    }
    wholeResting = true;
    // The feed paths into the loop hear only silence, but their one-poles may still hold the last of a decay
    // (with denormals flushed they can stop short of 0): they run as in full, with the bus at +0.
    static constexpr float silence[Resonators::blockLength] = {};
    float reverbFeed[2][Resonators::blockLength], grainsScaled[2][Resonators::blockLength];
    const bool feedsSilent = grainLowCutState[0] == 0.0f && grainLowCutState[1] == 0.0f
                             && dryFeedDcBlocker[0].held() == 0.0f && dryFeedDcBlocker[1].held() == 0.0f;
    if (! feedsSilent)
    {
        // Both channels in one pass, so that their four recursions overlap.
        float lowCut[2] = { grainLowCutState[0], grainLowCutState[1] };
        DcBlocker blocker[2] = { dryFeedDcBlocker[0], dryFeedDcBlocker[1] };
        const float d = dryFeed.current;
        for (int j = 0; j < length; ++j)
            for (int c = 0; c < 2; ++c)
            {
                lowCut[c] += (0.0f - lowCut[c]) * grainLowCutCoef;
                const float grain = 0.0f - lowCut[c];
                const float feed = blocker[c].process(0.2f * d * 0.0f);
                reverbFeed[c][j] = feed + 0.5f * 0.0f + grain;
                grainsScaled[c][j] = grain * 0.9f;
            }
        for (int c = 0; c < 2; ++c)
        {
            grainLowCutState[c] = lowCut[c];
            dryFeedDcBlocker[c] = blocker[c];
        }
    }
    // Which moons render the sub-block: the others only turn their clocks or move on as they rest, adding nothing.
    // Their clocks turn beside the loop's while it rests (the stages share nothing, so the order is free).
    moonsRest(length);
    const bool echoRenders = ! echo.isIdle() && ! echoResting;
    const bool shimmerRenders = ! shimmer.idleSettled() && ! shimmerResting;
    const bool deepRenders = ! deep.idleSettled();
    const bool subLayerRenders = ! (massiveDeep.idleSettled() && massiveStage.subLayerResting());
    const bool anyRenders = echoRenders || shimmerRenders || deepRenders || subLayerRenders;
    RestClocks clocks;
    if (echo.isIdle())
        clocks.add(echo.idleClock());
    if (! shimmerRenders && ! shimmerResting)
        clocks.add(shimmer.idleClock());
    if (! deepRenders)
        clocks.add(deep.idleClock());
    if (! subLayerRenders)
        clocks.add(massiveDeep.idleClock());

    // The loop, fed what the stages above give it: it rests, or rings on alone.
    const bool loopRests = feedsSilent ? reverbRests(nullptr, nullptr, length, s, &clocks)
                                       : reverbRests(reverbFeed[0], reverbFeed[1], length, s, &clocks);
    if (! loopRests)
        clocks.run(length);
    clocks.store();

    // The input side as in full, stage by stage (each hears only the silent input), without the stages that
    // rest; dry feed and the output controls are settled, so their steps change nothing and are left out.
    const bool keyRuns = s.keyAuto && ! capture.frozen;
    recorder.recordSilence(length);
    ghost.writeSilence(length);
    const float m = 0.0f; // the mono input, 0.5 (+0 + +0)
    float inputLevels[Resonators::blockLength];
    const float high = std::abs(m - (highBandState + (m - highBandState) * highBandCoef));
    if (inputLevel + (0.0f - inputLevel) * 0.0002f == inputLevel && ! (0.0f > inputLevel)
        && highBandState + (m - highBandState) * highBandCoef == highBandState
        && highLevel + (high - highLevel) * (high > highLevel ? 0.01f : 0.0002f) == highLevel)
    {
        // The followers have settled where silence leaves them.
        if (keyRuns)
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

    // Moons, in order: echo, shimmer, deep, the ghost pair (silent while it does not run, and a -0 added to
    // a sum that starts at +0 changes nothing), the massive sub layer; and the duck. An idle moon whose
    // smoothers stand still only turns its oscillator.
    float moons[2][Resonators::blockLength], duckGains[Resonators::blockLength];
    if (anyRenders)
    {
        std::fill(moons[0], moons[0] + length, 0.0f);
        std::fill(moons[1], moons[1] + length, 0.0f);
    }
    if (echoRenders)
        echo.processBlock(silence, moons[0], moons[1], length);
    if (shimmerRenders)
        shimmer.processBlock(silence, moons[0], moons[1], length);
    if (deepRenders)
        deep.processBlock(silence, moons[0], moons[1], length);
    if (subLayerRenders)
        for (int j = 0; j < length; ++j)
        {
            float subL = 0.0f, subR = 0.0f;
            massiveDeep.process(m, subL, subR);
            massiveStage.addSubLayer(subL, subR, moons[0][j], moons[1][j]);
        }
    const bool moonsSilent = ! anyRenders || (positiveZeros(moons[0], length) && positiveZeros(moons[1], length));
    const bool duckSettled = duck.settledOnSilence();
    if (! duckSettled)
        for (int j = 0; j < length; ++j)
            duckGains[j] = duck.process(m);

    drumGuard.skipSilence(length);
    const bool wroteZeros = capture.writeSilence(length, captureSilentRun >= capture.captureLength);
    captureSilentRun = wroteZeros ? std::min(captureSilentRun + length, (std::int64_t) capture.captureLength) : 0;
    captureView.writeCount = capture.writeCount;
    if (captureView.usable())
        grains.freeGrains.skipSilence(length);

    // The wet pair: the loop's output (unless it rests), the bus (+0) and the grains' path, saturated.
    float wetInput[2][Resonators::blockLength];
    const bool wetSilent = loopRests && feedsSilent;
    if (! loopRests)
    {
        runLoop(feedsSilent ? silence : reverbFeed[0], feedsSilent ? silence : reverbFeed[1], wetInput[0], wetInput[1],
                length);
        for (int c = 0; c < 2; ++c)
        {
            for (int j = 0; j < length; ++j)
            {
                const float grain = feedsSilent ? 0.0f : grainsScaled[c][j];
                wetInput[c][j] = wetInput[c][j] + 0.8f * 0.0f + grain;
            }
            saturateScaled(wetInput[c], wetInput[c], length);
        }
    }
    else if (! feedsSilent)
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < length; ++j)
                wetInput[c][j] = 0.9f * softSaturate(0.8f * 0.0f + grainsScaled[c][j]);

    // The output side with the settled controls as they stand. Not engaged, the massive stage leaves the pair
    // alone: after its first call (which may clear it) the rest change nothing.
    const float fade = ghost.switchFade();
    const float gLow = toneLow.current, gHigh = toneHigh.current, c = mix.current, g = outputGain.current;
    const float wetScale = std::min(1.0f, 2.0f * c);
    const float dryScale = std::min(1.0f, 2.0f * (1.0f - c));
    const float dryGain = dryScale * dryScale;
    float unusedL = 0.0f, unusedR = 0.0f;
    massiveStage.process(unusedL, unusedR, massive.current);
    const float w = 0.9f * softSaturate(0.0f);
    const auto outputs = [&](float wL, float wR, float moonL, float moonR, float duckGain, float& outL, float& outR) {
        toneState[0] += (wL - toneState[0]) * toneCoef;
        toneState[1] += (wR - toneState[1]) * toneCoef;
        const float tonedL = gLow * toneState[0] + gHigh * (wL - toneState[0]);
        const float tonedR = gLow * toneState[1] + gHigh * (wR - toneState[1]);
        const float wetL = duckGain * (wetScale * tonedL + moonL);
        const float wetR = duckGain * (wetScale * tonedR + moonR);
        outL = (0.0f * dryGain + wetL) * g * fade;
        outR = (0.0f * dryGain + wetR) * g * fade;
    };
    const bool toneSettled = toneState[0] + (w - toneState[0]) * toneCoef == toneState[0]
                             && toneState[1] + (w - toneState[1]) * toneCoef == toneState[1];
    if (wetSilent && moonsSilent && duckSettled && toneSettled)
    {
        // Every sample is the same: one of them, filled in.
        float outL, outR;
        outputs(w, w, 0.0f, 0.0f, duck.gain(), outL, outR);
        fillFour(left, length, outL);
        fillFour(right, length, outR);
        const float mono = 0.5f * (outL + outR);
        for (int j = 0; j < length;)
        {
            const int run = std::min(length - j, scopeLength - scopeWriteIndex);
            fillFour(scope.data() + scopeWriteIndex, run, mono);
            scopeWriteIndex = scopeWriteIndex + run == scopeLength ? 0 : scopeWriteIndex + run;
            j += run;
        }
        return true;
    }
    // The tone's recursions first, then the rest of each sample's sum, four at a time.
    if (wetSilent)
    {
        std::fill(wetInput[0], wetInput[0] + length, w);
        std::fill(wetInput[1], wetInput[1] + length, w);
    }
    if (! anyRenders)
    {
        std::fill(moons[0], moons[0] + length, 0.0f);
        std::fill(moons[1], moons[1] + length, 0.0f);
    }
    if (duckSettled)
        std::fill(duckGains, duckGains + length, duck.gain());
    float states[2][Resonators::blockLength];
    onePolePair(wetInput, toneState, toneCoef, states, length);
    float monos[Resonators::blockLength];
    mixOutputs(wetInput, states, moons, duckGains, { gLow, gHigh, wetScale, dryGain, g, fade }, left, right, monos,
               length);
    for (int j = 0; j < length;)
    {
        const int run = std::min(length - j, scopeLength - scopeWriteIndex);
        std::copy(monos + j, monos + j + run, scope.data() + scopeWriteIndex);
        scopeWriteIndex = scopeWriteIndex + run == scopeLength ? 0 : scopeWriteIndex + run;
        j += run;
    }
    return true;
}
} // namespace Nimbet
