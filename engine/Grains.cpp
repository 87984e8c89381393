// The grain players' block and sample steps, in the engine's order.
#include "Grains.h"

#include "Filters.h"
#include "SampleStore.h"

#include <algorithm>

namespace Nimbet
{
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
    sampleVoices.byPlay = false;
    return true;
}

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
    const float travel = smoothstep(std::clamp((m - 0.45f) / 0.55f, 0.0f, 1.0f));
    controls.bloom = s.bloom;
    controls.swirl = s.swirl;
    controls.massive = m;
    controls.grainRate = (0.6f + 0.4f * s.swirl) * (6.0f + 20.0f * s.bloom);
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
    freezeVoices.beginBlock(numSamples, frozen && onlyFreezeVoicesDraw && capture.usable());
    freeGrains.beginBlock(numSamples);
}

void Grains::renderSampleVoices(const SampleView& sample, float& left, float& right)
{
    sampleVoices.process(sample, random, left, right);
}

void Grains::spawnFreeGrains(const CaptureView& capture, bool frozen, float resonatorLevel)
{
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
} // namespace Nimbet
