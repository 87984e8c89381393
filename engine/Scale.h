// A musical scale as semitones above a root, and the table of the nine scale kinds.
#pragma once

namespace Nimbet
{
struct Scale
{
    // Number of notes in use, 1..12.
    int count = 12;
    // Semitones above the root in rising order; only the first `count` entries are meaningful.
    int notes[12] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

    // Kinds: 0 all twelve notes, 1 major, 2 minor, 3 dorian, 4 mixolydian, 5 harmonic minor,
    // 6 major pentatonic, 7 minor pentatonic, 8 blues. A kind outside 0..8 gives all twelve notes.
    static Scale ofKind(int kind);

    // Twelve-bit mask of the pitch classes (root + note) mod 12 of this scale on `root`.
    int pitchClassMask(int root) const;

    bool operator==(const Scale& other) const;
    bool operator!=(const Scale& other) const { return ! (*this == other); }
};
} // namespace Nimbet
