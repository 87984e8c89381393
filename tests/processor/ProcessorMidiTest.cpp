// The chord mask the processor publishes from the MIDI it receives: held keys, the 0.12 s window, sustain and resets.

#include "ProcessorTestRig.h"

#include <functional>

namespace
{
// At 48000 Hz a block of 480 samples lasts exactly 10 ms, so the 0.12 s window spans 12 blocks.
// The times in the cases are multiples of 10 ms and fall on block edges.
constexpr double rate = 48000.0;
constexpr int block = 480; // 10 ms

// Messages of one entry share a sample position and reach the processor in the order they are
// listed.
struct TimedMidi
{
    double seconds;
    std::vector<juce::MidiMessage> messages;
};

// The checks of a case must be listed in rising time: play walks them with one index, so a check
// listed after a later one would be made too late. Lowest is a pitch class, 0 for C and 7 for G,
// not a key number.
struct MaskCheck
{
    double seconds;  // checked after the block that holds this moment
    int mask;
    int lowest;      // -1: not checked
};

struct ChordCase
{
    const char* name;
    std::vector<TimedMidi> midi;
    std::vector<MaskCheck> checks;
};

// The cast to uint8 picks the noteOn overload that takes velocity as 0 to 127 rather than as a
// float.
juce::MidiMessage on(int key) { return juce::MidiMessage::noteOn(1, key, (juce::uint8) 100); }
juce::MidiMessage off(int key) { return juce::MidiMessage::noteOff(1, key); }
// Controller 64 is the sustain pedal; 127 is fully down and 0 is up.
juce::MidiMessage pedal(bool down) { return juce::MidiMessage::controllerEvent(1, 64, down ? 127 : 0); }

constexpr int C = 60, D = 62, E = 64, G = 67;
// Bit n stands for pitch class n, counted from C. Keys 60, 64 and 67 modulo 12 are 0, 4 and 7, so
// the mask is 1 + 16 + 128 = 145; without E it is 129.
constexpr int CEG = 0b000010010001; // 145
constexpr int CG = 0b000010000001;  // 129

std::vector<ChordCase> chordCases()
{
    // The check times bracket the window. E lifted at 0.5 s is still in the mask at 0.58 s, 80 ms
    // later, and gone at 0.66 s, 160 ms later. With the pedal the window counts from the pedal
    // coming up: C is lifted at 0.2 s, the pedal at 0.6 s, and C is still there at 0.65 s but gone
    // at 0.8 s. When the last keys go together, the mask stays, because nothing is held to replace
    // it.
    return {
        { "C E G pressed and released together keep the chord",
          { { 0.0, { on(C), on(E), on(G) } }, { 0.5, { off(C), off(E), off(G) } } },
          { { 0.1, CEG, 0 }, { 0.55, CEG, -1 }, { 1.5, CEG, -1 } } },
        { "a key lifted under held keys leaves after about 0.12 s",
          { { 0.0, { on(C), on(E), on(G) } }, { 0.5, { off(E) } } },
          { { 0.52, CEG, -1 }, { 0.58, CEG, -1 }, { 0.66, CG, 0 }, { 1.0, CG, 0 } } },
        { "the first key after all were up starts a new chord",
          { { 0.0, { on(C), on(E), on(G) } }, { 0.2, { off(C), off(E), off(G) } }, { 0.5, { on(D) } } },
          { { 0.55, 0b100, 2 } } },
        { "a key released just before the chord began is no part of it",
          { { 0.0, { on(D) } }, { 0.1, { off(D) } }, { 0.11, { on(C), on(E), on(G) } }, { 0.15, { off(E) } } },
          { { 0.13, CEG, 0 }, { 0.2, CEG, 0 }, { 0.35, CG, 0 } } },
        { "a second note-on of a key needs a second note-off",
          { { 0.0, { on(C) } }, { 0.05, { on(C) } }, { 0.1, { on(E) } }, { 0.2, { off(C) } }, { 0.6, { off(C) } } },
          { { 0.5, 0b10001, 0 }, { 0.9, 0b10000, 4 } } },
        { "a lifted key counts as held until the pedal comes up",
          { { 0.0, { pedal(true) } }, { 0.05, { on(E) } }, { 0.1, { on(C) } }, { 0.2, { off(C) } },
            { 0.6, { pedal(false) } } },
          { { 0.5, 0b10001, 0 }, { 0.65, 0b10001, -1 }, { 0.8, 0b10000, 4 } } },
        { "all notes off forgets the keys but keeps the mask",
          { { 0.0, { on(C), on(E), on(G) } }, { 0.2, { juce::MidiMessage::allNotesOff(1) } }, { 0.6, { on(D) } } },
          { { 0.5, CEG, -1 }, { 0.65, 0b100, 2 } } },
        { "all sound off forgets the keys but keeps the mask",
          { { 0.0, { on(C), on(E) } }, { 0.2, { juce::MidiMessage::allSoundOff(2) } }, { 0.6, { on(G) } } },
          { { 0.5, 0b10001, -1 }, { 0.65, 0b10000000, 7 } } },
        { "note-on with velocity 0 lifts the key like a note-off",
          { { 0.0, { on(C), on(G) } }, { 0.3, { juce::MidiMessage(0x90, G, 0) } } },
          { { 0.6, 0b1, 0 } } },
        { "other channels count and other messages change nothing",
          { { 0.0, { juce::MidiMessage::noteOn(16, E, (juce::uint8) 1) } },
            { 0.1, { juce::MidiMessage::pitchWheel(1, 0), juce::MidiMessage::controllerEvent(1, 1, 90),
                     juce::MidiMessage::programChange(1, 5), juce::MidiMessage::aftertouchChange(1, E, 50) } },
            { 0.2, { off(D) } } },
          { { 0.5, 0b10000, 4 } } },
    };
}

// Plays the events at their exact sample positions and checks the published mask after each checked block.
void play(NimbetProcessor& p, const ChordCase& c)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    double last = 0.0;
    for (const auto& check : c.checks)
        last = std::max(last, check.seconds);

