// The engine's block rendering: per-block control updates, then the per-sample signal flow in order.
#include "Engine.h"
#include "IdleClocks.h"
#include "OnePolePair.h"

#include "Filters.h"
#include "SaturateScaled.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Nimbet
{
namespace
{
// Clamps a control to lo..hi; a value that is not a number takes the fallback.
float control(float v, float lo, float hi, float fallback)
{
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

float softClip(float y)
{
    const float a = std::abs(y);
    if (a <= 0.7f)
        return y;
    const float shaped = 0.7f + 0.3f * std::tanh((a - 0.7f) / 0.3f);
    return y < 0.0f ? -shaped : shaped;
}
// wet[c][j] = duckGains[j] (min(1, 2 mixes[j]) toned + moons[c][j]) with toned the tone's low part
// lows[j] states[c][j] plus its high part highs[j] (saturated[c][j] - states[c][j]), four at a time with the same
// operations in the same order.
void mixWet(const float (*saturated)[Resonators::blockLength], const float (*states)[Resonators::blockLength],
            const float* lows, const float* highs, const float* mixes, const float* duckGains,
            const float (*moons)[Resonators::blockLength], float (*wet)[Resonators::blockLength], int n)
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    for (; j + 4 <= n; j += 4)
    {
        // min(v, 1) gives 1 where v is not a number, as std::min(1.0f, v) does.
        const __m128 wetScale = _mm_min_ps(_mm_mul_ps(two, _mm_loadu_ps(mixes + j)), one);
        const __m128 low = _mm_loadu_ps(lows + j), high = _mm_loadu_ps(highs + j), duck = _mm_loadu_ps(duckGains + j);
        for (int c = 0; c < 2; ++c)
        {
            const __m128 state = _mm_loadu_ps(states[c] + j);
            const __m128 toned = _mm_add_ps(_mm_mul_ps(low, state),
                                            _mm_mul_ps(high, _mm_sub_ps(_mm_loadu_ps(saturated[c] + j), state)));
            _mm_storeu_ps(wet[c] + j,
                          _mm_mul_ps(duck, _mm_add_ps(_mm_mul_ps(wetScale, toned), _mm_loadu_ps(moons[c] + j))));
        }
    }
#endif
    for (; j < n; ++j)
    {
        const float wetScale = std::min(1.0f, 2.0f * mixes[j]);
        for (int c = 0; c < 2; ++c)
        {
            const float toned = lows[j] * states[c][j] + highs[j] * (saturated[c][j] - states[c][j]);
            wet[c][j] = duckGains[j] * (wetScale * toned + moons[c][j]);
        }
    }
}

// out[c][j] = (x[c][j] dryGain + wet[c][j]) gains[j] fades[j] with dryGain the square of min(1, 2 (1 - mixes[j])),
// four at a time with the same operations in the same order.
void mixDry(const float (*x)[Resonators::blockLength], const float (*wet)[Resonators::blockLength],
            const float* mixes, const float* gains, const float* fades, float (*out)[Resonators::blockLength], int n)
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    for (; j + 4 <= n; j += 4)
    {
        // min(v, 1) gives 1 where v is not a number, as std::min(1.0f, v) does.
        const __m128 dryScale = _mm_min_ps(_mm_mul_ps(two, _mm_sub_ps(one, _mm_loadu_ps(mixes + j))), one);
        const __m128 dryGain = _mm_mul_ps(dryScale, dryScale);
        const __m128 g = _mm_loadu_ps(gains + j), f = _mm_loadu_ps(fades + j);
        for (int c = 0; c < 2; ++c)
        {
            const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(x[c] + j), dryGain), _mm_loadu_ps(wet[c] + j));
            _mm_storeu_ps(out[c] + j, _mm_mul_ps(_mm_mul_ps(sum, g), f));
        }
    }
#endif
    for (; j < n; ++j)
    {
        const float dryScale = std::min(1.0f, 2.0f * (1.0f - mixes[j]));
        const float dryGain = dryScale * dryScale;
        for (int c = 0; c < 2; ++c)
            out[c][j] = (x[c][j] * dryGain + wet[c][j]) * gains[j] * fades[j];
    }
}
} // namespace

