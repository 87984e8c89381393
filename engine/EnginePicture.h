// The fixed-size display record the audio thread publishes for the editor; a byte copy moves it.
#pragma once

#include "Scale.h"

namespace Nimbet
{
// Holds one moment of the engine as plain values, with defaults that describe an idle engine: -1
// stands for no pitch, loudest degree or base note, and a duck gain of 1 leaves the level alone.
struct EnginePicture
{
    float inputLevel = 0.0f;
    float pitch = -1.0f;
    int keyRoot = 0;
    int keyScale = 0;
    Scale scale;
    bool keyFound = false;
    bool chordOn = false;
    int chordMask = 0;
    int picksInForce = -1;
    float levels[12] = {};
    int loudestDegree = -1;
    float echoPhase = 0.0f;
    float echoActivity = 0.0f;
    int echoPulses = 0;
    float echoAmount = 0.0f;
    float shimmerPhase = 0.0f;
    float shimmerActivity = 0.0f;
    float shimmerAmount = 0.0f;
    float deepPhase = 0.0f;
    float deepActivity = 0.0f;
    float deepAmount = 0.0f;
    float ghostPhase = 0.0f;
    float ghostActivity = 0.0f;
    float ghostAmount = 0.0f;
    float duckGain = 1.0f;
    bool freezeVoicesOn = false;
    int baseNote = -1;
    bool hasSample = false;
    // Position as a fraction of the sample's length; fillSampleVoices writes -1 for a voice that
    // is not playing, since 0 is a real position.
    float playheads[8] = {};
    float voiceLevel[8] = {};
    bool recording = false;
    float recordedSeconds = 0.0f;
    float highLevel = 0.0f;
    float scope[192] = {};
};
} // namespace Nimbet
