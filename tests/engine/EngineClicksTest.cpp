// Turning a control, switching a kind or changing the key is heard as a change of sound, never as a click.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace t = Nimbet::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double settleSeconds = 3.0;
constexpr double afterSeconds = 2.0;
constexpr double windowSeconds = 0.005;

using Configure = std::function<void(Nimbet::Engine::Settings&)>;

struct ChangeCase
{
    const char* name;
    Configure before;
    Configure after;
    double turnSeconds; // 0: the change comes in one block; otherwise the control moves block by block
    std::function<void(Nimbet::Engine::Settings&, double)> turn = nullptr; // position 0..1 of the turn
};

// Fourth-order Butterworth high-pass at 4 kHz (two sections), in double.
struct HighPass
{
    struct Section
    {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double process(double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    Section sections[2];

    HighPass()
    {
        const double qs[2] = { 0.54119610, 1.3065630 };
        const double w = 2.0 * 3.14159265358979323846 * 4000.0 / rate;
        for (int k = 0; k < 2; ++k)
        {
            const double alpha = std::sin(w) / (2.0 * qs[k]);
            const double c = std::cos(w);
            const double a0 = 1.0 + alpha;
            sections[k] = { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                            (1.0 - alpha) / a0 };
        }
    }
    double process(double x) { return sections[1].process(sections[0].process(x)); }
};

// RMS of the output above 4 kHz in consecutive 5 ms windows (both channels).
std::vector<double> highBandWindows(const t::Stereo& s)
{
    HighPass left, right;
    const auto window = (size_t) (windowSeconds * rate);
    std::vector<double> levels;
    double sum = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double l = left.process(s.left[i]), r = right.process(s.right[i]);
        sum += 0.5 * (l * l + r * r);
        if ((i + 1) % window == 0)
        {
            levels.push_back(std::sqrt(sum / (double) window));
            sum = 0.0;
        }
    }
    return levels;
}

double loudestOf(const std::vector<double>& levels, size_t from, size_t to)
{
    return *std::max_element(levels.begin() + (std::ptrdiff_t) from, levels.begin() + (std::ptrdiff_t) to);
}

// Renders a sustained 220 Hz tone, makes the change after the settling time, and returns the loudest
// 5 ms of the high band while the change happens (and half a second on) over the background: the
// loudest 5 ms of the second before the change or of the last second, whichever is louder. (The grains
// and the top-end movement make the high band itself rise and fall by several decibels.)
double burstOverBackground(const ChangeCase& c)
{
    auto engine = t::preparedEngine(rate, blockSize);
    const double total = settleSeconds + c.turnSeconds + afterSeconds;
    t::Stereo signal = t::sine((size_t) (total * rate), 220.0f, 0.3f, rate);
    Nimbet::Engine::Settings before, after;
    before.editorOpen = after.editorOpen = false;
    c.before(before);
    c.after(after);

    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        const double time = (double) start / rate;
        Nimbet::Engine::Settings s = time < settleSeconds ? before : after;
        if (c.turn && time >= settleSeconds && time < settleSeconds + c.turnSeconds)
            c.turn(s, (time - settleSeconds) / c.turnSeconds);
        const int n = (int) std::min((size_t) blockSize, signal.size() - start);
        engine->process(signal.left.data() + start, signal.right.data() + start, n, s);
    }

    const auto levels = highBandWindows(signal);
    const auto windowsPerSecond = (size_t) (1.0 / windowSeconds);
    const auto change = (size_t) (settleSeconds * windowsPerSecond);
    const auto changeEnd = change + (size_t) ((c.turnSeconds + 0.5) * windowsPerSecond);
    const double background = std::max(loudestOf(levels, change - windowsPerSecond, change),
                                       loudestOf(levels, levels.size() - windowsPerSecond, levels.size()));
    const double loudest = loudestOf(levels, change, changeEnd);
    return t::decibels(loudest / std::max(background, 1e-12));
}

Configure nothing = [](Nimbet::Engine::Settings&) {};
} // namespace

TEST(EngineClicks, ChangesStayWithinSixDecibelsOfTheBackground)
{
    const ChangeCase cases[] = {
        { "mix", nothing, [](auto& s) { s.mix = 1.0f; }, 0.0 },
        { "tone", nothing, [](auto& s) { s.tone = 1.0f; }, 0.0 },
        { "key C major to F# major", [](auto& s) { s.keyScale = 1; }, [](auto& s) { s.keyScale = 1; s.keyRoot = 6; }, 0.0 },
        { "scale all notes to minor", nothing, [](auto& s) { s.keyScale = 2; s.keyRoot = 9; }, 0.0 },
        { "bloom 0 to 1", [](auto& s) { s.bloom = 0.0f; }, [](auto& s) { s.bloom = 1.0f; }, 0.0 },
        { "massive 0 to 1", nothing, [](auto& s) { s.massive = 1.0f; }, 0.0 },
        { "glitter 0 to 1", [](auto& s) { s.glitter = 0.0f; }, [](auto& s) { s.glitter = 1.0f; }, 0.0 },
        { "bloom turned over a second", [](auto& s) { s.bloom = 0.0f; }, [](auto& s) { s.bloom = 1.0f; }, 1.0,
          [](auto& s, double p) { s.bloom = (float) p; } },
        { "massive turned over a second", nothing, [](auto& s) { s.massive = 1.0f; }, 1.0,
          [](auto& s, double p) { s.massive = (float) p; } },
        { "deep tail Short to Sub", [](auto& s) { s.deep = 0.8f; }, [](auto& s) { s.deep = 0.8f; s.deepTail = 2; }, 0.0 },
        { "deep tail Long to Two octaves", [](auto& s) { s.deep = 0.8f; s.deepTail = 1; },
          [](auto& s) { s.deep = 0.8f; s.deepTail = 4; }, 0.0 },
        { "deep tail Two octaves to Rumble", [](auto& s) { s.deep = 0.8f; s.deepTail = 4; },
          [](auto& s) { s.deep = 0.8f; s.deepTail = 3; }, 0.0 },
        { "massive 1 to 0", [](auto& s) { s.massive = 1.0f; }, nothing, 0.0 },
        { "program change", nothing,
          [](auto& s) {
              s.glitter = 0.9f; s.swirl = 0.8f; s.bloom = 0.9f; s.mix = 0.5f; s.echo = 0.3f; s.echoTime = 6;
              s.shimmer = 0.4f; s.shimmerHeight = 2; s.deep = 0.25f; s.deepTail = 1; s.massive = 0.9f;
              s.drumsIn = true; s.tone = 0.35f;
          },
          0.0 },
    };
    for (const auto& c : cases)
    {
        const double burst = burstOverBackground(c);
        EXPECT_LT(burst, 6.0) << c.name;
    }
}
