// The echo moon: feedback delay line, Unwind tap burst, pans and activity pulses.
#include "Echo.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Nimbet
{
namespace
{
    constexpr float halfPi = 1.57079632679489661923f;

    // Linear interpolation `delay` samples behind the slot about to be written (delay >= 1).
    float readBehind(const DelayLine& line, float delay)
    {
        const int whole = (int) delay;
        const float fraction = delay - (float) whole;
        const float newer = line.at(line.writeIndex - whole);
        const float older = line.at(line.writeIndex - whole - 1);
        return newer + (older - newer) * fraction;
    }

    void write(DelayLine& line, float value)
    {
        line.at(line.writeIndex) = value;
        line.writeIndex = (line.writeIndex + 1) & line.mask;
    }

    // Beat length in seconds; slower than 30 bpm counts as a 2 s beat, faster than 300 as 300.
    double beatSeconds(double bpm)
    {
        return bpm >= 30.0 ? 60.0 / std::min(bpm, 300.0) : 2.0;
    }

    bool isValidTempoValue(double v) { return std::isfinite(v) && v > 0.0; }
} // namespace

double Echo::timeBeats(int choice)
{
    static const double beats[8] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 4.0, 1.0 };
    return beats[std::clamp(choice, 0, 7)];
}

const char* Echo::timeName(int choice)
{
    static const char* const names[8] = { "1/16", "1/8", "1/8 dotted", "1/4", "1/4 dotted", "1/2", "1 bar", "Unwind" };
    return names[std::clamp(choice, 0, 7)];
}

void Echo::prepare(float sampleRate)
{
    rate = sampleRate;
    // The longest read is 8 s plus the smear of up to 16 ms plus one sample of interpolation.
    line.allocate((int) (8.0f * rate) + (int) (0.016f * rate) + 12);
    unwindLine.allocate((int) (4.1f * rate) + 4);

    delayCoef = timeConstantCoefficientAtLeastOneSample(0.3f, rate);
    fastActivityCoef = coefficientAtRate(0.01f, rate);
    slowActivityCoef = coefficientAtRate(0.0004f, rate);
    bandHighCoef = onePoleCoefficient(4200.0f, rate);
    bandLowCoef = onePoleCoefficient(160.0f, rate);
    unwindCoef = bandLowCoef;
    for (auto* glide : { &sendGlide, &feedbackGlide, &unwindWriteGlide, &unwindAmpGlide, &echoAmpScale })
        glide->prepare(rate, glideSeconds);
    massiveGlide.prepare(rate, 0.05f);
    echoAmpScale.jumpTo(1.0f);
    appliedAmp = 0.0f;
    glidesSet = false;

    delayInitialised = false;
    cachedAmount = -1.0f;
    reset();
}

void Echo::reset()
{
    line.clear();
    unwindLine.clear();
    unwindZeroRun = unwindLine.size;
    bandHigh = bandLow = 0.0f;
    unwindState = 0.0f;
    holdCounter = 0;
    fastActivity = slowActivity = 0.0f;
    sinceLastPulse = 1000000000;
    panCountdown = 0;
    // The input may already sound: what enters the emptied lines fades in rather than starting with an edge.
    sendGlide.glideFrom(0.0f);
    unwindWriteGlide.glideFrom(0.0f);
}