Engine::Engine()
{
    scale = Scale::ofKind(0);
}

void Engine::prepare(double sampleRate, int /*maximumBlockSize*/)
{
    rate = (float) sampleRate;

    capture.prepare(rate);
    pitchTracker.prepare(rate);
    keyDetector.prepare(rate);
    resonators.prepare(rate);
    drumGuard.prepare(rate);
    drive.prepare(rate);
    mainReverb.prepare(rate);
    for (auto& blocker : dryFeedDcBlocker)
        blocker.prepare(rate);
    grainLowCutCoef = onePoleCoefficient(140.0f, rate);
    glitter.prepare(rate);
    echo.prepare(rate);
    shimmer.prepare(rate);
    deep.prepare(rate);
    ghost.prepare(rate);
    bypassStep = 1.0f / (0.02f * rate);

    lastMassive = -1.0f;
    lastTone = -2.0f;
    // The sub layer behind massive runs without its reverb.
    massiveDeep.dry = true;
    massiveDeep.prepare(rate);
    massiveStage.prepare(rate);

    mix.coef = timeConstantCoefficientAtLeastOneSample(0.05f, rate);
    dryFeed.coef = timeConstantCoefficientAtLeastOneSample(0.08f, rate);
    toneCoef = onePoleCoefficient(900.0f, rate);
    highBandCoef = onePoleCoefficient(4000.0f, rate);
    toneLow.coef = toneHigh.coef = outputGain.coef = timeConstantCoefficientAtLeastOneSample(0.05f, rate);
    massive.coef = timeConstantCoefficientAtLeastOneSample(0.1f, rate);
    scope.assign((size_t) scopeLength, 0.0f);
    scopeWriteIndex = 0;
    duck.prepare(rate);

    resonatorFadeCoef = timeConstantCoefficient(0.25f, rate);
    grains.prepare(rate);
    sampleStore.prepare(rate);

    recorder.prepare(rate);
    poisonGuard.prepare(rate);
    reset();
}

void Engine::resetSoundStages()
{
    drumGuard.reset();
    resonators.reset();
    drive.reset();
    mainReverb.reset();
    for (auto& blocker : dryFeedDcBlocker)
        blocker.reset();
    glitter.reset();
    echo.reset();
    shimmer.reset();
    deep.reset();
    ghost.reset();
    massiveDeep.reset();
    massiveStage.reset();
    grains.reset();
    duck.reset();
    resting = false;
    silentFeedRun = 0;
    wholeResting = false;
    captureSilentRun = 0;
    echoResting = shimmerResting = false;
    echoSilentRun = shimmerSilentRun = 0;
}

void Engine::reset()
{
    capture.reset();
    pitchTracker.clear();
    keyDetector.reset();
    resetSoundStages();
    poisonGuard.reset();

    std::fill(std::begin(heldVelocity), std::end(heldVelocity), 0.0f);
    std::fill(std::begin(noteCount), std::end(noteCount), std::uint8_t(0));
    sustainPedal = false;

    toneState[0] = toneState[1] = 0.0f;
    grainLowCutState[0] = grainLowCutState[1] = 0.0f;
    highBandState = 0.0f;
    inputLevel = 0.0f;
    highLevel = 0.0f;

    toneLow.current = toneLow.target = 1.0f;
    toneHigh.current = toneHigh.target = 1.0f;
    // The targets were just set flat: the next block must compute them from the tone again.
    lastTone = -2.0f;
    outputGain.current = outputGain.target = 1.0f;
    resonatorFade = 1.0f;
    sinceConfident = std::int64_t(1) << 30;
}

void Engine::applyKey(const Settings& s)
{
    // Key in force.
    int kind = 0, root = 0;
    if (! s.keyAuto)
    {
        kind = std::clamp(s.keyScale, 0, 8);
        root = kind == 0 ? 0 : std::clamp(s.keyRoot, 0, 11);
    }
    else if (keyDetector.keyDetected())
    {
        kind = keyDetector.detectedScale() + 1;
        root = keyDetector.detectedRoot();
    }
    keyKind = kind;
    keyRoot = root;
    scale = Scale::ofKind(kind);
    keyFound = ! s.keyAuto || keyDetector.keyDetected();

    // Chords and the harmony mask.
    chordsOn = s.chords;
    chordMask = chordsOn ? (int) (s.midiMask & 0xFFFu) : 0;
    harmonyMask = 0xFFF;
    if (s.chords)
        harmonyMask = chordMask != 0 ? chordMask : scale.pitchClassMask(keyRoot);
}

