// Massive: the sub layer's filter and the wet-signal stage (mid/side, presence, compressor, exciter, top-end movement).
#pragma once

#include "Filters.h"
#include "XorShift32.h"

namespace Nimbet
{
class MassiveStage
{
public:
    // Sets every coefficient for the rate and clears the sub filter and the stage.
    void prepare(float sampleRate);

    // Clears the sub filter and the stage states.
    void reset();

    // Once per block with the raw massive control (held to 0..1, a NaN counts as 0).
    void set(float massive);

    // The block's massive value M and the exciter amount S = smoothstep((M - 0.45) / 0.55).
    float amount() const { return massiveTarget; }
    float exciteAmount() const { return excite; }

    // Amount for the second deep layer (tail Sub): 0.75 × S.
    float subLayerAmount() const { return 0.75f * excite; }

    // Passes the sub layer's output pair through the 100 Hz low-pass and adds it to the moon pair.
    // A silent layer with a settled filter leaves the pair exactly as it was.
    void addSubLayer(float subL, float subR, float& moonL, float& moonR);

    // One sample of the wet pair, in place, with the engine's smoothed massive value mu (τ 0.1 s
    // toward amount()). While mu is at 0.0001 or below the pair passes untouched and the stage
    // rests in its neutral state, so turning massive up starts it afresh.
    void process(float& left, float& right, float mu);

    // The smoothed massive value above which the stage runs (and the engine's final soft clip).
    static constexpr float engageFloor = 0.0001f;

    // Compressor reduction in dB for a level relative to -26 dBFS and a massive value μ:
    // 6 dB soft knee, ratio 3μ + 1 : 1.
    static float gainReductionDb(float levelDb, float mu);

    // Compressor gain in force (linear, makeup included).
    float compressorGain() const { return gain; }

private:
    void clearStage();
    void exciteChannel(int channel, float& x);

    float rate = 48000.0f;
    float massiveTarget = 0.0f;
    float excite = 0.0f;

    // Sub filter: two Butterworth sections per channel.
    ButterworthCoefficients subCoefficients;
    BiquadState subSections[2][2];

    // Output stage.
    bool neutral = true;
    float sideCoef = 1.0f, midCoef = 1.0f, presenceCoef = 1.0f;
    float sideLow = 0.0f, midLow = 0.0f;
    float presenceLow[2] = {};

    float attackCoef = 1.0f, releaseCoef = 1.0f;
    float envelope = 0.0f;
    float reductionDb = 0.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int updateCountdown = 0;
    float makeupDb = 6.0f;

    // Exciter, per channel.
    struct ExciterChannel
    {
        float low1 = 0.0f, low2 = 0.0f; // 150 Hz
        float highSplit = 0.0f;         // 2500 Hz
        float highEnvelope = 0.0f, lowEnvelope = 0.0f;
        float harmonicHighPass[4] = {}; // 100 Hz
        float harmonicLowPass = 0.0f;   // 900 Hz
        float airLowPass[2] = {};       // 5000 Hz
        float airHighPass[4] = {};      // 5000 Hz
        float airSmooth[2] = {};        // 10000 Hz
        float topLowPass = 0.0f;        // 3000 Hz, top-end movement
    };
    ExciterChannel channels[2];
    float c150 = 1.0f, c2500 = 1.0f, c100 = 1.0f, c900 = 1.0f, c5000 = 1.0f, c10000 = 1.0f, c3000 = 1.0f;
    float bandEnvelopeCoef = 1.0f;
    float subGain = 1.5f;
    float airGain = 1.0f;

    // Top-end movement.
    XorShift32 moveRandom { 1374496523u };
    int moveCountdown = 0;
    float moveWidthTarget = 0.0f, moveLevelTarget = 0.0f;
    float moveWidth = 0.0f, moveLevel = 0.0f;
    float moveCoef = 1.0f;
};
} // namespace Nimbet
