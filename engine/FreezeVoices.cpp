// Freeze voices: voice starts, base note, per-sample grains and envelopes.
#include "FreezeVoices.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Nimbet
{
namespace
{
    // A spawn countdown that runs on samples from..end-1, taking 1 off on each: returns the sample on which it
    // reaches 0 or below (and leaves it as that sample's step left it), or end (and leaves it as the last step
    // left it). Exactly the sample-by-sample steps: while the countdown is above 1 and below 2^23, taking 1
    // off is exact, so those steps are taken at once; the step below 1 and any other countdown (small, huge,
    // not a number) go one step at a time.
    int runCountdown(float& countdown, int from, int end)
    {
        if (from >= end)
            return end;
        float c = countdown;
        if (c > 1.0f && c < 8388608.0f)
        {
            const int exactSteps = (int) std::ceil(c) - 1; // leave c in (0, 1]
            if (exactSteps >= end - from)
            {
                countdown = c - (float) (end - from);
                return end;
            }
            c -= (float) exactSteps;
            from += exactSteps;
        }
        for (int t = from; t < end; ++t)
        {
            c -= 1.0f;
            if (c <= 0.0f)
            {
                countdown = c;
                return t;
            }
        }
        countdown = c;
        return end;
    }
} // namespace

int FreezeVoices::envelopeUntilFaded(Voice& v, float* level, int count) const
{
    for (int t = 0; t < count; ++t)
    {
        const float before = v.envelope;
        level[t] = v.advanceEnvelope(attackCoef, releaseCoef, killCoef);
        if (v.hasFaded())
            return t;
        // An envelope that no longer moves stays where it is: the rest of the stretch has its level.
        if (v.envelope == before)
        {
            std::fill(level + t + 1, level + count, level[t]);
            return count;
        }
    }
    return count;
}

void FreezeVoices::prepare(float rate)
{
    attackCoef = timeConstantCoefficient(attackTime, rate);
    releaseCoef = timeConstantCoefficient(releaseTime, rate);
    killCoef = timeConstantCoefficient(0.03f, rate);
}

void FreezeVoices::reset()
{
    voices.fill(Voice {});
    activeCount = 0;
    on = false;
    aheadSamples = 0;
    stretchFill = stretchCursor = 0;
}

void FreezeVoices::start(int note, float velocity, std::int64_t& voiceOrder)
{
    Voice& v = chooseVoice(voices, note, activeCount, voiceOrder);
    const int interval = note - baseNote;
    v.ratio = std::pow(2.0f, (float) interval / 12.0f);
    // Notes more than an octave from the base note fade out and vanish two octaves away.
    const float distance = (float) std::max(0, std::abs(interval) - 12);
    v.gain = std::max(0.0f, 1.0f - distance / 12.0f) * velocityCurve(velocity) * voiceGain;
    v.grainCountdown = 0.0f;
    v.octaveCountdown = 0.0f;
}

int FreezeVoices::foldIntoBaseRange(int n)
{
    if (n > 71)
        n -= 12 * ((n - 71 + 11) / 12);
    else if (n < 48)
        n += 12 * ((48 - n + 11) / 12);
    return n;
}

int FreezeVoices::baseNoteFor(const BaseNoteContext& c)
{
    int n = c.freezeNote;
    if (n < 0)
    {
        int pitchClass = c.keyRoot;
        const int mask = c.chordMask & 0xFFF;
        if (c.chordsOn && mask != 0)
            for (int p = 0; p < 12; ++p)
                if ((mask >> p) & 1)
                {
                    pitchClass = p;
                    break;
                }
        n = 60 + pitchClass;
    }
    return foldIntoBaseRange(n);
}

void FreezeVoices::begin(const BaseNoteContext& context, const float* heldVelocity, std::int64_t& voiceOrder)
{
    on = true;
    baseNote = baseNoteFor(context);
    if (heldVelocity != nullptr)
        for (int note = 0; note < 128; ++note)
            if (heldVelocity[note] > 0.0f)
                start(note, heldVelocity[note], voiceOrder);
}

void FreezeVoices::end()
{
    on = false;
    for (auto& v : voices)
        if (v.active)
        {
            v.released = true;
            v.killed = true;
        }
}

void FreezeVoices::startGrain(Voice& voice, bool octave, const CaptureGrainControls& controls,
                              const CaptureView& capture, XorShift32& random)
{
    constexpr std::uint64_t all = grainsPerVoice == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << grainsPerVoice) - 1;
    const std::uint64_t free = ~voice.activeGrains & all;
    if (free == 0)
        return;
    const int k = lowestBit(free);
    if (startCaptureGrain(voice.grains[(std::size_t) k], octave, CaptureGrainKind::freezeVoice, voice.ratio, true,
                          controls, capture, random))
        voice.activeGrains |= std::uint64_t(1) << k;
}