void Engine::applyResonators(const Settings& s)
{
    // Picks and the resonators.
    const bool picksApply = s.pickMask >= 1 && ! s.chords && ! s.keyAuto;
    int rotated = 0;
    if (picksApply)
    {
        const auto mask = (std::uint32_t) s.pickMask;
        rotated = (int) (((mask >> (12 - keyRoot)) | (mask << keyRoot)) & 0xFFFu);
        picksInForce = rotated;
    }
    else
    {
        picksInForce = -1;
    }

    const float bloom = control(s.bloom, 0.0f, 1.0f, 0.0f);
    const float glitter = control(s.glitter, 0.0f, 1.0f, 0.0f);
    const float q = 120.0f + 280.0f * bloom;
    const Scale allNotes = Scale::ofKind(0);

    if (picksApply && rotated != 0)
    {
        scale = allNotes;
        resonators.set(keyRoot, allNotes, q, glitter, bloom);
        resonators.mask = rotated;
    }
    else if (s.chords)
    {
        keyKind = 0;
        keyRoot = 0;
        scale = allNotes;
        resonators.set(0, allNotes, q, glitter, bloom);
        resonators.mask = harmonyMask;
    }
    else
    {
        resonators.set(keyRoot, scale, q, glitter, bloom);
        resonators.mask = harmonyMask;
    }

    // Chord boost and noise, freeze, drums.
    const bool chordHeld = s.chords && chordMask != 0;
    drive.set(chordHeld ? chordNoise : 0.0f, chordHeld ? 1.8f : 1.0f, capture.frozen);
    drumGuard.setDrumsIn(s.drumsIn);
}

void Engine::applyFreeze(const Settings& s)
{
    if (s.freeze && ! capture.frozen)
    {
        int note = resonators.loudestNote();
        if (note < 0 && sinceConfident < (std::int64_t) (2.0f * rate))
            note = (int) std::nearbyint(lastPitch);
        capture.engage(note);
    }
    else if (! s.freeze && capture.frozen)
    {
        capture.release();
    }

    // A restored frozen sound restarts the players on it; the take follows in the same block.
    if (capture.restoreIfPending(s.freeze) == Capture::Restore::restored)
    {
        grains.stopFreeGrains();
        grains.endFreezeVoices();
    }
    capture.takeIfDue();
}