void Echo::set(float echo, int echoTime, double bpm, double barBeats, float massiveValue)
{
    massive = std::isfinite(massiveValue) ? std::clamp(massiveValue, 0.0f, 1.0f) : 0.0f;
    if (glidesSet)
        massiveGlide.setTarget(massive);
    else
        massiveGlide.jumpTo(massive);

    if (isValidTempoValue(bpm))
        validBpm = bpm;
    if (isValidTempoValue(barBeats))
        validBarBeats = barBeats;

    const float amount = echo > 0.0f ? std::min(echo, 1.0f) : 0.0f; // a NaN counts as off
    if (amount == cachedAmount && echoTime == cachedTime && validBpm == cachedBpm && validBarBeats == cachedBarBeats)
        return;

    cachedAmount = amount;
    cachedTime = echoTime;
    cachedBpm = validBpm;
    cachedBarBeats = validBarBeats;

    unwindOn = echoTime == unwindChoice;
    send = unwindOn ? 0.0f : amount;
    unwindSend = unwindOn ? amount : 0.0f;
    feedback = 0.18f + 0.55f * amount;
    const float unwindWrite = unwindSend > idleSend ? 1.0f : 0.0f;
    if (glidesSet)
    {
        sendGlide.setTarget(send);
        feedbackGlide.setTarget(feedback);
        unwindWriteGlide.setTarget(unwindWrite);
    }
    else
    {
        // The first settings after preparing are taken at once, as the lines are empty.
        tapGlideLeft = -1;
        sendGlide.jumpTo(send);
        feedbackGlide.jumpTo(feedback);
        unwindWriteGlide.jumpTo(unwindWrite);
        glidesSet = true;
    }

    const double beat = beatSeconds(validBpm);

    if (! unwindOn)
    {
        const double beats = echoTime == 6 ? validBarBeats : timeBeats(echoTime);
        targetDelaySamples = (float) (std::min(beats * beat, 8.0) * (double) rate);
        if (! delayInitialised)
        {
            currentDelaySamples = targetDelaySamples;
            delayInitialised = true;
        }
    }

    // Unwind taps: a thirty-second note apart at first, each gap 22 % wider than the one before.
    const double unit = beat / 8.0 * (double) rate;
    const double limit = 4.0 * (double) rate;
    const double ratio = 0.7 + 0.22 * (double) amount;
    double span = 0.0, widening = 1.0, gain = 1.0;
    unwindTapCount = 0;
    for (int k = 0; k < maxTaps; ++k)
    {
        span += widening;
        const double time = unit * span;
        if (time > limit)
            break;
        tapTimes[k] = (float) time;
        tapGains[k] = (float) gain;
        ++unwindTapCount;
        widening *= 1.22;
        gain *= ratio;
    }
    tapGlideLeft = tapGlideLeft < 0 ? 0 : sendGlide.length;
    if (tapGlideLeft == 0)
        std::copy(std::begin(tapGains), std::end(tapGains), std::begin(tapGainsNow));

    oscillatorStep = 2.0 * 3.14159265358979323846 / ((double) rate * beat * 128.0);
}

void Echo::updatePans()
{
    const float m = massiveGlide.value;
    const float p = 0.5f + (float) std::cos(phase) * (0.45f + 0.05f * m);
    const float amp = 0.9f * std::sqrt(std::max(lastSend, send));
    gainL = amp * std::cos(p * halfPi);
    gainR = amp * std::sin(p * halfPi);
    if (amp != appliedAmp)
    {
        // The output keeps the amplitude it had and glides to the new one.
        echoAmpScale.glideFrom(amp > 0.0f ? appliedAmp * echoAmpScale.value / amp : 1.0f);
        appliedAmp = amp;
    }

    const float centre = 0.5f + 0.55f * (p - 0.5f);
    const float spread = 0.22f + 0.2f * m;
    const float a = std::clamp(centre - spread, 0.0f, 1.0f);
    const float b = std::clamp(centre + spread, 0.0f, 1.0f);
    panAL = std::cos(a * halfPi);
    panAR = std::sin(a * halfPi);
    panBL = std::cos(b * halfPi);
    panBR = std::sin(b * halfPi);
}

