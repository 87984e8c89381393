// An offset on the input never comes out larger than it went in, and does not linger once the input stops.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace t = Nimbet::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr float offset = 0.01f;

// Plucked notes over a 1 % offset for six seconds, then six seconds of silence without it.
t::Stereo plucksOnAnOffset()
{
    t::Stereo s((size_t) (12.0 * rate));
    for (size_t i = 0; i < (size_t) (6.0 * rate); ++i)
        s.left[i] = s.right[i] = offset;
    for (int k = 0; k < 12; ++k)
    {
        const double f = 440.0 * std::pow(2.0, (55.0 + 2 * (k % 7) - 69.0) / 12.0);
        const auto first = (size_t) (k * 0.5 * rate);
        for (size_t i = 0; i < (size_t) (0.8 * rate); ++i)
        {
            const double time = (double) i / rate;
            const float v = (float) (0.3 * std::min(1.0, time / 0.003) * std::exp(-4.0 * time)
                                     * std::sin(2.0 * pi * f * time));
            s.left[first + i] += v;
            s.right[first + i] += v;
        }
    }
    return s;
}

double mean(const t::Stereo& s, double fromSeconds, double toSeconds)
{
    const auto from = (size_t) (fromSeconds * rate), to = (size_t) (toSeconds * rate);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += 0.5 * ((double) s.left[i] + s.right[i]);
    return sum / (double) (to - from);
}
} // namespace

TEST(EngineDc, OffsetOutIsNeverMoreThanOffsetIn)
{
    struct Case
    {
        const char* name;
        std::function<void(Nimbet::Engine::Settings&)> configure;
    };
    const Case cases[] = {
        { "defaults", [](Nimbet::Engine::Settings&) {} },
        { "Tail Endless", [](Nimbet::Engine::Settings& s) { s.tail = 2; } },
        { "Bloom and Massive at 1", [](Nimbet::Engine::Settings& s) { s.bloom = s.massive = 1.0f; } },
        { "wet only, Endless", [](Nimbet::Engine::Settings& s) { s.tail = 2; s.mix = 1.0f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Nimbet::Engine::Settings settings;
        settings.editorOpen = false;
        c.configure(settings);
        auto engine = t::preparedEngine(rate);
        t::Stereo signal = plucksOnAnOffset();
        t::render(*engine, signal, settings);

        // While the offset is on, after the first two seconds; and once the input has stopped.
        EXPECT_LE(std::fabs(mean(signal, 2.0, 6.0)), 1.02 * offset);
        EXPECT_LT(std::fabs(mean(signal, 8.0, 12.0)), 0.05 * offset);
    }
}