void Engine::applyBlockControls(const Settings& s, int numSamples)
{
    const float m = control(s.massive, 0.0f, 1.0f, 0.0f);
    massiveStage.set(s.massive);
    const float bloom = control(s.bloom, 0.0f, 1.0f, 0.0f);
    const float glitterAmount = control(s.glitter, 0.0f, 1.0f, 0.0f);
    massive.target = m;

    // Main reverb.
    Reverb::Settings reverb;
    if (capture.frozen && ! grains.freezeVoicesOn())
    {
        reverb.decay = 60.0f;
    }
    else
    {
        reverb.decay = 2.0f + 8.0f * m + 16.0f * bloom * bloom;
        if (! capture.frozen && s.tail == 0)
            reverb.decay = std::max(1.2f, reverb.decay * 0.4f);
        else if (! capture.frozen && s.tail == 2)
            reverb.decay = 40.0f;
    }
    reverb.brightness = 0.45f + 0.4f * glitterAmount;
    reverb.size = 0.6f + 0.4f * bloom + 0.4f * m;
    if (m != lastMassive)
    {
        lastMassive = m;
        grainLowCutCoef = onePoleCoefficient(140.0f - 80.0f * m, rate);
    }
    mainReverb.set(reverb);
    glitter.set(s.glitter, s.bloom);

    mix.target = control(s.mix, 0.0f, 1.0f, 0.0f);

    echoAmount = control(s.echo, 0.0f, 1.0f, 0.0f);
    echo.set(s.echo, s.echoTime, s.bpm, s.barBeats, m);
    shimmerAmount = control(s.shimmer, 0.0f, 1.0f, 0.0f);
    shimmer.set(s.shimmer, s.shimmerHeight, s.bpm, m);
    deepAmount = control(s.deep, 0.0f, 1.0f, 0.0f);
    deep.set(deepAmount, s.deepTail, s.bpm);
    ghost.set(s.ghost, s.ghostSwell, s.ghostOn, s.bpm);
    massiveDeep.set(massiveStage.subLayerAmount(), Deep::subTail, s.bpm);

    dryFeed.target = capture.frozen ? 0.0f : 1.0f;

    // The same block length at the same rate gives the same step: worked out once.
    if (numSamples != hoverStepSamples || rate != hoverStepRate)
    {
        hoverStepSamples = numSamples;
        hoverStepRate = rate;
        hoverStep = 1.0f - std::exp(-(float) numSamples / (0.3f * rate));
    }
    for (int i = 0; i < 4; ++i)
    {
        const float target = s.hoverMoon == i ? 0.08f : 1.0f;
        hoverFactor[i] += (target - hoverFactor[i]) * hoverStep;
    }
    echo.setHoverFactor(hoverFactor[0]);
    shimmer.hoverFactor = hoverFactor[1];
    deep.speed = hoverFactor[2];
    ghost.setHoverFactor(hoverFactor[3]);

    const float t = control(s.tone, -1.0f, 1.0f, 0.0f);
    if (t != lastTone)
    {
        lastTone = t;
        toneLow.target = t <= 0.0f ? 1.0f : std::pow(10.0f, -3.0f * t / 20.0f);
        toneHigh.target = t <= 0.0f ? std::pow(10.0f, 12.0f * t / 20.0f) : std::pow(10.0f, 6.0f * t / 20.0f);
    }

    outputGain.target = s.outputGain > 0.0f ? s.outputGain : 0.0f; // a NaN fails the test and gives 0
    // Grain rates grow with these controls: an out-of-range or NaN value must not stall or flood them.
    GrainSettings rates = s;
    rates.glitter = glitterAmount;
    rates.bloom = bloom;
    rates.swirl = control(s.swirl, 0.0f, 1.0f, 0.0f);
    rates.massive = m;
    grains.setGrainRates(rates);
    duck.set(s.duck);
}