void FreezeVoices::process(const CaptureGrainControls& controls, const CaptureView& capture, XorShift32& random,
                           float& left, float& right)
{
    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        // Released voices keep making grains while they fade; killed ones stop at once.
        if (! v.killed)
            runGrainCountdowns(v.grainCountdown, v.octaveCountdown, controls, random,
                               [&](bool octave) { startGrain(v, octave, controls, capture, random); });

        float sumL = 0.0f, sumR = 0.0f;
        // Slots in ascending order, as a scan of the array would visit them.
        for (std::uint64_t bits = v.activeGrains; bits != 0; bits &= bits - 1)
        {
            const int k = lowestBit(bits);
            Grain& g = v.grains[(std::size_t) k];
            renderCaptureGrain(g, capture, controls.rate, false, sumL, sumR);
            if (! g.active)
                v.activeGrains &= ~(std::uint64_t(1) << k);
        }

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

void FreezeVoices::beginBlock(int numSamples, bool renderAheadAllowed)
{
    aheadSamples = renderAheadAllowed && activeCount > 0 ? std::max(numSamples, 0) : 0;
    stretchFill = stretchCursor = 0;
}

void FreezeVoices::processAhead(const CaptureGrainControls& controls, const CaptureView& capture, XorShift32& random,
                                float& left, float& right)
{
    if (stretchCursor == stretchFill)
    {
        const int count = std::min(aheadSamples, stretchLength);
        aheadSamples -= count;
        renderStretch(count, controls, capture, random);
        stretchFill = count;
        stretchCursor = 0;
        if (count == 0)
            return;
    }
    const int t = stretchCursor++;
    // A pair that comes in as +0 (no free grain sounds) takes the voices' sum worked out for the stretch: the
    // same additions from the same +0.
    if (left == 0.0f && right == 0.0f && ! std::signbit(left) && ! std::signbit(right))
    {
        left = mixL[t];
        right = mixR[t];
        return;
    }
    // The voices join the pair one after another, as process adds them.
    for (const Ahead& a : ahead)
        if (t < a.activeUntil)
        {
            left += a.sumL[t] * a.level[t];
            right += a.sumR[t] * a.level[t];
        }
}

void FreezeVoices::renderGrainTo(int vi, int k, int until, const CaptureView& capture, float rate)
{
    Ahead& a = ahead[(std::size_t) vi];
    const int from = a.renderedTo[k];
    if (until <= from)
        return;
    renderCaptureGrainSpan(voices[(std::size_t) vi].grains[(std::size_t) k], capture, rate, a.sumL + from,
                           a.sumR + from, until - from);
    a.renderedTo[k] = until;
}

void FreezeVoices::startGrainAt(int vi, int t, bool octave, const CaptureGrainControls& controls,
                                const CaptureView& capture, XorShift32& random)
{
    Voice& voice = voices[(std::size_t) vi];
    Ahead& a = ahead[(std::size_t) vi];
    // Grains whose last sample came before this one have ended: finish them so their slots are free, as they
    // are when rendered sample by sample.
    for (std::uint64_t bits = voice.activeGrains; bits != 0; bits &= bits - 1)
    {
        const int k = lowestBit(bits);
        if (a.endsAt[k] <= t)
        {
            renderGrainTo(vi, k, a.endsAt[k], capture, controls.rate);
            voice.activeGrains &= ~(std::uint64_t(1) << k);
        }
    }

    constexpr std::uint64_t all = grainsPerVoice == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << grainsPerVoice) - 1;
    const std::uint64_t free = ~voice.activeGrains & all;
    if (free == 0)
        return;
    const int k = lowestBit(free);
    Grain& g = voice.grains[(std::size_t) k];
    if (startCaptureGrain(g, octave, CaptureGrainKind::freezeVoice, voice.ratio, true, controls, capture, random))
    {
        voice.activeGrains |= std::uint64_t(1) << k;
        a.renderedTo[k] = t;
        a.endsAt[k] = t + std::min(samplesLeft(g), stretchLength);
    }
}

