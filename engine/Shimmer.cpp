// The shimmer moon.
#include "Shimmer.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace Shimmer
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr float halfPi = 1.57079632679489661923f;

float unitOrZero (float v)
{
    return v >= 0.0f ? std::min (v, 1.0f) : 0.0f; // NaN fails the test and gives 0
}
} // namespace

void Moon::prepare (float sampleRate)
{
    rate = sampleRate;
    lastAmount = -1.0f;

    first.prepare (rate);
    second.prepare (rate);
    third.prepare (rate);

    reverb.prepare (rate);
    reverb.set ({ 7.0f, 0.85f, 0.9f });

    input300.coefficient = onePoleCoefficient (300.0f, rate);
    feedback600.coefficient = onePoleCoefficient (600.0f, rate);
    outputL9000.coefficient = onePoleCoefficient (9000.0f, rate);
    outputR9000.coefficient = outputL9000.coefficient;
    amountCoefficient = timeConstantCoefficientAtLeastOneSample (0.1f, rate);

    reset();
}

void Moon::reset()
{
    first.reset();
    second.reset();
    third.reset();
    reverb.reset();
    input300.state = 0.0f;
    feedback600.state = 0.0f;
    outputL9000.state = 0.0f;
    outputR9000.state = 0.0f;
    feedbackSample = 0.0f;
    envelope = 0.0f;
    panCountdown = 0;
}

void Moon::set (float amountValue, int height, double bpm, float massive)
{
    massiveValue = unitOrZero (massive);

    // A missing tempo must not reach the oscillator: a NaN step would stick in its phase for good.
    if (std::isfinite (bpm) && bpm > 0.0)
        validBpm = bpm;
    bpm = validBpm;

    const float a = unitOrZero (amountValue);
    const int h = std::clamp (height, (int) oneOctave, (int) climb);
    if (a == lastAmount && h == lastHeight && bpm == lastBpm)
        return;

    lastAmount = a;
    lastHeight = h;
    lastBpm = bpm;

    targetAmount = std::pow (a, 2.5f);
    feedback = h == climb ? 0.55f : 0.25f + 0.3f * targetAmount;
    twoOctavesUp = h == twoOctaves;
    const double period = bpm < 30.0 ? 192.0 : 96.0 * 60.0 / std::min (bpm, 300.0);
    step = twoPi / ((double) rate * period);
}

bool Moon::awakeFor (int count) const
{
    // The smoother moves the amount toward its target and never past it; the envelope falls by at most a
    // factor 1 - 0.00005 a sample. Both bounds keep a margin far above rounding.
    if (amount > 0.001f && targetAmount > 0.001f)
        return true;
    return count <= 64 && envelope > 2e-6f;
}

void Moon::processBlock (const float* input, float* moonL, float* moonR, int n)
{
    constexpr int stretch = Reverb::maximumBlock;
    for (int j = 0; j < n;)
    {
        const int count = std::min (stretch, n - j);
        if (! awakeFor (count))
        {
            // Sample by sample over the stretch, as process takes them: the idle steps (only the oscillator and
            // the smoother move) with their values in locals, up to each sample that renders.
            const int end = j + count;
            while (j < end)
            {
                double p = phase;
                float a = amount;
                const bool quiet = envelope < 1e-6f; // only rendering moves the envelope
                int k = j;
                // Once the smoother stands still (its step leaves it where it is) and nothing renders, only the
                // oscillator moves: its steps alone to the end of the stretch.
                if (a <= 0.0005f && quiet && a + (targetAmount - a) * amountCoefficient == a)
                {
                    const double turn = step * (double) hoverFactor;
                    for (; k < end; ++k)
                    {
                        p += turn;
                        if (p > twoPi)
                            p -= twoPi;
                    }
                }
                for (; k < end; ++k)
                {
                    p += step * (double) hoverFactor;
                    if (p > twoPi)
                        p -= twoPi;
                    a += (targetAmount - a) * amountCoefficient;
                    if (! (a <= 0.0005f && quiet))
                        break;
                }
                phase = p;
                amount = a;
                if (k > j)
                {
                    panCountdown = 0;
                    // Going idle empties the shifters and the reverb once, as process does.
                    if (! asleep)
                    {
                        reset();
                        asleep = true;
                    }
                }
                if (k < end)
                {
                    asleep = false;
                    render (input[k], moonL[k], moonR[k]);
                }
                j = k < end ? k + 1 : end;
            }
            continue;
        }
        renderStretch (input + j, moonL + j, moonR + j, count);
        j += count;
    }
}

