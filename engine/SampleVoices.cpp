// Sample voices: grain timing, period-locked starts, playhead glide, drift, colour and envelopes.
#include "SampleVoices.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
    constexpr float halfPi = 1.57079632679489661923f;
    constexpr float twoPi = 6.28318530717958647692f;

    // A changed-since-last-block test in which a NaN always counts as changed.
    bool changed(float now, float before) { return ! (now == before); }

    // A NaN fails the comparison, so it also comes back as the minimum.
    float safeTime(float seconds, float minimum) { return seconds >= minimum ? seconds : minimum; }
} // namespace

// Both envelope coefficients are rebuilt here from the remembered times, because setControls
// recomputes them only when a time changes and would miss a new rate.
void SampleVoices::prepare(float newRate)
{
    rate = newRate;
    attackCoef = timeConstantCoefficient(safeTime(lastAttackTime, 0.001f), rate);
    releaseCoef = timeConstantCoefficient(safeTime(lastReleaseTime, 0.005f), rate);
    killCoef = timeConstantCoefficient(0.03f, rate);
}

void SampleVoices::reset()
{
    voices.fill(Voice {});
    activeCount = 0;
    byPlay = false;
}

void SampleVoices::setControls(const GrainSettings& s)
{
    position = std::clamp(s.position, 0.0f, 1.0f);
    glide = s.glide;
    if (changed(s.noteAttack, lastAttackTime))
    {
        lastAttackTime = s.noteAttack;
        attackCoef = timeConstantCoefficient(safeTime(s.noteAttack, 0.001f), rate);
    }
    if (changed(s.noteRelease, lastReleaseTime))
    {
        lastReleaseTime = s.noteRelease;
        releaseCoef = timeConstantCoefficient(safeTime(s.noteRelease, 0.005f), rate);
    }

    swirl = std::clamp(s.swirl, 0.0f, 1.0f);
    bloom = s.bloom;
    grainSize = s.grainSize;
    grainReverse = s.grainReverse;
    grainColour = s.grainColour;
    grainDrift = s.grainDrift;
    glideSpeed = s.glideSpeed;
    // Copied first because set may overwrite the window, and running grains still need the old
    // shape.
    const ShapedWindow before = window;
    if (window.set(s.grainShape))
    {
        previousWindow = before;
        windowChangeClock = sampleClock;
    }
}

void SampleVoices::start(int note, float velocity, const SampleView& sample, std::int64_t& voiceOrder)
{
    if (sample.length <= 0)
        return;
    Voice& v = chooseVoice(voices, note, activeCount, voiceOrder);
    // Source samples read per output sample: a note 12 semitones above the root gives 2, one 12
    // below gives 0.5.
    v.ratio = std::pow(2.0f, ((float) note - sample.root) / 12.0f);
    v.gain = velocityCurve(velocity) * voiceGain;
    v.playhead = (double) position * (double) sample.length;
    // At zero, the next process call takes the countdown to -1 and so tries to start a grain at
    // once.
    v.grainCountdown = 0.0f;
    v.driftValue = 0.0f;
    v.driftTarget = 0.0f;
    v.driftCountdown = 0.0f;
}

// activeCount stays as it is here: process lowers it as each voice's envelope fades out, so voices
// go on sounding briefly without starting new grains.
void SampleVoices::releaseAllFast()
{
    for (auto& v : voices)
        if (v.active)
        {
            v.released = true;
            v.killed = true;
        }
}

// Moves start forward by less than one period until it equals clock * ratio modulo the period.
// With period 100, ratio 1, clock 250 and start 130, the offset is 20 and start becomes 150. If
// maxStart is 120, one period back gives 50, still in phase.
double SampleVoices::lockToPeriod(double start, double maxStart, std::int64_t clock, float ratio, float period)
{
    // In double throughout: the clock grows for as long as voices play, and a float product would drift
    // by whole samples after minutes.
    const double p = period;
    double offset = std::fmod((double) clock * (double) ratio - start, p);
    // fmod keeps the sign of its dividend, so -30 with period 100 becomes 70.
    if (offset < 0.0)
        offset += p;
    start += offset;

    if (start > maxStart)
    {
        // Back by whole periods until inside, but never below 0.
        const double needed = std::ceil((start - maxStart) / p);
        const double allowed = std::floor(start / p);
        start -= p * std::max(0.0, std::min(needed, allowed));
    }
    else if (start < 0.0)
    {
        // Forward by whole periods until inside, but never past maxStart.
        const double needed = std::ceil(-start / p);
        const double allowed = std::floor((maxStart - start) / p);
        start += p * std::max(0.0, std::min(needed, allowed));
    }
    // This can still lie outside 0..maxStart when no whole period fits; startGrain clamps it
    // afterwards, giving up the phase lock for a valid position.
    return start;
}