void Engine::process(float* left, float* right, int numSamples, const Settings& s)
{
    // ---- Per block ----
    applyKey(s);

    // When an editor opens, the pitch tracker starts again so its first readings come from fresh input.
    if (s.editorOpen && ! lastEditorOpen)
        pitchTracker.clear();
    lastEditorOpen = s.editorOpen;

    if (pitchTracker.confidence() > 0.5f && inputLevel > 0.002f)
    {
        lastPitch = pitchTracker.pitch();
        sinceConfident = 0;
    }
    else
    {
        sinceConfident += std::max(numSamples, 0);
    }

    applyFreeze(s);
    // A rebuilt user sample is taken over before any sample voice renders; the block then plays
    // the set in force now.
    grains.takeOverSample(sampleStore);
    sampleView = sampleStore.liveView();
    captureView = CaptureView::of(capture);
    applyResonators(s);

    grains.updatePlay(s.play, capture.frozen, sampleView, heldVelocity,
                      BaseNoteContext { capture.freezeNote, chordsOn, chordMask, keyRoot });
    grains.setSampleVoiceControls(s);
    applyBlockControls(s, numSamples);

    if (numSamples <= 0 || left == nullptr || right == nullptr || scope.empty())
        return;

    InputGuard::process(left, numSamples);
    InputGuard::process(right, numSamples);

    recorder.beginBlock();
    const bool frozen = capture.frozen;
    const bool resonatorFadeFalling = grains.freezeVoicesOn();
    grains.beginBlock(numSamples, frozen, captureView);

    // ---- Per sample, in sub-blocks ----
    // Each stage runs over the whole sub-block before the stages that hear it: the input side (sample
    // voices, ghost, followers, drum guard), the resonator drive and bank, then grains, dry feed and moons,
    // then the main reverb with its glitter feedback, then the output side. What one stage passes to the
    // next travels in per-sample arrays, and no stage hears a later one within the sub-block (the glitter's
    // return to the reverb is split where it would), so every sample meets the same values in the same
    // order as when the stages take turns sample by sample. Sample voices draw from the grains' generator,
    // whose draws must stay interleaved with the free grains' sample by sample: while any plays, a
    // sub-block is one sample.
    constexpr int subBlock = Resonators::blockLength;
    for (int first = 0, length = 0; first < numSamples; first += length)
    {
        length = grains.activeSampleVoices() > 0 ? 1 : std::min(subBlock, numSamples - first);
        if (restWhole(left + first, right + first, length, s))
            continue;
        float inputX[2][subBlock], fades[subBlock], monos[subBlock], inputLevels[subBlock];
        float guardedInput[subBlock], highPassedInput[subBlock];
        float resonated[2][subBlock], resonatorLevels[subBlock];
        float ghostPair[2][subBlock];
        float wetInput[2][subBlock], moons[2][subBlock], duckGains[subBlock];
        float reverbFeed[2][subBlock], grainsScaled[2][subBlock];
        recorder.recordMid(left + first, right + first, length);
        std::copy(left + first, left + first + length, inputX[0]);
        std::copy(right + first, right + first + length, inputX[1]);
        // Sample voices join the input pair, so they pass through everything below, dry path included (while
        // any plays, the sub-block is the one sample).
        if (grains.activeSampleVoices() > 0)
            grains.renderSampleVoices(sampleView, inputX[0][0], inputX[1][0]);
        // -0 adds nothing to any value, so the swell added later is the same addition as here.
        std::fill(ghostPair[0], ghostPair[0] + length, -0.0f);
        std::fill(ghostPair[1], ghostPair[1] + length, -0.0f);
        // While in force, the one-second ghost delay replaces x; the swell joins the moons below.
        ghost.processBlock(inputX[0], inputX[1], fades, ghostPair[0], ghostPair[1], length);
        for (int j = 0; j < length; ++j)
            monos[j] = 0.5f * (inputX[0][j] + inputX[1][j]);
        drumGuard.processBlock(monos, guardedInput, highPassedInput, length);
        // Drum guard and resonator drive up to the bank; its finish steps in the loop below.
        drive.exciteBlock(guardedInput, highPassedInput, resonators, resonated[0], resonated[1], length);

        // The recursions that hear only the input and the bank step side by side in one loop, each state in a
        // local: the display's followers of the mono input, the drive's finish, the capture's cascades, the
        // resonators' fade and the dry feed's blockers. The grains read the capture at least a grain's length behind the write
        // position and never within a sub-block of its oldest sample, so writing the sub-block ahead of them
        // changes nothing they read.
        float fadesNow[subBlock], dryFeeds[2][subBlock];
        const bool writesCapture = ! frozen && capture.captureLength > 0;
        const std::int64_t writtenBefore = capture.writeCount;
        {
            float level = inputLevel, band = highBandState, bandLevel = highLevel;
            float fade = resonatorFade;
            float feeds[subBlock];
            dryFeed.fill(feeds, length);
            DcBlocker blockerL = dryFeedDcBlocker[0], blockerR = dryFeedDcBlocker[1];
            Capture::Writer writer(capture);
            ResonatorDrive::Finisher finisher(drive);
            const auto run = [&](auto capturing) {
                for (int j = 0; j < length; ++j)
                {
                    const float m = monos[j];
                    const float am = std::abs(m);
                    level += (am - level) * (am > level ? 0.01f : 0.0002f);
                    inputLevels[j] = level;
                    band += (m - band) * highBandCoef;
                    const float high = std::abs(m - band);
                    bandLevel += (high - bandLevel) * (high > bandLevel ? 0.01f : 0.0002f);

                    float l = resonated[0][j], r = resonated[1][j];
                    resonatorLevels[j] = finisher.step(l, r);
                    resonated[0][j] = l;
                    resonated[1][j] = r;
                    if constexpr (decltype(capturing)::value)
                        writer.write(0.5f * (l + r));

                    if (resonatorFadeFalling)
                        fade += (0.0f - fade) * resonatorFadeCoef;
                    else if (fade < 1.0f)
                    {
                        fade += (1.0f - fade) * resonatorFadeCoef;
                        if (fade > 0.9999f)
                            fade = 1.0f;
                    }
                    fadesNow[j] = fade;

                    const float d = feeds[j];
                    dryFeeds[0][j] = blockerL.process(0.2f * d * inputX[0][j]);
                    dryFeeds[1][j] = blockerR.process(0.2f * d * inputX[1][j]);
                }
            };
            if (writesCapture)
            {
                run(std::true_type {});
                writer.commit(capture);
            }
            else
                run(std::false_type {});
            finisher.commit(drive);
            inputLevel = level, highBandState = band, highLevel = bandLevel;
            resonatorFade = fade;
            dryFeedDcBlocker[0] = blockerL, dryFeedDcBlocker[1] = blockerR;
        }

        // Free grains and the freeze voices fill the grain pair, each spawn seeing the capture as written up to
        // its sample; then the grains' low cut.
        float grainPair[2][subBlock], lowCuts[2][subBlock];
        grains.renderBlock(captureView, frozen, writesCapture, writtenBefore, resonatorLevels, grainPair[0], grainPair[1],
                           length);
        onePolePair(grainPair, grainLowCutState, grainLowCutCoef, lowCuts, length);

        if (s.editorOpen)
            pitchTracker.pushBlock(monos, length);
        if (s.keyAuto && ! frozen)
            keyDetector.processBlock(monos, inputLevels, length);

        // The reverb's and the wet path's feeds.
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < length; ++j)
            {
                const float bus = resonated[c][j] * fadesNow[j];
                const float grain = grainPair[c][j] - lowCuts[c][j];
                // The glitter feedback joins last, once known.
                reverbFeed[c][j] = dryFeeds[c][j] + 0.5f * bus + grain;
                wetInput[c][j] = 0.8f * bus;
                grainsScaled[c][j] = grain * 0.9f;
            }

        // Moons, in order: echo, shimmer, deep, the ghost pair, the massive sub layer (the duck steps beside the
        // tone below). A moon idle over the whole sub-block (its smoothers standing still) only turns its
        // oscillator and adds nothing: the idle ones' clocks turn side by side in one run, each ending where its
        // own turning would. A sub layer whose deep is idle and whose filter rests adds nothing either.
        const bool echoRenders = ! echo.isIdle();
        const bool shimmerRenders = ! shimmer.idleSettled();
        const bool deepRenders = ! deep.idleSettled();
        const bool subDeepRenders = ! massiveDeep.idleSettled();
        const bool subLayerRenders = subDeepRenders || ! massiveStage.subLayerResting();
        {
            RestClocks idleClocks;
            if (! echoRenders)
                idleClocks.add(echo.idleClock());
            if (! shimmerRenders)
                idleClocks.add(shimmer.idleClock());
            if (! deepRenders)
                idleClocks.add(deep.idleClock());
            if (! subDeepRenders)
                idleClocks.add(massiveDeep.idleClock());
            if (idleClocks.clocks() > 0)
            {
                idleClocks.run(length);
                idleClocks.store();
            }
        }
        std::fill(moons[0], moons[0] + length, 0.0f);
        std::fill(moons[1], moons[1] + length, 0.0f);
        if (echoRenders)
            echo.processBlock(monos, moons[0], moons[1], length);
        if (shimmerRenders)
            shimmer.processBlock(monos, moons[0], moons[1], length);
        if (deepRenders)
            deep.processBlock(monos, moons[0], moons[1], length);
        float subs[2][subBlock];
        if (subLayerRenders)
        {
            std::fill(subs[0], subs[0] + length, 0.0f);
            std::fill(subs[1], subs[1] + length, 0.0f);
            if (subDeepRenders)
                massiveDeep.processBlock(monos, subs[0], subs[1], length);
        }
        for (int j = 0; j < length; ++j)
        {
            moons[0][j] += ghostPair[0][j];
            moons[1][j] += ghostPair[1][j];
        }
        if (subLayerRenders)
            massiveStage.addSubLayerBlock(subs[0], subs[1], moons[0], moons[1], length);

        // The main reverb and its glitter feedback, which returns the reverb's output to its input a sample
        // later (runLoop). A loop that has died away rests instead and adds nothing. As each stretch of the
        // reverb's output is known, the wet pair's sum and saturation are taken over it, and both channels' tone
        // recursions and the duck's step beside the glitter's, each state in a local.
        float saturated[2][subBlock], states[2][subBlock];
        {
            struct WetTail
            {
                float (*wetInput)[subBlock];
                const float (*grainsScaled)[subBlock];
                const float (*loop)[subBlock];
                float (*saturated)[subBlock];
                float (*states)[subBlock];
                float* duckGains;
                const float* monos;
                float toneCoef, stateL, stateR;
                Duck::Stepper ducking;

                void ready(int from, int count)
                {
                    for (int c = 0; c < 2; ++c)
                    {
                        float* const w = wetInput[c] + from;
                        const float* const g = grainsScaled[c] + from;
                        if (loop != nullptr)
                            for (int j = 0; j < count; ++j)
                                w[j] = loop[c][from + j] + w[j] + g[j];
                        else
                            for (int j = 0; j < count; ++j)
                                w[j] = w[j] + g[j];
                        saturateScaled(w, saturated[c] + from, count);
                    }
                }
                void step(int j)
                {
                    stateL += (saturated[0][j] - stateL) * toneCoef;
                    stateR += (saturated[1][j] - stateR) * toneCoef;
                    states[0][j] = stateL;
                    states[1][j] = stateR;
                    duckGains[j] = ducking.step(monos[j]);
                }
            };
            float loop[2][subBlock];
            WetTail tail { wetInput, grainsScaled, loop, saturated, states, duckGains, monos,
                           toneCoef, toneState[0], toneState[1], Duck::Stepper(duck) };
            if (reverbRests(reverbFeed[0], reverbFeed[1], length, s))
            {
                tail.loop = nullptr;
                tail.ready(0, length);
                for (int j = 0; j < length; ++j)
                    tail.step(j);
            }
            else
                runLoopWith(reverbFeed[0], reverbFeed[1], loop[0], loop[1], length, tail);
            tail.ducking.commit(duck);
            toneState[0] = tail.stateL;
            toneState[1] = tail.stateR;
        }

        // The output side, stage by stage over the sub-block: the smoothers' values, the mix with the moons and
        // the duck, the massive stage, gains and fades, the scope as one copy, then clip and bypass.
        float lows[subBlock], highs[subBlock], mixes[subBlock], massives[subBlock], gains[subBlock];
        toneLow.fill(lows, length);
        toneHigh.fill(highs, length);
        mix.fill(mixes, length);
        massive.fill(massives, length);
        outputGain.fill(gains, length);

        float wet[2][subBlock];
        mixWet(saturated, states, lows, highs, mixes, duckGains, moons, wet, length);

        // The stage passes the pair untouched and settles while not engaged.
        massiveStage.processBlock(wet[0], wet[1], massives, length);

        float out[2][subBlock];
        mixDry(inputX, wet, mixes, gains, fades, out, length);

        for (int j = 0; j < length;)
        {
            float* const scopeAt = scope.data() + scopeWriteIndex;
            const int run = std::min(length - j, scopeLength - scopeWriteIndex);
            for (int r = 0; r < run; ++r)
                scopeAt[r] = 0.5f * (out[0][j + r] + out[1][j + r]);
            scopeWriteIndex += run;
            if (scopeWriteIndex == scopeLength)
                scopeWriteIndex = 0;
            j += run;
        }

        float fade = bypassFade;
        int clipped = 0;
        for (int j = 0; j < length; ++j)
            clipped += massives[j] > MassiveStage::engageFloor ? 1 : 0;
        if (clipped == 0 && ! s.bypass && fade == 0.0f)
        {
            // Neither the clip nor the bypass fade touches the pair.
            std::copy(out[0], out[0] + length, left + first);
            std::copy(out[1], out[1] + length, right + first);
            continue;
        }
        for (int j = 0; j < length; ++j)
        {
            const int i = first + j;
            const float xL = inputX[0][j], xR = inputX[1][j];
            float outL = out[0][j], outR = out[1][j];
            if (massives[j] > MassiveStage::engageFloor)
            {
                outL = softClip(outL);
                outR = softClip(outR);
            }

            if (s.bypass)
                fade = std::min(1.0f, fade + bypassStep);
            else if (fade > 0.0f)
                fade = std::max(0.0f, fade - bypassStep);
            if (fade >= 1.0f)
            {
                // Fully dry is the input itself, not a rounding of it.
                outL = xL;
                outR = xR;
            }
            else if (fade != 0.0f)
            {
                outL += (xL - outL) * fade;
                outR += (xR - outR) * fade;
            }

            left[i] = outL;
            right[i] = outR;
        }
        bypassFade = fade;
    }

    if (poisonGuard.process(left, right, numSamples))
        clearPoisonedSound();
    recorder.endBlock();
}
void Engine::runLoop(const float* feedL, const float* feedR, float* outL, float* outR, int length)
{
    struct Nothing
    {
        void ready(int, int) {}
        void step(int) {}
    } nothing;
    runLoopWith(feedL, feedR, outL, outR, length, nothing);
}