void Moon::renderStretch (const float* input, float* moonL, float* moonR, int count)
{
    constexpr int stretch = Reverb::maximumBlock;
    float shifted[stretch] = {}, amounts[stretch];
    double phases[stretch];
    // 1. The oscillator, the smoother, the input filter and the octave shifters, sample by sample; the
    //    recursions' states in locals.
    {
        double oscillator = phase;
        const double oscillatorStep = step * (double) hoverFactor;
        float smoothed = amount;
        const float target = targetAmount, coefficient = amountCoefficient;
        LowPass filter = input300;
        for (int j = 0; j < count; ++j)
        {
            oscillator += oscillatorStep;
            if (oscillator > twoPi)
                oscillator -= twoPi;
            smoothed += (target - smoothed) * coefficient;
            amounts[j] = smoothed;
            phases[j] = oscillator;
            shifted[j] = std::min (1.0f, 400.0f * smoothed) * (input[j] - filter.process (input[j]));
        }
        phase = oscillator;
        amount = smoothed;
        input300 = filter;
    }
    first.processBlock (shifted, shifted, count);
    if (twoOctavesUp)
        second.processBlock (shifted, shifted, count);
    asleep = false;

    // 2. The reverb and its feedback. The reverb's outputs read its lines further back than a stretch, and the
    //    feedback shifter gives ahead the outputs whose taps are already written: the reverb renders as many
    //    samples at once as the feedback reaching them is known for.
    float rL[stretch], rR[stretch];
    for (int done = 0; done < count;)
    {
        float known[stretch], in[stretch];
        const int ahead = third.peek (known, count - done);
        const int span = std::min (ahead + 1, count - done);
        in[0] = shifted[done] + feedbackSample;
        for (int j = 1; j < span; ++j)
            in[j] = shifted[done + j] + known[j - 1] * feedback;
        reverb.processBlock (in, in, rL + done, rR + done, span);
        for (int j = 0; j < span; ++j)
        {
            const float r = 0.5f * (rL[done + j] + rR[done + j]);
            const float fed = r - feedback600.process (r);
            if (j < ahead)
            {
                third.write (fed);
                feedbackSample = known[j] * feedback;
            }
            else
                feedbackSample = third.process (fed) * feedback;
        }
        done += span;
    }

    // 3. Output filters, pan, the moon pair and the envelope, the states in locals.
    LowPass filterL = outputL9000, filterR = outputR9000;
    float gainL = leftGain, gainR = rightGain, follower = envelope;
    int countdown = panCountdown;
    for (int j = 0; j < count; ++j)
    {
        const float oL = filterL.process (rL[j]);
        const float oR = filterR.process (rR[j]);
        if (countdown-- <= 1)
        {
            countdown = 32;
            const float p = 0.5f + (float) std::cos (phases[j]) * (0.32f + 0.14f * massiveValue);
            const float g = std::pow (std::max (0.0f, amounts[j]), 0.8f) * 1.8f * 1.41f;
            gainL = g * std::cos (p * halfPi);
            gainR = g * std::sin (p * halfPi);
        }
        const float pannedL = oL * gainL;
        const float pannedR = oR * gainR;
        moonL[j] += pannedL;
        moonR[j] += pannedR;
        const float v = 0.5f * (std::abs (pannedL) + std::abs (pannedR));
        follower += (v - follower) * (v > follower ? 0.002f : 0.00005f);
    }
    outputL9000 = filterL, outputR9000 = filterR;
    leftGain = gainL, rightGain = gainR, envelope = follower;
    panCountdown = countdown;
}

