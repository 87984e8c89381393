// One audio block: MIDI into voices and the chord mask, bypass, tempo, the engine, meters and the picture.
#include "PluginProcessor.h"

#include "Edition.h"
#include "EnginePictureBuilder.h"

#include <cmath>

namespace
{
// A null cached pointer yields the fallback, so buildSettings can read every parameter without
// checking each one first.
float rawValue (const std::atomic<float>* p, float fallback)
{
    return p != nullptr ? p->load() : fallback;
}

// Stepped parameters are held as floats too; rounding to nearest instead of truncating makes
// 2.9999 come out as 3, not 2.
int roundedValue (const std::atomic<float>* p, int fallback)
{
    return p != nullptr ? (int) std::lrint (p->load()) : fallback;
}

// Pulls a value onto its default when it lies strictly within tolerance of it.
float snapped (float value, float defaultValue, float tolerance)
{
    return std::abs (value - defaultValue) < tolerance ? defaultValue : value;
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    // The cleared flag means every sample is zero, so the scan can be skipped.
    if (buffer.hasBeenCleared())
        return 0.0f;
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return peak;
}
} // namespace

void NimbetProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Decaying sounds shrink into denormal floats, which many processors handle very slowly; they
    // are flushed to zero until this function returns.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // The rate is 0 before the host has prepared the processor, and the decay below divides by it.
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    // Runs ahead of every early return below, so held keys and midiClock stay right while bypassed
    // or without audio channels.
    handleMidi (midiMessages, numSamples);
    // The same buffer is the plugin's MIDI output; emptying it keeps the incoming events from
    // being passed on.
    midiMessages.clear();

    const bool ghostOn = ghostSwitchOn();
    if (ghostOn != ghostSeen.load())
    {
        // Stored before the request, so one flip of the switch asks for one follow-up and not one
        // per block.
        ghostSeen.store (ghostOn);
        requestFollowUp();
    }

    lastBlockTime.store (juce::Time::getMillisecondCounterHiRes());

    const int inputChannels = getTotalNumInputChannels();
    const int outputChannels = getTotalNumOutputChannels();
    // With one input and two outputs, channel 1 arrives without input of its own and gets a copy
    // of channel 0.
    if (inputChannels > 0 && inputChannels < outputChannels && numSamples > 0 && ! buffer.hasBeenCleared())
        for (int ch = inputChannels; ch < juce::jmin (outputChannels, buffer.getNumChannels()); ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);

    // The meters fall with a time constant of 0.3 s whatever the block length: 480 samples at
    // 48000 Hz give exp(-480 / 14400), about 0.967 per block.
    const float decay = (float) std::exp (-(double) numSamples / (0.3 * sampleRate));
    // Measured here because the engine overwrites the buffer in place further down.
    inputPeak.store (juce::jmax (peakOf (buffer), inputPeak.load() * decay));

    if (buffer.getNumChannels() == 0)
        return;

    const bool bypassOn = isOn (cache.bypass);
    // The short cut waits until the fade has reached 1. Until then a bypassed block takes the
    // normal path, with the switch passed on in the settings.
    if (bypassOn && engine.bypassFade >= 1.0f)
    {
        float* left = buffer.getWritePointer (0);
        // With a single output both pointers name the same channel.
        float* right = (outputChannels > 1 && buffer.getNumChannels() > 1) ? buffer.getWritePointer (1) : left;
        engine.passBypassed (left, right, numSamples, ghostOn);
        outputPeak.store (inputPeak.load());
        wasBypassed = true;
        return;
    }

    // wasBypassed is set only by the short cut above, so switching bypass off in the middle of a
    // fade does not reset the engine.
    if (wasBypassed && ! bypassOn)
    {
        engine.reset();
        // Written after the reset, so the return starts from the fully bypassed end of the fade
        // whatever the reset leaves there.
        engine.bypassFade = 1.0f;
        wasBypassed = false;
    }

    if (auto* head = getPlayHead())
    {
        // Position, tempo and time signature are all optional; whatever the host leaves out or
        // sends as nonsense keeps its last good value.
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    hostBpm = *bpm;
            // The bar length is counted in quarter notes: 6/8 gives 4 * 6 / 8 = 3.
            if (const auto signature = position->getTimeSignature())
                if (signature->numerator > 0 && signature->denominator > 0)
                    hostBarBeats = 4.0 * signature->numerator / signature->denominator;
        }
    }

    buffer.setNotClear();
    const bool twoOutputs = outputChannels >= 2 && buffer.getNumChannels() >= 2;

    // A single output's right channel is a copy in monoScratch, sized to the prepared block: a host that sends
    // a longer block gets it rendered in pieces of that size, and so does every layout, so the sound never
    // depends on the layout or on how the host cuts its blocks. Never prepared, a single output stays dry.
    const int prepared = monoScratch.getNumSamples();
    if (! twoOutputs && prepared < 1)
        return;
    // Prepared for 512, a block of 1200 is rendered as 512, 512 and 176. Two outputs without a
    // prepared size take the block whole.
    const int pieceLength = prepared >= 1 ? prepared : numSamples;

    // Read once per block, so all its pieces are rendered with the same settings.
    const auto settings = buildSettings();
    int start = 0;
    // The body runs at least once, so an empty block still hands its settings to the engine, with
    // a count of 0.
    do
    {
        const int count = juce::jmin (pieceLength, numSamples - start);
        float* left = buffer.getWritePointer (0, start);
        float* right = nullptr;
        if (twoOutputs)
        {
            right = buffer.getWritePointer (1, start);
        }
        else
        {
            monoScratch.copyFrom (0, 0, buffer, 0, start, count);
            right = monoScratch.getWritePointer (0);
        }

        engine.process (left, right, count, settings);

        // Averaging instead of adding keeps the level: two equal channels at 0.5 stay at 0.5.
        if (outputChannels == 1)
            for (int i = 0; i < count; ++i)
                left[i] = (left[i] + right[i]) * 0.5f;

        start += count;
    } while (start < numSamples);

    // The exchange lets only the first block after a recording ends post the request;
    // finishRecording arms it again.
    if (engine.recState.load() == 2 && ! recordingEndPosted.exchange (true))
        requestFollowUp();

    outputPeak.store (juce::jmax (peakOf (buffer), outputPeak.load() * decay));

    // Counts only up to the publication threshold, so hours without an editor cannot overflow it. The count
    // goes on while the editor is unseen, so the first picture once it is seen again is at most the seen
    // cadence away.
    const int threshold = juce::jmax (1, (int) (sampleRate / (editorUnseen.load() ? 10.0 : 120.0)));
    // At 48000 Hz the threshold is 400 samples, or 4800 while the editor is unseen.
    if (pictureCountdown < threshold)
        pictureCountdown = juce::jmin (threshold, pictureCountdown + numSamples);

    if (! editorOpen.load() || pictureCountdown < threshold)
        return;

    // Restarted even if the lock below turns out to be taken; that picture is dropped and the next
    // one follows a full interval later.
    pictureCountdown = 0;
    Nimbet::EnginePicture fresh;
    buildPicture (fresh);
    // The audio thread must not wait for a reader. The picture is built beforehand, so the lock is
    // held only for the copy.
    if (pictureLock.tryEnter())
    {
        picture = fresh;
        pictureLock.exit();
    }
}

