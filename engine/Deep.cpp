// The deep layer.
#include "Deep.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr float halfPi = 1.57079632679489661923f;
constexpr float shifterWindowSeconds = 0.11f;

// The two slow sines of the Rumble wobble, in radians per second (0.17 Hz and 0.071 Hz).
constexpr double rumbleFastRadiansPerSecond = 1.0681416;
constexpr double rumbleSlowRadiansPerSecond = 0.4461062;

double wrapPhase (double p)
{
    return p >= twoPi ? p - twoPi : p;
}
} // namespace

const char* Deep::tailName (int t)
{
    static const char* const names[] = { "Short", "Long", "Sub", "Rumble", "Two octaves" };
    return names[std::clamp (t, 0, 4)];
}

void Deep::prepare (float sampleRate)
{
    rate = sampleRate;
    lastAmount = -1.0f;
    tailApplied = false;

    octaveA.prepare (shifterWindowSeconds * rate);
    octaveB.prepare (1.5f * shifterWindowSeconds * rate);
    reverb.prepare (rate);

    low1600a.coefficient = low1600b.coefficient = onePoleCoefficient (1600.0f, rate);
    for (auto& path : paths)
    {
        path.low900a.coefficient = path.low900b.coefficient = onePoleCoefficient (900.0f, rate);
        path.highPass.coefficient = onePoleCoefficient (32.0f, rate);
        path.low170a.coefficient = path.low170b.coefficient = onePoleCoefficient (170.0f, rate);
    }
    crossfadeStep = 1.0f / std::max (1.0f, crossfadeSeconds * rate);
    amountCoefficient = timeConstantCoefficientAtLeastOneSample (0.1f, rate);
    directCoefficient = timeConstantCoefficientAtLeastOneSample (0.2f, rate);

    levelAttack = coefficientAtRate (0.002f, rate);
    levelRelease = coefficientAtRate (0.00005f, rate);

    rumbleStepFast = rumbleFastRadiansPerSecond / (double) rate;
    rumbleStepSlow = rumbleSlowRadiansPerSecond / (double) rate;

    reset();
}

void Deep::reset()
{
    octaveA.reset();
    octaveB.reset();
    reverb.reset();
    low1600a.state = low1600b.state = 0.0f;
    for (auto& path : paths)
        for (auto* f : { &path.highPass, &path.low900a, &path.low900b, &path.low170a, &path.low170b })
            f->state = 0.0f;
    // With the sound gone a crossfade has nothing to join: the tail in force (or the one waiting) holds.
    crossfading = false;
    if (requestedTail >= 0 && requestedTail != tail)
        applyTail (requestedTail);
    requestedTail = -1;
    rumblePhaseFast = 0.0;
    rumblePhaseSlow = 0.0;
    level = 0.0f;
}

void Deep::applyTail (int t)
{
    static const float decay[] = { 2.2f, 7.0f, 1.0f, 9.0f, 5.0f };
    static const float directLevel[] = { 0.85f, 0.45f, 1.0f, 0.35f, 0.6f };
    static const float send[] = { 0.6f, 1.1f, 0.0f, 1.2f, 0.9f };

    tail = t;
    reverb.set ({ decay[t], t == rumbleTail ? 0.06f : 0.12f, 1.0f });
    directTarget = directLevel[t];
    Path& path = paths[activePath];
    path.tail = t;
    path.space = send[t];
    path.highPass.coefficient = onePoleCoefficient (t == twoOctavesTail ? 24.0f : 32.0f, rate);
    tailApplied = true;
}

void Deep::startCrossfade (int t)
{
    // The new tail's path starts from the old one's filter states; the octave-below-the-octave line
    // starts empty when it comes into use, so it fills in silently under the fade.
    const int fading = activePath;
    activePath = 1 - activePath;
    paths[activePath] = paths[fading];
    if (t == subTail && paths[fading].tail != subTail)
        paths[activePath].low170a.state = paths[activePath].low170b.state = 0.0f;
    if (t == twoOctavesTail && paths[fading].tail != twoOctavesTail)
        octaveB.reset();
    applyTail (t);
    crossfading = true;
    crossfadePosition = 0.0f;
}

