// Feedback-delay-network reverb: input all-pass diffusion, eight modulated damped lines, Hadamard feedback.
#include "Reverb.h"

#include "Filters.h"

#include <cmath>

namespace Nimbet
{
namespace
{
constexpr double referenceRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Line and all-pass lengths in samples at the reference rate.
constexpr int lineLengthsAtReference[Reverb::lineCount] = { 1447, 1811, 2143, 2531, 2957, 3389, 3907, 4523 };
constexpr int allPassLengthsAtReference[Reverb::allPassCount] = { 142, 107, 379, 277, 165, 130, 402, 300 };

constexpr float allPassCoefficient = 0.62f;
constexpr float inputScale = 0.35f;
constexpr float matrixScale = 0.35355338f; // 1 / sqrt 8 keeps the Hadamard feedback orthogonal
constexpr float outputScale = 0.45f;
constexpr double modulationDepthSeconds = 0.0012;
constexpr double oscillatorRates[4] = { 1.03, 1.29, 1.55, 1.81 };
constexpr double oscillatorPhases[4] = { 1.0, 3.0, 5.0, 7.0 };
constexpr int modulatedLines[4] = { 1, 3, 5, 7 };
constexpr int modulationPeriod = 16;

// Clamps that send a NaN to the lower bound, so a bad control cannot poison the lines.
float atLeast(float v, float lo) { return v > lo ? v : lo; }
float unitClamp(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

float processAllPass(DelayLine& line, int length, float x)
{
    const float d = line.at(line.writeIndex - length);
    const float w = x + allPassCoefficient * d;
    line.at(line.writeIndex) = w;
    line.writeIndex = (line.writeIndex + 1) & line.mask;
    return d - allPassCoefficient * w;
}

// Reads `delay` samples behind the write index with linear interpolation.
float readFractional(const DelayLine& line, float delay)
{
    const int whole = (int) delay;
    const float fraction = delay - (float) whole;
    if (fraction == 0.0f)
        return line.at(line.writeIndex - whole);
    // Position writeIndex - delay lies between (writeIndex - whole - 1) and (writeIndex - whole).
    const int i = line.writeIndex - whole - 1;
    const float a = line.at(i);
    const float b = line.at(i + 1);
    return a + (b - a) * (1.0f - fraction);
}
} // namespace

void Reverb::prepare(float sampleRate)
{
    rate = sampleRate;
    stale = true;
    const double scale = (double) rate / referenceRate;
    for (int k = 0; k < lineCount; ++k)
    {
        baseLengths[k] = (float) (scale * lineLengthsAtReference[k]);
        lines[k].allocate((int) (baseLengths[k] * 1.6f) + 68);
    }
    for (int k = 0; k < allPassCount; ++k)
    {
        allPassLengths[k] = (int) (scale * allPassLengthsAtReference[k]);
        allPasses[k].allocate(allPassLengths[k] + 8);
    }
    reset();
}

void Reverb::set(const Settings& s)
{
    if (! stale && s.decay == lastSettings.decay && s.brightness == lastSettings.brightness
        && s.size == lastSettings.size)
        return;

    lastSettings = s;
    stale = false;

    const double decay = atLeast(s.decay, 0.1f);
    const double sizeScale = 0.55 + 0.45 * unitClamp(s.size);
    const float corner = 2500.0f + 11500.0f * unitClamp(s.brightness);
    const float coefficient = onePoleCoefficient(corner, rate);

    for (int k = 0; k < lineCount; ++k)
    {
        lengths[k] = (float) (baseLengths[k] * sizeScale);
        // Each line loses 60 dB per `decay` seconds of its own (unmodulated) length.
        gains[k] = (float) std::pow(10.0, -3.0 * lengths[k] / (decay * rate));
        damping[k].coefficient = coefficient;
    }
}

void Reverb::reset()
{
    for (auto& line : lines)
        line.clear();
    for (auto& allPassLine : allPasses)
        allPassLine.clear();
    for (auto& filter : damping)
        filter.state = 0.0f;

    time = 0.0;
    countdown = 0;
    for (int k = 0; k < lineCount; ++k)
    {
        modulationOffsets[k] = 0.0f;
        modulationSteps[k] = 0.0f;
    }
    const double depth = modulationDepthSeconds * rate;
    for (int i = 0; i < 4; ++i)
        modulationOffsets[modulatedLines[i]] = (float) (depth * std::sin(oscillatorPhases[i]));
}

void Reverb::process(float inL, float inR, float& outL, float& outR)
{
    if (! lines[0].isAllocated())
    {
        outL = outR = 0.0f;
        return;
    }

    // 1. Input diffusion, four all-passes per channel.
    float left = inL;
    for (int k = 0; k < 4; ++k)
        left = processAllPass(allPasses[k], allPassLengths[k], left);
    float right = inR;
    for (int k = 4; k < 8; ++k)
        right = processAllPass(allPasses[k], allPassLengths[k], right);
    const float injectLeft = inputScale * left;
    const float injectRight = inputScale * right;

    // 2. Modulation: four slow sines, followed in straight 16-sample segments.
    const int before = countdown--;
    if (before <= 1)
    {
        countdown = modulationPeriod;
        const double depth = modulationDepthSeconds * rate;
        const double ahead = time + modulationPeriod * pi / rate;
        for (int i = 0; i < 4; ++i)
        {
            const int k = modulatedLines[i];
            const float target = (float) (depth * std::sin(oscillatorRates[i] * ahead + oscillatorPhases[i]));
            modulationSteps[k] = (target - modulationOffsets[k]) / (float) modulationPeriod;
        }
    }

    // 3. Reads.
    float d[lineCount];
    for (int k = 0; k < lineCount; ++k)
    {
        const float delay = atLeast(lengths[k] + modulationOffsets[k], 1.0f);
        d[k] = readFractional(lines[k], delay);
        modulationOffsets[k] += modulationSteps[k];
    }

    // 4. Feedback through the Hadamard matrix (fast transform in natural order), damping, write.
    float h[lineCount];
    for (int k = 0; k < lineCount; ++k)
        h[k] = d[k];
    for (int span = 1; span < lineCount; span <<= 1)
        for (int start = 0; start < lineCount; start += span << 1)
            for (int j = start; j < start + span; ++j)
            {
                const float a = h[j];
                const float b = h[j + span];
                h[j] = a + b;
                h[j + span] = a - b;
            }
    for (int k = 0; k < lineCount; ++k)
    {
        const float v = matrixScale * gains[k] * h[k];
        OnePole& filter = damping[k];
        filter.state += filter.coefficient * (v - filter.state);
        DelayLine& line = lines[k];
        line.at(line.writeIndex) = filter.state + (k < 4 ? injectLeft : injectRight);
        line.writeIndex = (line.writeIndex + 1) & line.mask;
    }

    // 5. Outputs from the values read this sample.
    outL = outputScale * (d[0] + 0.5f * d[1] - d[2] + d[4] - d[6]);
    outR = outputScale * (d[1] + 0.5f * d[2] - d[3] + d[5] - d[7]);

    // 6. Modulation clock.
    time += pi / rate;
}
} // namespace Nimbet
