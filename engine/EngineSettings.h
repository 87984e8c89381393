// The engine's whole control input for one block; the engine sees it as Nimbet::Engine::Settings.
#pragma once

#include <cstdint>

namespace Nimbet
{
struct EngineSettings
{
    float glitter = 0.6f;
    float swirl = 0.4f;
    float bloom = 0.6f;
    int tail = 1;              // 0 Short, 1 Normal, 2 Endless
    float mix = 0.4f;
    bool freeze = false;
    bool keyAuto = false;
    int keyRoot = 0;           // pitch class, 0 = C
    int keyScale = 0;          // 0 all notes, 1 major .. 8 blues
    float echo = 0.0f;         // 0 while the echo moon is off
    int echoTime = 3;
    float shimmer = 0.0f;      // 0 while the shimmer moon is off
    int shimmerHeight = 0;
    float deep = 0.0f;         // 0 while the deep moon is off
    int deepTail = 0;
    bool drumsIn = false;
    double bpm = 120.0;
    float duck = 0.0f;
    float tone = 0.0f;         // -1 .. 1
    float massive = 0.0f;
    float outputGain = 1.0f;   // linear
    int hoverMoon = -1;        // 0 echo, 1 shimmer, 2 deep, 3 ghost, -1 none
    float ghost = 0.0f;        // 0 while the ghost moon is off
    int ghostSwell = 1;        // 0 Short, 1 Long, 2 Dark
    bool ghostOn = false;
    bool chords = false;
    std::uint32_t midiMask = 0; // held pitch classes, bit 0 = C
    int pickMask = -1;          // picked degrees above the root, -1 for none
    double barBeats = 4.0;
    bool bypass = false;
    bool editorOpen = true;
    bool play = false;
    float position = 0.25f;
    bool glide = false;
    float grainSize = 1.0f;
    float grainShape = 0.5f;
    float grainReverse = 0.0f;
    float grainColour = 0.0f;
    float grainDrift = 0.0f;
    float glideSpeed = 1.0f;
    float noteAttack = 0.015f;
    float noteRelease = 0.5f;
};
} // namespace Nimbet
