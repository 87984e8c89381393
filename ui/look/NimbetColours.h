// The scene-view palette of the editor: named colours and the note colours of the scene.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace NimbetUI::colours
{
inline const juce::Colour window { 0xff090b10 };
inline const juce::Colour panel { 0xff0e1118 };
inline const juce::Colour edge { 0xff1c2130 };
inline const juce::Colour hero { 0xff04050a };
inline const juce::Colour text { 0xffe6e9f0 };
inline const juce::Colour dim { 0xff6f778a };
inline const juce::Colour button { 0xff151925 };
inline const juce::Colour buttonHover { 0xff1d2231 };
inline const juce::Colour autoBlue { 0xff22c8ff };
inline const juce::Colour moon { 0xffd8ecff };
inline const juce::Colour shimmer { 0xfff6e2b0 };
inline const juce::Colour deep { 0xff7d7cff };
inline const juce::Colour ghost { 0xffd6cdfa };

// The colour of natural note `index` counted upwards from C, held to 0..6.
inline juce::Colour note(int index)
{
    static const juce::Colour c[] = { juce::Colour(0xffff6a2c), juce::Colour(0xffffd23f), juce::Colour(0xff37e08a),
                                      juce::Colour(0xff22c8ff), juce::Colour(0xff5b7cff), juce::Colour(0xff9a5cff),
                                      juce::Colour(0xffff5ab4) };
    return c[juce::jlimit(0, 6, index)];
}

// The colour of an interval 0..11 above the key's root: its major-scale step's colour, or half-way
// between the steps below and above for the five intervals off the major scale.
inline juce::Colour pitch(int interval)
{
    static const int majorPlace[] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
    const int i = ((interval % 12) + 12) % 12;
    if (majorPlace[i] >= 0)
        return note(majorPlace[i]);
    return note(majorPlace[i - 1]).interpolatedWith(note(majorPlace[(i + 1) % 12]), 0.5f);
}
} // namespace NimbetUI::colours