// Adds the tap burst to (outL, outR); returns its summed tap level for the activity follower.
float Echo::runUnwind(float mono, float& outL, float& outR)
{
    const bool running = unwindSend > idleSend || holdCounter > 0;
    float level = 0.0f;

    if (running)
    {
        unwindAmpGlide.setTarget(0.9f * std::sqrt(std::max(unwindSend, lastUnwind)));
        const float amp = unwindAmpGlide.next();
        float sumL = 0.0f, sumR = 0.0f, tapSum = 0.0f;
        if (tapGlideLeft > 0)
        {
            --tapGlideLeft;
            for (int k = 0; k < maxTaps; ++k)
                tapGainsNow[k] = tapGlideLeft == 0 ? tapGains[k]
                                                   : tapGainsNow[k] + (tapGains[k] - tapGainsNow[k]) / (float) (tapGlideLeft + 1);
        }
        for (int k = 0; k < unwindTapCount; ++k)
        {
            const float tap = readBehind(unwindLine, std::max(1.0f, tapTimes[k])) * tapGainsNow[k];
            tapSum += std::abs(tap);
            const float v = k >= 3 ? tap * (1.0f - 0.6f * std::min(1.0f, (float) (k - 2) / 6.0f)) : tap;
            if ((k & 1) == 0)
            {
                sumL += v * panAL;
                sumR += v * panAR;
            }
            else
            {
                sumL += v * panBL;
                sumR += v * panBR;
            }
        }

        // One low-pass state shared by both channels, taken off each: a 160 Hz high-pass.
        const float s1 = unwindState + (sumL - unwindState) * unwindCoef;
        const float s2 = s1 + (sumR - s1) * unwindCoef;
        unwindState = s2;
        outL += softSaturate(amp * (sumL - s1));
        outR += softSaturate(amp * (sumR - s2));
        level = amp * tapSum;

        if (unwindSend > idleSend)
        {
            lastUnwind = unwindSend;
            holdCounter = (int) (4.1f * rate);
        }
        else
        {
            --holdCounter;
        }
    }

    // After Unwind is switched off no new input enters, so the burst drains before the hold ends.
    const float w = unwindWriteGlide.next();
    const float value = w == 1.0f ? mono : w == 0.0f ? 0.0f : w * mono;
    // While Unwind is off the line takes zeros; once every entry holds +0 another one changes nothing.
    const bool positiveZero = value == 0.0f && ! std::signbit(value);
    if (positiveZero && unwindZeroRun >= unwindLine.size)
        unwindLine.writeIndex = (unwindLine.writeIndex + 1) & unwindLine.mask;
    else
    {
        write(unwindLine, value);
        unwindZeroRun = positiveZero ? unwindZeroRun + 1 : 0;
    }
    return running ? level : -1.0f;
}

void Echo::render(float mono, float& moonL, float& moonR)
{
    currentDelaySamples += (targetDelaySamples - currentDelaySamples) * delayCoef;
    const float tap = readBehind(line, std::max(1.0f, currentDelaySamples));

    bandHigh += (tap - bandHigh) * bandHighCoef;
    bandLow += (bandHigh - bandLow) * bandLowCoef;
    write(line, softSaturate(sendGlide.next() * mono + (bandHigh - bandLow) * feedbackGlide.next()));

    if (panCountdown <= 0)
    {
        updatePans();
        panCountdown = 32;
    }
    --panCountdown;

    float tapRight = tap;
    const float m = massiveGlide.next();
    if (m > 0.001f)
    {
        const float smeared = readBehind(line, std::max(1.0f, currentDelaySamples) + 0.016f * m * rate + 1.0f);
        tapRight = tap + (smeared - tap) * m;
    }

    float outL = tap * gainL;
    float outR = tapRight * gainR;
    if (echoAmpScale.moving())
    {
        const float scale = echoAmpScale.next();
        outL *= scale;
        outR *= scale;
    }
    if (send > idleSend)
        lastSend = send;

    const float unwindLevel = runUnwind(mono, outL, outR);

    const float a = unwindLevel >= 0.0f ? std::max(std::abs(tap), unwindLevel) : std::abs(tap);
    fastActivity += (a - fastActivity) * fastActivityCoef;
    slowActivity += (a - slowActivity) * slowActivityCoef;
    ++sinceLastPulse;
    if (fastActivity > 0.004f && fastActivity > 1.8f * slowActivity && (double) sinceLastPulse > 0.08 * (double) rate)
    {
        ++pulses;
        sinceLastPulse = 0;
    }

    moonL += outL;
    moonR += outR;
}

