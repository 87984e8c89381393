// Resonator bank: list building per key, coefficients per control change, and the per-sample run.
#include "Resonators.h"

#include "Filters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <emmintrin.h>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// The wide paths need GCC's target attributes and __builtin_cpu_supports, so they exist only with
// compilers that define __GNUC__ on x86. Elsewhere the macro stays undefined: process takes the
// SSE2 loops and settledAndDamped answers false, so processBlock goes sample by sample.
#define NIMBET_RESONATORS_AVX 1
#endif

namespace Nimbet
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// About 137.5 degrees in radians. Stepping the pan's phase by it in rebuild spreads neighbouring
// notes without a short repeating pattern.
constexpr double goldenAngle = 2.39996;
// Per sample, so each energy is a mean square over roughly 2000 samples, about 42 ms at 48 kHz.
constexpr float energyCoefficient = 0.0005f;
} // namespace

void Resonators::prepare(float sampleRate)
{
    rate = sampleRate;
    gateRise = timeConstantCoefficient(0.03f, rate);
    gateFall = timeConstantCoefficient(0.5f, rate);
    rampLength = std::max(1, (int) (rampSeconds * rate));
    // No positive q lies within 0.5 of -1, so the next set() recomputes even with unchanged
    // controls.
    lastQ = -1.0f; // the coefficients depend on the rate
    clearSound();
    finishRamp();
}

void Resonators::reset()
{
    clearSound();
    finishRamp();
}

void Resonators::clearSound()
{
    // The whole padded capacity is cleared, not only the run length, so no old history is left in
    // the entries past it. The list, coefficients, gates and pan gains stay.
    for (int i = 0; i < paddedCapacity; ++i)
    {
        x1[i] = x2[i] = y1[i] = y2[i] = 0.0;
        energy[i] = 0.0f;
    }
    quietSamples = 0;
    resting = true;
}

// Counts samples in a row without input and has the state looked at once every checkPeriod of
// them, which keeps the scan out of the per-sample cost. Frozen and gated samples do not call it,
// so the count stands still there and a bank held or masked does not come to rest.
void Resonators::noteQuiet(bool withoutInput)
{
    if (! withoutInput)
    {
        quietSamples = 0;
        return;
    }
    if (++quietSamples < checkPeriod)
        return;
    checkRest();
}

void Resonators::checkRest()
{
    // Both last outputs must be small, as a ringing sine passes through zero and a single small
    // sample proves nothing. One record above the level leaves every record untouched.
    constexpr double restLevel = 1e-8;
    quietSamples = 0;
    const int length = runLength();
    for (int i = 0; i < length; ++i)
        if (std::fabs(y1[i]) > restLevel || std::fabs(y2[i]) > restLevel || std::fabs(x1[i]) > restLevel
            || std::fabs(x2[i]) > restLevel)
            return;
    // Exact zeros replace the remainder, so the early return in process cuts nothing off, and with
    // the energies gone loudestNote gives -1.
    for (int i = 0; i < length; ++i)
    {
        x1[i] = x2[i] = y1[i] = y2[i] = 0.0;
        energy[i] = 0.0f;
    }
    resting = true;
}

void Resonators::set(int newRoot, const Scale& newScale, float q, float glitter, float bloom)
{
    const bool firstBuild = unbuilt;
    if (unbuilt || newRoot != root || newScale != scale)
        rebuild(newRoot, newScale);

    // A NaN never compares as unchanged.
    const bool unchanged = std::fabs(q - lastQ) <= 0.5f && std::fabs(glitter - lastGlitter) <= 0.005f
                           && std::fabs(bloom - lastBloom) <= 0.005f;
    // rebuild sets lastQ to -1, so a new key gets past this test at any positive q. Comparison is
    // with the values last used, not last seen: with 30 in use, a q of 30.4 is ignored and a
    // following 30.6 is taken, so slow drifts are not lost.
    if (unchanged)
        return;
    computeCoefficients(q, glitter, bloom);
    retarget();
    // Nothing has sounded before the first list: its records start at their levels.
    if (firstBuild)
        finishRamp();
}

void Resonators::retarget()
{
    const int listed = count;
    const int length = runLength();
    for (int i = 0; i < length; ++i)
    {
        leftMixTarget[i] = i < listed ? level[i] * leftGain[i] : 0.0f;
        rightMixTarget[i] = i < listed ? level[i] * rightGain[i] : 0.0f;
        leftMixStep[i] = (leftMixTarget[i] - leftMix[i]) / (float) rampLength;
        rightMixStep[i] = (rightMixTarget[i] - rightMix[i]) / (float) rampLength;
    }
    rampCountdown = rampLength;
}

void Resonators::stepRamp()
{
    // The last of the rampLength samples goes to finishRamp, which writes the targets themselves,
    // so rounding from the repeated additions does not remain and the leaving records are dropped.
    if (--rampCountdown <= 0)
    {
        finishRamp();
        return;
    }
    const int length = runLength();
    for (int i = 0; i < length; i += 4)
    {
        // Aligned loads and stores: the arrays handled this way must lie on a 16-byte boundary,
        // with entries up to the next multiple of four.
        _mm_store_ps(leftMix + i, _mm_add_ps(_mm_load_ps(leftMix + i), _mm_load_ps(leftMixStep + i)));
        _mm_store_ps(rightMix + i, _mm_add_ps(_mm_load_ps(rightMix + i), _mm_load_ps(rightMixStep + i)));
    }
}

void Resonators::finishRamp()
{
    rampCountdown = 0;
    const int length = runLength();
    for (int i = 0; i < length; ++i)
    {
        leftMix[i] = leftMixTarget[i];
        rightMix[i] = rightMixTarget[i];
        leftMixStep[i] = rightMixStep[i] = 0.0f;
    }
    if (leaving == 0)
        return;

    // The leaving records have faded out: they go, and their entries run along silently.
    for (int i = count; i < count + leaving; ++i)
        silence(i);
    leaving = 0;
    // Without the leaving notes' classes, a mask that closes only those no longer forces the gated
    // path.
    recordClasses = 0;
    for (int i = 0; i < count; ++i)
        recordClasses |= 1 << (note[i] % 12);
    targetMask = -1;
}

