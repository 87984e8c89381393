// Massive: sub filter, mid/side shaping, presence, soft-knee compressor, exciter and top-end movement.
#include "MassiveStage.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace Nimbet
{
namespace
{
    bool isSettled(const BiquadState& s)
    {
        return std::abs(s.s1) < 1e-15f && std::abs(s.s2) < 1e-15f;
    }
} // namespace

void MassiveStage::prepare(float sampleRate)
{
    rate = sampleRate;
    subCoefficients = ButterworthCoefficients::lowPass(100.0f, rate);

    sideCoef = onePoleCoefficient(150.0f, rate);
    midCoef = onePoleCoefficient(160.0f, rate);
    presenceCoef = onePoleCoefficient(5000.0f, rate);
    attackCoef = timeConstantCoefficientAtLeastOneSample(0.03f, rate);
    releaseCoef = timeConstantCoefficientAtLeastOneSample(0.25f, rate);

    c150 = onePoleCoefficient(150.0f, rate);
    c2500 = onePoleCoefficient(2500.0f, rate);
    c100 = onePoleCoefficient(100.0f, rate);
    c900 = onePoleCoefficient(900.0f, rate);
    c5000 = onePoleCoefficient(5000.0f, rate);
    c10000 = onePoleCoefficient(10000.0f, rate);
    c3000 = onePoleCoefficient(3000.0f, rate);
    bandEnvelopeCoef = timeConstantCoefficientAtLeastOneSample(0.05f, rate);
    moveCoef = timeConstantCoefficientAtLeastOneSample(0.02f, rate);

    reset();
}

void MassiveStage::reset()
{
    for (auto& channel : subSections)
        for (auto& section : channel)
            section.reset();
    subResting = true;
    clearStage();
}

void MassiveStage::clearStage()
{
    sideLow = midLow = 0.0f;
    presenceLow[0] = presenceLow[1] = 0.0f;
    envelope = 0.0f;
    reductionDb = 0.0f;
    gain = 1.0f;
    gainStep = 0.0f;
    updateCountdown = 0;
    exciter = ExciterLanes {};
    topLowPass[0] = topLowPass[1] = 0.0f;
    moveCountdown = 0;
    moveWidthTarget = moveLevelTarget = 0.0f;
    moveWidth = moveLevel = 0.0f;
    neutral = true;
}

void MassiveStage::set(float massive)
{
    massiveTarget = std::isfinite(massive) ? std::clamp(massive, 0.0f, 1.0f) : 0.0f;
    excite = smoothstep(std::clamp((massiveTarget - 0.45f) / 0.55f, 0.0f, 1.0f));
}

void MassiveStage::filterSubLayer(float subL, float subR, float& moonL, float& moonR)
{
    addSubLayerBlock(&subL, &subR, &moonL, &moonR, 1);
}

void MassiveStage::addSubLayerBlock(const float* subL, const float* subR, float* moonL, float* moonR, int n)
{
    // The sections' states in locals over the block.
    BiquadState left0 = subSections[0][0], left1 = subSections[0][1];
    BiquadState right0 = subSections[1][0], right1 = subSections[1][1];
    bool resting = subResting;
    const ButterworthCoefficients k = subCoefficients;
    for (int j = 0; j < n; ++j)
    {
        const float inL = subL[j], inR = subR[j];
        if (inL == 0.0f && inR == 0.0f)
        {
            // A silent layer leaves the pair alone once the filter has settled; settling empties it.
            if (resting)
                continue;
            if (isSettled(left0) && isSettled(left1) && isSettled(right0) && isSettled(right1))
            {
                left0.reset(), left1.reset(), right0.reset(), right1.reset();
                resting = true;
                continue;
            }
        }
        resting = false;
        const float a = left1.process(left0.process(inL, k), k);
        const float b = right1.process(right0.process(inR, k), k);
        moonL[j] += a;
        moonR[j] += b;
    }
    subSections[0][0] = left0, subSections[0][1] = left1;
    subSections[1][0] = right0, subSections[1][1] = right1;
    subResting = resting;
}

float MassiveStage::gainReductionDb(float levelDb, float mu)
{
    const float q = 1.0f - 1.0f / (3.0f * mu + 1.0f);
    if (levelDb <= -3.0f)
        return 0.0f;
    if (levelDb < 3.0f)
        return q * (levelDb + 3.0f) * (levelDb + 3.0f) / 12.0f;
    return q * levelDb;
}

namespace
{
    // The exciter's states held in registers over a run: the same lanes as MassiveStage's ExciterLanes.
    struct ExciterRegisters
    {
        __m128 lowAndHighSplit, lowAndAir, envelopes, airLowPass, highPass0, highPass1, highPass2, highPass3,
            lowPassAndSmooth, airSmooth;
    };

    // The exciter's fixed values for a run.
    struct ExciterCoefficients
    {
        float c150, c2500, c100, c900, c5000, c10000, bandEnvelopeCoef, subGain, airGain;
    };

    // One sample of the exciter on both channels: the low band's harmonics and the air above, added to the pair.
    inline void exciteBoth(ExciterRegisters& c, const ExciterCoefficients& k, float& left, float& right, float amount)
    {
        const __m128 x = _mm_setr_ps(left, right, 0.0f, 0.0f);
        const __m128 signBit = _mm_set1_ps(-0.0f);
        const auto abs = [signBit](__m128 v) { return _mm_andnot_ps(signBit, v); };
        // std::clamp's order: below lo gives lo, above hi gives hi, anything else (a NaN too) passes.
        const auto clamp = [](__m128 v, float lo, float hi) {
            return _mm_min_ps(_mm_set1_ps(hi), _mm_max_ps(_mm_set1_ps(lo), v));
        };
        // state += (input - state) × coefficient; returns the new state.
        const auto follow = [](__m128& state, __m128 input, __m128 coefficient) {
            state = _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(input, state), coefficient));
            return state;
        };
        // The lower pair of a beside the lower pair of b; the upper pair of v in the lower lanes.
        const auto pairs = [](__m128 a, __m128 b) { return _mm_movelh_ps(a, b); };
        const auto upper = [](__m128 v) { return _mm_movehl_ps(v, v); };
        const auto coefficients = [](float low, float high) { return _mm_setr_ps(low, low, high, high); };

        // Low band (150 Hz twice) and high band (the input less its 2500 Hz low-pass); the high band's first
        // 5000 Hz air low-pass runs beside the low band's second step.
        const __m128 lowAndSplit = follow(c.lowAndHighSplit, pairs(x, x), coefficients(k.c150, k.c2500));
        const __m128 hi = _mm_sub_ps(x, upper(lowAndSplit));
        const __m128 loAndAir0 = follow(c.lowAndAir, pairs(lowAndSplit, hi), coefficients(k.c150, k.c5000));
        const __m128 lo = loAndAir0;
        const __m128 air1 = follow(c.airLowPass, upper(loAndAir0), _mm_set1_ps(k.c5000));

        // The two bands' envelopes and their normalising gains, low | high.
        const __m128 envelopes = follow(c.envelopes, pairs(abs(lo), abs(hi)), _mm_set1_ps(k.bandEnvelopeCoef));
        const __m128 floorValue = _mm_set1_ps(1e-5f);
        const __m128 gains = clamp(_mm_div_ps(coefficients(1.6f, 1.2f), _mm_add_ps(envelopes, floorValue)), 1.0f, 400.0f);
        const __m128 gl = gains;
        const __m128 gh = upper(gains);
        const __m128 highEnvelope = upper(envelopes);

        // Low harmonics: the normalised low band through an asymmetric shaper.
        const __m128 t = clamp(_mm_mul_ps(lo, gl), -3.0f, 3.0f);
        const __m128 w = _mm_div_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.15f), t), t), t), abs(t)), gl);
        // Air: the rectified high band. std::min(1, v): v when below 1, else 1.
        const __m128 a = _mm_mul_ps(_mm_mul_ps(abs(air1), _mm_set1_ps(0.5f)),
                                    _mm_min_ps(_mm_mul_ps(highEnvelope, gh), _mm_set1_ps(1.0f)));

        // The harmonics' DC and rumble removed (100 Hz) beside the air kept above 5 kHz, four high-passes each;
        // then the harmonics' 900 Hz low-pass beside the air's first smoother, and the air's second.
        __m128 both = pairs(w, a);
        const __m128 highPassCoefficients = coefficients(k.c100, k.c5000);
        both = _mm_sub_ps(both, follow(c.highPass0, both, highPassCoefficients));
        both = _mm_sub_ps(both, follow(c.highPass1, both, highPassCoefficients));
        both = _mm_sub_ps(both, follow(c.highPass2, both, highPassCoefficients));
        both = _mm_sub_ps(both, follow(c.highPass3, both, highPassCoefficients));
        const __m128 subAndSmooth0 = follow(c.lowPassAndSmooth, both, coefficients(k.c900, k.c10000));
        const __m128 sub = subAndSmooth0;
        const __m128 air = follow(c.airSmooth, upper(subAndSmooth0), _mm_set1_ps(k.c10000));

        const __m128 added = _mm_mul_ps(_mm_set1_ps(amount), _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k.subGain), sub),
                                                                          _mm_mul_ps(_mm_set1_ps(6.0f * k.airGain), air)));
        alignas(16) float out[4];
        _mm_store_ps(out, _mm_add_ps(x, added));
        left = out[0];
        right = out[1];
    }
} // namespace

