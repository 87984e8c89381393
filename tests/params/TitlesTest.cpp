// Note names, scale names, key titles and chord titles.
#include "Params.h"
#include "ScaleNames.h"

#include <gtest/gtest.h>

namespace
{
// Decodes the bytes as UTF-8. The plain const char* constructor of juce::String expects ASCII, so
// the sharp and flat signs would not survive it.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

const char* const sharp = "\xe2\x99\xaf";
const char* const flat = "\xe2\x99\xad";

// Bit n stands for pitch class n, so { C, E, G } gives 1 + 16 + 128 = 145. The order of the list
// and repeated notes make no difference.
int maskOf(std::initializer_list<int> pitchClasses)
{
    int mask = 0;
    for (int pc : pitchClasses)
        mask |= 1 << pc;
    return mask;
}

// The position is the pitch class, from C = 0 to B = 11. The values serve both as bit numbers in
// maskOf and as the lowest note, so reordering them would change the meaning of the chord table.
enum { C, Cs, D, Eb, E, F, Fs, G, Ab, A, Bb, B };
} // namespace

TEST(Titles, NoteNamesUseTheSharpAndFlatSigns)
{
    const auto& names = Params::noteNames();
    // Same address on both calls: the names are one shared table, not a list built anew for each
    // caller.
    EXPECT_EQ(&names, &Params::noteNames());
    EXPECT_EQ(names.joinIntoString(","),
              utf8("C,C\xe2\x99\xaf,D,E\xe2\x99\xad,E,F,F\xe2\x99\xaf,G,A\xe2\x99\xad,A,B\xe2\x99\xad,B"));
    // Character 1 is the sign after the letter. Checking its code point catches a name whose bytes
    // were stored as three separate characters.
    EXPECT_EQ((int) names[1][1], 0x266F);
    EXPECT_EQ((int) names[10][1], 0x266D);
}

TEST(Titles, ScaleNames)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "All notes" }, { 1, "Major" },      { 2, "Minor" },  { 3, "Dorian" },          { 4, "Mixolydian" },
        { 5, "Harmonic minor" }, { 6, "Major pentatonic" }, { 7, "Minor pentatonic" }, { 8, "Blues" },
        { 9, "All notes" }, { -1, "All notes" },
    };
    for (const auto& [kind, name] : cases)
        EXPECT_EQ(Nimbet::scaleName(kind), juce::String(name)) << kind;
}

TEST(Titles, KeyTitles)
{
    // Roots outside 0 to 11 are clamped, not wrapped: 15 gives B, where wrapping would give E
    // flat, and -3 gives C instead of A. Scale 0 drops the root from the title, but an unknown
    // scale such as 12 keeps it in front of the fallback name.
    const std::tuple<int, int, juce::String> cases[] = {
        { 0, 1, "C MAJOR" },
        { 1, 2, utf8("C") + utf8(sharp) + " MINOR" },
        { 3, 6, utf8("E") + utf8(flat) + " MAJOR PENTATONIC" },
        { 5, 0, "ALL NOTES" },
        { 11, 0, "ALL NOTES" },
        { -3, 5, "C HARMONIC MINOR" },
        { 15, 8, "B BLUES" },
        { 9, 12, "A ALL NOTES" },
        { 10, 3, utf8("B") + utf8(flat) + " DORIAN" },
    };
    for (const auto& [root, scale, title] : cases)
        EXPECT_EQ(Params::keyTitle(root, scale), title) << root << "/" << scale;
}

TEST(Titles, ChordTitles)
{
    // The lowest note can decide the name: C E G A is "C 6" over C but "A MINOR 7" over A, and
    // over E it goes back to "C 6 / E". Symmetric chords such as C E Ab take the lowest note as
    // root. A slash appears when the lowest note is not the root; -1 and 12 add none. C with F is
    // named from F, as C lies seven semitones above it. Bits from 12 up (0x7000) are ignored, and
    // sets without a chord name are listed note by note, two spaces apart.
    const std::tuple<int, int, juce::String> cases[] = {
        { 0, C, "" },
        { 0, -1, "" },
        { maskOf({ C, E, G }), C, "C MAJOR" },
        { maskOf({ C, E, G }), E, "C MAJOR / E" },
        { maskOf({ C, E, G }), -1, "C MAJOR" },
        { maskOf({ C, E, G }), 12, "C MAJOR" },
        { maskOf({ A, C, E }), C, "A MINOR / C" },
        { maskOf({ C, E, G, A }), C, "C 6" },
        { maskOf({ C, E, G, A }), A, "A MINOR 7" },
        { maskOf({ C, E, G, A }), E, "C 6 / E" },
        { maskOf({ C, F }), C, "F 5 / C" },
        { maskOf({ C, G }), C, "C 5" },
        { maskOf({ E }), E, "E" },
        { maskOf({ E }), C, "E / C" },
        { maskOf({ C, Cs }), C, "C  " + utf8("C") + utf8(sharp) },
        { maskOf({ C, E, G }) | 0x7000, C, "C MAJOR" },
        { maskOf({ B, Eb, Fs }), Eb, utf8("B MAJOR / E") + utf8(flat) },
        { maskOf({ C, Eb, Fs, A }), Fs, utf8("F") + utf8(sharp) + " DIM 7" },
        { maskOf({ D, G, A, C }), D, "D 7 SUS4" },
        { maskOf({ C, E, Ab }), E, "E AUG" },
        { maskOf({ G, B, D, F }), B, "G 7 / B" },
        { maskOf({ C, D, E, Fs }), C, "C  D  E  " + utf8("F") + utf8(sharp) },
    };
    for (const auto& [mask, lowest, title] : cases)
        EXPECT_EQ(Params::chordTitle(mask, lowest), title) << "mask " << mask << ", lowest " << lowest;
}
