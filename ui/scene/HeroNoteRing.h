// The ring of twelve notes round the nimbet: spelled names, the lit notes, ticks, dots and dashed outlines.
#pragma once

#include "EnginePicture.h"
#include "KeptShape.h"
#include "KeptText.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace NimbetUI::noteRing
{
// What one frame of the ring reads from the scene view.
struct State
{
    const Nimbet::EnginePicture& picture;
    int shownRoot = 0;       // pitch class 0..11 of the key the ring shows
    int shownScale = 0;      // "keyScale" choice 0..8 of that key
    int pickMask = -1;       // picked pitch classes; zero or less when the whole key rings
    bool chordsOn = false;   // the key follows chords: names only
    float ringGlow = 0.0f;
    const float* noteGlow = nullptr;   // 12 values, or none
    const float* noteFlash = nullptr;  // 12 values, or none
    // Four kept shapes per pitch class (its tick, dot, the dot's ring and its dashed circle), or none: each
    // is then filled straight through the context.
    KeptShape* shapes = nullptr;
    // A kept text per pitch class for its name, or none: the names are then drawn straight through the context.
    KeptText* names = nullptr;
};

// The name of every pitch class: the shown key's notes spelled for the key, the others as plain note names.
struct Names
{
    std::array<juce::String, 12> names;
    int inScale = 0;  // bit pc set for each pitch class of the key
};

Names namesFor(int root, int scale);

// The notes drawn lit: a held chord first, then the picks, then the whole key.
int litMask(bool chordOn, int chordMask, int pickMask, int inScale);

// A pitch class's colour by its interval above the shown root.
juce::Colour colourOf(int pitchClass, int shownRoot);

// How strongly each pitch class sounds, 0..1: the loudest of the picture's degrees that land on it.
std::array<float, 12> activity(const Nimbet::EnginePicture& picture);

// The box everything of one note (its tick, dot, glow and name) is drawn within.
juce::Rectangle<int> noteBox(int pitchClass);

// Draws the ring; in the pedal edition always as names alone.
void draw(juce::Graphics& g, const State& state);
} // namespace NimbetUI::noteRing