// An entry past the records: no sound, no input, a settled gate.
void Resonators::silence(int i)
{
    // With zero gain and feedback the recurrence gives 0 for any finite input, so padding can
    // share the vectors of real records. A gate below 1 here would count as not open and hold
    // gatesMoving on.
    a1[i] = a2[i] = gain[i] = twoCos[i] = 0.0;
    level[i] = leftGain[i] = rightGain[i] = 0.0f;
    x1[i] = x2[i] = y1[i] = y2[i] = 0.0;
    energy[i] = 0.0f;
    gate[i] = target[i] = 1.0f;
    leftMix[i] = rightMix[i] = leftMixTarget[i] = rightMixTarget[i] = 0.0f;
    leftMixStep[i] = rightMixStep[i] = 0.0f;
}

void Resonators::rebuild(int newRoot, const Scale& newScale)
{
    root = newRoot;
    scale = newScale;
    unbuilt = false;

    // The old list (with the records still leaving) is read from a copy: notes staying in the key keep
    // ringing, and the others leave by fading out from where they are.
    struct Kept
    {
        int note, degree;
        double a1, a2, gain, twoCos;
        float level, leftGain, rightGain;
        double x1, x2, y1, y2;
        float energy, gate, leftMix, rightMix;
        bool stays;
    };
    Kept old[paddedCapacity];
    const int oldCount = count + leaving;
    for (int i = 0; i < oldCount; ++i)
        old[i] = { note[i], degree[i], a1[i], a2[i], gain[i], twoCos[i], level[i], leftGain[i], rightGain[i],
                   x1[i], x2[i], y1[i], y2[i], energy[i], gate[i], leftMix[i], rightMix[i], false };

    const int usedNotes = scale.count < 0 ? 0 : (scale.count > 12 ? 12 : scale.count);
    count = 0;
    recordClasses = 0;
    // Runs upward, so the list is in rising order and, should capacity be reached, the highest
    // notes are the ones left out.
    for (int n = lowestNote; n <= highestNote && count < capacity; ++n)
    {
        // The second remainder turns a negative one positive: note 40 with root 45 gives -5, then
        // 7.
        const int pitchClass = ((n - root) % 12 + 12) % 12;
        int d = -1;
        for (int k = 0; k < usedNotes; ++k)
            if (scale.notes[k] == pitchClass)
            {
                d = k;
                break;
            }
        if (d < 0)
            continue;

        // The coefficients and level at this position stay until the recomputation that follows.
        const int i = count;
        note[i] = n;
        degree[i] = d;
        // State for a note that enters: silent, with its gate already where the chord mask puts
        // it, since the fade is left to the mix gains. A match among the old records overwrites
        // it.
        x1[i] = x2[i] = y1[i] = y2[i] = 0.0;
        energy[i] = 0.0f;
        gate[i] = ((mask >> (n % 12)) & 1) ? 1.0f : 0.0f;
        leftMix[i] = rightMix[i] = 0.0f; // an entering note fades in
        // Notes are matched by number, leaving ones included, so a key change back during the fade
        // picks the ringing note up at its present gain. A note is not both listed and leaving, so
        // the first match is the only one.
        for (int k = 0; k < oldCount; ++k)
            if (old[k].note == n)
            {
                x1[i] = old[k].x1;
                x2[i] = old[k].x2;
                y1[i] = old[k].y1;
                y2[i] = old[k].y2;
                energy[i] = old[k].energy;
                gate[i] = old[k].gate;
                leftMix[i] = old[k].leftMix;
                rightMix[i] = old[k].rightMix;
                old[k].stays = true;
                break;
            }
        gatesMoving = gatesMoving || gate[i] != 1.0f;
        recordClasses |= 1 << (n % 12);

        // Equal-power pan: cosine and sine keep the squared gains at a sum of 1. The angle stays
        // between 0.08 and 0.92 of a quarter turn, so no note sits hard on one side; entry 0 gets
        // 45 degrees, about 0.707 each. It depends on the position in the list, so a staying note
        // may move, and the ramp glides it there.
        const double theta = (0.5 + 0.42 * std::sin(count * goldenAngle)) * pi / 2.0;
        leftGain[i] = (float) std::cos(theta);
        rightGain[i] = (float) std::sin(theta);
        ++count;
    }

    // Old records whose notes left the key follow the list and fade out from their present gains.
    leaving = 0;
    for (int k = 0; k < oldCount; ++k)
    {
        const Kept& o = old[k];
        // A record whose gains are both exactly 0 is inaudible and dropped at once.
        if (o.stays || (o.leftMix == 0.0f && o.rightMix == 0.0f))
            continue;
        // Leaving records keep their own coefficients, since computeCoefficients covers only the
        // first count entries. As each old note goes to one place, list and leaving together hold
        // at most one record for each note from lowestNote to highestNote.
        const int i = count + leaving++;
        note[i] = o.note;
        degree[i] = o.degree;
        a1[i] = o.a1;
        a2[i] = o.a2;
        gain[i] = o.gain;
        twoCos[i] = o.twoCos;
        level[i] = o.level;
        leftGain[i] = o.leftGain;
        rightGain[i] = o.rightGain;
        x1[i] = o.x1;
        x2[i] = o.x2;
        y1[i] = o.y1;
        y2[i] = o.y2;
        energy[i] = o.energy;
        gate[i] = o.gate;
        leftMix[i] = o.leftMix;
        rightMix[i] = o.rightMix;
        gatesMoving = gatesMoving || gate[i] != 1.0f;
        recordClasses |= 1 << (o.note % 12);
    }

    // The entries the loops run past the last record: silent, with settled gates.
    for (int i = count + leaving; i < runLength(); ++i)
        silence(i);
    targetMask = -1;
    // The coefficients at each position still belong to the old list; this makes set() compute
    // them anew in the same call.
    lastQ = -1.0f;
}

void Resonators::computeCoefficients(float q, float glitter, float bloom)
{
    lastQ = q;
    lastGlitter = glitter;
    lastBloom = bloom;

    // Level runs in a straight line over 48 semitones from low at lowestNote to high. With bloom 1
    // and glitter 0 that is 1.0 down to 0.25, so a note 24 semitones up gets 0.625.
    const double low = 0.35 + 0.65 * bloom;
    const double high = 0.25 + 0.95 * glitter;
    for (int i = 0; i < count; ++i)
    {
        const double f = 440.0 * std::pow(2.0, (note[i] - 69) / 12.0);
        const double w = 2.0 * pi * f / rate;
        // Pole radius for a bandwidth of f / q: at 440 Hz, q 100 and 48 kHz that is 4.4 Hz, a
        // radius of about 0.99971 and a decay to 1/e in about 72 ms. q must be above 0, as a
        // negative one puts the radius above 1 and the record grows without end.
        const double radius = std::exp(-pi * (f / q) / rate);
        a1[i] = (float) (2.0 * radius * std::cos(w));
        a2[i] = (float) (-radius * radius);
        // Together with the input difference x - x2 this gives about unit gain at the resonance
        // whatever the radius, so q changes the ringing and not the peak.
        gain[i] = (float) (0.5 * (1.0 - radius * radius));
        // a1 with a radius of 1, for the held run: no decay while frozen.
        twoCos[i] = (float) (2.0 * std::cos(w));
        level[i] = (float) (low + (note[i] - lowestNote) / 48.0 * (high - low));
    }
}