void Deep::set (float amountValue, int tailValue, double bpm)
{
    if (! (amountValue == lastAmount))
    {
        lastAmount = amountValue;
        // A NaN amount fails the comparison and counts as 0 rather than freezing the smoother on NaN.
        amountTarget = amountValue > 0.0f ? std::pow (std::min (amountValue, 1.0f), 2.2f) : 0.0f;
    }

    const int t = std::clamp (tailValue, 0, 4);
    const bool idle = amount <= 0.0005f && level < 1e-6f;
    if (! tailApplied || idle)
    {
        // Nothing sounds: the tail changes at once.
        crossfading = false;
        requestedTail = -1;
        if (! (tailApplied && t == tail))
            applyTail (t);
    }
    else if (crossfading)
    {
        requestedTail = t;
    }
    else if (t != tail)
    {
        startCrossfade (t);
    }
    else if (requestedTail >= 0)
    {
        requestedTail = -1;
    }

    // A missing tempo must not reach the oscillator: a NaN step would stick in its phase for good.
    if (std::isfinite (bpm) && bpm > 0.0)
        validBpm = bpm;
    // The step only changes with the tempo or the rate; its two divisions are left out while both stand.
    if (! (validBpm == incrementBpm && rate == incrementRate))
    {
        incrementBpm = validBpm;
        incrementRate = rate;
        const double period = validBpm < 30.0 ? 384.0 : 60.0 / std::min (validBpm, 300.0) * 192.0;
        increment = twoPi / ((double) rate * period);
    }
}

float Deep::rumbleWobble()
{
    rumblePhaseFast = wrapPhase (rumblePhaseFast + rumbleStepFast);
    rumblePhaseSlow = wrapPhase (rumblePhaseSlow + rumbleStepSlow);
    return 0.72f + 0.28f * (float) (0.6 * std::sin (rumblePhaseFast) + 0.4 * std::sin (rumblePhaseSlow + 1.0));
}

Deep::Shaped Deep::shape (float input)
{
    float s = input * std::min (400.0f * amount, 1.0f);
    s = low1600b.process (low1600a.process (s));
    const float oneOctave = octaveA.process (s);

    Path& path = paths[activePath];
    Path& fadingPath = paths[1 - activePath];
    const bool twoOctavesInUse = path.tail == twoOctavesTail || (crossfading && fadingPath.tail == twoOctavesTail);
    const float twoOctaves = twoOctavesInUse ? octaveB.process (oneOctave) : 0.0f;
    return shapeShifted (oneOctave, twoOctaves);
}

Deep::Shaped Deep::shapeShifted (float oneOctave, float twoOctaves)
{
    Path& path = paths[activePath];
    Path& fadingPath = paths[1 - activePath];
    float s = path.process (oneOctave, twoOctaves);
    float space = path.space;
    const bool rumbleInUse = path.tail == rumbleTail || (crossfading && fadingPath.tail == rumbleTail);
    const float rumble = rumbleInUse ? rumbleWobble() : 1.0f;
    float wobble = path.tail == rumbleTail ? rumble : 1.0f;
    float width = path.tail == rumbleTail ? 0.3f : 0.12f;
    if (crossfading)
    {
        // The old tail's signal, send, wobble and width give way to the new ones in a straight fade.
        const float w = crossfadePosition;
        const float old = fadingPath.process (oneOctave, twoOctaves);
        s = old + (s - old) * w;
        space = fadingPath.space + (space - fadingPath.space) * w;
        const float oldWobble = fadingPath.tail == rumbleTail ? rumble : 1.0f;
        wobble = oldWobble + (wobble - oldWobble) * w;
        const float oldWidth = fadingPath.tail == rumbleTail ? 0.3f : 0.12f;
        width = oldWidth + (width - oldWidth) * w;
        crossfadePosition += crossfadeStep;
        if (crossfadePosition >= 1.0f)
            crossfading = false;
    }
    return { s, space, wobble, width };
}

