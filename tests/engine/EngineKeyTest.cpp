// The key in force, chords and note picks as a block without samples leaves them.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

using Nimbet::Engine;

namespace
{
// The table rows fill this by position, so a field added or moved here must be added or moved in
// each row too.
struct KeyCase
{
    const char* name;
    bool keyAuto;
    // Held to 0..11 rather than wrapped: 15 becomes 11, not 3.
    int keyRoot;
    // Clamped at both ends: 12 gives kind 8 and -3 gives kind 0.
    int keyScale;
    bool chords;
    // Only bits 0 to 11 count as pitch classes; bit 13 is dropped, not folded onto bit 1.
    std::uint32_t midiMask;
    // Bits count from the key root, not from C; -1 and 0 both mean no picks.
    int pickMask;
    // Expected
    int kind;
    // Stays 0 whenever the kind is all notes, whatever root was set.
    int root;
    int scaleCount;
    bool keyFound;
    int chordMask;
    // The picks turned to absolute pitch classes, or -1 without picks. With root 9, bits 3 and 11
    // land on (3 + 9) % 12 = 0 and (11 + 9) % 12 = 8.
    int picksInForce;
    int gateMask;      // pitch classes the resonators may sound
    // The range holds five Cs but four of every other pitch class: C major gives 6 * 4 + 5 = 29
    // and D major, which has no C, 7 * 4 = 28. With chords or picks the bank has all 49 notes and
    // the mask does the choosing.
    int resonatorCount; // notes 48..96 of the scale the bank is built on
};

constexpr int dMajor = (1 << 2) | (1 << 4) | (1 << 6) | (1 << 7) | (1 << 9) | (1 << 11) | (1 << 1);
constexpr int cEG = 0b000010010001;

const KeyCase keyCases[] = {
    { "all notes ignore the root", false, 5, 0, false, 0, -1, 0, 0, 12, true, 0, -1, 0xFFF, 49 },
    { "major on D", false, 2, 1, false, 0, -1, 1, 2, 7, true, 0, -1, 0xFFF, 28 },
    { "kind above 8 is blues", false, 0, 12, false, 0, -1, 8, 0, 6, true, 0, -1, 0xFFF, 25 },
    { "negative kind is all notes", false, 7, -3, false, 0, -1, 0, 0, 12, true, 0, -1, 0xFFF, 49 },
    { "root above 11 is held to 11", false, 15, 2, false, 0, -1, 2, 11, 7, true, 0, -1, 0xFFF, 28 },
    { "key auto before detection", true, 4, 3, false, 0, -1, 0, 0, 12, false, 0, -1, 0xFFF, 49 },
    { "chords with nothing held gate to the key", false, 2, 1, true, 0, -1, 0, 0, 12, true, 0, -1, dMajor, 49 },
    { "chords with C E G held", false, 2, 1, true, cEG | (1u << 13), -1, 0, 0, 12, true, cEG, -1, cEG, 49 },
    { "picks ignored while chords are on", false, 2, 1, true, cEG, 145, 0, 0, 12, true, cEG, -1, cEG, 49 },
    { "picks ignored with key auto", true, 2, 1, false, 0, 145, 0, 0, 12, false, 0, -1, 0xFFF, 49 },
    { "pick mask 0 is no picks", false, 2, 1, false, 0, 0, 1, 2, 7, true, 0, -1, 0xFFF, 28 },
    { "picks rotated by the root", false, 2, 2, false, 0, 145, 2, 2, 12, true, 0, 145 << 2, 145 << 2, 49 },
    { "picks wrap past the octave", false, 9, 1, false, 0, 0b100000001000, 1, 9, 12, true, 0, (1 << 0) | (1 << 8), (1 << 0) | (1 << 8), 49 },
    { "rotated picks empty keep the key", false, 0, 1, false, 0, 1 << 24, 1, 0, 7, true, 0, 0, 0xFFF, 29 },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineKeyInForce : public ::testing::TestWithParam<KeyCase>
{
};
} // namespace

TEST_P (EngineKeyInForce, EmptyBlockSetsKeyChordsPicksAndResonators)
{
    const KeyCase& c = GetParam();
    auto engine = Nimbet::test::preparedEngine (48000.0);

    Engine::Settings s;
    s.keyAuto = c.keyAuto;
    s.keyRoot = c.keyRoot;
    s.keyScale = c.keyScale;
    s.chords = c.chords;
    s.midiMask = c.midiMask;
    s.pickMask = c.pickMask;
    float l = 0.0f, r = 0.0f;
    // Zero frames still apply the settings, so the state below comes from them alone and not from
    // audio.
    engine->process (&l, &r, 0, s);

    EXPECT_EQ (engine->keyKind, c.kind);
    EXPECT_EQ (engine->keyRoot, c.root);
    EXPECT_EQ (engine->scale.count, c.scaleCount);
    EXPECT_EQ (engine->keyFound, c.keyFound);
    EXPECT_EQ (engine->chordsOn, c.chords);
    EXPECT_EQ (engine->chordMask, c.chordMask);
    EXPECT_EQ (engine->picksInForce, c.picksInForce);
    EXPECT_EQ (engine->resonators.mask, c.gateMask);
    EXPECT_EQ (engine->resonators.count, c.resonatorCount);
    EXPECT_EQ (l, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineKeyInForce, ::testing::ValuesIn (keyCases),
                          [] (const auto& info) {
                              // GoogleTest does not accept spaces in test names, and names must
                              // still differ after the replacement.
                              std::string name = info.param.name;
                              for (auto& ch : name)
                                  if (! std::isalnum ((unsigned char) ch))
                                      ch = '_';
                              return name;
                          });

TEST (EngineKeyInForce, PicksBuildTheBankOnTheKeyRootWithAllNotes)
{
    auto engine = Nimbet::test::preparedEngine (48000.0);
    Engine::Settings s;
    s.keyRoot = 9;
    s.keyScale = 2;
    s.pickMask = 1; // the root alone
    engine->process (nullptr, nullptr, 0, s);

    EXPECT_EQ (engine->resonators.root, 9);
    EXPECT_EQ (engine->resonators.scale.count, 12);
    // Pick bit 0 is the root itself, so root 9 moves it to bit 9.
    EXPECT_EQ (engine->resonators.mask, 1 << 9);
}