Nimbet::Engine::Settings NimbetProcessor::buildSettings() const
{
    Nimbet::Engine::Settings s;
    s.glitter = rawValue (cache.glitter, 0.6f);
    s.swirl = rawValue (cache.swirl, 0.4f);
    s.bloom = rawValue (cache.bloom, 0.6f);
    s.tail = roundedValue (cache.tail, 1);
    s.mix = rawValue (cache.mix, 0.4f);
    s.freeze = isOn (cache.freeze);
    s.keyAuto = isOn (cache.keyAuto);
    s.keyRoot = roundedValue (cache.keyRoot, 0);
    s.keyScale = roundedValue (cache.keyScale, 0);
    // A section that is switched off reaches the engine as amount 0; shimmer, deep and ghost
    // follow the same pattern.
    s.echo = isOn (cache.echoOn) ? rawValue (cache.echo, 0.0f) : 0.0f;
    s.echoTime = roundedValue (cache.echoTime, 3);
    s.shimmer = isOn (cache.shimmerOn) ? rawValue (cache.shimmer, 0.0f) : 0.0f;
    s.shimmerHeight = roundedValue (cache.shimmerHeight, 0);
    s.deep = isOn (cache.deepOn) ? rawValue (cache.deep, 0.0f) : 0.0f;
    s.deepTail = roundedValue (cache.deepTail, 0);
    s.drumsIn = isOn (cache.drumsIn);
    s.bpm = hostBpm;
    s.duck = rawValue (cache.duck, 0.0f);
    s.tone = rawValue (cache.tone, 0.0f);
    s.massive = rawValue (cache.massive, 0.0f);

    const float outputDb = rawValue (cache.output, 0.0f);
    // Decibels to linear gain: -6 dB gives about 0.501. At -100 dB and below the output is exactly
    // silent.
    s.outputGain = outputDb > -100.0f ? (float) std::pow (10.0, 0.05 * outputDb) : 0.0f;

    s.hoverMoon = hoverMoon.load();
    s.ghost = isOn (cache.ghostOn) ? rawValue (cache.ghost, 0.0f) : 0.0f;
    s.ghostSwell = roundedValue (cache.ghostSwell, 1);
    s.ghostOn = isOn (cache.ghostOn);
    s.chords = isOn (cache.chords);
    s.midiMask = (std::uint32_t) midiMask.load() & 0xFFFu;

    s.pickMask = -1;
    // The picks count only for the scale they were made for, stored as its index plus one: scale 2
    // needs picksFor 3, and picksFor 0 matches no scale.
    if (cache.picksFor != nullptr && roundedValue (cache.picksFor, 0) == roundedValue (cache.keyScale, 0) + 1)
    {
        int mask = 0;
        for (int i = 0; i < 12; ++i)
            if (cache.picks[i] != nullptr && cache.picks[i]->load() >= 0.5f)
                mask |= 1 << i;
        // One bit per semitone, so picks 0, 4 and 7 give 1 + 16 + 128 = 145. An empty choice
        // becomes -1, the same as having no picks.
        s.pickMask = mask == 0 ? -1 : mask;
    }

    s.barBeats = hostBarBeats;
    s.bypass = isOn (cache.bypass);
    s.editorOpen = editorOpen.load();
    s.play = isOn (cache.play);
    s.position = rawValue (cache.position, 0.25f);
    s.glide = isOn (cache.glide);
    // Values a hair off the default become exactly the default: 1.0015 turns into 1.0, while 1.003
    // stays.
    s.grainSize = snapped (rawValue (cache.grainSize, 1.0f), 1.0f, 0.002f);
    s.grainShape = snapped (rawValue (cache.grainShape, 0.5f), 0.5f, 0.002f);
    s.grainReverse = snapped (rawValue (cache.grainReverse, 0.0f), 0.0f, 0.001f);
    s.grainColour = snapped (rawValue (cache.grainColour, 0.0f), 0.0f, 0.001f);
    s.grainDrift = snapped (rawValue (cache.grainDrift, 0.0f), 0.0f, 0.001f);
    s.glideSpeed = snapped (rawValue (cache.glideSpeed, 1.0f), 1.0f, 0.002f);
    s.noteAttack = snapped (rawValue (cache.noteAttack, 0.015f), 0.015f, 0.0002f);
    s.noteRelease = snapped (rawValue (cache.noteRelease, 0.5f), 0.5f, 0.002f);
    return s;
}

