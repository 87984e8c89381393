// Massive: sub filter, mid/side shaping, presence, soft-knee compressor, exciter and top-end movement.
#include "MassiveStage.h"

#include <algorithm>
#include <cmath>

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
    channels[0] = ExciterChannel {};
    channels[1] = ExciterChannel {};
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

void MassiveStage::addSubLayer(float subL, float subR, float& moonL, float& moonR)
{
    if (subL == 0.0f && subR == 0.0f && isSettled(subSections[0][0]) && isSettled(subSections[0][1])
        && isSettled(subSections[1][0]) && isSettled(subSections[1][1]))
    {
        for (auto& channel : subSections)
            for (auto& section : channel)
                section.reset();
        return;
    }

    float a = subSections[0][0].process(subL, subCoefficients);
    a = subSections[0][1].process(a, subCoefficients);
    float b = subSections[1][0].process(subR, subCoefficients);
    b = subSections[1][1].process(b, subCoefficients);
    moonL += a;
    moonR += b;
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

void MassiveStage::exciteChannel(int index, float& x)
{
    auto& c = channels[index];

    c.low1 += (x - c.low1) * c150;
    c.low2 += (c.low1 - c.low2) * c150;
    const float lo = c.low2;
    c.highSplit += (x - c.highSplit) * c2500;
    const float hi = x - c.highSplit;

    c.highEnvelope += (std::abs(hi) - c.highEnvelope) * bandEnvelopeCoef;
    c.lowEnvelope += (std::abs(lo) - c.lowEnvelope) * bandEnvelopeCoef;
    const float gh = std::clamp(1.2f / (c.highEnvelope + 1e-5f), 1.0f, 400.0f);
    const float gl = std::clamp(1.6f / (c.lowEnvelope + 1e-5f), 1.0f, 400.0f);

    // Low harmonics: the normalised low band through an asymmetric shaper, its DC and rumble removed.
    const float t = std::clamp(lo * gl, -3.0f, 3.0f);
    float w = (0.15f * t * t * t + std::abs(t)) / gl;
    for (float& s : c.harmonicHighPass)
    {
        s += (w - s) * c100;
        w -= s;
    }
    c.harmonicLowPass += (w - c.harmonicLowPass) * c900;
    const float sub = c.harmonicLowPass;

    // Air: the rectified high band, kept above 5 kHz.
    c.airLowPass[0] += (hi - c.airLowPass[0]) * c5000;
    c.airLowPass[1] += (c.airLowPass[0] - c.airLowPass[1]) * c5000;
    float a = std::abs(c.airLowPass[1]) * 0.5f * std::min(1.0f, c.highEnvelope * gh);
    for (float& s : c.airHighPass)
    {
        s += (a - s) * c5000;
        a -= s;
    }
    c.airSmooth[0] += (a - c.airSmooth[0]) * c10000;
    c.airSmooth[1] += (c.airSmooth[0] - c.airSmooth[1]) * c10000;
    const float air = c.airSmooth[1];

    x += excite * (subGain * sub + 6.0f * airGain * air);
}

void MassiveStage::process(float& left, float& right, float mu)
{
    if (! (mu > engageFloor))
    {
        if (! neutral)
            clearStage();
        return;
    }
    neutral = false;

    // Mid/side: narrow the lows, widen the highs, lift the bass of the mid.
    const float mid = (left + right) * 0.5f;
    const float side = (right - left) * 0.5f;
    sideLow += (side - sideLow) * sideCoef;
    const float shapedSide = (1.0f - 0.5f * mu) * sideLow + (1.0f + 0.9f * mu) * (side - sideLow);
    midLow += (mid - midLow) * midCoef;
    const float shapedMid = mid + (0.5f * mu + 0.25f * excite) * midLow;
    left = shapedMid - shapedSide;
    right = shapedMid + shapedSide;

    // Presence lift above 5 kHz.
    presenceLow[0] += (left - presenceLow[0]) * presenceCoef;
    left += 0.26f * mu * (left - presenceLow[0]);
    presenceLow[1] += (right - presenceLow[1]) * presenceCoef;
    right += 0.26f * mu * (right - presenceLow[1]);

    // Compressor: threshold -26 dBFS, gain target refreshed every 8 samples and ramped between.
    const float peak = std::max(std::abs(left), std::abs(right));
    envelope += (peak - envelope) * (peak > envelope ? attackCoef : releaseCoef);
    if (updateCountdown <= 0)
    {
        const float levelDb = 20.0f * std::log10(envelope + 1e-9f) + 26.0f;
        reductionDb = gainReductionDb(levelDb, mu);
        const float target = std::pow(10.0f, (makeupDb * mu - reductionDb) / 20.0f);
        gainStep = (target - gain) / 8.0f;
        updateCountdown = 8;
    }
    --updateCountdown;
    gain += gainStep;
    left *= gain;
    right *= gain;

    if (! (excite > 0.0f))
        return;

    exciteChannel(0, left);
    exciteChannel(1, right);

    // Top-end movement: the band above 3 kHz wanders in level and width every 40 to 140 ms.
    if (--moveCountdown <= 0)
    {
        moveWidthTarget = 2.0f * moveRandom.uniform() - 1.0f;
        moveLevelTarget = 2.0f * moveRandom.uniform() - 1.0f;
        moveCountdown = (int) ((0.04f + 0.1f * moveRandom.uniform()) * rate);
    }
    moveWidth += (moveWidthTarget - moveWidth) * moveCoef;
    moveLevel += (moveLevelTarget - moveLevel) * moveCoef;
    const float level = (1.0f + 0.51f * excite * moveLevel) * (1.0f + 0.5f * excite);
    auto& cl = channels[0];
    cl.topLowPass += (left - cl.topLowPass) * c3000;
    left += (level * (1.0f - 0.85f * excite * moveWidth) - 1.0f) * (left - cl.topLowPass);
    auto& cr = channels[1];
    cr.topLowPass += (right - cr.topLowPass) * c3000;
    right += (level * (1.0f + 0.85f * excite * moveWidth) - 1.0f) * (right - cr.topLowPass);
}
} // namespace Nimbet