// A copy of one entry for reading; changing it does not touch the bank. The coefficients were
// rounded to float when computed, so narrowing them again loses nothing.
Resonator Resonators::record(int i) const
{
    Resonator r;
    r.note = note[i];
    r.degree = degree[i];
    r.a1 = (float) a1[i];
    r.a2 = (float) a2[i];
    r.gain = (float) gain[i];
    r.twoCos = (float) twoCos[i];
    r.level = level[i];
    r.leftGain = leftGain[i];
    r.rightGain = rightGain[i];
    r.x1 = x1[i];
    r.x2 = x2[i];
    r.y1 = y1[i];
    r.y2 = y2[i];
    r.energy = energy[i];
    r.gate = gate[i];
    return r;
}

void Resonators::updateTargets()
{
    // Bit k of the mask opens pitch class k: with bits 0, 4 and 7 set, note 64 (class 4) opens and
    // note 62 (class 2) closes. Leaving records follow the mask too while they fade.
    targetMask = mask;
    for (int i = 0; i < count + leaving; ++i)
        target[i] = ((mask >> (note[i] % 12)) & 1) ? 1.0f : 0.0f;
}

// Every gate one step toward its target: up with the opening constant, down with the closing one;
// an opening gate within 1e-4 of fully open snaps open. Sets gatesMoving when any gate is not open.
void Resonators::easeGates()
{
    if (targetMask != mask)
        updateTargets();

    const int length = runLength();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 rise = _mm_set1_ps(gateRise);
    const __m128 fall = _mm_set1_ps(gateFall);
    const __m128 snap = _mm_set1_ps(0.9999f);
    int notOpen = 0;
    for (int i = 0; i < length; i += 4)
    {
        const __m128 t = _mm_load_ps(target + i);
        __m128 g = _mm_load_ps(gate + i);
        // Each lane picks its own constant: all ones, where the gate is below its target, select
        // rise, and zeros select fall.
        const __m128 rising = _mm_cmpgt_ps(t, g);
        const __m128 step = _mm_or_ps(_mm_and_ps(rising, rise), _mm_andnot_ps(rising, fall));
        g = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(t, g), step));
        // Snapping to exactly 1 is what lets the bank return to the ungated loops; the approach
        // alone would linger just below. Closing gates have no snap.
        const __m128 snaps = _mm_and_ps(_mm_cmpeq_ps(t, one), _mm_cmpgt_ps(g, snap));
        g = _mm_or_ps(_mm_and_ps(snaps, one), _mm_andnot_ps(snaps, g));
        _mm_store_ps(gate + i, g);
        // A closed gate counts as not open even when it has stopped moving, since the gated loop
        // is needed to keep it muted.
        notOpen |= _mm_movemask_ps(_mm_cmpneq_ps(g, one));
    }
    gatesMoving = notOpen != 0;
}

namespace
{
// Four records' outputs after the recurrence: the gate applied (when gated), panned at the records'
// output gains into the two double sums, and the energy followers moved on the output after level and gate.
template <bool gated>
inline void emitFour(__m128d yLow, __m128d yHigh, const float* level, const float* gate, const float* leftMix,
                     const float* rightMix, float* energy, __m128d& sumLeftLow, __m128d& sumLeftHigh,
                     __m128d& sumRightLow, __m128d& sumRightHigh)
{
    __m128 y = _mm_movelh_ps(_mm_cvtpd_ps(yLow), _mm_cvtpd_ps(yHigh));
    if (gated)
        y = _mm_mul_ps(y, _mm_load_ps(gate));
    // Energy uses the level and not the ramped, panned gains, so a note's place in the stereo
    // field or its fade does not change which one loudestNote picks.
    const __m128 o = _mm_mul_ps(y, _mm_load_ps(level));
    const __m128 l = _mm_mul_ps(y, _mm_load_ps(leftMix));
    const __m128 r = _mm_mul_ps(y, _mm_load_ps(rightMix));
    // Lanes gather separately, records i and i + 1 in the low sum and i + 2 and i + 3 in the high
    // one, like the four lanes of the wide paths. Rounding depends on the order of additions, so
    // keep both alike.
    sumLeftLow = _mm_add_pd(sumLeftLow, _mm_cvtps_pd(l));
    sumLeftHigh = _mm_add_pd(sumLeftHigh, _mm_cvtps_pd(_mm_movehl_ps(l, l)));
    sumRightLow = _mm_add_pd(sumRightLow, _mm_cvtps_pd(r));
    sumRightHigh = _mm_add_pd(sumRightHigh, _mm_cvtps_pd(_mm_movehl_ps(r, r)));
    const __m128 e = _mm_load_ps(energy);
    _mm_store_ps(energy, _mm_add_ps(e, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(o, o), e), _mm_set1_ps(energyCoefficient))));
}

