// The moons' kind names and hints, for every moon and for indices outside its range.
#include "MoonKinds.h"

#include <gtest/gtest.h>

#include <functional>

TEST(MoonKinds, TextsAndHintsOfEveryMoonWithIndicesHeldToTheirRange)
{
    using namespace NimbetUI::moonKinds;
    // Each row passes one index to both functions of a moon, so a text and its hint cannot be held
    // to different ranges unnoticed.
    const struct
    {
        const char* moon;
        // Holding the functions as values lets one loop test all four moons, although each has its
        // own pair.
        std::function<juce::String(int)> text, hint;
        // Indices count from 0. A negative one is held to the first kind and one that is too large
        // to the last: echo takes -3 as 0 and 99 as 7, deep takes 8 as 4, and ghost takes 5 as 2.
        int index;
        const char* expectedText;
        const char* expectedHint;
    } cases[] = {
        { "echo", echoText, echoHint, -3, "1/16", "in time with the song" },
        { "echo", echoText, echoHint, 2, "1/8 dotted", "dotted, in time with the song" },
        { "echo", echoText, echoHint, 4, "1/4 dotted", "dotted, in time with the song" },
        { "echo", echoText, echoHint, 6, "1 bar", "in time with the song" },
        { "echo", echoText, echoHint, 7, "Unwind", "quick repeats that slow down" },
        { "echo", echoText, echoHint, 99, "Unwind", "quick repeats that slow down" },
        { "shimmer", shimmerText, shimmerHint, -1, "1 octave", "up, rising a little as it hangs" },
        { "shimmer", shimmerText, shimmerHint, 1, "2 octaves", "up, rising a little as it hangs" },
        { "shimmer", shimmerText, shimmerHint, 2, "Climb", "an octave up, swelling higher and higher" },
        { "shimmer", shimmerText, shimmerHint, 9, "Climb", "an octave up, swelling higher and higher" },
        { "deep", deepText, deepHint, -1, "Short", "an octave down, tight under you" },
        { "deep", deepText, deepHint, 1, "Long", "an octave down, blooming" },
        { "deep", deepText, deepHint, 2, "Sub", "an octave down, clean: just weight" },
        { "deep", deepText, deepHint, 3, "Rumble", "a long dark space that slowly heaves" },
        { "deep", deepText, deepHint, 4, "Two octaves", "two octaves down: huge" },
        { "deep", deepText, deepHint, 8, "Two octaves", "two octaves down: huge" },
        { "ghost", ghostText, ghostHint, -2, "Short", "on: plays 1 s late" },
        { "ghost", ghostText, ghostHint, 1, "Long", "on: plays 1 s late" },
        { "ghost", ghostText, ghostHint, 5, "Dark", "on: plays 1 s late" },
    };
    for (const auto& c : cases)
    {
        // The texts are compared in full, including the word "dotted". The panel shortens such a
        // text for display, but its menu needs the whole one to tell 1/8 from 1/8 dotted.
        EXPECT_EQ(c.text(c.index), c.expectedText) << c.moon << " " << c.index;
        EXPECT_EQ(c.hint(c.index), c.expectedHint) << c.moon << " " << c.index;
    }
}
