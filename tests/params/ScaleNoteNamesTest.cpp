// Spelling of a key's notes: one letter per degree for seven-note scales, sharps or flats by reference otherwise.
#include "Params.h"

#include <gtest/gtest.h>

namespace
{
juce::String spelled(int root, int scale)
{
    // Written with ASCII stand-ins so the table reads easily: '#' for the sharp sign, 'b' after a letter for the flat.
    return Params::scaleNoteNames(root, scale)
        .joinIntoString(" ")
        .replace(juce::String::fromUTF8("\xe2\x99\xaf"), "#")
        .replace(juce::String::fromUTF8("\xe2\x99\xad"), "b");
}
} // namespace

TEST(ScaleNoteNames, SpellingTable)
{
    struct Case
    {
        int root, scale;
        const char* names;
    };
    const Case table[] = {
        { 0, 1, "C D E F G A B" },
        { 5, 1, "F G A Bb C D E" },
        { 6, 1, "F# G# A# B C# D# E#" },
        { 8, 2, "Ab Bb Cb Db Eb Fb Gb" },
        { 3, 2, "Eb F Gb Ab Bb Cb Db" },
        { 1, 5, "C# D# E F# G# A B#" },
        { 8, 5, "Ab Bb Cb Db Eb Fb G" },
        { 11, 7, "B D E F# A" },
        { 7, 7, "G Bb C D F" },
        { 9, 8, "A C D Eb E G" },
        { 6, 6, "F# G# A# C# D#" },
        { 1, 6, "Db Eb F Ab Bb" },
        { 2, 3, "D E F G A B C" },
        { 7, 4, "G A B C D E F" },
        { 0, 0, "C C# D Eb E F F# G Ab A Bb B" },
        { 4, 9, "C C# D Eb E F F# G Ab A Bb B" },
        { 13, 1, "B C# D# E F# G# A#" },
    };
    for (const auto& c : table)
        EXPECT_EQ(spelled(c.root, c.scale), juce::String(c.names)) << "root " << c.root << " scale " << c.scale;
}

TEST(ScaleNoteNames, NameCountsAndTheLetterB)
{
    const int counts[] = { 12, 7, 7, 7, 7, 7, 5, 5, 6 };
    for (int scale = 0; scale <= 8; ++scale)
        EXPECT_EQ(Params::scaleNoteNames(0, scale).size(), counts[scale]) << scale;

    // Replacing "b" by the flat sign must not touch a capital B, in the sharp or the flat spellings.
    EXPECT_EQ(Params::scaleNoteNames(11, 6).joinIntoString(","),
              juce::String::fromUTF8("B,C\xe2\x99\xaf,D\xe2\x99\xaf,F\xe2\x99\xaf,G\xe2\x99\xaf"));
    EXPECT_EQ(Params::scaleNoteNames(10, 6)[0], juce::String::fromUTF8("B\xe2\x99\xad"));
}
