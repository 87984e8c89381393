// The display record built from the engine: degree levels, scope alignment, voices and moon values.
#include "EnginePictureBuilder.h"

#include "Engine.h"
#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
// Turns the engine's live state into one display record. fillPicture resets the record, copies and
// scales the single values, then calls a helper for each larger part. The helpers return early
// when they have nothing to show and rely on that reset for what they leave unwritten. The freeze
// voices come last because they replace the levels and loudest degree that fillDegreeLevels took
// from the resonators. This count must match the length of EnginePicture::scope.
constexpr int scopePoints = 192;

void fillScope(const Engine& engine, EnginePicture& picture)
{
    const int length = Engine::scopeLength;
    // The index arithmetic below assumes a full ring, so any other size leaves the trace flat.
    if ((int) engine.scope.size() != length)
        return;

    const float rate = engine.rate;
    // In double: 0.04f × 48000 in float falls just short of 1920.
    const int span = (int) (0.04 * (double) rate);
    // The trace and its search stay inside the ring even at the highest rates, so the oldest
    // samples read are never ones the ring has already overwritten.
    const int step = std::clamp(span / scopePoints, 1, (length - 1) / scopePoints);
    // With a long enough ring, 48000 Hz gives a step of 10 and a total of 1920; at 44100 Hz the
    // division rounds down to 9, so the trace spans 1728 samples.
    const int total = scopePoints * step;
    const int search = std::max(0, std::min((int) (0.025 * (double) rate), length - 1 - total));

    // The second remainder is needed because % keeps the sign of a negative index, and start -
    // search can fall below zero.
    const auto wrap = [length](int i) { return ((i % length) + length) % length; };
    int start = wrap(engine.scopeWriteIndex - total);

    // The low-pass only steers the search, so that high partials don't add crossings; the trace
    // itself is drawn from the unfiltered ring.
    const float c = onePoleCoefficient(150.0f, rate);
    float y = 0.0f;
    const int first = start - search;
    int alignedStart = start;
    for (int k = 0; k < search; ++k)
    {
        const int index = wrap(first + k);
        const float before = y;
        y += (engine.scope[(size_t) index] - y) * c;
        // Later crossings replace earlier ones, so the trace starts at the newest; with none it
        // keeps the unaligned start. Alignment only moves the start back, so the trace never runs
        // past the write position.
        if (before < 0.0f && y >= 0.0f)
            alignedStart = index;
    }
    start = alignedStart;

    for (int p = 0; p < scopePoints; ++p)
    {
        float sum = 0.0f;
        for (int k = 0; k < step; ++k)
            sum += engine.scope[(size_t) wrap(start + p * step + k)];
        picture.scope[p] = sum / (float) step;
    }
}

void fillDegreeLevels(const Engine& engine, EnginePicture& picture)
{
    float energy[12] = {};
    const Resonators& bank = engine.resonators;
    for (int r = 0; r < std::min(bank.count, Resonators::capacity); ++r)
    {
        const int degree = bank.degree[r];
        // Resonators that share a degree add their energies.
        if (degree >= 0 && degree < 12)
            energy[degree] += bank.energy[r];
    }

    const int n = std::min(engine.scale.count, 12);
    if (n <= 0)
        return;

    float largest = 0.0f;
    for (int d = 0; d < n; ++d)
    {
        // The root turns energy into amplitude: 0.0016 gives 0.04 × 25 = 1, and from 0.0036 up the
        // level stays at 1.5.
        picture.levels[d] = std::min(1.5f, std::sqrt(std::max(energy[d], 0.0f)) * 25.0f);
        // With the input this quiet, largest stays 0 and no degree is marked, though the levels
        // still show the resonators ringing out.
        if (engine.inputLevel > 0.002f && picture.levels[d] > largest)
        {
            largest = picture.levels[d];
            if (! engine.isFrozen())
                picture.loudestDegree = d;
        }
    }
    if (largest < 0.05f)
        picture.loudestDegree = -1;
}

