// The comparison cases, written against the engine in namespace Nimbet; built a second time against the reference
// engine, where that name reads NimbetReference. Each case is a test signal, a sample rate, a block size, settings
// (which may move with time) and the MIDI keys a processor would send.
#include "ComparisonRenders.h"

#include "Engine.h"
#include "PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace Nimbet
{
namespace
{
// Builds a repeatable stereo test signal and runs it through the engine or the pitch tracker block
// by block, handing back the results for comparison. testSignal() supplies the input throughout,
// and cases() holds the fixed list that caseName() and render() index into. render() prepares a
// new engine, applies a case's settings and keys ahead of each block, and returns the buffers the
// engine has processed in place. renderWith() does the same with settings that stay put, and
// pitchReadings() feeds a tracker instead. Callers reach these functions through the
// comparisonRenders table at the end.
constexpr double pi = 3.14159265358979323846;

// A linear congruential generator that carries its own state, so one seed gives one sequence on
// every run and in both builds.
struct Random
{
    std::uint32_t state;
    float next() // -1..1
    {
        // Unsigned overflow wraps modulo 2^32, and the sequence depends on that wrap.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly: 0 gives -1, 8388608 gives 0 and 16777215 gives
        // just under 1.
        return (float) (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

// Two-second sections of plucked notes, held chords, noise bursts and silence, repeated.
comparison::Render testSignal(double rate, double seconds)
{
    const auto n = (std::size_t) (seconds * rate);
    comparison::Render s { std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f) };
    // The fixed seed makes calls with equal rate and length return equal samples. Adding, removing
    // or moving a draw changes the pans and noise that come after it.
    Random random { 777u };
    // Adds a note on top of what the buffers already hold, so notes may overlap. Pitch is
    // equal-tempered from note 69 at 440 Hz, which puts note 57 at 220 Hz.
    const auto pluck = [&](double start, int note, float level, float pan, double length) {
        const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const auto first = (std::size_t) (start * rate);
        // The second condition cuts a note short at the end of the buffer instead of writing past
        // it.
        for (std::size_t i = 0; i < (std::size_t) (length * rate) && first + i < n; ++i)
        {
            const double t = (double) i / rate;
            double v = 0.0;
            // Harmonic h starts at 1/h of the fundamental's strength and fades h times as fast, so
            // the tone darkens while it rings.
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * pi * f * h * t) * std::exp(-t * h * 1.5) / h;
            // The level ramps in over the first 3 ms, then the whole note decays by a further
            // exp(-3t).
            const float x = (float) (v * std::min(1.0, t / 0.003) * std::exp(-t * 3.0)) * level;
            s.left[first + i] += x * (1.0f - pan);
            s.right[first + i] += x * pan;
        }
    };
    const int melody[] = { 60, 62, 64, 67, 69, 72, 71, 67 };
    // Only whole two-second sections are filled: 12 s gives six, so melody and chord come round
    // twice, while 2 s gives the melody alone.
    for (int section = 0; section < (int) (seconds / 2.0); ++section)
    {
        const double base = 2.0 * section;
        switch (section % 4)
        {
            case 0:
                // Notes start 0.25 s apart but last 1 s, so up to four sound together and the last
                // rings 0.75 s into the next section.
                for (int k = 0; k < 8; ++k)
                    pluck(base + 0.25 * k, melody[k], 0.4f, 0.5f + 0.4f * random.next(), 1.0);
                break;
            case 1:
                // note % 3 is 1 for 64 and 0 for the others, so 64 enters 10 ms after the rest.
                for (int note : { 57, 60, 64, 69 })
                    pluck(base + 0.01 * (note % 3), note, 0.25f, 0.5f + 0.4f * random.next(), 2.0);
                break;
            case 2:
                for (int k = 0; k < 8; ++k)
                {
                    const auto first = (std::size_t) ((base + 0.25 * k) * rate);
                    for (std::size_t i = 0; i < (std::size_t) (0.06 * rate) && first + i < n; ++i)
                    {
                        // The time constant is 12 ms, so a 60 ms burst ends at about exp(-5), or
                        // 0.007 of its starting level.
                        const float env = std::exp(-(float) i / (float) (0.012 * rate));
                        // Left and right take separate draws, which makes the noise differ between
                        // the channels.
                        s.left[first + i] += 0.7f * env * random.next();
                        s.right[first + i] += 0.7f * env * random.next();
                    }
                }
                break;
            default:
                break;
        }
    }
    return s;
}

using Configure = std::function<void(EngineSettings&)>;
using AtTime = std::function<void(EngineSettings&, double)>;

// The entries in cases() fill these fields by position, so reordering them changes what each entry
// means.
struct Case
{
    const char* name;
    double rate;
    int blockSize;
    double seconds;
    Configure configure;
    // Called before each block with the block's start in seconds. It edits the same settings
    // object every time, so fields it leaves alone keep their earlier values.
    AtTime atTime = nullptr;
    bool holdKeys = false; // eight keys on the frozen sound once Play has started the freeze voices
    bool playSample = false; // a user sample loaded, and keys playing it now and then
};

// Leaves freeze alone, because the cases that use this switch it on from 2 s in their atTime.
void heaviest(EngineSettings& s)
{
    s.bloom = s.glitter = s.swirl = s.mix = 1.0f;
    s.echo = s.shimmer = s.deep = s.ghost = 1.0f;
    s.ghostOn = true;
    s.shimmerHeight = 2;
    s.deepTail = 4;
    s.massive = 1.0f;
    s.keyAuto = true;
    s.editorOpen = true;
    s.play = true;
}

// The list is built on the first call and stays for the rest of the run, so references and names
// taken from it remain valid. An entry's position is its index for callers.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "defaults 48k/512", 48000.0, 512, 12.0, [](EngineSettings&) {} },
        { "defaults 44.1k/64", 44100.0, 64, 12.0, [](EngineSettings&) {} },
        { "defaults 96k/37", 96000.0, 37, 6.0, [](EngineSettings&) {} },
        { "defaults 48k/1", 48000.0, 1, 2.0, [](EngineSettings&) {} },
        { "drums in, duck, massive, freeze toggling 48k/128", 48000.0, 128, 12.0,
          [](EngineSettings& s) {
              s.bloom = s.glitter = s.swirl = s.mix = s.massive = s.duck = 1.0f;
              s.drumsIn = true;
          },
          [](EngineSettings& s, double t) { s.freeze = ((int) (t / 3.0)) % 2 == 1; } },
        { "echo and shimmer, tail short, tone bright 44.1k/512", 44100.0, 512, 12.0,
          [](EngineSettings& s) {
              s.echo = 0.5f;
              s.shimmer = 0.5f;
              s.tail = 0;
              s.tone = 0.6f;
              s.editorOpen = false;
          } },
        { "echo times, deep, ghost, hover, tail endless 48k/200", 48000.0, 200, 12.0,
          [](EngineSettings& s) {
              s.echo = 0.8f;
              s.deep = 0.7f;
              s.deepTail = 2;
              s.ghost = 0.6f;
              s.ghostOn = true;
              s.ghostSwell = 2;
              s.tail = 2;
              s.tone = -0.5f;
          },
          [](EngineSettings& s, double t) {
              s.echoTime = (int) (t / 2.0) % 7;
              // Runs through -1, 0, 1 and 2 for 3 s each over the 12 s of this case.
              s.hoverMoon = (int) (t / 3.0) % 5 - 1;
          } },
        // Each moon and the sub layer behind massive idle a while (their oscillators only turning), woken later,
        // with the hovered moon moving on.
        { "moons and massive waking from idle, hover 48k/160", 48000.0, 160, 16.0, [](EngineSettings&) {},
          [](EngineSettings& s, double t) {
              // The end is exclusive: at t = 2.0 echo is already off and massive is already on.
              const auto within = [t](double from, double to) { return t >= from && t < to; };
              s.echo = within(0.0, 2.0) ? 0.7f : within(11.0, 12.5) ? 0.6f : 0.0f;
              s.shimmer = within(3.0, 5.0) || within(12.0, 13.5) ? 0.8f : 0.0f;
              s.deep = within(6.0, 8.0) || within(13.0, 14.5) ? 0.7f : 0.0f;
              s.massive = within(2.0, 3.0) || within(9.0, 10.0) || within(14.0, 15.0) ? 0.9f : 0.0f;
              s.hoverMoon = (int) (t / 1.3) % 5 - 1;
          } },
        { "key auto, chords, picks, bypass 48k/96", 48000.0, 96, 12.0,
          [](EngineSettings& s) { s.keyAuto = true; },
          [](EngineSettings& s, double t) {
              // Six phases of 2 s, numbered 0 to 5. Phases 0 and 1 use keyAuto, 2 and 3 chords, 4
              // and 5 a set key; midiMask joins in phase 3 and pickMask in phase 5.
              const int phase = (int) (t / 2.0);
              s.keyAuto = phase < 2;
              s.chords = phase == 2 || phase == 3;
              s.midiMask = phase == 3 ? 0x091u : 0u;
              s.keyScale = phase >= 4 ? 2 : 0;
              s.keyRoot = phase >= 4 ? 5 : 0;
              s.pickMask = phase == 5 ? 0x095 : -1;
              s.bypass = t > 9.0 && t < 10.0;
              // Swings between 0 and 1 starting from 0.5, while outputGain moves between 0.4 and
              // 1.0 starting from 1.0.
              s.mix = (float) (0.5 + 0.5 * std::sin(t));
              s.outputGain = (float) (0.7 + 0.3 * std::cos(0.7 * t));
          } },
        { "sample voices over the input 48k/256", 48000.0, 256, 8.0,
          [](EngineSettings& s) {
              s.play = true;
              s.mix = 0.7f;
          },
          nullptr, false, true },
        { "heaviest 48k/512", 48000.0, 512, 10.0, heaviest, [](EngineSettings& s, double t) { s.freeze = t >= 2.0; },
          true },
        { "heaviest 96k/64", 96000.0, 64, 6.0, heaviest, [](EngineSettings& s, double t) { s.freeze = t >= 2.0; },
          true },
    };
    return all;
}

comparison::Render render(int index)
{
    // The index is not checked; it must lie from 0 to caseCount - 1.
    const Case& c = cases()[(std::size_t) index];
    comparison::Render signal = testSignal(c.rate, c.seconds);
    Engine engine;
    engine.prepare(c.rate, c.blockSize);
    EngineSettings settings;
    c.configure(settings);
    if (c.playSample)
    {
        // Two seconds of the test signal hold just its first section, the melody.
        const comparison::Render sound = testSignal(c.rate, 2.0);
        engine.sampleStore.loadSample(sound.left.data(), (int) sound.left.size(), (float) c.rate, 60.0f);
    }
    const int total = (int) signal.left.size();
    int nextKey = 0;
    for (int start = 0; start < total; start += c.blockSize)
    {
        const int n = std::min(c.blockSize, total - start);
        // Settings are evaluated at the block's first sample, so a change in time lands on a block
        // boundary.
        const double t = start / c.rate;
        if (c.atTime)
            c.atTime(settings, t);
        // Tested before each block, so all eight keys are started again whenever fewer than eight
        // voices are active.
        if (c.holdKeys && engine.freezeVoicesOn() && engine.grains.activeMidiVoices() < 8)
            for (int key : { 48, 52, 55, 59, 60, 64, 67, 71 })
            {
                // startVoice() is called directly here, so the held-key records are filled in by
                // hand first.
                engine.heldVelocity[key] = 0.8f;
                engine.noteCount[key] = 1;
                engine.startVoice(key, 0.8f);
            }
        // Starts at most one key per block, in the first block at or after the due sample. At 48
        // kHz with blocks of 256 the second key is due at 33600; 33600 / 256 is 131, 131 % 24 is
        // 11, so key 59 starts in the block at 33792.
        if (c.playSample && start >= nextKey)
        {
            // A key every 0.7 s, some of them ended again before the next.
            const int key = 48 + (nextKey / c.blockSize) % 24;
            engine.startSampleVoice(key, 0.9f);
            if ((nextKey / c.blockSize) % 3 == 0)
                engine.noteOff(key - 5);
            // Counts on from the due sample, not from the block start, so rounding to blocks does
            // not add up over time.
            nextKey += (int) (0.7 * c.rate);
        }
        // The final block may be shorter: 576000 samples in blocks of 37 leave 21.
        engine.process(signal.left.data() + start, signal.right.data() + start, n, settings);
    }
    return signal;
}

// blockSize must be above zero, or the loop does not advance.
comparison::Render renderWith(const comparison::Settings& given, double rate, int blockSize, double seconds)
{
    EngineSettings settings;
#define VARELIN_COMPARISON_COPY(type, name) settings.name = given.name;
    // Expands to one assignment per listed field. An engine setting absent from the list keeps its
    // default, while a listed field the caller leaves unset arrives as zero, since
    // comparison::Settings zeroes its fields.
    VARELIN_COMPARISON_SETTINGS(VARELIN_COMPARISON_COPY)
#undef VARELIN_COMPARISON_COPY
    comparison::Render signal = testSignal(rate, seconds);
    Engine engine;
    engine.prepare(rate, blockSize);
    const int total = (int) signal.left.size();
    for (int start = 0; start < total; start += blockSize)
        engine.process(signal.left.data() + start, signal.right.data() + start, std::min(blockSize, total - start),
                       settings);
    return signal;
}

std::vector<float> pitchReadings(double rate, double seconds)
{
    const comparison::Render signal = testSignal(rate, seconds);
    std::vector<float> mid(signal.left.size());
    // A note's two pan weights add up to 1, so panning drops out of the mid channel apart from
    // rounding.
    for (std::size_t i = 0; i < mid.size(); ++i)
        mid[i] = 0.5f * (signal.left[i] + signal.right[i]);
    PitchTracker tracker;
    tracker.prepare((float) rate);
    std::vector<float> readings;
    // The six lengths add up to 1584 samples and then repeat. One second at 48 kHz takes 30 full
    // rounds and four more blocks, the last cut to 378: 184 blocks and 552 values.
    const int lengths[] = { 1, 37, 64, 480, 999, 3 };
    const int total = (int) mid.size();
    for (int start = 0, k = 0; start < total; ++k)
    {
        const int n = std::min(lengths[k % 6], total - start);
#ifdef VARELIN_REFERENCE_BUILD
        // This build feeds the tracker sample by sample. Readings are still taken at the same
        // positions as in the block version, so the two lists line up.
        for (int j = 0; j < n; ++j)
            tracker.push(mid[(std::size_t) (start + j)]);
#else
        tracker.pushBlock(mid.data() + start, n);
#endif
        start += n;
        readings.insert(readings.end(), { tracker.pitch(), tracker.confidence(), tracker.level() });
    }
    return readings;
}

const char* caseName(int index)
{
    return cases()[(std::size_t) index].name;
}
} // namespace

// A const at namespace scope is private to its source file by default; extern lets other files
// link to this table.
extern const comparison::Renders comparisonRenders { (int) cases().size(), caseName, render, renderWith,
                                                      pitchReadings };
} // namespace Nimbet