double horizontalSum(__m128d low, __m128d high)
{
    // Adds lanes 0 + 2 and 1 + 3, then the two results. The wide paths split their registers into
    // the same halves before calling it, so these last additions are grouped alike.
    const __m128d s = _mm_add_pd(low, high);
    return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

#ifdef NIMBET_RESONATORS_AVX
// Whether the processor (and the system) runs AVX instructions, asked once when the library loads.
const bool processorHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

// Shared by every bank in the process and may be switched while audio runs: each run leaves its
// state in the bank's arrays, so the next can use another width. Relaxed order is enough, as no
// other data is published with the flag.
std::atomic<bool> wideStepsAllowed { true };
std::atomic<bool> eightWideAllowed { true };

bool wideSteps()
{
    return processorHasAvx && wideStepsAllowed.load(std::memory_order_relaxed);
}

// The ungated damped (or, with `held`, the held) run with four records per double step where the
// processor has AVX: the same operations in the same order as the two-record steps (lanes 0 and 1 are the
// lower pair, 2 and 3 the upper), so the results are identical; only the number of instructions differs.
template <bool held>
__attribute__((target("avx"))) void runFour(Resonators& bank, int length, double excitation, double& left,
                                           double& right)
{
    // The held run feeds zeros into the input history too, so after two held samples the damped
    // recurrence no longer sees a difference against input from before the freeze.
    const __m256d in = _mm256_set1_pd(held ? 0.0 : excitation);
    const __m128 coefficient = _mm_set1_ps(energyCoefficient);
    __m256d sumLeft = _mm256_setzero_pd(), sumRight = _mm256_setzero_pd();
    for (int i = 0; i < length; i += 4)
    {
        const __m256d previous = _mm256_loadu_pd(bank.y1 + i);
        __m256d y;
        if (held)
        {
            y = _mm256_sub_pd(_mm256_mul_pd(_mm256_loadu_pd(bank.twoCos + i), previous), _mm256_loadu_pd(bank.y2 + i));
        }
        else
        {
            const __m256d feedback = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(bank.a1 + i), previous),
                                                   _mm256_mul_pd(_mm256_loadu_pd(bank.a2 + i), _mm256_loadu_pd(bank.y2 + i)));
            y = _mm256_add_pd(feedback,
                              _mm256_mul_pd(_mm256_loadu_pd(bank.gain + i), _mm256_sub_pd(in, _mm256_loadu_pd(bank.x2 + i))));
        }
        // The shifts come after y is computed, which still needs the old x2 and y2, and x1 must
        // move to x2 before the new input replaces it.
        _mm256_storeu_pd(bank.x2 + i, _mm256_loadu_pd(bank.x1 + i));
        _mm256_storeu_pd(bank.x1 + i, in);
        _mm256_storeu_pd(bank.y2 + i, previous);
        _mm256_storeu_pd(bank.y1 + i, y);

        const __m128 out = _mm256_cvtpd_ps(y);
        const __m128 o = _mm_mul_ps(out, _mm_loadu_ps(bank.level + i));
        sumLeft = _mm256_add_pd(sumLeft, _mm256_cvtps_pd(_mm_mul_ps(out, _mm_loadu_ps(bank.leftMix + i))));
        sumRight = _mm256_add_pd(sumRight, _mm256_cvtps_pd(_mm_mul_ps(out, _mm_loadu_ps(bank.rightMix + i))));
        const __m128 e = _mm_loadu_ps(bank.energy + i);
        _mm_storeu_ps(bank.energy + i, _mm_add_ps(e, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(o, o), e), coefficient)));
    }
    left = horizontalSum(_mm256_castpd256_pd128(sumLeft), _mm256_extractf128_pd(sumLeft, 1));
    right = horizontalSum(_mm256_castpd256_pd128(sumRight), _mm256_extractf128_pd(sumRight, 1));
}
#endif
} // namespace

// Without wide steps settledAndDamped is false as well, so this also sends processBlock back to
// sample by sample. It cannot turn AVX on where the processor lacks it.
void Resonators::allowWideSteps(bool allowed)
{
#ifdef NIMBET_RESONATORS_AVX
    wideStepsAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}

// Affects only runBlock, which chooses per block; with wide steps off it has no effect.
void Resonators::allowEightWideSteps(bool allowed)
{
#ifdef NIMBET_RESONATORS_AVX
    eightWideAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}

void Resonators::process(float excitation, float noise, bool frozen, float& left, float& right)
{
    // A rung-out bank without input stays silent; anything that moves it wakes it.
    const bool stillInput = excitation == 0.0f && noise == 0.0f;
    if (resting)
    {
        // Staying at rest needs more than still input: a ramp has to count down to drop its
        // leaving records, and moving or closed gates have to be stepped. While the mask closes
        // some record the bank therefore runs.
        if (stillInput && ! frozen && rampCountdown == 0 && ! gatesMoving && (recordClasses & ~mask) == 0)
        {
            left = right = 0.0f;
            return;
        }
        resting = false;
        quietSamples = 0;
    }

    if (rampCountdown > 0)
        stepRamp();
    // The gates only move while one is not yet open or some record's pitch class is masked out.
    if (gatesMoving || (recordClasses & ~mask) != 0)
        easeGates();

    const int length = runLength();
    __m128d sumLeftLow = _mm_setzero_pd(), sumLeftHigh = _mm_setzero_pd();
    __m128d sumRightLow = _mm_setzero_pd(), sumRightHigh = _mm_setzero_pd();

    if (frozen)
    {
#ifdef NIMBET_RESONATORS_AVX
        // runFour knows no gates, so a freeze with a gate not fully open takes the two-record
        // loop. Excitation and noise are ignored while frozen, and the return skips noteQuiet.
        if (wideSteps() && ! gatesMoving)
        {
            double l = 0.0, r = 0.0;
            runFour<true>(*this, length, 0.0, l, r);
            left = (float) l;
            right = (float) r;
            return;
        }
#endif
        // Held: y = 2 cos w · y1 - y2, no input.
        const __m128d zero = _mm_setzero_pd();
        for (int i = 0; i < length; i += 4)
        {
            __m128d y[2];
            for (int h = 0; h < 2; ++h)
            {
                const int k = i + 2 * h;
                const __m128d previous = _mm_load_pd(y1 + k);
                y[h] = _mm_sub_pd(_mm_mul_pd(_mm_load_pd(twoCos + k), previous), _mm_load_pd(y2 + k));
                _mm_store_pd(x2 + k, _mm_load_pd(x1 + k));
                _mm_store_pd(x1 + k, zero);
                _mm_store_pd(y2 + k, previous);
                _mm_store_pd(y1 + k, y[h]);
            }
            if (gatesMoving)
                emitFour<true>(y[0], y[1], level + i, gate + i, leftMix + i, rightMix + i, energy + i, sumLeftLow,
                               sumLeftHigh, sumRightLow, sumRightHigh);
            else
                emitFour<false>(y[0], y[1], level + i, gate + i, leftMix + i, rightMix + i, energy + i,
                                sumLeftLow, sumLeftHigh, sumRightLow, sumRightHigh);
        }
    }
    else if (! gatesMoving)
    {
#ifdef NIMBET_RESONATORS_AVX
        // Ungated records take the excitation alone; noise is added only in the gated branch,
        // where a mask picks the notes it excites. It still counts as input for noteQuiet.
        if (wideSteps())
        {
            double l = 0.0, r = 0.0;
            runFour<false>(*this, length, (double) excitation, l, r);
            left = (float) l;
            right = (float) r;
            noteQuiet(stillInput);
            return;
        }
#endif
        // Damped: y = a1 y1 + a2 y2 + gain (x - x2), every record driven by the excitation.
        const __m128d in = _mm_set1_pd((double) excitation);
        for (int i = 0; i < length; i += 4)
        {
            __m128d y[2];
            for (int h = 0; h < 2; ++h)
            {
                const int k = i + 2 * h;
                const __m128d previous = _mm_load_pd(y1 + k);
                const __m128d feedback = _mm_add_pd(_mm_mul_pd(_mm_load_pd(a1 + k), previous),
                                                    _mm_mul_pd(_mm_load_pd(a2 + k), _mm_load_pd(y2 + k)));
                y[h] = _mm_add_pd(feedback, _mm_mul_pd(_mm_load_pd(gain + k), _mm_sub_pd(in, _mm_load_pd(x2 + k))));
                _mm_store_pd(x2 + k, _mm_load_pd(x1 + k));
                _mm_store_pd(x1 + k, in);
                _mm_store_pd(y2 + k, previous);
                _mm_store_pd(y1 + k, y[h]);
            }
            emitFour<false>(y[0], y[1], level + i, gate + i, leftMix + i, rightMix + i, energy + i, sumLeftLow,
                            sumLeftHigh, sumRightLow, sumRightHigh);
        }
        noteQuiet(stillInput);
    }
    else
    {
        // Gated: each record's input, noise included, and its output scaled by its gate.
        const __m128 drive = _mm_set1_ps(noise + excitation);
        for (int i = 0; i < length; i += 4)
        {
            // The gate scales the input here and the output in emitFour, so a closing note is both
            // fed less and heard less, and a closed record goes on ringing down unheard. The input
            // histories now differ between records, which the block runs allow for in their first
            // two samples.
            const __m128 inputs = _mm_mul_ps(drive, _mm_load_ps(gate + i));
            const __m128d in[2] = { _mm_cvtps_pd(inputs), _mm_cvtps_pd(_mm_movehl_ps(inputs, inputs)) };
            __m128d y[2];
            for (int h = 0; h < 2; ++h)
            {
                const int k = i + 2 * h;
                const __m128d previous = _mm_load_pd(y1 + k);
                const __m128d feedback = _mm_add_pd(_mm_mul_pd(_mm_load_pd(a1 + k), previous),
                                                    _mm_mul_pd(_mm_load_pd(a2 + k), _mm_load_pd(y2 + k)));
                y[h] = _mm_add_pd(feedback,
                                  _mm_mul_pd(_mm_load_pd(gain + k), _mm_sub_pd(in[h], _mm_load_pd(x2 + k))));
                _mm_store_pd(x2 + k, _mm_load_pd(x1 + k));
                _mm_store_pd(x1 + k, in[h]);
                _mm_store_pd(y2 + k, previous);
                _mm_store_pd(y1 + k, y[h]);
            }
            emitFour<true>(y[0], y[1], level + i, gate + i, leftMix + i, rightMix + i, energy + i, sumLeftLow,
                           sumLeftHigh, sumRightLow, sumRightHigh);
        }
    }

    left = (float) horizontalSum(sumLeftLow, sumLeftHigh);
    right = (float) horizontalSum(sumRightLow, sumRightHigh);
}

