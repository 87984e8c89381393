// A click on a note dot: fixes a found key and toggles the note among the key's ringing notes.
#include "NotePick.h"

namespace NimbetUI::notePick
{
int scaleMask(int scale)
{
    static const int masks[] = {
        0xfff,
        (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 11),  // Major
        (1 << 0) | (1 << 2) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 8) | (1 << 10),  // Minor
        (1 << 0) | (1 << 2) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 10),  // Dorian
        (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 10),  // Mixolydian
        (1 << 0) | (1 << 2) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 8) | (1 << 11),  // Harmonic minor
        (1 << 0) | (1 << 2) | (1 << 4) | (1 << 7) | (1 << 9),                         // Major pentatonic
        (1 << 0) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 10),                        // Minor pentatonic
        (1 << 0) | (1 << 3) | (1 << 5) | (1 << 6) | (1 << 7) | (1 << 10),             // Blues
    };
    return scale >= 1 && scale <= 8 ? masks[scale] : 0xfff;
}

bool pick(const State& state, int note, Actions& actions)
{
    if (state.autoOn)
    {
        if (! state.keyFound)
            return false;
        actions.fixKey(state.root, state.scale);
    }

    const int whole = scaleMask(state.scale);
    int current = whole;
    if (state.picksFor >= 0 && state.picksFor == state.scale + 1 && (state.pickBits & 0xfff) != 0)
        current = state.pickBits & 0xfff;

    const int bit = 1 << ((((note - state.root) % 12) + 12) % 12);
    if (current == bit)
        return false;

    const int next = current ^ bit;
    actions.setNotePicks(next == whole ? -1 : next, state.scale);
    return true;
}
} // namespace NimbetUI::notePick