bool Echo::settledFor(int n) const
{
    // The delay, the send, the feedback, massive (below its smear) and the output's scale stand still; the pans
    // keep their amplitude; and every tap of the stretch reads a sample written before it, from where none of
    // its writes lands.
    const float delay = currentDelaySamples;
    if (! (delay + (targetDelaySamples - delay) * delayCoef == delay) || sendGlide.moving() || feedbackGlide.moving()
        || massiveGlide.moving() || ! (massiveGlide.value <= 0.001f) || echoAmpScale.moving() || ! (lastSend == send)
        || ! (appliedAmp == 0.9f * std::sqrt(std::max(lastSend, send))))
        return false;
    const int whole = (int) std::max(1.0f, delay);
    return whole >= n && whole + n < line.size;
}

void Echo::renderSettled(const float* mono, float* moonL, float* moonR, int n)
{
    // The taps, read from before the stretch; the filters, the followers, the oscillator and the pans sample by
    // sample (their chains side by side); the writes; the outputs. Each value comes from the same operations on
    // the same operands as in process.
    constexpr int stretch = 64;
    float* const buffer = line.buffer.data();
    const int mask = line.mask;
    const int start = line.writeIndex;
    const float behind = std::max(1.0f, currentDelaySamples);
    const int whole = (int) behind;
    const float fraction = behind - (float) whole;
    const float sendValue = sendGlide.value, feedbackValue = feedbackGlide.value;
    double p = phase;
    const double turn = oscillatorStep * (double) hoverFactor;
    float high = bandHigh, low = bandLow;
    const float highCoef = bandHighCoef, lowCoef = bandLowCoef;
    float fast = fastActivity, slow = slowActivity;
    const float fastCoef = fastActivityCoef, slowCoef = slowActivityCoef;
    std::int64_t since = sinceLastPulse;
    const double pulseGap = 0.08 * (double) rate;
    int pulseCount = pulses;
    int countdown = panCountdown;
    for (int first = 0; first < n; first += stretch)
    {
        const int count = std::min(stretch, n - first);
        float taps[stretch], kept[stretch], gainsL[stretch], gainsR[stretch], written[stretch];
        const int at = start + first;
        for (int j = 0; j < count; ++j)
        {
            const float newer = buffer[(std::size_t) ((at + j - whole) & mask)];
            const float older = buffer[(std::size_t) ((at + j - whole - 1) & mask)];
            taps[j] = newer + (older - newer) * fraction;
        }
        float panL = gainL, panR = gainR;
        for (int j = 0; j < count; ++j)
        {
            p -= turn;
            if (p < 0.0)
                p += twoPi;
            const float tap = taps[j];
            high += (tap - high) * highCoef;
            low += (high - low) * lowCoef;
            kept[j] = high - low;
            if (countdown <= 0)
            {
                phase = p;
                updatePans();
                panL = gainL;
                panR = gainR;
                countdown = 32;
            }
            --countdown;
            gainsL[j] = panL;
            gainsR[j] = panR;
            const float a = std::abs(tap);
            fast += (a - fast) * fastCoef;
            slow += (a - slow) * slowCoef;
            ++since;
            if (fast > 0.004f && fast > 1.8f * slow && (double) since > pulseGap)
            {
                ++pulseCount;
                since = 0;
            }
        }
        for (int j = 0; j < count; ++j)
            written[j] = softSaturate(sendValue * mono[first + j] + kept[j] * feedbackValue);
        for (int j = 0; j < count; ++j)
            buffer[(std::size_t) ((at + j) & mask)] = written[j];
        for (int j = 0; j < count; ++j)
        {
            moonL[first + j] += taps[j] * gainsL[j];
            moonR[first + j] += taps[j] * gainsR[j];
        }
    }
    unwindLine.writeIndex = (int) ((unwindLine.writeIndex + (std::int64_t) std::max(n, 0)) & unwindLine.mask);
    line.writeIndex = (int) ((start + (std::int64_t) std::max(n, 0)) & mask);
    phase = p;
    bandHigh = high;
    bandLow = low;
    fastActivity = fast;
    slowActivity = slow;
    sinceLastPulse = since;
    pulses = pulseCount;
    panCountdown = countdown;
}