void fillSampleVoices(const Engine& engine, EnginePicture& picture)
{
    const int length = engine.sampleStore.liveLength;
    picture.hasSample = length > 0;
    for (auto& p : picture.playheads)
        p = -1.0f;
    if (length <= 0)
        return;
    const auto& voices = engine.grains.sampleVoices.voices;
    for (int i = 0; i < voicesPerArray; ++i)
        if (voices[(size_t) i].active)
        {
            picture.playheads[i] = (float) (voices[(size_t) i].playhead / (double) length);
            picture.voiceLevel[i] = voices[(size_t) i].envelope;
        }
}

// Keys playing the frozen sound show on the note ring in place of the resonators.
void fillFreezeVoices(const Engine& engine, EnginePicture& picture)
{
    picture.freezeVoicesOn = engine.freezeVoicesOn();
    picture.baseNote = picture.freezeVoicesOn ? engine.baseNote() : -1;

    // Without freeze or MIDI voices the resonator levels stand.
    if (! picture.freezeVoicesOn && engine.grains.activeMidiVoices() <= 0)
        return;

    std::fill(std::begin(picture.levels), std::end(picture.levels), 0.0f);
    picture.loudestDegree = -1;
    const int n = std::min(engine.scale.count, 12);
    for (const auto& v : engine.grains.freezeVoices.voices)
    {
        if (! v.active)
            continue;
        // Semitones above the key root, kept in 0 to 11 for notes below it too: note 60 with root
        // 2 gives 10, and so does note 0.
        const int pc = ((v.note - engine.keyRoot) % 12 + 12) % 12;
        for (int u = 0; u < n; ++u)
            if (engine.scale.notes[u] == pc)
            {
                // Keys an octave apart land on the same degree and add up to the cap; a note
                // outside the scale matches nothing and isn't shown.
                picture.levels[u] = std::min(1.5f, picture.levels[u] + 1.6f * v.envelope * v.gain);
                break;
            }
    }
}
} // namespace

void fillPicture(const Engine& engine, EnginePicture& picture)
{
    picture = EnginePicture {};

    picture.inputLevel = std::min(1.0f, 4.0f * engine.inputLevel);
    picture.pitch = engine.pitchConfidence() > 0.5f && engine.inputLevel > 0.002f ? engine.trackedPitch() : -1.0f;
    picture.keyRoot = engine.keyRoot;
    picture.keyScale = engine.keyKind;
    picture.scale = engine.scale;
    picture.keyFound = engine.keyFound;
    picture.chordOn = engine.chordsOn;
    picture.chordMask = engine.chordMask;
    picture.picksInForce = engine.picksInForce;

    picture.echoPhase = engine.echo.oscillatorPhase();
    picture.echoActivity = std::min(1.0f, 8.0f * engine.echo.activity());
    picture.echoPulses = engine.echo.pulseCount();
    picture.echoAmount = engine.echoAmount;
    picture.shimmerPhase = engine.shimmer.oscillatorPhase();
    picture.shimmerActivity = std::min(1.0f, 12.0f * engine.shimmer.outputEnvelope());
    picture.shimmerAmount = engine.shimmerAmount;
    picture.deepPhase = engine.deep.oscillatorPhase();
    picture.deepActivity = std::min(1.0f, 12.0f * engine.deep.outputLevel());
    picture.deepAmount = engine.deepAmount;
    picture.ghostPhase = engine.ghost.oscillatorPhase();
    picture.ghostActivity = std::min(1.0f, 14.0f * engine.ghost.outputEnvelope());
    picture.ghostAmount = engine.ghost.displayAmount();
    picture.duckGain = engine.duckGain();
    picture.highLevel = std::min(1.0f, 12.0f * engine.highLevel);

    fillScope(engine, picture);
    fillDegreeLevels(engine, picture);
    fillSampleVoices(engine, picture);

    picture.recording = engine.recState.load() == 1;
    picture.recordedSeconds = (float) engine.recCount.load() / engine.rate;

    fillFreezeVoices(engine, picture);
}
} // namespace Nimbet
