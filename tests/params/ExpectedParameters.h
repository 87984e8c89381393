// The full edition's parameter list as a host sees it, shared by the full and the pedal edition tests.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Describes the parameters as plain rows in host order, so tests can compare them one by one with
// what a processor has built. The full table is made once, on the first call, and handed out by
// reference. The pedal list is a fresh copy filtered from it, so a row added or moved here changes
// what both editions are expected to have. Row order matters, because the comparison goes by index
// and not by id.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    char kind; // 'f' float, 'c' choice, 's' switch, 'i' integer
    // The checks turn the default into a normalised value through the parameter's own range before
    // comparing: output's 0 in -24 .. 12 becomes 24 / 36, about 0.6667.
    float start, end, defaultValue; // plain; for a choice the indices 0 .. choices - 1
    bool pickOnly; // a note-pick parameter, missing from the pedal edition
};

inline const std::vector<ExpectedParameter>& fullEditionParameters()
{
    // The static table lives until the program ends, so a caller may keep the returned reference.
    static const std::vector<ExpectedParameter> table = [] {
        std::vector<ExpectedParameter> t = {
            { "glitter", "Glitter", 'f', 0, 1, 0.6f, false },
            { "swirl", "Swirl", 'f', 0, 1, 0.4f, false },
            { "bloom", "Bloom", 'f', 0, 1, 0.6f, false },
            { "massive", "Massive", 'f', 0, 1, 0, false },
            { "mix", "Mix", 'f', 0, 1, 0.4f, false },
            { "freeze", "Freeze", 's', 0, 1, 0, false },
            { "echoOn", "Echo On", 's', 0, 1, 1, false },
            { "echo", "Echo", 'f', 0, 1, 0.3f, false },
            { "echoTime", "Echo Time", 'c', 0, 7, 3, false },
            { "shimmerOn", "Shimmer On", 's', 0, 1, 0, false },
            { "shimmer", "Shimmer", 'f', 0, 1, 0.4f, false },
            { "shimmerHeight", "Shimmer Height", 'c', 0, 2, 0, false },
            { "deepOn", "Deep On", 's', 0, 1, 0, false },
            { "deep", "Deep", 'f', 0, 1, 0.4f, false },
            { "deepTail", "Deep Tail", 'c', 0, 4, 0, false },
            { "ghostOn", "Ghost On", 's', 0, 1, 0, false },
            { "ghost", "Ghost", 'f', 0, 1, 0.45f, false },
            { "ghostSwell", "Ghost Swell", 'c', 0, 2, 1, false },
            { "drumsIn", "Drums In", 's', 0, 1, 0, false },
            { "keyAuto", "Key Auto", 's', 0, 1, 0, false },
            { "keyRoot", "Key", 'c', 0, 11, 0, false },
            { "keyScale", "Scale", 'c', 0, 8, 0, false },
            { "pick0", "Bloom Root", 's', 0, 1, 1, true },
        };
        // The ids are written out as literals because a row holds bare pointers; text built in the
        // loop would be gone before the table is read.
        static const char* const pickIds[] = { "pick1", "pick2", "pick3", "pick4", "pick5", "pick6",
                                               "pick7", "pick8", "pick9", "pick10", "pick11" };
        static const char* const pickNames[] = { "Bloom +1", "Bloom +2", "Bloom +3", "Bloom +4",
                                                 "Bloom +5", "Bloom +6", "Bloom +7", "Bloom +8",
                                                 "Bloom +9", "Bloom +10", "Bloom +11" };
        // pick0 is the 23rd row above, so these eleven take the indices 23 to 33 and picksFor
        // lands on 34.
        for (int i = 0; i < 11; ++i)
            t.push_back({ pickIds[i], pickNames[i], 's', 0, 1, 1, true });
        t.insert(t.end(), {
            { "picksFor", "Note Picks", 'i', 0, 9, 0, true },
            { "duck", "Duck", 'f', 0, 1, 0, false },
            { "tone", "Tone", 'f', -1, 1, 0, false },
            { "output", "Output", 'f', -24, 12, 0, false },
            { "mixLock", "Mix Lock", 's', 0, 1, 0, false },
            { "chords", "Chords", 's', 0, 1, 0, false },
            { "play", "Play", 's', 0, 1, 0, false },
            { "position", "Sample Position", 'f', 0, 1, 0.25f, false },
            { "glide", "Sample Glide", 's', 0, 1, 0, false },
            { "grainSize", "Grain Size", 'f', 0.25f, 4, 1, false },
            { "grainShape", "Grain Shape", 'f', 0, 1, 0.5f, false },
            { "grainReverse", "Grain Reverse", 'f', 0, 1, 0, false },
            { "grainColour", "Grain Colour", 'f', 0, 1, 0, false },
            { "grainDrift", "Grain Drift", 'f', 0, 1, 0, false },
            { "glideSpeed", "Glide Speed", 'f', -2, 2, 1, false },
            { "noteAttack", "Note Attack", 'f', 0.001f, 4, 0.015f, false },
            { "noteRelease", "Note Release", 'f', 0.02f, 8, 0.5f, false },
            { "tail", "Tail", 'c', 0, 2, 1, false },
            { "bypass", "Bypass", 's', 0, 1, 0, false },
        });
        return t;
    }();
    return table;
}

// Leaves out the twelve pick switches and picksFor, which makes 40 of the 53 rows.
inline std::vector<ExpectedParameter> pedalEditionParameters()
{
    std::vector<ExpectedParameter> t;
    // Copies in table order, so the remaining parameters keep their order relative to each other.
    for (const auto& p : fullEditionParameters())
        if (! p.pickOnly)
            t.push_back(p);
    return t;
}