bool Resonators::settledAndDamped(bool frozen) const
{
#ifdef NIMBET_RESONATORS_AVX
    // The conditions under which only the recurrences and energies change from sample to sample:
    // no gain ramp, no gate, no freeze and no waking. Noise is not covered; processBlock tests it
    // for each sample.
    return wideSteps() && ! frozen && ! resting && rampCountdown == 0 && ! gatesMoving && (recordClasses & ~mask) == 0;
#else
    (void) frozen;
    return false;
#endif
}

void Resonators::processBlock(const float* excitation, const float* noise, bool frozen, float* left, float* right,
                              int n)
{
    int i = 0;
    while (i < n)
    {
        // process takes the samples that have something else to step, such as the one that wakes a
        // resting bank; from the next on the block run may take over.
        if (! settledAndDamped(frozen) || noise[i] != 0.0f)
        {
            process(excitation[i], noise[i], frozen, left[i], right[i]);
            ++i;
            continue;
        }
        // The stretch ends before noise, at blockLength samples, or right after the sample on which
        // noteQuiet would check for rest, so the check comes at the same sample as in process.
        int end = i;
        // Follows what noteQuiet would count, without touching the member. With a checkPeriod of
        // 100 and 97 quiet samples so far, silence ends the stretch after 3 samples.
        int quiet = quietSamples;
        bool check = false;
        // The first sample passes this test, so end moves past i and the outer loop makes
        // progress.
        while (end < n && end - i < blockLength && noise[end] == 0.0f)
        {
            quiet = excitation[end] == 0.0f ? quiet + 1 : 0;
            ++end;
            if (quiet >= checkPeriod)
            {
                check = true;
                break;
            }
        }
        runDampedBlock(excitation + i, left + i, right + i, end - i);
        // Stored before checkRest, which sets the count back to 0; the other way round the old
        // count would return and the next quiet sample would check again.
        quietSamples = quiet;
        if (check)
            checkRest();
        i = end;
    }
}