void Echo::renderSteady(const float* mono, float* moonL, float* moonR, int n)
{
    if (settledFor(n))
    {
        renderSettled(mono, moonL, moonR, n);
        return;
    }
    // The line's stores could reach any member as far as the compiler knows, so the state the steps carry from
    // sample to sample lives in locals over the stretch and is stored back after it; the pans, updated every 32
    // samples, read and write the members themselves.
    double p = phase;
    const double turn = oscillatorStep * (double) hoverFactor;
    float delay = currentDelaySamples;
    const float delayTarget = targetDelaySamples, delayStep = delayCoef;
    float high = bandHigh, low = bandLow;
    const float highCoef = bandHighCoef, lowCoef = bandLowCoef;
    LinearGlide sendNow = sendGlide, feedbackNow = feedbackGlide, massiveNow = massiveGlide, scaleNow = echoAmpScale;
    float fast = fastActivity, slow = slowActivity;
    const float fastCoef = fastActivityCoef, slowCoef = slowActivityCoef;
    std::int64_t since = sinceLastPulse;
    const double pulseGap = 0.08 * (double) rate;
    int pulseCount = pulses;
    int countdown = panCountdown;
    float panL = gainL, panR = gainR;
    float* const buffer = line.buffer.data();
    const int mask = line.mask;
    int at = line.writeIndex;
    const float r = rate;
    const auto readAt = [buffer, mask](int writeIndex, float behind) {
        const int whole = (int) behind;
        const float fraction = behind - (float) whole;
        const float newer = buffer[(std::size_t) ((writeIndex - whole) & mask)];
        const float older = buffer[(std::size_t) ((writeIndex - whole - 1) & mask)];
        return newer + (older - newer) * fraction;
    };
    for (int j = 0; j < n; ++j)
    {
        p -= turn;
        if (p < 0.0)
            p += twoPi;

        delay += (delayTarget - delay) * delayStep;
        const float behind = std::max(1.0f, delay);
        const float tap = readAt(at, behind);
        high += (tap - high) * highCoef;
        low += (high - low) * lowCoef;
        buffer[(std::size_t) at] = softSaturate(sendNow.next() * mono[j] + (high - low) * feedbackNow.next());
        at = (at + 1) & mask;

        if (countdown <= 0)
        {
            phase = p;
            massiveGlide = massiveNow;
            echoAmpScale = scaleNow;
            updatePans();
            scaleNow = echoAmpScale;
            panL = gainL;
            panR = gainR;
            countdown = 32;
        }
        --countdown;

        float tapRight = tap;
        const float m = massiveNow.next();
        if (m > 0.001f)
        {
            const float smeared = readAt(at, behind + 0.016f * m * r + 1.0f);
            tapRight = tap + (smeared - tap) * m;
        }
        float outL = tap * panL;
        float outR = tapRight * panR;
        if (scaleNow.moving())
        {
            const float scale = scaleNow.next();
            outL *= scale;
            outR *= scale;
        }
        lastSend = send; // the send is on

        // Unwind neither sounds nor takes input, and its line holds +0 throughout: a +0 write changes nothing.
        const float a = std::abs(tap);
        fast += (a - fast) * fastCoef;
        slow += (a - slow) * slowCoef;
        ++since;
        if (fast > 0.004f && fast > 1.8f * slow && (double) since > pulseGap)
        {
            ++pulseCount;
            since = 0;
        }

        moonL[j] += outL;
        moonR[j] += outR;
    }
    unwindLine.writeIndex = (int) ((unwindLine.writeIndex + (std::int64_t) std::max(n, 0)) & unwindLine.mask);
    phase = p;
    currentDelaySamples = delay;
    bandHigh = high;
    bandLow = low;
    sendGlide = sendNow;
    feedbackGlide = feedbackNow;
    massiveGlide = massiveNow;
    echoAmpScale = scaleNow;
    fastActivity = fast;
    slowActivity = slow;
    sinceLastPulse = since;
    pulses = pulseCount;
    panCountdown = countdown;
    line.writeIndex = at;
}