template <typename Beside>
void Engine::runLoopWith(const float* feedL, const float* feedR, float* outL, float* outR, int length, Beside& beside)
{
    // The reverb renders as many samples at once as the glitter's taps are known for without them.
    for (int done = 0; done < length;)
    {
        float known[Resonators::blockLength], inL[Resonators::blockLength], inR[Resonators::blockLength];
        const int count = glitter.peek(known, length - done);
        for (int j = 0; j < count; ++j)
        {
            inL[j] = feedL[done + j] + known[j];
            inR[j] = feedR[done + j] + known[j];
        }
        float* const revL = outL + done;
        float* const revR = outR + done;
        mainReverb.processBlock(inL, inR, revL, revR, count);
        beside.ready(done, count);
        // The glitter feedback heard on the next sample.
        for (int j = 0; j + 1 < count; ++j)
        {
            glitter.processKnown(revL[j], revR[j], known[j + 1]);
            beside.step(done + j);
        }
        glitter.process(revL[count - 1], revR[count - 1]);
        beside.step(done + count - 1);
        done += count;
    }
}

void Engine::startVoice(int note, float velocity)
{
    grains.startVoice(note, velocity);
}

void Engine::startSampleVoice(int note, float velocity)
{
    grains.startSampleVoice(note, velocity, sampleStore.liveView());
}

