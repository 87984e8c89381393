// The ghost moon: one-second delay rings, switch crossfade, onset detector and backwards swells.
#include "Ghost.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace Nimbet
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr float halfPi = 1.57079632679489661923f;

    void write(DelayLine& ring, float value)
    {
        ring.at(ring.writeIndex) = value;
        ring.writeIndex = (ring.writeIndex + 1) & ring.mask;
    }
} // namespace

const char* Ghost::kindName(int choice)
{
    static const char* const names[3] = { "Short", "Long", "Dark" };
    return names[std::clamp(choice, 0, 2)];
}

void Ghost::prepare(float sampleRate)
{
    rate = sampleRate;
    delayLength = (int) rate;

    reverb.prepare(rate);
    validLength = (int) (1.05f * rate);
    sourceL.allocate(validLength + 4);
    sourceR.allocate(validLength + 4);
    delayL.allocate(delayLength + 12);
    delayR.allocate(delayLength + 12);

    darkCoef = onePoleCoefficient(1800.0f, rate);
    onsetLowCoef = onePoleCoefficient(120.0f, rate);
    amountCoef = timeConstantCoefficientAtLeastOneSample(0.1f, rate);
    envelopeRise = coefficientAtRate(0.004f, rate);
    envelopeFall = coefficientAtRate(0.0001f, rate);
    fastAttack = timeConstantCoefficient(0.0005f, rate);
    fastRelease = timeConstantCoefficient(0.02f, rate);
    slowAttack = timeConstantCoefficient(0.06f, rate);
    slowRelease = timeConstantCoefficient(0.3f, rate);
    fadeStep = 1.0f / (0.008f * rate);
    ringFadeStep = 1.0f / (0.02f * rate);

    clock = 0;
    swellApplied = false;
    reset();
}

void Ghost::reset()
{
    reverb.reset();
    sourceL.clear();
    sourceR.clear();
    for (auto& slot : slots)
        slot = Slot {};
    darkL = darkR = 0.0f;
    onsetLow = 0.0f;
    fast = slow = 0.0f;
    detectorAbove = false;
    envelope = 0.0f;
    lastOnset = -(std::int64_t(1) << 30);
    fade = 1.0f;
    outputLive = false;
    outputL = outputR = 0.0f;
}

void Ghost::set(float ghost, int ghostSwell, bool ghostOn, double bpm)
{
    const float a = ghost > 0.0f ? std::min(ghost, 1.0f) : 0.0f; // a NaN counts as off
    amountTarget = a * a;
    shownAmount = a;
    switchOn = ghostOn;

    const int kind = std::clamp(ghostSwell, 0, 2);
    if (kind != swellKind || ! swellApplied)
    {
        swellKind = kind;
        static const float decays[3] = { 2.2f, 4.0f, 5.5f };
        Reverb::Settings settings;
        settings.decay = decays[kind];
        settings.brightness = kind == 2 ? 0.15f : 0.5f;
        settings.size = 0.9f;
        reverb.set(settings);
        swellApplied = true;
    }
    swellSamples = (int) ((kind == 0 ? 0.25f : 0.48f) * rate);

    if (std::isfinite(bpm) && bpm > 0.0)
        validBpm = bpm;
    // The step only changes with the tempo or the rate; its two divisions are left out while both stand.
    if (! (validBpm == stepBpm && rate == stepRate))
    {
        stepBpm = validBpm;
        stepRate = rate;
        const double period = validBpm >= 30.0 ? 60.0 / std::min(validBpm, 300.0) * 72.0 : 144.0;
        oscillatorStep = 2.0 * 3.14159265358979323846 / ((double) rate * period);
    }
}

int Ghost::activeSwells() const
{
    int n = 0;
    for (const auto& slot : slots)
        n += slot.active ? 1 : 0;
    return n;
}

void Ghost::zeroDelayRingsIfNeeded()
{
    if (ringsCleared)
        return;
    delayL.clear();
    delayR.clear();
    ringsCleared = true;
    ringFadeIn = 0.0f;
}


void Ghost::clearDelayRings()
{
    delayL.clear();
    delayR.clear();
    ringsCleared = false;
}

