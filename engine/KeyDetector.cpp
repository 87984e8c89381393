// Key detection: pre-filter and decimation, windowed chroma frames, profile correlation and the change rule.
#include "KeyDetector.h"

#include <algorithm>
#include <cmath>

namespace Nimbet
{
namespace
{
constexpr double twoPi = 2.0 * 3.14159265358979323846;

// Entry i is the weight of the pitch class i semitones above the root, so one table serves all
// twelve roots by rotation.
constexpr std::array<float, 12> majorProfile { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                               2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
constexpr std::array<float, 12> minorProfile { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                               2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };
// Sums of squares of the two profiles with their means removed.
constexpr float majorProfileEnergy = 19.146223f;
// The energies are literals, not computed from the tables, so they have to change together with
// any profile value.
constexpr float minorProfileEnergy = 16.007092f;

constexpr std::array<int, 7> majorSteps { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::array<int, 7> minorSteps { 0, 2, 3, 5, 7, 8, 10 };

constexpr std::array<float, 12> meanRemoved(const std::array<float, 12>& p)
{
    float sum = 0.0f;
    for (float v : p)
        sum += v;
    std::array<float, 12> out {};
    for (size_t i = 0; i < 12; ++i)
        out[i] = p[i] - sum / 12.0f;
    return out;
}

constexpr std::array<float, 12> majorCentred = meanRemoved(majorProfile);
constexpr std::array<float, 12> minorCentred = meanRemoved(minorProfile);

// Applied once per analysed frame: at 0.1707 s a frame this is a time constant of about 20 s, and
// at full weight the profile's total levels off near 20.
constexpr float profileDecay = 0.991503f;
constexpr float evaluationInterval = 0.5f;
constexpr float changeSeconds = 3.0f;
constexpr float changeMargin = 0.05f;
} // namespace

// The detected key, the pending candidate, the accumulated profile and the frame timer survive a
// second call.
void KeyDetector::prepare(float sampleRate)
{
    const float rate = sampleRate > 0.0f ? sampleRate : 48000.0f;

    preFilter = ButterworthCoefficients::lowPass(4200.0f, rate);
    preFilterFirst.reset();
    preFilterSecond.reset();

    // 48000 Hz gives 4 and 12000 Hz; 44100 Hz gives 3.675, rounded to 4, and 11025 Hz. A rate low
    // enough to round to 0 becomes 1, which keeps the division below defined.
    decimationFactor = (int) std::lrint(rate / 12000.0f);
    if (decimationFactor < 2)
        decimationFactor = 1;
    decimatedSampleRate = rate / (float) decimationFactor;

    ring.assign(frameSize, 0.0f);
    hann.resize(frameSize);
    // Dividing by frameSize rather than frameSize - 1 makes the window periodic: 0 at the first
    // sample, 1 at sample 2048.
    for (int i = 0; i < frameSize; ++i)
        hann[(size_t) i] = (float) (0.5 - 0.5 * std::cos(twoPi * i / frameSize));
    frame.assign(frameSize, 0.0f);
    spectrum.assign(frameSize / 2 + 1, {});
    magnitudes.assign(frameSize / 2 + 1, 0.0f);
    fft.prepare(frameSize);

    ringIndex = 0;
    decimationCounter = 0;
    frameCounter = 0;
    frameChroma.fill(0.0f);
    prepared = true;
}

void KeyDetector::reset()
{
    // Zeroing the whole ring makes its write position irrelevant. As the profile stays, the next
    // evaluation may detect a key at once if enough is still accumulated.
    std::fill(ring.begin(), ring.end(), 0.0f);
    preFilterFirst.reset();
    preFilterSecond.reset();
    detected = false;
    scaleKind = 1;
    pending = -1;
    pendingTime = 0.0f;
}

void KeyDetector::process(float mono, float inputLevel)
{
    if (! prepared)
        return;

    // The filter runs on every input sample, also those decimation drops, because its state must
    // advance at the full rate to hold back aliasing.
    const float y = preFilterSecond.process(preFilterFirst.process(mono, preFilter), preFilter);

    if (++decimationCounter < decimationFactor)
        return;
    decimationCounter = 0;

    ring[(size_t) ringIndex] = y;
    // Advancing before the analysis leaves ringIndex on the oldest sample, which analyseFrame
    // relies on.
    ringIndex = (ringIndex + 1) % frameSize;

    if (++frameCounter > frameHop - 1)
    {
        frameCounter = 0;
        analyseFrame(inputLevel);
    }
}

void KeyDetector::processBlock(const float* mono, const float* inputLevels, int n)
{
    if (! prepared)
        return;
    // Only the filter states and the decimation counter can live in locals: analyseFrame touches
    // neither, but it reads ringIndex, which therefore stays a member.
    BiquadState first = preFilterFirst, second = preFilterSecond;
    const ButterworthCoefficients k = preFilter;
    int counter = decimationCounter;
    for (int j = 0; j < n; ++j)
    {
        const float y = second.process(first.process(mono[j], k), k);
        if (++counter < decimationFactor)
            continue;
        counter = 0;
        ring[(size_t) ringIndex] = y;
        ringIndex = ringIndex + 1 == frameSize ? 0 : ringIndex + 1;
        if (++frameCounter > frameHop - 1)
        {
            frameCounter = 0;
            analyseFrame(inputLevels[j]);
        }
    }
    preFilterFirst = first;
    preFilterSecond = second;
    decimationCounter = counter;
}

void KeyDetector::analyseFrame(float inputLevel)
{
    // Window and transform, oldest sample first; the frame is real, so half its spectrum says everything.
    const int older = frameSize - ringIndex;
    // With ringIndex 1024 the first 3072 values come from ring[1024..4095] and the last 1024 from
    // ring[0..1023]; with ringIndex 0 the second loop is empty.
    for (int i = 0; i < older; ++i)
        frame[(size_t) i] = ring[(size_t) (ringIndex + i)] * hann[(size_t) i];
    for (int i = older; i < frameSize; ++i)
        frame[(size_t) i] = ring[(size_t) (i - older)] * hann[(size_t) i];
    fft.forwardReal(frame.data(), spectrum.data());

    // Chroma from the spectral peaks between 65 Hz and 2 kHz that lie within 35 cents of a note.
    frameChroma.fill(0.0f);
    const float binWidth = decimatedSampleRate / (float) frameSize;
    // At 12 kHz a bin is 2.93 Hz wide, so the search covers bins 22 to 682. The limits keep both
    // neighbours of every tested bin inside the spectrum and off bin 0.
    int k0 = (int) (65.0f / binWidth);
    if (k0 < 3)
        k0 = 2;
    const int k1 = std::min(frameSize / 2 - 2, (int) (2000.0f / binWidth));

    for (int k = k0 - 1; k <= k1 + 1; ++k)
    {
        const auto& v = spectrum[(size_t) k];
        magnitudes[(size_t) k] = std::sqrt(v.real() * v.real() + v.imag() * v.imag());
    }

    for (int k = k0; k <= k1; ++k)
    {
        const float a = magnitudes[(size_t) k];
        // Strict on the left and not on the right, so two equal neighbouring bins count as one
        // peak and a silent spectrum has none.
        if (! (magnitudes[(size_t) (k - 1)] < a && magnitudes[(size_t) (k + 1)] <= a))
            continue;
        // Note numbers with 69 at 440 Hz. Bin 150 at 12 kHz is 439.5 Hz, note 68.98, pitch class
        // 9; bin 23 is 67.4 Hz, note 36.52, too far from a note and skipped.
        const float note = 69.0f + 12.0f * std::log2((float) k * binWidth / 440.0f);
        const float nearest = std::nearbyint(note);
        if (std::fabs(note - nearest) <= 0.35f)
        {
            const int pitchClass = (((int) nearest % 12) + 12) % 12;
            frameChroma[(size_t) pitchClass] += a;
        }
    }

    float sum = 0.0f;
    for (float c : frameChroma)
        sum += c;
    // Scaled to a sum of 1, so loudness counts only through the weight below; a frame without
    // peaks stays all zero.
    if (sum > 0.0f)
        for (float& c : frameChroma)
            c /= sum;

    // Accumulate with a slow decay, weighted by how loud the input is.
    const float weight = inputLevel > 0.003f ? std::min(1.0f, 20.0f * inputLevel) : 0.0f;
    for (size_t i = 0; i < 12; ++i)
    {
        // The decay also runs on frames too quiet to add anything, so old material fades in
        // silence. Level 0.01 weighs 0.2; 0.05 and above weigh 1.
        profile[i] *= profileDecay;
        if (weight > 0.0f)
            profile[i] += frameChroma[i] * weight * frameSeconds;
    }

    // The timer's value is the time since the last evaluation, so it is handed over before it restarts:
    // restarting first would credit a pending candidate with no time and the key could never change.
    frameTimer += frameSeconds;
    // Three frames make 0.512 s, so an evaluation falls on every third frame.
    if (frameTimer >= evaluationInterval)
    {
        evaluate(frameTimer);
        frameTimer = 0.0f;
    }
}

// Correlation (-1 to 1) less up to 1.5 for energy outside the scale: 10 % outside costs 0.15. The
// total must be the profile's sum and above 0, which evaluate ensures before calling.
float KeyDetector::score(int keyRoot, int keyScale, float total) const
{
    const auto& centred = keyScale == 0 ? majorCentred : minorCentred;
    const float energy = keyScale == 0 ? majorProfileEnergy : minorProfileEnergy;
    const auto& steps = keyScale == 0 ? majorSteps : minorSteps;

    float x[12];
    float d = 0.0f;
    for (int i = 0; i < 12; ++i)
    {
        // Rotates the profile so that index 0 is the candidate's root, and removes its mean to
        // match the centred tables.
        x[i] = profile[(size_t) ((keyRoot + i) % 12)] - total / 12.0f;
        d += x[i] * x[i];
    }

    float correlation = 0.0f;
    // A perfectly flat profile has no variation to correlate and would divide by zero; it scores 0
    // here.
    if (d > 0.0f)
    {
        float dot = 0.0f;
        for (int i = 0; i < 12; ++i)
            dot += x[i] * centred[(size_t) i];
        correlation = dot / std::sqrt(d * energy);
    }

    float inScale = 0.0f;
    for (int s : steps)
        inScale += profile[(size_t) ((keyRoot + s) % 12)];

    return correlation - 1.5f * (1.0f - inScale / total);
}

void KeyDetector::evaluate(float secondsSinceLastEvaluation)
{
    float total = 0.0f;
    for (float p : profile)
        total += p;
    // Too little material leaves the key and any pending candidate as they are. The negated test
    // also stops on a NaN.
    if (! (total > 1.5f))
        return;

    int best = -1;
    float bestScore = -2.0f;
    for (int r = 0; r < 12; ++r)
    {
        for (int s = 0; s < 2; ++s)
        {
            const float candidateScore = score(r, s, total);
            if (candidateScore > bestScore)
            {
                bestScore = candidateScore;
                // Root and scale packed in one number: root 9 minor is 19, unpacked by / 2 and %
                // 2. On equal scores the earlier candidate stays.
                best = r * 2 + s;
            }
        }
    }
    if (best < 0)
        return;

    // The first key needs no waiting time, only enough material and at least three pitch classes
    // above 8 % of the total, so a single held note sets none.
    if (! detected)
    {
        int strongClasses = 0;
        for (float p : profile)
            if (p > 0.08f * total)
                ++strongClasses;
        if (total >= 3.0f && strongClasses > 2)
        {
            root = best / 2;
            scaleKind = best % 2;
            detected = true;
        }
        return;
    }

    const int current = root * 2 + scaleKind;
    const float currentScore = score(root, scaleKind, total);
    // One evaluation in which the current key wins or trails by less than the margin discards the
    // time gathered so far.
    if (best == current || bestScore < currentScore + changeMargin)
    {
        pending = -1;
        pendingTime = 0.0f;
        return;
    }

    // Only an unbroken run of the same candidate adds up; a different one starts over, credited
    // with the interval just passed.
    if (best == pending)
        pendingTime += secondsSinceLastEvaluation;
    else
    {
        pending = best;
        pendingTime = secondsSinceLastEvaluation;
    }

    // At 0.512 s an evaluation, five give 2.56 s and the sixth 3.07 s, so a change takes six in a
    // row.
    if (pendingTime >= changeSeconds)
    {
        root = pending / 2;
        scaleKind = pending % 2;
        pending = -1;
        pendingTime = 0.0f;
    }
}
} // namespace Nimbet
