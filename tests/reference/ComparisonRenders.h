// Renders for comparing the tree's engine with the reference engine: cases of signal and settings, each rendered by
// ComparisonRenders.cpp, which is built once per engine.
#pragma once

#include <cstdint>
#include <vector>

namespace comparison
{
struct Render
{
    std::vector<float> left, right;
};

// The engine's settings record field by field, so a record of one engine can be carried to the other.
#define VARELIN_COMPARISON_SETTINGS(X) \
    X(float, glitter) \
    X(float, swirl) \
    X(float, bloom) \
    X(int, tail) \
    X(float, mix) \
    X(bool, freeze) \
    X(bool, keyAuto) \
    X(int, keyRoot) \
    X(int, keyScale) \
    X(float, echo) \
    X(int, echoTime) \
    X(float, shimmer) \
    X(int, shimmerHeight) \
    X(float, deep) \
    X(int, deepTail) \
    X(bool, drumsIn) \
    X(double, bpm) \
    X(float, duck) \
    X(float, tone) \
    X(float, massive) \
    X(float, outputGain) \
    X(int, hoverMoon) \
    X(float, ghost) \
    X(int, ghostSwell) \
    X(bool, ghostOn) \
    X(bool, chords) \
    X(std::uint32_t, midiMask) \
    X(int, pickMask) \
    X(double, barBeats) \
    X(bool, bypass) \
    X(bool, editorOpen) \
    X(bool, play) \
    X(float, position) \
    X(bool, glide) \
    X(float, grainSize) \
    X(float, grainShape) \
    X(float, grainReverse) \
    X(float, grainColour) \
    X(float, grainDrift) \
    X(float, glideSpeed) \
    X(float, noteAttack) \
    X(float, noteRelease)

struct Settings
{
#define VARELIN_COMPARISON_DECLARE(type, name) type name {};
    VARELIN_COMPARISON_SETTINGS(VARELIN_COMPARISON_DECLARE)
#undef VARELIN_COMPARISON_DECLARE
};

struct Renders
{
    int caseCount;
    const char* (*caseName)(int index);
    // The case's signal through a fresh engine.
    Render (*render)(int index);
    // The test signal of the given length through a fresh engine with the given settings throughout.
    Render (*renderWith)(const Settings& settings, double rate, int blockSize, double seconds);
    // The test signal's mid channel through a fresh pitch tracker in blocks of varied lengths: its pitch,
    // confidence and level after every block.
    std::vector<float> (*pitchReadings)(double rate, double seconds);
};
} // namespace comparison
