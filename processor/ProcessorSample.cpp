// The user sample on the processor's side: intake of dropped and recorded sounds and their description.
#include "PluginProcessor.h"

#include "PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
// Upper median of the pitches the tracker was confident about while the sound was loud, or -1.
float findRoot (const std::vector<float>& samples, float rate)
{
    float peak = 0.0f;
    for (float x : samples)
        peak = std::max (peak, std::abs (x));
    // Too quiet to hold a pitch, so the tracker is not run.
    if (peak < 0.0001f)
        return -1.0f;

    Nimbet::PitchTracker tracker;
    tracker.prepare (rate);

    // Smoothing for a level follower with a 20 ms time constant.
    const float coefficient = (float) (1.0 - std::exp (-1.0 / (0.02 * (double) rate)));
    float envelope = 0.0f;
    int framesCounted = 0;
    std::vector<float> pitches;

    for (float x : samples)
    {
        envelope += (std::abs (x) - envelope) * coefficient;
        if (tracker.push (x))
        {
            // Quiet stretches are left out of both counts, so a long fading tail does not lower
            // the share of confident readings.
            if (envelope > 0.05f * peak)
            {
                ++framesCounted;
                if (tracker.confidence() > 0.6f)
                    pitches.push_back (tracker.pitch());
            }
        }
    }

    // At least 30% of the loud readings must be confident: 100 of them need 30. Otherwise the
    // sound is treated as having no pitch.
    if (framesCounted == 0 || (double) pitches.size() < 0.3 * framesCounted)
        return -1.0f;
    std::sort (pitches.begin(), pitches.end());
    // The median ignores a few stray readings, such as octave errors, that would pull an average
    // away.
    return pitches[pitches.size() / 2];
}
} // namespace

// Returns an empty string on success, otherwise a message to show. Every refusal comes before the
// engine is touched, so a rejected sound leaves the present one in place.
juce::String NimbetProcessor::useSample (std::vector<float> samples, float rate, const juce::String& name)
{
    if (! std::isfinite (rate) || rate < 8000.0f || rate > 768000.0f)
        return "That sound's sample rate cannot be played.";

    // A float file can carry NaN or infinity; such samples are taken as silence so the stored sound stays finite.
    for (auto& x : samples)
        if (! std::isfinite (x))
            x = 0.0f;

    float peak = 0.0f;
    for (float x : samples)
        peak = std::max (peak, std::abs (x));
    if (samples.empty() || peak < 0.0001f)
        return "That sound is silent.";

    const int count = (int) samples.size();
    int start = 0;
    // Both trims stop at the latest at the loudest sample, so start stays below end.
    while (start < count && std::abs (samples[(size_t) start]) < 0.02f * peak)
        ++start;
    int end = count;
    while (end > start && std::abs (samples[(size_t) end - 1]) < 0.01f * peak)
        --end;

    // Keeps 10 ms before the first loud sample and 50 ms after the last, so a soft attack or
    // ending is not cut.
    const int from = std::max (0, start - (int) (0.01 * rate));
    const int to = (int) std::min ((std::int64_t) end + (std::int64_t) (0.05 * rate), (std::int64_t) count);
    if (to - from < (int) (0.05 * rate))
        return "That sound is too short to play (under 50 ms).";

    std::vector<float> trimmed (samples.begin() + from, samples.begin() + to);

    double sumOfSquares = 0.0;
    for (float x : trimmed)
        sumOfSquares += (double) x * (double) x;
    const float rms = std::max ((float) std::sqrt (sumOfSquares / (double) trimmed.size()), 1.0e-6f);
    // The smallest gain wins: peak at most 0.7, RMS at most 0.1, boost at most 31.6 times. Peak
    // 0.5 with RMS 0.05 allows 1.4 and 2, so 1.4 is used.
    const float gain = std::min ({ 0.7f / peak, 0.1f / rms, 31.6f });
    for (auto& x : trimmed)
        x *= gain;

    const float root = findRoot (trimmed, rate);

    engine.sampleStore.loadSample (trimmed.data(), (int) trimmed.size(), rate, root);
    describeSample (trimmed, rate, root, name);

    // A new sound switches play on; if it is on already, nothing is written.
    if (cache.play != nullptr && ! cache.play->get())
        writeNormalised (*cache.play, 1.0f);
    return {};
}

juce::String NimbetProcessor::finishRecording()
{
    // Only a finished recording is taken, so a repeated call does nothing.
    if (engine.recState.load() != 2)
        return {};

    const int count = std::min (engine.recCount.load(), (int) engine.recBuffer.size());
    // Copied while recState is still 2; the next line gives the buffer up.
    std::vector<float> copy (engine.recBuffer.begin(), engine.recBuffer.begin() + std::max (count, 0));
    engine.recState.store (0);
    // Cleared after recState has left 2; the other way round, an audio block in between could post
    // a second request.
    recordingEndPosted.store (false);

    if (copy.empty())
        return "Nothing came in while recording. Is VARELIN hearing a sound (the IN meter)?";
    return useSample (std::move (copy), engine.rate, "Recording");
}

void NimbetProcessor::describeSample (const std::vector<float>& samples, float rate, float root, const juce::String& name)
{
    SampleView view;
    view.name = name;
    view.root = root;
    view.seconds = rate > 0.0f ? (float) samples.size() / rate : 0.0f;

    if (! samples.empty())
    {
        const std::int64_t n = (std::int64_t) samples.size();
        view.peaks.assign (600, 0.0f);
        float largest = 0.0f;
        for (int i = 0; i < 600; ++i)
        {
            // 64-bit, as n * i could overflow an int. Each column covers at least one sample: with
            // n = 300, column 0 spans 0 to 0 and is widened to 1.
            const std::int64_t a = n * i / 600;
            const std::int64_t b = n * (i + 1) / 600;
            const std::int64_t stop = std::min (std::max (b, a + 1), n);
            float p = 0.0f;
            for (std::int64_t j = a; j < stop; ++j)
                p = std::max (p, std::abs (samples[(size_t) j]));
            view.peaks[(size_t) i] = p;
            largest = std::max (largest, p);
        }
        // The floor avoids dividing by zero for a silent sound; otherwise the tallest column
        // becomes 1.
        largest = std::max (largest, 1.0e-6f);
        for (auto& p : view.peaks)
            p /= largest;
    }

    const juce::ScopedLock sl (sampleViewLock);
    // Counted up under the lock on every change, clearing included, so a reader can tell that its
    // copy is out of date.
    view.generation = sampleView.generation + 1;
    sampleView = std::move (view);
}

NimbetProcessor::SampleView NimbetProcessor::getSampleView() const
{
    // The copy is made before the lock is released, so the caller gets a consistent view of its
    // own.
    const juce::ScopedLock sl (sampleViewLock);
    return sampleView;
}

void NimbetProcessor::clearSample()
{
    engine.sampleStore.clearSample();
    // Leaves a view with no peaks, zero length and root -1, under a new generation.
    describeSample ({}, 0.0f, -1.0f, {});
}