void Moon::render (float input, float& moonL, float& moonR)
{
    const float x = std::min (1.0f, 400.0f * amount) * (input - input300.process (input));
    float y = first.process (x);
    if (twoOctavesUp)
        y = second.process (y);
    y += feedbackSample;

    float rL = 0.0f, rR = 0.0f;
    reverb.process (y, y, rL, rR);

    const float r = 0.5f * (rL + rR);
    feedbackSample = third.process (r - feedback600.process (r)) * feedback;

    const float oL = outputL9000.process (rL);
    const float oR = outputR9000.process (rR);

    if (panCountdown-- <= 1)
    {
        panCountdown = 32;
        const float p = 0.5f + (float) std::cos (phase) * (0.32f + 0.14f * massiveValue);
        const float g = std::pow (std::max (0.0f, amount), 0.8f) * 1.8f * 1.41f;
        leftGain = g * std::cos (p * halfPi);
        rightGain = g * std::sin (p * halfPi);
    }

    const float pannedL = oL * leftGain;
    const float pannedR = oR * rightGain;
    moonL += pannedL;
    moonR += pannedR;

    const float v = 0.5f * (std::abs (pannedL) + std::abs (pannedR));
    envelope += (v - envelope) * (v > envelope ? 0.002f : 0.00005f);
}
float Moon::heldBound() const
{
    // The same argument as the main reverb's loop: fed nothing, the reverb keeps or loses energy, the feedback
    // returns at most 0.55 of a high-passed, shifted copy of its output, and the input shifters and filter only
    // pass on what they hold. So the reverb's outputs stay within 0.928 √E of everything held now (see
    // EngineRest.cpp); the output filters are weighted means of those and their states, and the pan gains at
    // most 2.54 × amount^0.8.
    if (! mayRest())
        return -1.0f;
    double energy = reverb.heldEnergy() + first.lineEnergy() + second.lineEnergy() + third.lineEnergy();
    for (const float state : { input300.state, feedback600.state, feedbackSample })
        energy += (double) state * state;
    const double held = std::max ({ 0.928 * std::sqrt (energy), (double) std::abs (outputL9000.state),
                                    (double) std::abs (outputR9000.state) });
    const double gain = 2.54 * std::pow ((double) std::max (amount, targetAmount), 0.8);
    const double bound = gain * held;
    return std::isfinite (bound) ? (float) bound : -1.0f;
}

void Moon::clearSound()
{
    reverb.clearSound();
    first.clearLine();
    second.clearLine();
    third.clearLine();
    input300.state = feedback600.state = outputL9000.state = outputR9000.state = 0.0f;
    feedbackSample = 0.0f;
}

void Moon::skipSilence (int n)
{
    // render with a silent moon: every stage takes and gives 0 (the shifters and the reverb only move on), the
    // moon pair takes +0s; what moves is what process moves besides.
    for (int j = 0; j < n; ++j)
    {
        phase += step * (double) hoverFactor;
        if (phase > twoPi)
            phase -= twoPi;
        amount += (targetAmount - amount) * amountCoefficient;
        if (panCountdown-- <= 1)
        {
            panCountdown = 32;
            const float p = 0.5f + (float) std::cos (phase) * (0.32f + 0.14f * massiveValue);
            const float g = std::pow (std::max (0.0f, amount), 0.8f) * 1.8f * 1.41f;
            leftGain = g * std::cos (p * halfPi);
            rightGain = g * std::sin (p * halfPi);
        }
        envelope += (0.0f - envelope) * (0.0f > envelope ? 0.002f : 0.00005f);
    }
    first.skipSilence (n);
    if (twoOctavesUp)
        second.skipSilence (n);
    reverb.skipSilence (n);
    third.skipSilence (n);
}
} // namespace Shimmer
} // namespace Nimbet