void Ghost::passBypassed(float* left, float* right, int numSamples, bool ghostOn)
{
    switchOn = inForce = ghostOn;
    zeroDelayRingsIfNeeded();
    if (! ghostOn)
    {
        for (int i = 0; i < numSamples; ++i)
            writeDelayed(left[i], right[i]);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        left[i] = readDelayed(delayL);
        right[i] = readDelayed(delayR);
        writeDelayed(l, r);
    }
}

void Ghost::detectOnset(float mono)
{
    OnsetFollowers f { onsetLow, fast, slow, detectorAbove };
    const bool rising = followOnset(f, mono);
    onsetLow = f.low, fast = f.fast, slow = f.slow, detectorAbove = f.above;
    if (rising)
        startSwellIfDue();
}

void Ghost::startSwellIfDue()
{
    if (clock - lastOnset > (std::int64_t) (0.12f * rate))
    {
        lastOnset = clock;
        for (auto& slot : slots)
        {
            if (! slot.active)
            {
                // Starts 3 ms early so the swell ends just before the delayed onset arrives.
                slot.active = true;
                slot.start = clock - (std::int64_t) (0.003f * rate);
                slot.length = swellSamples;
                break;
            }
        }
    }
}

void Ghost::runSwells()
{
    float sumL = 0.0f, sumR = 0.0f;
    const std::int64_t second = (std::int64_t) delayLength;
    const float fadeOutSamples = 0.012f * rate;

    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;
        const std::int64_t end = slot.start + second;
        if (end <= clock)
        {
            slot.active = false;
            continue;
        }
        if (end - slot.length > clock)
            continue;

        // Reads two samples further back per sample: the source played backwards, ending at the onset.
        const std::int64_t d = 2 * (clock - slot.start) - second + 1;
        if (d < 1 || d >= validLength)
            continue;

        const float r = (float) (clock - (end - slot.length)) / (float) slot.length;
        const float w = r * std::sqrt(r) * std::min(1.0f, (float) (end - clock) / fadeOutSamples);
        // d = 1 is the sample just written.
        sumL += w * sourceL.at(sourceL.writeIndex - (int) d);
        sumR += w * sourceR.at(sourceR.writeIndex - (int) d);
    }

    finishSwells(sumL, sumR, phase, amount);
}

void Ghost::finishSwells(float sumL, float sumR, double oscillator, float smoothedAmount)
{
    // No swell sounding gives zero sums, and the pan and gain (finite, not negative) would keep them zero.
    float yL = 0.0f, yR = 0.0f;
    if (sumL != 0.0f || sumR != 0.0f)
    {
        if (! (smoothedAmount == gainAmount))
        {
            gainAmount = smoothedAmount;
            gainForAmount = 3.4f * std::pow(std::max(0.0f, smoothedAmount), 0.8f) * 1.41f;
        }
        const float p = 0.5f + 0.3f * (float) std::cos(oscillator);
        const float g = gainForAmount;
        yL = sumL * g * std::cos(p * halfPi);
        yR = sumR * g * std::sin(p * halfPi);
    }
    outputL = 0.5f * softSaturate(2.0f * yL);
    outputR = 0.5f * softSaturate(2.0f * yR);

    const float level = (std::abs(yL) + std::abs(yR)) * 0.5f;
    envelope += (level - envelope) * (envelope < level ? envelopeRise : envelopeFall);
}

void Ghost::run(float& left, float& right)
{
    zeroDelayRingsIfNeeded();
    // Read before writing, so the pair that comes out is exactly delayLength samples old.
    const float delayedL = readDelayed(delayL);
    const float delayedR = readDelayed(delayR);
    writeDelayed(left, right);

    if (switchOn == inForce)
    {
        fade = std::min(1.0f, fade + fadeStep);
    }
    else
    {
        fade -= fadeStep;
        if (fade <= 0.0f)
        {
            fade = 0.0f;
            inForce = switchOn;
            if (inForce)
                inputFadeIn = 0.0f;
        }
    }

    if (! inForce)
    {
        // The engine's stages hear the switch fade too: a line that records the input (the echo, the
        // reverbs) must not keep the cut between the undelayed and the delayed pair and play it back later.
        left *= fade;
        right *= fade;
        return;
    }

    phase += oscillatorStep * (double) hoverFactor;
    if (phase > twoPi)
        phase -= twoPi;
    ++clock;
    amount += (amountTarget - amount) * amountCoef;

    // The swells' input fades in when the ghost comes into force: the source must not begin with an
    // edge that the first swell would play backwards right into the delayed sound.
    float inL = left, inR = right;
    if (inputFadeIn < 1.0f)
    {
        inputFadeIn = std::min(1.0f, inputFadeIn + ringFadeStep);
        inL *= inputFadeIn;
        inR *= inputFadeIn;
    }
    const float mono = (inL + inR) * 0.5f;
    float rL = 0.0f, rR = 0.0f;
    reverb.process(mono, mono, rL, rR);
    runSource(mono, inL, inR, rL, rR);

    left = delayedL * fade;
    right = delayedR * fade;
}