// Each early return leaves the voice untouched; process still schedules the next attempt.
void SampleVoices::startGrain(Voice& voice, float grainLength, const SampleView& sample, XorShift32& random)
{
    const float jitter = 0.95f + 0.1f * random.uniform();

    // Shifting a 64-bit value by 64 is undefined, hence the separate case for 64 grains.
    constexpr std::uint64_t all = grainsPerVoice == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << grainsPerVoice) - 1;
    const std::uint64_t free = ~voice.activeGrains & all;
    // Must come before the bit scan, whose result is undefined for 0.
    if (free == 0)
        return;
    const int slotIndex = __builtin_ctzll(free);

    // Random detune in cents, 1200 to the octave: the spread is 2 cents either way at swirl 0 and
    // 12 at swirl 1.
    const float ratio = voice.ratio * std::pow(2.0f, (2.0f * random.uniform() - 1.0f) * (2.0f + 10.0f * swirl) / 1200.0f);
    if (ratio > 4.5f)
        return;

    const float sampleLength = (float) sample.length;
    float len = jitter * grainLength;
    // For a sample of 4804 at ratio 2 the grain shrinks to 2400, which spans 4800 source samples
    // and leaves maxStart at 2.
    if (sampleLength <= len * ratio + 4.0f)
        len = (sampleLength - 4.0f) / ratio; // a short sample shrinks the grain to fit
    // Under 5 ms (240 samples at 48 kHz) no grain starts; this also stops the negative length that
    // a sample shorter than 4 would give.
    if (len < 0.005f * rate)
        return;

    const double span = (double) len * (double) ratio;
    const double maxStart = (double) sampleLength - span - 2.0;
    // Centres the grain on the playhead, then scatters it by up to 4 ms at swirl 0 and 304 ms at
    // swirl 1.
    double start = voice.playhead - 0.5 * span
                   + (double) ((2.0f * random.uniform() - 1.0f) * rate * (0.004f + 0.3f * swirl * swirl));
    if (grainDrift > 0.0f)
        start += (double) (std::min(grainDrift, 1.0f) * voice.driftValue * 0.25f * sampleLength);

    const bool reversed = grainReverse > 0.0f && random.uniform() < std::min(grainReverse, 1.0f);

    // The lock assumes reading forward at ratio, so reversed grains keep their scattered start.
    if (sample.period > 2.0f && ! reversed)
        start = lockToPeriod(start, maxStart, sampleClock, ratio, sample.period);
    start = std::clamp(start, 0.0, std::max(0.0, maxStart));

    Grain& g = voice.grains[(std::size_t) slotIndex];
    // renderGrains finds grains by this mask alone, so the bit has to be set and cleared together
    // with the active flag.
    voice.activeGrains |= std::uint64_t(1) << slotIndex;
    g.active = true;
    g.octave = false;
    g.version = versionForRatio(ratio);
    // A reversed grain begins at the far end and steps down, covering the same stretch of the
    // sample.
    g.position = reversed ? start + span : start;
    g.step = reversed ? -ratio : ratio;
    g.length = len;
    g.phase = 0.0f;
    g.gain = grainGain * window.windowGain();
    g.colourCoef = 1.0f;
    g.colourState = 0.0f;
    if (grainColour > 0.0f)
    {
        // The corner falls between 20000 Hz and, at full colour, 500 Hz; the random exponent
        // spreads it evenly in pitch rather than in hertz.
        const float corner = 20000.0f * std::pow(std::pow(0.025f, std::min(grainColour, 1.0f)), random.uniform());
        g.colourCoef = std::min(1.0f, 1.0f - std::exp(-twoPi * corner / rate));
    }
    const float width = 0.15f + 0.6f * swirl;
    // Swirl 0 keeps p within 0.425..0.575, swirl 1 within 0.125..0.875; the cosine and sine gains
    // hold the power constant across it.
    const float p = 0.5f + (2.0f * random.uniform() - 1.0f) * 0.5f * width;
    g.panStartL = g.panEndL = std::cos(p * halfPi);
    g.panStartR = g.panEndR = std::sin(p * halfPi);
}

