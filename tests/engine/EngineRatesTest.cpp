// The same input at 44.1, 48 and 96 kHz gives the same wet level: the engine's timings do not follow the rate.
#include "Deep.h"
#include "EngineTestSupport.h"
#include "PitchTracker.h"

#include <gtest/gtest.h>

#include <functional>

namespace t = Nimbet::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

enum class Input { plucks, hits };

// Eight plucked notes of three harmonics, one every half second.
void addPlucks(t::Stereo& s, double rate)
{
    const size_t n = s.size();
    const double notes[] = { 57.0, 64.0, 60.0, 67.0, 62.0, 69.0, 59.0, 65.0 };
    for (int k = 0; k < 8; ++k)
    {
        const double f = 440.0 * std::pow(2.0, (notes[k] - 69.0) / 12.0);
        const auto first = (size_t) (k * 0.5 * rate);
        for (size_t i = 0; i < (size_t) (1.2 * rate) && first + i < n; ++i)
        {
            const double time = (double) i / rate;
            const double envelope = std::min(1.0, time / 0.003) * std::exp(-3.0 * time);
            double v = 0.0;
            for (int h = 1; h <= 3; ++h)
                v += std::sin(2.0 * pi * f * h * time) / h;
            s.left[first + i] += (float) (0.3 * envelope * v);
            s.right[first + i] += (float) (0.3 * envelope * v);
        }
    }
}

// Four seconds of plucked notes or of drum-like hits at fixed times, then silence for the tails; both are
// made of partials at fixed frequencies, so they are the same sound at any rate.
t::Stereo testInput(Input input, double rate)
{
    const auto n = (size_t) (5.0 * rate);
    t::Stereo s(n);
    if (input == Input::plucks)
    {
        addPlucks(s, rate);
        return s;
    }

    // Each hit is one fixed set of 48 partials from 80 Hz to 8 kHz under a 15 ms decay.
    std::uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (double) (seed >> 8) / 16777216.0;
    };
    double frequencies[48], phases[48];
    for (int p = 0; p < 48; ++p)
    {
        frequencies[p] = 80.0 * std::pow(100.0, next());
        phases[p] = 2.0 * pi * next();
    }
    for (int k = 0; k < 16; ++k)
    {
        const auto first = (size_t) ((0.1 + k * 0.25) * rate);
        for (size_t i = 0; i < (size_t) (0.08 * rate) && first + i < n; ++i)
        {
            const double time = (double) i / rate;
            double v = 0.0;
            for (int p = 0; p < 48; ++p)
                v += std::sin(2.0 * pi * frequencies[p] * time + phases[p]);
            const float hit = (float) (0.1 * v * std::exp(-time / 0.015));
            s.left[first + i] += hit;
            s.right[first + i] += hit;
        }
    }
    return s;
}

double wetLevel(Input input, double rate, const Nimbet::Engine::Settings& settings)
{
    auto engine = t::preparedEngine(rate);
    t::Stereo signal = testInput(input, rate);
    t::render(*engine, signal, settings, 256);
    return 0.5 * (t::rms(signal.left, 0, signal.size()) + t::rms(signal.right, 0, signal.size()));
}
} // namespace

TEST(EngineRates, WetLevelIsTheSameAtEveryRate)
{
    struct Case
    {
        const char* name;
        std::function<void(Nimbet::Engine::Settings&)> configure;
    };
    const auto program = [](float glitter, float swirl, float bloom, float echo, int echoTime, float shimmer,
                            int height, float deep, int deepTail, float massive, bool drums, float tone) {
        return [=](Nimbet::Engine::Settings& s) {
            s.glitter = glitter;
            s.swirl = swirl;
            s.bloom = bloom;
            s.echo = echo;
            s.echoTime = echoTime;
            s.shimmer = shimmer;
            s.shimmerHeight = height;
            s.deep = deep;
            s.deepTail = deepTail;
            s.massive = massive;
            s.drumsIn = drums;
            s.tone = tone;
        };
    };
    const Case cases[] = {
        { "defaults", [](Nimbet::Engine::Settings&) {} },
        { "Drums In", [](Nimbet::Engine::Settings& s) { s.drumsIn = true; } },
        { "Supernova", program(0.9f, 0.8f, 0.9f, 0.3f, 6, 0.4f, 2, 0.25f, 1, 0.9f, true, 0.35f) },
        { "Deep Space Drift", program(0.3f, 0.7f, 1.0f, 0.25f, 6, 0.0f, 0, 0.6f, 3, 0.0f, false, 0.0f) },
        { "Felt Piano Halo", program(0.3f, 0.3f, 0.65f, 0.0f, 0, 0.0f, 0, 0.0f, 0, 0.0f, false, 0.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Nimbet::Engine::Settings settings;
        c.configure(settings);
        settings.mix = 1.0f; // the wet signal alone
        settings.editorOpen = false;
        for (const Input input : { Input::plucks, Input::hits })
        {
            SCOPED_TRACE(input == Input::plucks ? "plucks" : "hits");
            const double at48 = wetLevel(input, 48000.0, settings);
            ASSERT_GT(at48, 1e-3);
            for (const double rate : { 44100.0, 96000.0 })
            {
                SCOPED_TRACE(rate);
                EXPECT_NEAR(t::decibels(wetLevel(input, rate, settings) / at48), 0.0, 1.0);
            }
        }
    }
}

namespace
{
// Seconds from a 220 Hz tone's drop to a level below the tracker's silence threshold until it last
// reports a pitch: the tone stays clear, so only the tracker's level follower decides.
double secondsUntilNoPitch(double rate)
{
    Nimbet::PitchTracker tracker;
    tracker.prepare((float) rate);
    for (int i = 0; i < (int) (0.5 * rate); ++i)
        tracker.push(0.5f * (float) std::sin(2.0 * pi * 220.0 * i / rate));
    EXPECT_GT(tracker.confidence(), 0.5f);
    // The quiet tone is still tracked until the level follower falls below the threshold.
    double lastConfident = 0.0;
    for (int i = (int) (0.5 * rate); i < (int) (2.5 * rate); ++i)
    {
        tracker.push(0.0004f * (float) std::sin(2.0 * pi * 220.0 * i / rate));
        if (tracker.confidence() > 0.0f)
            lastConfident = i / rate - 0.5;
    }
    return lastConfident;
}

// Seconds from the end of a tone, the layer switched off with it, until the deep layer goes idle.
double secondsUntilDeepIdle(double rate)
{
    Nimbet::Deep deep;
    deep.prepare((float) rate);
    deep.set(1.0f, Nimbet::Deep::shortTail, 120.0);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < (int) (0.5 * rate); ++i)
        deep.process(0.5f * (float) std::sin(2.0 * pi * 220.0 * i / rate), l, r);
    deep.set(0.0f, Nimbet::Deep::shortTail, 120.0);
    for (int i = 0; i < (int) (30.0 * rate); ++i)
    {
        deep.process(0.0f, l, r);
        if (deep.smoothedAmount() <= 0.0005f && deep.outputLevel() < 1e-6f)
            return i / rate;
    }
    return 30.0;
}
} // namespace

TEST(EngineRates, SilenceIsNoticedAfterTheSameTimeAtEveryRate)
{
    const double pitchAt48 = secondsUntilNoPitch(48000.0);
    const double deepAt48 = secondsUntilDeepIdle(48000.0);
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        EXPECT_NEAR(secondsUntilNoPitch(rate), pitchAt48, 0.015); // the tracker looks every 10 ms
        EXPECT_NEAR(secondsUntilDeepIdle(rate), deepAt48, 0.03 * deepAt48);
    }
}