#ifdef NIMBET_RESONATORS_AVX
namespace
{
// One sample of `groups` groups of four records (from `first`), their recurrences in registers: the same operations
// per record as runFour. `drive[g]` is x - x2 for group g (the same value in every lane once the block's first two
// samples are past, as every record then takes the same input). The float work (energy, pans) runs on two groups at
// once; the panned outputs go into the sample's sums group after group, so every sum gathers the same terms in the
// same order as runFour's.
template <int groups>
__attribute__((always_inline, target("avx"))) inline void stepGroups(const Resonators& bank, int first,
                                                                      const __m256d* drive, __m256d* y1, __m256d* y2,
                                                                      __m256* energyPairs, __m128& energyOdd,
                                                                      __m256d& sumLeft, __m256d& sumRight)
{
    const __m128 coefficient = _mm_set1_ps(energyCoefficient);
    __m128 out[groups];
    for (int g = 0; g < groups; ++g)
    {
        const int i = first + 4 * g;
        const __m256d feedback = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(bank.a1 + i), y1[g]),
                                               _mm256_mul_pd(_mm256_loadu_pd(bank.a2 + i), y2[g]));
        const __m256d y = _mm256_add_pd(feedback, _mm256_mul_pd(_mm256_loadu_pd(bank.gain + i), drive[g]));
        y2[g] = y1[g];
        y1[g] = y;
        out[g] = _mm256_cvtpd_ps(y);
    }
    // Pairs in rising order, the lower group's terms before the upper group's, then an odd last
    // group below: the order in which runFour adds them.
    for (int p = 0; p < groups / 2; ++p)
    {
        const int i = first + 8 * p;
        const __m256 both = _mm256_insertf128_ps(_mm256_castps128_ps256(out[2 * p]), out[2 * p + 1], 1);
        const __m256 o = _mm256_mul_ps(both, _mm256_loadu_ps(bank.level + i));
        const __m256 l = _mm256_mul_ps(both, _mm256_loadu_ps(bank.leftMix + i));
        const __m256 r = _mm256_mul_ps(both, _mm256_loadu_ps(bank.rightMix + i));
        sumLeft = _mm256_add_pd(sumLeft, _mm256_cvtps_pd(_mm256_castps256_ps128(l)));
        sumRight = _mm256_add_pd(sumRight, _mm256_cvtps_pd(_mm256_castps256_ps128(r)));
        sumLeft = _mm256_add_pd(sumLeft, _mm256_cvtps_pd(_mm256_extractf128_ps(l, 1)));
        sumRight = _mm256_add_pd(sumRight, _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1)));
        const __m256 e = energyPairs[p];
        energyPairs[p] = _mm256_add_ps(e, _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(o, o), e),
                                                        _mm256_set1_ps(energyCoefficient)));
    }
    if (groups % 2 != 0)
    {
        const int i = first + 4 * (groups - 1);
        const __m128 y = out[groups - 1];
        const __m128 o = _mm_mul_ps(y, _mm_loadu_ps(bank.level + i));
        sumLeft = _mm256_add_pd(sumLeft, _mm256_cvtps_pd(_mm_mul_ps(y, _mm_loadu_ps(bank.leftMix + i))));
        sumRight = _mm256_add_pd(sumRight, _mm256_cvtps_pd(_mm_mul_ps(y, _mm_loadu_ps(bank.rightMix + i))));
        energyOdd = _mm_add_ps(energyOdd, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(o, o), energyOdd), coefficient));
    }
}

// `groups` groups of four records (from `first`) over n samples, records outer and samples inner, their state held
// in registers; `in` holds the samples' input and `inDrive` the shared x - x2 from the third sample on.
template <int groups>
__attribute__((target("avx"))) void runGroups(Resonators& bank, int first, const double* in, const double* inDrive,
                                              int n, __m256d* sumLeft, __m256d* sumRight)
{
    constexpr int pairs = groups / 2;
    __m256d y1[groups], y2[groups], drive[groups];
    __m256 energyPairs[pairs > 0 ? pairs : 1];
    __m128 energyOdd = _mm_setzero_ps();
    for (int g = 0; g < groups; ++g)
    {
        y1[g] = _mm256_loadu_pd(bank.y1 + first + 4 * g);
        y2[g] = _mm256_loadu_pd(bank.y2 + first + 4 * g);
    }
    for (int p = 0; p < pairs; ++p)
        energyPairs[p] = _mm256_loadu_ps(bank.energy + first + 8 * p);
    if (groups % 2 != 0)
        energyOdd = _mm_loadu_ps(bank.energy + first + 4 * (groups - 1));

    // The first two samples subtract each record's own earlier inputs (after a gated run they differ).
    for (int s = 0; s < std::min(n, 2); ++s)
    {
        const __m256d x = _mm256_set1_pd(in[s]);
        // At sample 0 the input two back is the stored x2, at sample 1 the stored x1. Both arrays
        // must stay untouched until the final stores.
        for (int g = 0; g < groups; ++g)
            drive[g] = _mm256_sub_pd(x, _mm256_loadu_pd((s == 0 ? bank.x2 : bank.x1) + first + 4 * g));
        stepGroups<groups>(bank, first, drive, y1, y2, energyPairs, energyOdd, sumLeft[s], sumRight[s]);
    }
    for (int s = 2; s < n; ++s)
    {
        const __m256d shared = _mm256_set1_pd(inDrive[s]);
        for (int g = 0; g < groups; ++g)
            drive[g] = shared;
        stepGroups<groups>(bank, first, drive, y1, y2, energyPairs, energyOdd, sumLeft[s], sumRight[s]);
    }

    for (int g = 0; g < groups; ++g)
    {
        const int i = first + 4 * g;
        _mm256_storeu_pd(bank.y1 + i, y1[g]);
        _mm256_storeu_pd(bank.y2 + i, y2[g]);
        // x2 is stored before x1, because with n of 1 the new x2 is the old x1. n must be at least
        // 1 for in[n - 1]; runBlock returns early otherwise.
        _mm256_storeu_pd(bank.x2 + i, n >= 2 ? _mm256_set1_pd(in[n - 2]) : _mm256_loadu_pd(bank.x1 + i));
        _mm256_storeu_pd(bank.x1 + i, _mm256_set1_pd(in[n - 1]));
    }
    for (int p = 0; p < pairs; ++p)
        _mm256_storeu_ps(bank.energy + first + 8 * p, energyPairs[p]);
    if (groups % 2 != 0)
        _mm_storeu_ps(bank.energy + first + 4 * (groups - 1), energyOdd);
}

// Where the processor has AVX-512: eight records per double step, both sums in one register (left in the lower
// four lanes, right in the upper four), the same operations per record and the same order of terms in every sum
// as stepGroups and runFour.
const bool processorHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
}();

