// Spelling of a key's notes for the note ring: one letter per degree, or sharps and flats by reference.
#include "Params.h"

#include "Scale.h"

namespace Params
{
namespace
{
const juce::String& sharpSign()
{
    // juce::String's plain char constructor expects ASCII, so these bytes have to go through
    // fromUTF8. The static is built on the first call and outlives the returned reference.
    static const juce::String sign = juce::String::fromUTF8("\xe2\x99\xaf");
    return sign;
}

const juce::String& flatSign()
{
    static const juce::String sign = juce::String::fromUTF8("\xe2\x99\xad");
    return sign;
}

juce::String withSigns(juce::String name)
{
    // Only the accidental after the letter changes: a capital "B" stays a letter.
    if (name.length() == 2)
        return name.substring(0, 1) + (name[1] == '#' ? sharpSign() : flatSign());
    return name;
}
} // namespace

juce::StringArray scaleNoteNames(int root, int scale)
{
    // Index into letters for each root: 1 gives C, so that root is spelled C sharp, while 3 gives
    // E, so that one is E flat.
    static const int rootLetter[12] = { 0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };
    static const char* const letters[7] = { "C", "D", "E", "F", "G", "A", "B" };
    static const char* const sharpNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const flatNames[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    static const int naturals[7] = { 0, 2, 4, 5, 7, 9, 11 };

    const int r = juce::jlimit(0, 11, root);
    juce::StringArray names;

    if (scale < 1 || scale > 8)
        return noteNames();

    const auto kind = Nimbet::Scale::ofKind(scale);

    if (scale <= 5)
    {
        for (int i = 0; i < kind.count; ++i)
        {
            // The letter moves on by one per degree whatever the interval, and the accidental then
            // makes up the difference in pitch.
            const int letter = (rootLetter[r] + i) % 7;
            const int pc = (r + kind.notes[i]) % 12;
            // Semitones from the natural letter to the note, wrapped to 0..11 and then folded to
            // -5..6. Root 1 with interval 11 lands on letter B and pitch 0: 0 - 11 wraps to 1, one
            // sharp. Pitch 3 on letter E gives 11, folded to -1, one flat.
            int d = ((pc - naturals[letter]) % 12 + 12) % 12;
            if (d >= 7)
                d -= 12;
            juce::String name(letters[letter]);
            if (d == -2)
                name << flatSign() << flatSign();
            else if (d == -1)
                name << flatSign();
            else if (d == 1)
                name << sharpSign();
            else if (d == 2)
                name << sharpSign() << sharpSign();
            names.add(name);
        }
        return names;
    }

    // Kinds 7 and 8 take their accidentals from the key three semitones up: root 4 looks at 7 and
    // gets sharps, root 9 looks at 0 and gets flats.
    const int reference = (scale == 7 || scale == 8) ? (r + 3) % 12 : r;
    const bool sharps = reference == 2 || reference == 4 || reference == 6 || reference == 7 || reference == 9
                        || reference == 11;
    for (int i = 0; i < kind.count; ++i)
    {
        const int pc = (r + kind.notes[i]) % 12;
        names.add(withSigns(sharps ? sharpNames[pc] : flatNames[pc]));
    }
    return names;
}
} // namespace Params