void FreezeVoices::renderStretch(int count, const CaptureGrainControls& controls, const CaptureView& capture,
                                 XorShift32& random)
{
    for (std::size_t vi = 0; vi < voices.size(); ++vi)
    {
        Ahead& a = ahead[vi];
        const Voice& v = voices[vi];
        a.activeUntil = v.active ? count : 0;
        if (! v.active)
            continue;
        std::fill(a.sumL, a.sumL + count, 0.0f);
        std::fill(a.sumR, a.sumR + count, 0.0f);
        for (std::uint64_t bits = v.activeGrains; bits != 0; bits &= bits - 1)
        {
            const int k = lowestBit(bits);
            a.renderedTo[k] = 0;
            a.endsAt[k] = std::min(samplesLeft(v.grains[(std::size_t) k]), stretchLength);
        }
    }

    // Each voice's envelope over the stretch, up to the sample it fades on: it hears nothing else.
    int fadesAt[voicesPerArray];
    for (int vi = 0; vi < (int) voices.size(); ++vi)
    {
        Voice& v = voices[(std::size_t) vi];
        fadesAt[vi] = count;
        if (v.active)
            fadesAt[vi] = envelopeUntilFaded(v, ahead[(std::size_t) vi].level, count);
    }

    // Grain starts in the order the sample-by-sample rendering makes them, so the generator's draws keep
    // their order: by sample, then voice, the normal grain's countdown before the octave grain's. Each
    // countdown jumps straight to the sample it expires on; a voice's countdowns run up to the sample it fades on.
    struct Countdown
    {
        int voice;
        bool octave;
        int end; // the sample after the last one this countdown runs on
        int at;  // the sample it expires on, or end
    };
    Countdown countdowns[2 * voicesPerArray];
    int countdownCount = 0;
    for (int vi = 0; vi < (int) voices.size(); ++vi)
    {
        Voice& v = voices[(std::size_t) vi];
        if (! v.active || v.killed)
            continue;
        const int end = std::min(fadesAt[vi] + 1, count);
        if (controls.grainRate > 0.0f)
            countdowns[countdownCount++] = { vi, false, end, runCountdown(v.grainCountdown, 0, end) };
        if (controls.octaveRate > 0.05f)
            countdowns[countdownCount++] = { vi, true, end, runCountdown(v.octaveCountdown, 0, end) };
    }
    for (;;)
    {
        // Countdowns are listed by voice, the normal one first: the first smallest `at` is the next start.
        Countdown* next = nullptr;
        for (int c = 0; c < countdownCount; ++c)
            if (countdowns[c].at < countdowns[c].end && (next == nullptr || countdowns[c].at < next->at))
                next = &countdowns[c];
        if (next == nullptr)
            break;
        Voice& v = voices[(std::size_t) next->voice];
        const int t = next->at;
        startGrainAt(next->voice, t, next->octave, controls, capture, random);
        float& countdown = next->octave ? v.octaveCountdown : v.grainCountdown;
        if (next->octave)
            countdown += (0.3f + 1.4f * random.uniform()) * controls.rate / controls.octaveRate;
        else
            countdown += (0.5f + random.uniform()) * controls.rate / controls.grainRate;
        next->at = runCountdown(countdown, t + 1, next->end);
    }

    // Voices that faded: their grains sound up to that sample, then the voice ends.
    for (int vi = 0; vi < (int) voices.size(); ++vi)
    {
        Voice& v = voices[(std::size_t) vi];
        if (! v.active || fadesAt[vi] >= count)
            continue;
        const int t = fadesAt[vi];
        Ahead& a = ahead[(std::size_t) vi];
        for (std::uint64_t bits = v.activeGrains; bits != 0; bits &= bits - 1)
            renderGrainTo(vi, lowestBit(bits), std::min(a.endsAt[lowestBit(bits)], t + 1), capture, controls.rate);
        a.activeUntil = t + 1;
        v.end();
        --activeCount;
    }

    // The rest of every grain that is still running.
    for (int vi = 0; vi < (int) voices.size(); ++vi)
    {
        Voice& v = voices[(std::size_t) vi];
        if (! v.active)
            continue;
        for (std::uint64_t bits = v.activeGrains; bits != 0; bits &= bits - 1)
        {
            const int k = lowestBit(bits);
            const int until = std::min(ahead[(std::size_t) vi].endsAt[k], count);
            renderGrainTo(vi, k, until, capture, controls.rate);
            if (! v.grains[(std::size_t) k].active)
                v.activeGrains &= ~(std::uint64_t(1) << k);
        }
    }

    // The voices added to +0 one after another, as processAhead adds them to a pair that comes in as +0.
    std::fill(mixL, mixL + count, 0.0f);
    std::fill(mixR, mixR + count, 0.0f);
    for (const Ahead& a : ahead)
        for (int t = 0; t < a.activeUntil; ++t)
        {
            mixL[t] += a.sumL[t] * a.level[t];
            mixR[t] += a.sumR[t] * a.level[t];
        }
}
} // namespace Nimbet