#define NIMBET_AVX512 __attribute__((target("avx,avx512f,avx512vl")))
// GCC 12 takes the undefined source operand inside its own AVX-512 conversion intrinsics for an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// One sample of `octets` runs of eight records and, with `tail`, one more group of four after them. The energies of
// two octets go in one register (the octets' outputs side by side), the same operations per record.
template <int octets, bool tail>
__attribute__((always_inline)) NIMBET_AVX512 inline void stepOctets(const Resonators& bank, int first, const __m512d* drive,
                                                                    __m512d* y1, __m512d* y2, __m512* energyPairs,
                                                                    __m256& energyOdd, __m256d& tailY1, __m256d& tailY2,
                                                                    __m256d tailDrive, __m128& tailEnergy, __m512d& sum)
{
    __m256 out[octets > 0 ? octets : 1];
    for (int k = 0; k < octets; ++k)
    {
        const int i = first + 8 * k;
        const __m512d feedback = _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(bank.a1 + i), y1[k]),
                                               _mm512_mul_pd(_mm512_loadu_pd(bank.a2 + i), y2[k]));
        const __m512d y = _mm512_add_pd(feedback, _mm512_mul_pd(_mm512_loadu_pd(bank.gain + i), drive[k]));
        y2[k] = y1[k];
        y1[k] = y;
        out[k] = _mm512_cvtpd_ps(y);
    }
    __m128 tailOut = _mm_setzero_ps();
    if (tail)
    {
        const int i = first + 8 * octets;
        const __m256d feedback = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(bank.a1 + i), tailY1),
                                               _mm256_mul_pd(_mm256_loadu_pd(bank.a2 + i), tailY2));
        const __m256d y = _mm256_add_pd(feedback, _mm256_mul_pd(_mm256_loadu_pd(bank.gain + i), tailDrive));
        tailY2 = tailY1;
        tailY1 = y;
        tailOut = _mm256_cvtpd_ps(y);
    }
    for (int k = 0; k < octets; ++k)
    {
        const int i = first + 8 * k;
        const __m256 l = _mm256_mul_ps(out[k], _mm256_loadu_ps(bank.leftMix + i));
        const __m256 r = _mm256_mul_ps(out[k], _mm256_loadu_ps(bank.rightMix + i));
        // 0x20 joins the low halves of l and r, 0x31 the high halves. So records i to i + 3 are
        // added before i + 4 to i + 7, left in lanes 0 to 3 and right in 4 to 7.
        sum = _mm512_add_pd(sum, _mm512_cvtps_pd(_mm256_permute2f128_ps(l, r, 0x20)));
        sum = _mm512_add_pd(sum, _mm512_cvtps_pd(_mm256_permute2f128_ps(l, r, 0x31)));
    }
    const __m512 coefficient = _mm512_set1_ps(energyCoefficient);
    for (int p = 0; p < octets / 2; ++p)
    {
        // The casts to double lanes allow an insert that AVX-512F has; the float form needs the DQ
        // extension, which is not tested for.
        const __m512 both = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(out[2 * p])),
                                                                _mm256_castps_pd(out[2 * p + 1]), 1));
        const __m512 o = _mm512_mul_ps(both, _mm512_loadu_ps(bank.level + first + 16 * p));
        energyPairs[p] = _mm512_add_ps(energyPairs[p],
                                       _mm512_mul_ps(_mm512_sub_ps(_mm512_mul_ps(o, o), energyPairs[p]), coefficient));
    }
    if (octets % 2 != 0)
    {
        const __m256 o = _mm256_mul_ps(out[octets - 1], _mm256_loadu_ps(bank.level + first + 8 * (octets - 1)));
        energyOdd = _mm256_add_ps(energyOdd, _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(o, o), energyOdd),
                                                           _mm512_castps512_ps256(coefficient)));
    }
    if (tail)
    {
        const int i = first + 8 * octets;
        const __m128 o = _mm_mul_ps(tailOut, _mm_loadu_ps(bank.level + i));
        const __m128 l = _mm_mul_ps(tailOut, _mm_loadu_ps(bank.leftMix + i));
        const __m128 r = _mm_mul_ps(tailOut, _mm_loadu_ps(bank.rightMix + i));
        sum = _mm512_add_pd(sum, _mm512_cvtps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(l), r, 1)));
        tailEnergy = _mm_add_ps(tailEnergy, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(o, o), tailEnergy),
                                                       _mm_set1_ps(energyCoefficient)));
    }
}

template <int octets, bool tail>
NIMBET_AVX512 void runOctets(Resonators& bank, int first, const double* in, const double* inDrive, int n, __m512d* sums)
{
    constexpr int pairs = octets / 2;
    __m512d y1[octets > 0 ? octets : 1], y2[octets > 0 ? octets : 1], drive[octets > 0 ? octets : 1];
    __m512 energyPairs[pairs > 0 ? pairs : 1];
    __m256 energyOdd = _mm256_setzero_ps();
    __m256d tailY1 = _mm256_setzero_pd(), tailY2 = _mm256_setzero_pd(), tailDrive = _mm256_setzero_pd();
    __m128 tailEnergy = _mm_setzero_ps();
    const int tailAt = first + 8 * octets;
    for (int k = 0; k < octets; ++k)
    {
        y1[k] = _mm512_loadu_pd(bank.y1 + first + 8 * k);
        y2[k] = _mm512_loadu_pd(bank.y2 + first + 8 * k);
    }
    for (int p = 0; p < pairs; ++p)
        energyPairs[p] = _mm512_loadu_ps(bank.energy + first + 16 * p);
    if (octets % 2 != 0)
        energyOdd = _mm256_loadu_ps(bank.energy + first + 8 * (octets - 1));
    if (tail)
    {
        tailY1 = _mm256_loadu_pd(bank.y1 + tailAt);
        tailY2 = _mm256_loadu_pd(bank.y2 + tailAt);
        tailEnergy = _mm_loadu_ps(bank.energy + tailAt);
    }
    for (int s = 0; s < std::min(n, 2); ++s)
    {
        // The same rule as in runGroups: x2 for the first sample, x1 for the second, and the
        // shared differences after that.
        const double* earlier = s == 0 ? bank.x2 : bank.x1;
        for (int k = 0; k < octets; ++k)
            drive[k] = _mm512_sub_pd(_mm512_set1_pd(in[s]), _mm512_loadu_pd(earlier + first + 8 * k));
        if (tail)
            tailDrive = _mm256_sub_pd(_mm256_set1_pd(in[s]), _mm256_loadu_pd(earlier + tailAt));
        stepOctets<octets, tail>(bank, first, drive, y1, y2, energyPairs, energyOdd, tailY1, tailY2, tailDrive,
                                 tailEnergy, sums[s]);
    }
    for (int s = 2; s < n; ++s)
    {
        const __m512d shared = _mm512_set1_pd(inDrive[s]);
        for (int k = 0; k < octets; ++k)
            drive[k] = shared;
        tailDrive = _mm512_castpd512_pd256(shared);
        stepOctets<octets, tail>(bank, first, drive, y1, y2, energyPairs, energyOdd, tailY1, tailY2, tailDrive,
                                 tailEnergy, sums[s]);
    }
    const __m512d x1 = _mm512_set1_pd(in[n - 1]);
    for (int k = 0; k < octets; ++k)
    {
        const int i = first + 8 * k;
        _mm512_storeu_pd(bank.y1 + i, y1[k]);
        _mm512_storeu_pd(bank.y2 + i, y2[k]);
        _mm512_storeu_pd(bank.x2 + i, n >= 2 ? _mm512_set1_pd(in[n - 2]) : _mm512_loadu_pd(bank.x1 + i));
        _mm512_storeu_pd(bank.x1 + i, x1);
    }
    for (int p = 0; p < pairs; ++p)
        _mm512_storeu_ps(bank.energy + first + 16 * p, energyPairs[p]);
    if (octets % 2 != 0)
        _mm256_storeu_ps(bank.energy + first + 8 * (octets - 1), energyOdd);
    if (tail)
    {
        _mm256_storeu_pd(bank.y1 + tailAt, tailY1);
        _mm256_storeu_pd(bank.y2 + tailAt, tailY2);
        _mm256_storeu_pd(bank.x2 + tailAt, n >= 2 ? _mm256_set1_pd(in[n - 2]) : _mm256_loadu_pd(bank.x1 + tailAt));
        _mm256_storeu_pd(bank.x1 + tailAt, _mm512_castpd512_pd256(x1));
        _mm_storeu_ps(bank.energy + tailAt, tailEnergy);
    }
}