//==============================================================================
void NimbetProcessor::handleMidi (const juce::MidiBuffer& midi, int numSamples)
{
    // Covers this block only: the note handling sets it and publishChordMask reads it at the end.
    chordChanged = false;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // A running sample position across blocks, which lets release times be compared later.
        const std::int64_t t = midiClock + metadata.samplePosition;

        // Malformed data bytes can carry keys up to 255; such a note changes nothing.
        if ((message.isNoteOn() || message.isNoteOff (true)) && ! juce::isPositiveAndBelow (message.getNoteNumber(), 128))
            continue;

        // isNoteOff (true) also accepts a note-on with velocity 0, the usual running-status form
        // of a release.
        if (message.isNoteOn() || message.isNoteOff (true))
            lastNoteTime.store (juce::Time::getMillisecondCounterHiRes());

        if (message.isNoteOn())
        {
            const int k = message.getNoteNumber();
            // The first key after all were up begins a new chord, and keys lifted earlier no
            // longer belong to it.
            if (heldTotal == 0)
            {
                recentMask = 0;
                chordStart = t;
            }
            // A count and not a flag, since the same key can be struck again before its first
            // release. heldTotal stays the sum of these counts.
            ++heldNotes[k];
            ++heldTotal;

            float v = (float) message.getVelocity() / 127.0f;
            if (v <= 0.01f)
                v = 0.01f;
            engine.heldVelocity[k] = v;
            if (engine.noteCount[k] < 8)
                ++engine.noteCount[k];

            if (engine.freezeVoicesOn())
                engine.startVoice (k, v);
            if (engine.sampleVoicesByPlay())
                engine.startSampleVoice (k, v);
            chordChanged = true;
        }
        else if (message.isNoteOff (true))
        {
            const int k = message.getNoteNumber();
            engine.noteOff (k);

            // Under the pedal the engine already knows of the release, but the key still counts as
            // held here, so the chord keeps it.
            if (sustainHeld && heldNotes[k] >= 1)
                ++deferredOffs[k];
            else
                noteOffProcessorSide (k, t);
        }
        else if (message.isController())
        {
            const int number = message.getControllerNumber();
            const int value = message.getControllerValue();

            if (number == 64 && value >= 64)
            {
                sustainHeld = true;
                engine.sustainPedal = true;
            }
            else if (number == 64)
            {
                sustainHeld = false;
                engine.sustainPedal = false;
                engine.releaseSustainedVoices();
                for (int k = 0; k < 128; ++k)
                {
                    // Makes up the releases the pedal held back: a key struck and lifted twice
                    // goes from 2 to 0.
                    for (int d = deferredOffs[k]; d > 0 && heldNotes[k] >= 1; --d)
                        noteOffProcessorSide (k, t);
                    deferredOffs[k] = 0;
                }
            }
            else if (number == 120 || number == 123)
            {
                // All sound off and all notes off. Releases arriving afterwards find a count of 0
                // and are ignored by noteOffProcessorSide.
                engine.releaseAllNotes();
                std::fill (std::begin (heldNotes), std::end (heldNotes), 0);
                std::fill (std::begin (deferredOffs), std::end (deferredOffs), 0);
                heldTotal = 0;
                recentMask = 0;
                sustainHeld = false;
            }
        }
    }

    // Moved on before publishing, so the release window is measured to the end of this block.
    midiClock += numSamples;
    publishChordMask();
}