void MassiveStage::processBlock(float* left, float* right, const float* mu, int n)
{
    for (int j = 0; j < n;)
    {
        if (! (mu[j] > engageFloor))
        {
            if (! neutral)
                clearStage();
            ++j;
            continue;
        }
        int end = j + 1;
        while (end < n && mu[end] > engageFloor)
            ++end;
        shapeRun(left + j, right + j, mu + j, end - j);
        j = end;
    }
}

void MassiveStage::shape(float& left, float& right, float mu)
{
    shapeRun(&left, &right, &mu, 1);
}

void MassiveStage::shapeRun(float* lefts, float* rights, const float* mus, int n)
{
    neutral = false;
    // The states in locals for the run, so the recursions stay in registers; stored back after it.
    ExciterRegisters c {
        _mm_load_ps(exciter.lowAndHighSplit), _mm_load_ps(exciter.lowAndAir), _mm_load_ps(exciter.envelopes),
        _mm_load_ps(exciter.airLowPass), _mm_load_ps(exciter.highPasses[0]), _mm_load_ps(exciter.highPasses[1]),
        _mm_load_ps(exciter.highPasses[2]), _mm_load_ps(exciter.highPasses[3]), _mm_load_ps(exciter.lowPassAndSmooth),
        _mm_load_ps(exciter.airSmooth)
    };
    const ExciterCoefficients k { c150, c2500, c100, c900, c5000, c10000, bandEnvelopeCoef, subGain, airGain };
    float sideLowState = sideLow, midLowState = midLow;
    float presenceL = presenceLow[0], presenceR = presenceLow[1];
    float envelopeState = envelope, gainState = gain, step = gainStep;
    int countdown = updateCountdown;
    float topL = topLowPass[0], topR = topLowPass[1];
    int moveLeft = moveCountdown;
    float widthTarget = moveWidthTarget, levelTarget = moveLevelTarget;
    float width = moveWidth, levelMove = moveLevel;
    const float target = massiveTarget, exciteTarget = excite;
    const float side150 = sideCoef, mid160 = midCoef, presence5000 = presenceCoef;
    const float attack = attackCoef, release = releaseCoef, move = moveCoef, top3000 = c3000;
    const float makeup = makeupDb;

    for (int j = 0; j < n; ++j)
    {
        const float mu = mus[j];
        float left = lefts[j], right = rights[j];
        // The exciter amount follows the smoothed massive value, so a jump of the control fades the
        // exciter and the top-end lift in and out rather than switching them; settled, it is S.
        const float exciteNow = mu == target ? exciteTarget : smoothstep(std::clamp((mu - 0.45f) / 0.55f, 0.0f, 1.0f));

        // Mid/side: narrow the lows, widen the highs, lift the bass of the mid.
        const float mid = (left + right) * 0.5f;
        const float side = (right - left) * 0.5f;
        sideLowState += (side - sideLowState) * side150;
        const float shapedSide = (1.0f - 0.5f * mu) * sideLowState + (1.0f + 0.9f * mu) * (side - sideLowState);
        midLowState += (mid - midLowState) * mid160;
        const float shapedMid = mid + (0.5f * mu + 0.25f * exciteNow) * midLowState;
        left = shapedMid - shapedSide;
        right = shapedMid + shapedSide;

        // Presence lift above 5 kHz.
        presenceL += (left - presenceL) * presence5000;
        left += 0.26f * mu * (left - presenceL);
        presenceR += (right - presenceR) * presence5000;
        right += 0.26f * mu * (right - presenceR);

        // Compressor: threshold -26 dBFS, gain target refreshed every 8 samples and ramped between.
        const float peak = std::max(std::abs(left), std::abs(right));
        envelopeState += (peak - envelopeState) * (peak > envelopeState ? attack : release);
        if (countdown <= 0)
        {
            const float levelDb = 20.0f * std::log10(envelopeState + 1e-9f) + 26.0f;
            reductionDb = gainReductionDb(levelDb, mu);
            const float gainTarget = std::pow(10.0f, (makeup * mu - reductionDb) / 20.0f);
            step = (gainTarget - gainState) / 8.0f;
            countdown = 8;
        }
        --countdown;
        gainState += step;
        left *= gainState;
        right *= gainState;

        if (exciteNow > 0.0f)
        {
            exciteBoth(c, k, left, right, exciteNow);

            // Top-end movement: the band above 3 kHz wanders in level and width every 40 to 140 ms.
            if (--moveLeft <= 0)
            {
                widthTarget = 2.0f * moveRandom.uniform() - 1.0f;
                levelTarget = 2.0f * moveRandom.uniform() - 1.0f;
                moveLeft = (int) ((0.04f + 0.1f * moveRandom.uniform()) * rate);
            }
            width += (widthTarget - width) * move;
            levelMove += (levelTarget - levelMove) * move;
            const float level = (1.0f + 0.51f * exciteNow * levelMove) * (1.0f + 0.5f * exciteNow);
            topL += (left - topL) * top3000;
            left += (level * (1.0f - 0.85f * exciteNow * width) - 1.0f) * (left - topL);
            topR += (right - topR) * top3000;
            right += (level * (1.0f + 0.85f * exciteNow * width) - 1.0f) * (right - topR);
        }
        lefts[j] = left;
        rights[j] = right;
    }

    _mm_store_ps(exciter.lowAndHighSplit, c.lowAndHighSplit);
    _mm_store_ps(exciter.lowAndAir, c.lowAndAir);
    _mm_store_ps(exciter.envelopes, c.envelopes);
    _mm_store_ps(exciter.airLowPass, c.airLowPass);
    _mm_store_ps(exciter.highPasses[0], c.highPass0);
    _mm_store_ps(exciter.highPasses[1], c.highPass1);
    _mm_store_ps(exciter.highPasses[2], c.highPass2);
    _mm_store_ps(exciter.highPasses[3], c.highPass3);
    _mm_store_ps(exciter.lowPassAndSmooth, c.lowPassAndSmooth);
    _mm_store_ps(exciter.airSmooth, c.airSmooth);
    sideLow = sideLowState, midLow = midLowState;
    presenceLow[0] = presenceL, presenceLow[1] = presenceR;
    envelope = envelopeState, gain = gainState, gainStep = step;
    updateCountdown = countdown;
    topLowPass[0] = topL, topLowPass[1] = topR;
    moveCountdown = moveLeft;
    moveWidthTarget = widthTarget, moveLevelTarget = levelTarget;
    moveWidth = width, moveLevel = levelMove;
}
} // namespace Nimbet