NIMBET_AVX512 void runBlockEight(Resonators& bank, int length, const double* in, const double* inDrive, float* left,
                                 float* right, int n)
{
    __m512d sums[Resonators::blockLength];
    for (int s = 0; s < n; ++s)
        sums[s] = _mm512_setzero_pd();
    // Every record in one pass where they fit (the bank has at most 13 groups of four), so the recurrences of all
    // the octets overlap.
    int first = 0;
    // Lengths up to 52 skip this loop. A length of 100 would take one run of 48 and leave 52,
    // which is case 13.
    for (; length - first > 52; first += 48)
        runOctets<6, false>(bank, first, in, inDrive, n, sums);
    // The number of groups of four splits into pairs as octets and an odd one as tail: a length of
    // 28 is 7 groups, so three octets and a tail. The template arguments fix the loop counts at
    // compile time. A length of 0 leaves the sums at zero and the output silent.
    switch ((length - first) / 4)
    {
        case 13: runOctets<6, true>(bank, first, in, inDrive, n, sums); break;
        case 12: runOctets<6, false>(bank, first, in, inDrive, n, sums); break;
        case 11: runOctets<5, true>(bank, first, in, inDrive, n, sums); break;
        case 10: runOctets<5, false>(bank, first, in, inDrive, n, sums); break;
        case 9: runOctets<4, true>(bank, first, in, inDrive, n, sums); break;
        case 8: runOctets<4, false>(bank, first, in, inDrive, n, sums); break;
        case 7: runOctets<3, true>(bank, first, in, inDrive, n, sums); break;
        case 6: runOctets<3, false>(bank, first, in, inDrive, n, sums); break;
        case 5: runOctets<2, true>(bank, first, in, inDrive, n, sums); break;
        case 4: runOctets<2, false>(bank, first, in, inDrive, n, sums); break;
        case 3: runOctets<1, true>(bank, first, in, inDrive, n, sums); break;
        case 2: runOctets<1, false>(bank, first, in, inDrive, n, sums); break;
        case 1: runOctets<0, true>(bank, first, in, inDrive, n, sums); break;
        default: break;
    }
    for (int s = 0; s < n; ++s)
    {
        const __m256d l = _mm512_castpd512_pd256(sums[s]);
        const __m256d r = _mm512_extractf64x4_pd(sums[s], 1);
        left[s] = (float) horizontalSum(_mm256_castpd256_pd128(l), _mm256_extractf128_pd(l, 1));
        right[s] = (float) horizontalSum(_mm256_castpd256_pd128(r), _mm256_extractf128_pd(r, 1));
    }
}
#pragma GCC diagnostic pop
#undef NIMBET_AVX512

__attribute__((target("avx"))) void runBlock(Resonators& bank, int length, const float* excitation, float* left,
                                             float* right, int n)
{
    if (n <= 0)
        return;
    // n may not exceed blockLength, the size of these arrays; processBlock ends its stretches
    // there.
    double in[Resonators::blockLength], inDrive[Resonators::blockLength];
    __m256d sumLeft[Resonators::blockLength], sumRight[Resonators::blockLength];
    for (int s = 0; s < n; ++s)
    {
        in[s] = (double) excitation[s];
        // x - x2 once the history lies inside the block. The first two entries are not read, as
        // those samples subtract the stored histories.
        inDrive[s] = s >= 2 ? in[s] - in[s - 2] : 0.0;
    }
    if (processorHasAvx512 && eightWideAllowed.load(std::memory_order_relaxed))
    {
        runBlockEight(bank, length, in, inDrive, left, right, n);
        return;
    }
    for (int s = 0; s < n; ++s)
        sumLeft[s] = sumRight[s] = _mm256_setzero_pd();
    int first = 0;
    // Each pass covers all n samples for up to sixteen records and adds to the same sums, so
    // passes go from low to high records. A length of 28 takes one pass of 16 and then case 3 for
    // the other 12.
    for (; first + 16 <= length; first += 16)
        runGroups<4>(bank, first, in, inDrive, n, sumLeft, sumRight);
    switch ((length - first) / 4)
    {
        case 3: runGroups<3>(bank, first, in, inDrive, n, sumLeft, sumRight); break;
        case 2: runGroups<2>(bank, first, in, inDrive, n, sumLeft, sumRight); break;
        case 1: runGroups<1>(bank, first, in, inDrive, n, sumLeft, sumRight); break;
        default: break;
    }
    for (int s = 0; s < n; ++s)
    {
        left[s] = (float) horizontalSum(_mm256_castpd256_pd128(sumLeft[s]), _mm256_extractf128_pd(sumLeft[s], 1));
        right[s] = (float) horizontalSum(_mm256_castpd256_pd128(sumRight[s]), _mm256_extractf128_pd(sumRight[s], 1));
    }
}
} // namespace
#endif

// Without the AVX code this writes nothing to left and right; processBlock does not call it there,
// as settledAndDamped is false.
void Resonators::runDampedBlock(const float* excitation, float* left, float* right, int n)
{
#ifdef NIMBET_RESONATORS_AVX
    runBlock(*this, runLength(), excitation, left, right, n);
#else
    (void) excitation, (void) left, (void) right, (void) n;
#endif
}

int Resonators::loudestNote() const
{
    int loudest = -1;
    // A floor on the mean square, equal to an RMS of about 0.0003: unless some energy is above it
    // the result is -1. Leaving records are not looked at, and of equal energies the lower note
    // wins.
    float largest = 1e-7f;
    for (int i = 0; i < count; ++i)
        if (energy[i] > largest)
        {
            largest = energy[i];
            loudest = note[i];
        }
    return loudest;
}
} // namespace Nimbet