void Ghost::runSource(float mono, float inL, float inR, float rL, float rR)
{
    // The detector and the swells do not reach the reverb, so they may follow it.
    detectOnset(mono);
    float srcL = 0.3f * inL + rL;
    float srcR = 0.3f * inR + rR;
    if (swellKind == 2)
    {
        darkL += (srcL - darkL) * darkCoef;
        darkR += (srcR - darkR) * darkCoef;
        srcL = darkL;
        srcR = darkR;
    }
    write(sourceL, srcL);
    write(sourceR, srcR);

    if (amount > 0.0005f || envelope >= 1e-6f)
    {
        runSwells();
        outputLive = true;
    }
}

void Ghost::processBlock(float* left, float* right, float* fades, float* moonL, float* moonR, int n)
{
    constexpr int stretch = Reverb::maximumBlock;
    if (! isRunning() && n > 0)
    {
        // Writing the rings is all process does while the ghost does not run, and it cannot start it.
        outputLive = false;
        zeroDelayRingsIfNeeded();
        int j = 0;
        for (; j < n && ringFadeIn < 1.0f; ++j)
            writeDelayed(left[j], right[j]);
        // Faded in, the input is written as it is: runs up to the rings' ends.
        for (const auto& [ring, from] : { std::pair { &delayL, left }, std::pair { &delayR, right } })
            for (int k = j; k < n;)
            {
                const int run = std::min(n - k, ring->mask + 1 - ring->writeIndex);
                std::copy(from + k, from + k + run, ring->buffer.begin() + ring->writeIndex);
                ring->writeIndex = (ring->writeIndex + run) & ring->mask;
                k += run;
            }
        std::fill(fades, fades + n, fade);
        return;
    }
    for (int first = 0; first < n;)
    {
        // In force with the switch on, nothing in a stretch can take the ghost out of force.
        if (! (inForce && switchOn))
        {
            process(left[first], right[first]);
            fades[first] = fade;
            addOutput(moonL[first], moonR[first]);
            ++first;
            continue;
        }
        const int count = std::min(stretch, n - first);
        zeroDelayRingsIfNeeded();
        // The rings, the switch fade and the swells' input sample by sample, the reverb over the stretch, then
        // the detector, the source rings and the swells sample by sample.
        float monos[stretch], inputsL[stretch], inputsR[stretch], rL[stretch], rR[stretch];
        for (int j = 0; j < count; ++j)
        {
            float& l = left[first + j];
            float& r = right[first + j];
            const float delayedL = readDelayed(delayL);
            const float delayedR = readDelayed(delayR);
            writeDelayed(l, r);
            fade = std::min(1.0f, fade + fadeStep);
            float inL = l, inR = r;
            if (inputFadeIn < 1.0f)
            {
                inputFadeIn = std::min(1.0f, inputFadeIn + ringFadeStep);
                inL *= inputFadeIn;
                inR *= inputFadeIn;
            }
            inputsL[j] = inL;
            inputsR[j] = inR;
            monos[j] = (inL + inR) * 0.5f;
            l = delayedL * fade;
            r = delayedR * fade;
            fades[first + j] = fade;
        }
        reverb.processBlock(monos, monos, rL, rR, count);
        if (swellsThroughout(count))
        {
            runSourceStretch(monos, inputsL, inputsR, rL, rR, moonL + first, moonR + first, count);
            first += count;
            continue;
        }
        for (int j = 0; j < count; ++j)
        {
            phase += oscillatorStep * (double) hoverFactor;
            if (phase > twoPi)
                phase -= twoPi;
            ++clock;
            amount += (amountTarget - amount) * amountCoef;
            outputLive = false;
            runSource(monos[j], inputsL[j], inputsR[j], rL[j], rR[j]);
            addOutput(moonL[first + j], moonR[first + j]);
        }
        first += count;
    }
}
} // namespace Nimbet