void Deep::finish (const Shaped& shaped, float rL, float rR, double oscillator, float smoothedAmount,
                   float directLevel, float& outL, float& outR)
{
    stepPanGains (shaped.width, oscillator, smoothedAmount);

    const float s = shaped.signal;
    const float dL = shaped.wobble * (s * directLevel + rL * shaped.space) * leftGain;
    const float dR = shaped.wobble * (s * directLevel + rR * shaped.space) * rightGain;
    // The saturation reaches 1 at ±3; holding it there keeps rounding from adding more than half a unit.
    outL += 0.5f * std::clamp (softSaturate (2.0f * dL), -1.0f, 1.0f);
    outR += 0.5f * std::clamp (softSaturate (2.0f * dR), -1.0f, 1.0f);

    const float e = 0.5f * (std::abs (dL) + std::abs (dR));
    level += (e - level) * (e > level ? levelAttack : levelRelease);
}

void Deep::refreshPanGains (float width, double oscillator, float smoothedAmount)
{
    countdown = 32;
    const float p = 0.5f + width * (float) std::cos (oscillator);
    const float g = std::pow (std::max (smoothedAmount, 0.0f), 0.8f) * 1.15f * 1.41f;
    const float left = g * std::cos (p * halfPi);
    const float right = g * std::sin (p * halfPi);
    // While the amount moves, the gains ramp to the new values over the 32 samples: stepped, a fast
    // fade of a loud sub would be heard as a buzz of the steps.
    gainSteps = std::abs (amountTarget - smoothedAmount) > 1e-6f ? 32 : 0;
    if (gainSteps > 0)
    {
        leftStep = (left - leftGain) / 32.0f;
        rightStep = (right - rightGain) / 32.0f;
    }
    else
    {
        leftGain = left;
        rightGain = right;
    }
}

void Deep::render (float input, float& outL, float& outR)
{
    const Shaped shaped = shape (input);
    float rL = 0.0f, rR = 0.0f;
    if (! dry)
        reverb.process (shaped.signal, shaped.signal, rL, rR);
    finish (shaped, rL, rR, phase, amount, direct, outL, outR);
}

bool Deep::awakeFor (int count) const
{
    // The smoother moves the amount toward its target and never past it; the level falls by at most a
    // factor 1 - levelRelease a sample. Both bounds keep a margin far above rounding.
    if (amount > 0.001f && amountTarget > 0.001f)
        return true;
    return count <= 64 && levelRelease < 0.005f && level > 2e-6f;
}