void NimbetProcessor::noteOffProcessorSide (int key, std::int64_t time)
{
    // A release without a matching press must not drive the counts below zero.
    if (heldNotes[key] < 1)
        return;
    --heldNotes[key];
    --heldTotal;
    chordChanged = true;
    // Only the last release of a key counts as lifting it; its pitch class then lingers in
    // recentMask.
    if (heldNotes[key] == 0)
    {
        releaseTimes[key] = time;
        recentMask |= 1 << (key % 12);
    }
}

void NimbetProcessor::publishChordMask()
{
    // A key lifted while others stay down leaves the chord only after this window. Only keys lifted
    // since the present chord began count: one released just before it is no part of it.
    const std::int64_t window = (std::int64_t) (getSampleRate() * 0.12);
    bool publish = false;

    // With no key down nothing ages out, so the last chord stays published after the hands leave
    // the keys.
    if (recentMask != 0 && heldTotal >= 1)
    {
        // Rebuilt from all keys because octaves share a bit. At 48000 Hz the window is 5760
        // samples: a key lifted at 10000 drops out once the clock reaches 15760.
        int recomputed = 0;
        for (int k = 0; k < 128; ++k)
            if (heldNotes[k] == 0 && releaseTimes[k] > 0 && releaseTimes[k] >= chordStart
                && midiClock - releaseTimes[k] < window)
                recomputed |= 1 << (k % 12);
        if (recomputed != recentMask)
        {
            recentMask = recomputed;
            publish = true;
        }
    }

    if (! publish && (! chordChanged || heldTotal == 0))
        return;

    // Held and just lifted keys together: 60, 64 and 67 set bits 0, 4 and 7. The scan runs
    // upwards, so the first held key is the lowest.
    int mask = recentMask;
    int lowest = -1;
    for (int k = 0; k < 128; ++k)
    {
        if (heldNotes[k] >= 1)
        {
            mask |= 1 << (k % 12);
            if (lowest < 0)
                lowest = k;
        }
    }
    midiMask.store (mask);
    if (lowest >= 0)
        lowestHeldPitch.store (lowest % 12);
}

//==============================================================================
void NimbetProcessor::buildPicture (Nimbet::EnginePicture& p) const
{
    Nimbet::fillPicture (engine, p);
}
