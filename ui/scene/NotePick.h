// A click on a note dot of the scene's ring: which key it fixes and which note picks it leaves.
#pragma once

namespace NimbetUI::notePick
{
// What the click sees: the key the ring shows, the Auto switch, and the picks the processor holds.
struct State
{
    int root = 0;          // pitch class of the key's root, 0..11
    int scale = 0;         // "keyScale" choice, 0 All notes .. 8 Blues
    bool autoOn = false;   // "keyAuto" is on
    bool keyFound = false; // Auto has found a key
    int picksFor = -1;     // "picksFor" to the nearest integer; -1 where the edition has no picks
    int pickBits = 0;      // bit i: "pick" i is on (i semitones above the root)
};

// The writes a click makes; the scene view does them on the processor, tests record them.
struct Actions
{
    virtual ~Actions() = default;
    // Auto off and the found key made the hand-set key, each in a change gesture of its own.
    virtual void fixKey(int root, int scale) = 0;
    // The processor's note picks: -1 when the whole key rings.
    virtual void setNotePicks(int mask, int scale) = 0;
};

// Bit d set for each semitone d above the root that the scale holds; all twelve for All notes or an
// unknown choice.
int scaleMask(int scale);

// Switches pitch class `note` on or off among the key's ringing notes. Returns true when the picks were
// written; nothing is written while Auto is still listening or when the note is the last one left.
bool pick(const State& state, int note, Actions& actions);
} // namespace NimbetUI::notePick
