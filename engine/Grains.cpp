// The grain players' block and sample steps, in the engine's order.
#include "Grains.h"

#include "Filters.h"
#include "SampleStore.h"

#include <algorithm>

namespace Nimbet
{
// The free grains are not prepared here, because they are handed controls.rate each time they
// render.
void Grains::prepare(float rate)
{
    controls.rate = rate;
    freezeVoices.prepare(rate);
    sampleVoices.prepare(rate);
}

void Grains::reset()
{
    freeGrains.stopAll();
    freezeVoices.reset();
    sampleVoices.reset();
}

bool Grains::takeOverSample(SampleStore& store)
{
    if (! store.takeOverPending())
        return false;
    sampleVoices.releaseAllFast();
    // With the flag cleared, an updatePlay later in the block sees Play as newly begun and
    // restarts the held keys on the new sample.
    sampleVoices.byPlay = false;
    return true;
}

// Called with levels rather than edges: freezeVoices.on and sampleVoices.byPlay remember what has
// begun, so a steady Play starts nothing twice. A playing sample takes precedence over the frozen
// sound.
void Grains::updatePlay(bool play, bool frozen, const SampleView& sample, const float* heldVelocity,
                        const BaseNoteContext& baseNote)
{
    const bool samplePlays = sample.length >= 1;

    if (play && frozen && ! samplePlays)
    {
        if (! freezeVoices.on)
            freezeVoices.begin(baseNote, heldVelocity, voiceOrder);
    }
    else
    {
        freezeVoices.end();
    }

    if (play && samplePlays)
    {
        if (! sampleVoices.byPlay)
        {
            // Set even when no key is held or heldVelocity is null, so keys pressed later must
            // come in through startSampleVoice.
            sampleVoices.byPlay = true;
            if (heldVelocity != nullptr)
                for (int note = 0; note < 128; ++note)
                    if (heldVelocity[note] > 0.0f)
                        sampleVoices.start(note, heldVelocity[note], sample, voiceOrder);
        }
    }
    else
    {
        sampleVoices.byPlay = false;
        sampleVoices.releaseAllFast();
    }
}

void Grains::setSampleVoiceControls(const GrainSettings& settings)
{
    sampleVoices.setControls(settings);
}

void Grains::setGrainRates(const GrainSettings& s)
{
    const float m = std::clamp(s.massive, 0.0f, 1.0f);
    // Zero up to massive 0.45, then eased up to 1 at massive 1; 0.725 lies halfway.
    const float travel = smoothstep(std::clamp((m - 0.45f) / 0.55f, 0.0f, 1.0f));
    controls.bloom = s.bloom;
    controls.swirl = s.swirl;
    controls.massive = m;
    controls.grainRate = (0.6f + 0.4f * s.swirl) * (6.0f + 20.0f * s.bloom);
    // With travel 0.5 and glitter 0.5 this is 7 + 1.6 · 40 · 0.25 = 23. With travel 0 and glitter
    // 0.03 it is 0.036, below the 0.05 at which renderBlock counts octave grains down.
    controls.octaveRate = 14.0f * travel + (1.0f + 1.2f * travel) * 40.0f * s.glitter * s.glitter;
}

void Grains::startVoice(int note, float velocity)
{
    freezeVoices.start(note, velocity, voiceOrder);
}

void Grains::startSampleVoice(int note, float velocity, const SampleView& sample)
{
    sampleVoices.start(note, velocity, sample, voiceOrder);
}

void Grains::beginBlock(int numSamples, bool frozen, const CaptureView& capture)
{
    // Free grains start only while no freeze voices run; sample voices draw while any is active.
    const bool onlyFreezeVoicesDraw = freezeVoices.on && sampleVoices.activeCount == 0;
    // Working ahead takes random draws early; another player drawing in between would get
    // different numbers from the shared generator.
    freezeVoices.beginBlock(numSamples, frozen && onlyFreezeVoicesDraw && capture.usable());
    freeGrains.beginBlock(numSamples);
}

void Grains::renderSampleVoices(const SampleView& sample, float& left, float& right)
{
    sampleVoices.process(sample, random, left, right);
}

void Grains::spawnFreeGrains(const CaptureView& capture, bool frozen, float resonatorLevel)
{
    // renderBlock repeats the frozen-or-level test with the same 0.0005 threshold, and the two
    // must stay equal for both of its paths to sound alike.
    if (freezeVoices.on || ! (frozen || resonatorLevel > 0.0005f) || ! capture.usable())
        return;
    freeGrains.spawn(frozen, controls, capture, random);
}

void Grains::renderGrains(const CaptureView& capture, float& left, float& right)
{
    if (! capture.usable())
        return;
    freeGrains.render(capture, controls.rate, left, right);
    if (freezeVoices.rendersAhead())
        freezeVoices.processAhead(controls, capture, random, left, right);
    else if (freezeVoices.activeCount > 0)
        freezeVoices.process(controls, capture, random, left, right);
}

void Grains::renderBlock(CaptureView& capture, bool frozen, bool writes, std::int64_t writtenBefore,
                         const float* levels, float* left, float* right, int n)
{
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    // Freeze voices share the generator with the other players, so they go sample by sample. An
    // unusable capture also comes here: both calls return early, leaving silence, while writeCount
    // still advances.
    if (freezeVoices.on || freezeVoices.activeCount > 0 || freezeVoices.rendersAhead() || ! capture.usable())
    {
        for (int j = 0; j < n; ++j)
        {
            if (writes)
                capture.writeCount = writtenBefore + j + 1;
            spawnFreeGrains(capture, frozen, levels[j]);
            renderGrains(capture, left[j], right[j]);
        }
        return;
    }

    // Only free grains play: a sample that starts none only counts its countdowns down, so the samples up to
    // the next start are handed out together.
    const bool counts = controls.grainRate > 0.0f, octaveCounts = controls.octaveRate > 0.05f;
    // References, so the counting below moves the free grains' own countdowns.
    float& countdown = freeGrains.grainCountdown;
    float& octaveCountdown = freeGrains.octaveGrainCountdown;
    for (int j = 0; j < n;)
    {
        int e = j;
        for (; e < n; ++e)
        {
            // A quiet sample holds both countdowns still, as spawnFreeGrains returns before
            // spawning, but it stays in the run so that sounding grains continue through it.
            if (! (frozen || levels[e] > 0.0005f))
                continue;
            // Tests the decremented values without storing them, which leaves this sample's
            // countdown step to spawn. From a countdown of 3, samples 0 and 1 bring it to 1 and
            // the run stops at sample 2.
            if ((counts && countdown - 1.0f <= 0.0f) || (octaveCounts && octaveCountdown - 1.0f <= 0.0f))
                break;
            if (counts)
                countdown -= 1.0f;
            if (octaveCounts)
                octaveCountdown -= 1.0f;
        }
        // The run is empty when a grain starts on sample j itself.
        freeGrains.take(capture, controls.rate, left + j, right + j, e - j);
        if (e == n)
            break;
        if (writes)
            capture.writeCount = writtenBefore + e + 1;
        freeGrains.spawn(frozen, controls, capture, random);
        // Rendered after the spawn, so a new grain already sounds in the sample that started it.
        freeGrains.take(capture, controls.rate, left + e, right + e, 1);
        j = e + 1;
    }
    // The loop updates the count only at grain starts, so the block's full advance is set here.
    if (writes)
        capture.writeCount = writtenBefore + n;
}
} // namespace Nimbet