namespace
{
// Visits every voice of both arrays, the freeze voices first, in index order.
template <typename Visit>
void forEachVoice(Grains& grains, Visit visit)
{
    for (auto& v : grains.freezeVoices.voices)
        visit(v);
    for (auto& v : grains.sampleVoices.voices)
        visit(v);
}
} // namespace

void Engine::noteOff(int key)
{
    if (key < 0 || key > 127)
        return;
    if (noteCount[key] >= 2)
    {
        noteCount[key] -= 1;
        return;
    }
    noteCount[key] = 0;
    heldVelocity[key] = 0.0f;
    const bool pedal = sustainPedal;
    forEachVoice(grains, [key, pedal](Voice& v) {
        if (! v.active || v.note != key || v.released)
            return;
        if (pedal)
            v.sustained = true;
        else
            v.released = true;
    });
}

void Engine::releaseSustainedVoices()
{
    forEachVoice(grains, [this](Voice& v) {
        if (! v.active || ! v.sustained)
            return;
        v.sustained = false;
        if (v.note < 0 || v.note > 127 || heldVelocity[v.note] <= 0.0f)
            v.released = true;
    });
}

void Engine::releaseAllNotes()
{
    std::fill(std::begin(heldVelocity), std::end(heldVelocity), 0.0f);
    std::fill(std::begin(noteCount), std::end(noteCount), std::uint8_t(0));
    sustainPedal = false;
    forEachVoice(grains, [](Voice& v) {
        if (! v.active)
            return;
        v.released = true;
        v.sustained = false;
    });
}

void Engine::passBypassed(float* left, float* right, int numSamples, bool ghostOn)
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
    {
        ghost.passBypassed(left, right, 0, ghostOn);
        return;
    }
    // The bypassed block fills the delay the engine reads once bypass ends.
    if (ghostOn)
    {
        InputGuard::process(left, numSamples);
        InputGuard::process(right, numSamples);
    }
    ghost.passBypassed(left, right, numSamples, ghostOn);
}
} // namespace Nimbet