// Gliding moves at a fixed speed and wraps half a grain from either end; otherwise the playhead
// eases toward the set position, covering about 63 % of the distance in 2000 samples.
void SampleVoices::movePlayhead(Voice& v, float grainLength, const SampleView& sample) const
{
    const double length = (double) sample.length;
    const double target = (double) position * length;
    if (glide)
    {
        const double speed = (double) std::clamp(glideSpeed, -2.0f, 2.0f);
        const double endLimit = length - 0.5 * (double) grainLength;
        const double startLimit = 0.5 * (double) grainLength;
        v.playhead += speed;
        // Wraps to the set position, or to 0 if that lies beyond the limit itself. The backward
        // case tests the sign of speed so that a forward glide may start inside the first half
        // grain.
        if (v.playhead >= endLimit)
            v.playhead = target < endLimit ? target : 0.0;
        else if (speed < 0.0 && v.playhead <= startLimit)
            v.playhead = target > startLimit ? target : endLimit;
    }
    else
    {
        v.playhead += (target - v.playhead) * 0.0005;
    }
}

float SampleVoices::renderGrains(Voice& v, const SampleView& sample, float& sumR)
{
    float sumL = 0.0f;
    const int last = sample.length - 1;
    // A grain whose phase reaches back to the last change of shape started under the previous window.
    const float sinceWindowChange = (float) std::min<std::int64_t>(sampleClock - windowChangeClock, 1 << 30);
    // Slots in ascending order, as a scan of the array would visit them.
    for (std::uint64_t bits = v.activeGrains; bits != 0; bits &= bits - 1)
    {
        const int k = __builtin_ctzll(bits);
        Grain& g = v.grains[(std::size_t) k];
        const float x = g.phase / g.length;
        // process advances the clock before rendering, so on the first sample after a change the
        // elapsed count is 1: an older grain has phase 1 or more, a new one has 0.
        const float w = g.phase >= sinceWindowChange ? previousWindow.at(x) : window.at(x);

        // Index and fraction are both clamped, so a position outside the sample holds the edge
        // value instead of reading out of bounds.
        const int i = std::clamp((int) g.position, 0, last);
        const int j = std::min(i + 1, last);
        const float* data = sample.versions[std::clamp(g.version, 0, 2)];
        const float frac = std::clamp((float) (g.position - (double) i), 0.0f, 1.0f);
        float value = data[i] + (data[j] - data[i]) * frac;
        if (g.colourCoef < 1.0f)
        {
            g.colourState += g.colourCoef * (value - g.colourState);
            value = g.colourState;
        }
        const float out = w * g.gain * value;
        sumL += out * g.panStartL;
        sumR += out * g.panStartR;

        g.position += (double) g.step;
        g.phase += 1.0f;
        // Clearing the bit frees the slot for startGrain; the loop walks its own copy of the mask,
        // so this is harmless to the scan.
        if (g.phase >= g.length)
        {
            g.active = false;
            v.activeGrains &= ~(std::uint64_t(1) << k);
        }
    }
    return sumL;
}

void SampleVoices::process(const SampleView& sample, XorShift32& random, float& left, float& right)
{
    if (activeCount <= 0)
        return;

    // Bloom 0.6 gives 0.17 s, or 8160 samples at 48 kHz.
    float grainLength = (0.05f + 0.2f * std::clamp(bloom, 0.0f, 1.0f)) * rate;
    if (grainSize != 1.0f)
        grainLength *= std::clamp(grainSize, 0.25f, 4.0f);
    // Advanced once per sample, not per voice, so that all voices lock to the same clock.
    ++sampleClock;

    // Grains read the playing set; once it is empty (a cleared sample taken over) running grains fall
    // silent while their killed voices fade out, and no new grain fits.
    const bool playable = sample.playable();

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        if (! v.killed)
        {
            v.grainCountdown -= 1.0f;
            // The interval is added to the countdown rather than assigned, so the fraction below
            // zero carries over and the average spacing holds.
            if (v.grainCountdown <= 0.0f)
            {
                startGrain(v, grainLength, sample, random);
                // Four overlapping grains per grain length, whether or not one started.
                v.grainCountdown += (0.92f + 0.16f * random.uniform()) * grainLength / 4.0f;
            }
        }

        movePlayhead(v, grainLength, sample);

        if (grainDrift > 0.0f)
        {
            v.driftCountdown -= 1.0f;
            if (v.driftCountdown <= 0.0f)
            {
                v.driftTarget = 2.0f * random.uniform() - 1.0f;
                v.driftCountdown = (0.8f + 1.6f * random.uniform()) * rate;
            }
            v.driftValue += (1.5f / rate) * (v.driftTarget - v.driftValue);
        }

        float sumR = 0.0f;
        const float sumL = playable ? renderGrains(v, sample, sumR) : 0.0f;

        // Runs even when nothing is playable, since the fade is what ends a voice and lowers
        // activeCount.
        const float level = v.advanceEnvelope(attackCoef, releaseCoef, killCoef);
        left += sumL * level;
        right += sumR * level;

        if (v.hasFaded())
        {
            v.end();
            --activeCount;
        }
    }
}
} // namespace Nimbet