namespace Nimbet
{
bool Ghost::swellsThroughout(int count) const
{
    // The smoother moves the amount toward its target and never past it, with a margin far above rounding.
    // A swell reads at most validLength - 1 samples back; the stretch's later writes must not reach that far.
    return amount > 0.001f && amountTarget > 0.001f && count <= Reverb::maximumBlock
           && sourceL.size > validLength + Reverb::maximumBlock + 1 && sourceR.size == sourceL.size;
}

void Ghost::runSourceStretch(const float* monos, const float* inputsL, const float* inputsR, const float* rL,
                             const float* rR, float* moonL, float* moonR, int count)
{
    constexpr int stretch = Reverb::maximumBlock;
    const std::int64_t second = (std::int64_t) delayLength;
    const float fadeOutSamples = 0.012f * rate;
    const std::int64_t clockBefore = clock;
    const int writtenBefore = sourceL.writeIndex;
    // The slots as the stretch begins: a slot started within it first sounds more than half a second later.
    const Slot atStart[slotCount] = { slots[0], slots[1], slots[2], slots[3], slots[4], slots[5] };

    // 1. Sample by sample: the oscillator, the clock, the amount, onsets, the source rings, and the slots that
    //    end (before the next sample's onset may take one).
    double phases[stretch];
    float amounts[stretch];
    {
        // The recursions' states in locals; an onset's swell start reads the clock, so it goes back first.
        double oscillator = phase;
        const double oscillatorStepNow = oscillatorStep * (double) hoverFactor;
        float smoothed = amount;
        OnsetFollowers followers { onsetLow, fast, slow, detectorAbove };
        float darkStateL = darkL, darkStateR = darkR;
        const bool dark = swellKind == 2;
        for (int j = 0; j < count; ++j)
        {
            oscillator += oscillatorStepNow;
            if (oscillator > twoPi)
                oscillator -= twoPi;
            ++clock;
            smoothed += (amountTarget - smoothed) * amountCoef;
            phases[j] = oscillator;
            amounts[j] = smoothed;
            if (followOnset(followers, monos[j]))
                startSwellIfDue();
            float srcL = 0.3f * inputsL[j] + rL[j];
            float srcR = 0.3f * inputsR[j] + rR[j];
            if (dark)
            {
                darkStateL += (srcL - darkStateL) * darkCoef;
                darkStateR += (srcR - darkStateR) * darkCoef;
                srcL = darkStateL;
                srcR = darkStateR;
            }
            write(sourceL, srcL);
            write(sourceR, srcR);
            for (auto& slot : slots)
                if (slot.active && slot.start + second <= clock)
                    slot.active = false;
        }
        phase = oscillator;
        amount = smoothed;
        onsetLow = followers.low, fast = followers.fast, slow = followers.slow, detectorAbove = followers.above;
        darkL = darkStateL, darkR = darkStateR;
    }

    // 2. Each slot's share over the stretch, added in slot order as runSwells adds them sample by sample
    //    (a zero sum stays +0, so the shares a slot does not add leave the sum as it was).
    float sumsL[stretch] = {}, sumsR[stretch] = {};
    for (const Slot& slot : atStart)
    {
        if (! slot.active)
            continue;
        const std::int64_t end = slot.start + second;
        for (int j = 0; j < count; ++j)
        {
            const std::int64_t now = clockBefore + j + 1;
            if (end <= now)
                break;
            if (end - slot.length > now)
                continue;
            const std::int64_t d = 2 * (now - slot.start) - second + 1;
            if (d < 1 || d >= validLength)
                continue;
            const float r = (float) (now - (end - slot.length)) / (float) slot.length;
            const float w = r * std::sqrt(r) * std::min(1.0f, (float) (end - now) / fadeOutSamples);
            const int at = writtenBefore + j + 1 - (int) d;
            sumsL[j] += w * sourceL.at(at);
            sumsR[j] += w * sourceR.at(at);
        }
    }

    // 3. The output and the envelope sample by sample.
    for (int j = 0; j < count; ++j)
    {
        finishSwells(sumsL[j], sumsR[j], phases[j], amounts[j]);
        outputLive = true;
        moonL[j] += outputL;
        moonR[j] += outputR;
    }
}
} // namespace Nimbet