float Echo::heldBound() const
{
    // Fed nothing, each value written is softSaturate(feedback × (bandHigh - bandLow)). Both filter states are
    // weighted means of earlier taps and of the states now, so their difference is at most twice the largest
    // of those; softSaturate never grows a value. With the feedback at most 0.5, no value written from now on
    // exceeds the largest of what the line's readable part and the two states hold now, and every tap reads
    // such values. (softSaturate's slope is at most 1, so the same holds for how far an emptied echo can
    // stray from a full one.) Unwind, a hold, moving Unwind input and a fading follower are left out.
    const float feedbackAtMost = std::max(std::abs(feedbackGlide.value), std::abs(feedbackGlide.target));
    if (! line.isAllocated() || ! mayRest() || ! (feedbackAtMost <= 0.5f) || ! (fastActivity < 1e-6f))
        return -1.0f;
    // The reads lie up to the longer of the delays in force and aimed at, the smear and one sample behind.
    const float smear = 0.016f * std::max(std::abs(massiveGlide.value), std::abs(massiveGlide.target)) * rate;
    const float furthest = std::max({ currentDelaySamples, targetDelaySamples, 1.0f }) + smear + 3.0f;
    if (! (furthest < (float) line.size))
        return -1.0f;
    const int span = (int) furthest;
    float most = std::max(std::abs(bandHigh), std::abs(bandLow));
    for (int k = 1; k <= span; ++k)
        most = std::max(most, std::abs(line.at(line.writeIndex - k)));
    // Each tap (and the smeared mix, which lies between two of them) reaches the moon pair with a pan gain of at
    // most the amplitude, 0.9 √send at most, gliding only between two such values.
    return std::isfinite(most) ? 0.9f * most : -1.0f;
}

void Echo::clearSound()
{
    std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
    bandHigh = bandLow = 0.0f;
}

void Echo::skipSilence(int n)
{
    // render with a silent line: each tap is 0, the filters stay at 0 and each write is a +0 onto +0, so
    // only the write index moves; the moon pair takes +0s. Unwind is quiet (see heldBound): its line moves on.
    for (int j = 0; j < n; ++j)
    {
        phase -= oscillatorStep * (double) hoverFactor;
        if (phase < 0.0)
            phase += twoPi;
        currentDelaySamples += (targetDelaySamples - currentDelaySamples) * delayCoef;
        sendGlide.next();
        feedbackGlide.next();
        if (panCountdown <= 0)
        {
            updatePans();
            panCountdown = 32;
        }
        --panCountdown;
        massiveGlide.next();
        if (echoAmpScale.moving())
            echoAmpScale.next();
        if (send > idleSend)
            lastSend = send;
        unwindWriteGlide.next();
        fastActivity += (0.0f - fastActivity) * fastActivityCoef;
        slowActivity += (0.0f - slowActivity) * slowActivityCoef;
    }
    line.writeIndex = (int) ((line.writeIndex + (std::int64_t) std::max(n, 0)) & line.mask);
    unwindLine.writeIndex = (int) ((unwindLine.writeIndex + (std::int64_t) std::max(n, 0)) & unwindLine.mask);
    sinceLastPulse += std::max(n, 0);
}
} // namespace Nimbet