    std::size_t nextCheck = 0;
    // The extra 10 ms lets the loop reach the block that holds the last check, even if it sits
    // right on a block edge.
    for (std::int64_t start = 0; (double) start / rate <= last + 0.01; start += block)
    {
        midi.clear();
        for (const auto& timed : c.midi)
        {
            // Rounding matters because events sit on block edges: a product that came out just
            // under a whole number would, if truncated, land in the block before.
            const auto at = (std::int64_t) std::llround(timed.seconds * rate);
            // The range is half open, so an event on an edge goes into the later block only and is
            // never played twice.
            if (at >= start && at < start + block)
                for (const auto& m : timed.messages)
                    midi.addEvent(m, (int) (at - start));
        }
        buffer.clear();
        p.processBlock(buffer, midi);
        // The processor is expected to consume its MIDI and pass none on to the host.
        EXPECT_TRUE(midi.isEmpty()) << c.name;

        // The comparison is strict: a check at 0.58 s is not made after the block that ends at
        // 0.58 s but after the next one, which starts there.
        const double end = (double) (start + block) / rate;
        while (nextCheck < c.checks.size() && c.checks[nextCheck].seconds < end)
        {
            const auto& check = c.checks[nextCheck++];
            EXPECT_EQ(p.midiMask.load(), check.mask) << c.name << " at " << check.seconds << " s";
            if (check.lowest >= 0)
            {
                EXPECT_EQ(p.lowestHeldPitch.load(), check.lowest) << c.name << " at " << check.seconds << " s";
            }
        }
    }
    // Guards against a case that passes because some of its checks were never reached.
    EXPECT_EQ(nextCheck, c.checks.size()) << c.name;
}
} // namespace

TEST(ProcessorMidi, ChordMaskFollowsHeldKeysTheWindowThePedalAndResets)
{
    for (const auto& c : chordCases())
    {
        // Each case gets a new processor, as held keys, the pedal and the mask would otherwise
        // carry over.
        auto p = rig::makeProcessor(rate, block);
        play(*p, c);
    }
}

// All keys are up by 0.2 s, so any of these messages taken as a real key would start a new chord
// and replace C E G. Keys 200 and 128 would both show as bit 8, since each leaves 8 modulo 12.
TEST(ProcessorMidi, KeyNumbersAbove127ChangeNothing)
{
    // Malformed data bytes reach the processor as keys up to 255.
    const ChordCase c { "keys above 127",
                        { { 0.0, { on(C), on(E), on(G) } },
                          { 0.2, { off(C), off(E), off(G) } },
                          { 0.4, { juce::MidiMessage(0x90, 200, 100), juce::MidiMessage(0x80, 255, 0) } },
                          { 0.5, { juce::MidiMessage(0x90, 128, 100), juce::MidiMessage(0x90, 255, 0) } } },
                        { { 0.6, CEG, 0 } } };
    auto p = rig::makeProcessor(rate, block);
    play(*p, c);
}

TEST(ProcessorMidi, NoteTimeIsMarkedOnlyByNotes)
{
    auto p = rig::makeProcessor(rate, block);
    // The time is negative until the first note arrives, which tells "no note yet" from a note at
    // time 0.
    EXPECT_LT(p->lastNoteTime.load(), 0.0);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 100), 1);
    buffer.clear();
    p->processBlock(buffer, midi);
    EXPECT_LT(p->lastNoteTime.load(), 0.0);

    midi.addEvent(on(C), 3);
    p->processBlock(buffer, midi);
    EXPECT_GT(p->lastNoteTime.load(), 0.0);
}