void Deep::processBlock (const float* input, float* outL, float* outR, int n)
{
    constexpr int stretch = Reverb::maximumBlock;
    for (int first = 0; first < n;)
    {
        const int count = std::min (stretch, n - first);
        if (! awakeFor (count))
        {
            // Sample by sample over the stretch, as process takes them: the idle steps (only the oscillator and
            // the smoothers move) with their values in locals, up to each sample that renders.
            const int end = first + count;
            while (first < end)
            {
                double p = phase;
                float a = amount, d = direct;
                const bool quiet = level < 1e-6f; // only rendering moves the level
                int j = first;
                // Once both smoothers stand still (their step leaves them where they are) and nothing renders,
                // only the oscillator moves: its steps alone to the end of the stretch.
                if (a <= 0.0005f && quiet && a + (amountTarget - a) * amountCoefficient == a
                    && d + (directTarget - d) * directCoefficient == d)
                {
                    const double turn = increment * (double) speed;
                    for (; j < end; ++j)
                    {
                        p -= turn;
                        if (p < 0.0)
                            p += twoPi;
                    }
                }
                for (; j < end; ++j)
                {
                    p -= increment * (double) speed;
                    if (p < 0.0)
                        p += twoPi;
                    a += (amountTarget - a) * amountCoefficient;
                    d += (directTarget - d) * directCoefficient;
                    if (! (a <= 0.0005f && quiet))
                        break;
                }
                phase = p;
                amount = a;
                direct = d;
                if (j > first)
                    countdown = 0;
                if (j < end)
                    render (input[j], outL[j], outR[j]);
                first = j < end ? j + 1 : end;
            }
            continue;
        }
        // The oscillator, the smoothers and the layer's signal sample by sample, then the reverb over the
        // stretch, then the pan and the pair.
        Shaped shaped[stretch];
        double phases[stretch];
        float amounts[stretch], directs[stretch], signal[stretch];
        // A crossfade never starts within a stretch (only set starts one), but one may end in it.
        const bool steady = ! crossfading;
        for (int j = 0; j < count; ++j)
        {
            phase -= increment * (double) speed;
            if (phase < 0.0)
                phase += twoPi;
            amount += (amountTarget - amount) * amountCoefficient;
            direct += (directTarget - direct) * directCoefficient;
            phases[j] = phase;
            amounts[j] = amount;
            directs[j] = direct;
            if (! steady)
            {
                shaped[j] = shape (input[first + j]);
                signal[j] = shaped[j].signal;
            }
            else
                signal[j] = input[first + j] * std::min (400.0f * amount, 1.0f);
        }
        if (steady)
        {
            // The input's two low-passes over the stretch, their states in locals.
            LowPass a = low1600a, b = low1600b;
            for (int j = 0; j < count; ++j)
                signal[j] = b.process (a.process (signal[j]));
            low1600a = a, low1600b = b;

            // Outside a crossfade the tail in force decides alone whether the second shifter runs: the
            // shifters take the stretch at once.
            float oneOctave[stretch], twoOctaves[stretch] = {};
            octaveA.processBlock (signal, oneOctave, count);
            if (paths[activePath].tail == twoOctavesTail)
                octaveB.processBlock (oneOctave, twoOctaves, count);
            if (paths[activePath].tail != rumbleTail)
            {
                // Without the rumble and a crossfade, shapeShifted is the path alone with its fixed send, no
                // wobble and the narrow width: the path over the stretch with its states in a local.
                Path path = paths[activePath];
                for (int j = 0; j < count; ++j)
                {
                    signal[j] = path.process (oneOctave[j], twoOctaves[j]);
                    shaped[j] = { signal[j], path.space, 1.0f, 0.12f };
                }
                paths[activePath] = path;
            }
            else
                for (int j = 0; j < count; ++j)
                {
                    shaped[j] = shapeShifted (oneOctave[j], twoOctaves[j]);
                    signal[j] = shaped[j].signal;
                }
        }
        float rL[stretch] = {}, rR[stretch] = {};
        if (! dry)
            reverb.processBlock (signal, signal, rL, rR, count);
        // The pan gains sample by sample, then the pair over the stretch (no sample hears another), then the
        // level: finish's steps in three passes.
        float gainsL[stretch], gainsR[stretch], wobbles[stretch], spaces[stretch], levels[stretch];
        for (int j = 0; j < count; ++j)
        {
            stepPanGains (shaped[j].width, phases[j], amounts[j]);
            gainsL[j] = leftGain;
            gainsR[j] = rightGain;
            wobbles[j] = shaped[j].wobble;
            spaces[j] = shaped[j].space;
        }
        float* pairL = outL + first;
        float* pairR = outR + first;
        for (int j = 0; j < count; ++j)
        {
            const float s = signal[j];
            const float dL = wobbles[j] * (s * directs[j] + rL[j] * spaces[j]) * gainsL[j];
            const float dR = wobbles[j] * (s * directs[j] + rR[j] * spaces[j]) * gainsR[j];
            pairL[j] += 0.5f * std::clamp (softSaturate (2.0f * dL), -1.0f, 1.0f);
            pairR[j] += 0.5f * std::clamp (softSaturate (2.0f * dR), -1.0f, 1.0f);
            levels[j] = 0.5f * (std::abs (dL) + std::abs (dR));
        }
        for (int j = 0; j < count; ++j)
        {
            const float e = levels[j];
            level += (e - level) * (e > level ? levelAttack : levelRelease);
        }
        first += count;
    }
}
} // namespace Nimbet
