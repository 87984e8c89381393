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
    void addSubLayer(float subL, float subR, float& moonL, float& moonR)
    {
        if (subL == 0.0f && subR == 0.0f && subResting)
            return;
        filterSubLayer(subL, subR, moonL, moonR);
    }

    // addSubLayer for n samples at once.
    void addSubLayerBlock(const float* subL, const float* subR, float* moonL, float* moonR, int n);
    // Whether a silent sub layer (0, 0) adds nothing and leaves the sub filter as it is.
    bool subLayerResting() const { return subResting; }

    // One sample of the wet pair, in place, with the engine's smoothed massive value mu (τ 0.1 s
    // toward amount()). While mu is at 0.0001 or below the pair passes untouched and the stage
    // rests in its neutral state, so turning massive up starts it afresh.
    void process(float& left, float& right, float mu)
    {
        if (! (mu > engageFloor))
        {
            if (! neutral)
                clearStage();
            return;
        }
        shape(left, right, mu);
    }

    // n samples of process at once, in place, with each sample's smoothed massive value: the same steps in the
    // same order, the states held in registers over each run of engaged samples.
    void processBlock(float* left, float* right, const float* mu, int n);

    // The smoothed massive value above which the stage runs (and the engine's final soft clip).
    static constexpr float engageFloor = 0.0001f;

    // Compressor reduction in dB for a level relative to -26 dBFS and a massive value μ:
    // 6 dB soft knee, ratio 3μ + 1 : 1.
    static float gainReductionDb(float levelDb, float mu);

    // Compressor gain in force (linear, makeup included).
    float compressorGain() const { return gain; }

private:
    void clearStage();
    void filterSubLayer(float subL, float subR, float& moonL, float& moonR);
    void shape(float& left, float& right, float mu);
    // shape over n samples, every mu above engageFloor.
    void shapeRun(float* left, float* right, const float* mu, int n);

    float rate = 48000.0f;
    float massiveTarget = 0.0f;
    float excite = 0.0f;

    // Sub filter: two Butterworth sections per channel.
    ButterworthCoefficients subCoefficients;
    BiquadState subSections[2][2];
    // Set while every sub section holds exact zeros, so a silent layer need not test them each sample.
    bool subResting = true;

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

    // Exciter: both channels side by side, left in lane 0 and right in lane 1 of every pair of lanes, and two
    // branches that do not hear each other in the lower and the upper pair of a four-lane group, so one set of
    // vector steps runs four one-channel steps with exactly the arithmetic of each.
    struct ExciterLanes
    {
        alignas(16) float lowAndHighSplit[4] = {};   // 150 Hz | 2500 Hz, both from the input
        alignas(16) float lowAndAir[4] = {};         // 150 Hz (second) | 5000 Hz (first air low-pass)
        alignas(16) float envelopes[4] = {};         // low band | high band
        alignas(16) float airLowPass[4] = {};        // 5000 Hz (second), lower pair
        alignas(16) float highPasses[4][4] = {};     // harmonics at 100 Hz | air at 5000 Hz
        alignas(16) float lowPassAndSmooth[4] = {};  // harmonics at 900 Hz | first air smoother at 10000 Hz
        alignas(16) float airSmooth[4] = {};         // 10000 Hz (second), lower pair
    };
    ExciterLanes exciter;
    float topLowPass[2] = {}; // 3000 Hz, top-end movement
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
