// The drum guard measured on its output: sustained tones pass a frame late, clicks are cut, Drums In passes all.
#include "DrumGuard.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace t = Nimbet::test;

namespace
{
struct GuardRun
{
    std::vector<float> input, highPassed, output;
};

GuardRun runGuard(float rate, bool drumsIn, const std::vector<float>& input)
{
    Nimbet::DrumGuard guard;
    guard.prepare(rate);
    guard.setDrumsIn(drumsIn);
    GuardRun run { input, std::vector<float>(input.size()), std::vector<float>(input.size()) };
    for (size_t i = 0; i < input.size(); ++i)
        run.output[i] = guard.process(input[i], run.highPassed[i]);
    return run;
}

// Lag at which the output best matches the high-passed input, searched up to maxLag.
int bestLag(const GuardRun& run, size_t from, size_t to, int maxLag)
{
    int best = 0;
    double bestScore = -1e30;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (size_t i = from; i < to; ++i)
            score += (double) run.output[i] * run.highPassed[i - (size_t) lag];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

std::vector<float> clickTrain(size_t n, float rate)
{
    // A short decaying burst every 250 ms, like a dry drum hit.
    std::vector<float> v(n, 0.0f);
    const size_t period = (size_t) (0.25f * rate);
    for (size_t start = 0; start < n; start += period)
        for (size_t j = 0; j < 64 && start + j < n; ++j)
            v[start + j] = (j % 2 == 0 ? 0.9f : -0.9f) * std::exp(-(float) j / 12.0f);
    return v;
}
} // namespace

class DrumGuardRates : public ::testing::TestWithParam<float>
{
};

TEST_P (DrumGuardRates, SteadySinePassesAfterTheFrameDelay)
{
    const float rate = GetParam();
    const auto tone = t::sine ((size_t) (2 * rate), 660.0f, 0.5f, rate).left;
    const GuardRun run = runGuard (rate, false, tone);
    const int frame = rate > 70000.0f ? 2048 : 1024;

    // Once the history is full the output is the high-passed input one frame late.
    const size_t from = (size_t) rate, to = (size_t) (1.5f * rate);
    std::vector<float> error (to);
    for (size_t i = from; i < to; ++i)
        error[i] = run.output[i] - run.highPassed[i - (size_t) frame];
    EXPECT_LT (t::decibels (t::rms (error, from, to) / t::rms (run.highPassed, from, to)), -30.0);

    // Nothing comes out before one frame has passed.
    EXPECT_LT (t::rms (run.output, 0, (size_t) frame - (size_t) frame / 4), 1e-6);
}

TEST_P (DrumGuardRates, ClickTrainIsCutByAtLeast15dB)
{
    const float rate = GetParam();
    const GuardRun run = runGuard (rate, false, clickTrain ((size_t) (4 * rate), rate));
    const size_t from = (size_t) rate, to = run.output.size();
    const double cut = t::decibels (t::rms (run.output, from, to) / t::rms (run.highPassed, from, to));
    EXPECT_LT (cut, -15.0);
}

TEST_P (DrumGuardRates, DrumsInPassesClicksWithoutDelay)
{
    const float rate = GetParam();
    const GuardRun run = runGuard (rate, true, clickTrain ((size_t) (3 * rate), rate));
    // The crossfade to the full input has a time constant of 2000 samples; after a second it is complete.
    const size_t from = (size_t) rate, to = run.output.size();
    EXPECT_EQ (bestLag (run, from, to, 1200), 0);
    double worst = 0.0;
    for (size_t i = from; i < to; ++i)
        worst = std::max (worst, (double) std::abs (run.output[i] - run.highPassed[i]));
    EXPECT_LT (worst, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Rates, DrumGuardRates, ::testing::Values (44100.0f, 96000.0f));

TEST_P (DrumGuardRates, AfterALongSilenceASoundPassesAsThroughAFreshGuard)
{
    const float rate = GetParam();
    const int hop = (rate > 70000.0f ? 2048 : 1024) / 4;
    // Sound, then silence long enough for the guard to rest; both whole hops, so the frames line up.
    const size_t before = (size_t) (200 * hop), silence = (size_t) (400 * hop), after = (size_t) rate;
    const auto first = clickTrain (before, rate);
    const auto mixed = t::sine (after, 440.0f, 0.4f, rate).left;
    std::vector<float> second = clickTrain (after, rate);
    for (size_t i = 0; i < after; ++i)
        second[i] = 0.5f * second[i] + mixed[i];

    std::vector<float> whole (first);
    whole.resize (before + silence, 0.0f);
    whole.insert (whole.end(), second.begin(), second.end());

    const GuardRun rested = runGuard (rate, false, whole);
    const GuardRun fresh = runGuard (rate, false, second);

    double difference = 0.0, level = 0.0;
    for (size_t i = 0; i < after; ++i)
    {
        const double d = (double) rested.output[before + silence + i] - fresh.output[i];
        difference += d * d;
        level += (double) fresh.output[i] * fresh.output[i];
    }
    ASSERT_GT (level, 0.0);
    EXPECT_LT (10.0 * std::log10 (difference / level + 1e-300), -100.0);
}

TEST_P (DrumGuardRates, WideMedianStepsGiveTheSameOutputAsOneBinAtATime)
{
    const float rate = GetParam();
    const size_t n = (size_t) rate;
    const auto noisy = t::noise (n, 0.3f, 99).left;
    const auto clicks = clickTrain (n, rate);
    const auto tone = t::sine (n, 330.0f, 0.4f, rate).left;
    std::vector<float> input (n);
    for (size_t i = 0; i < n; ++i)
        input[i] = (i < n / 3 ? noisy[i] : 0.0f) + clicks[i] + tone[i] * (i > n / 4 ? 1.0f : 0.0f);

    Nimbet::DrumGuard::allowWideSteps (false);
    const GuardRun narrow = runGuard (rate, false, input);
    Nimbet::DrumGuard::allowWideSteps (true);
    // Sixteen bins per step where the processor has AVX-512, and eight.
    for (bool sixteen : { true, false })
    {
        Nimbet::DrumGuard::allowSixteenWideSteps (sixteen);
        const GuardRun wide = runGuard (rate, false, input);
        Nimbet::DrumGuard::allowSixteenWideSteps (true);

        int differing = 0;
        for (size_t i = 0; i < n; ++i)
            differing += wide.output[i] != narrow.output[i] ? 1 : 0;
        EXPECT_EQ (differing, 0) << (sixteen ? "sixteen" : "eight");
    }
}
