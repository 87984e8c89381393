// Turning a control, switching a kind or changing the key is heard as a change of sound, never as a click,
// neither at once nor when the echo or the ghost's delay plays the moment back.
#include "ClickScore.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>

namespace t = Nimbet::test;

namespace
{
using Settings = Nimbet::Engine::Settings;

// One control and how position 0..1 of its host range sets it; the moons that make it heard are set too.
struct Row
{
    const char* name;
    std::function<void(Settings&, double)> set;
    bool sampleVoices = false; // five held notes play a loaded sample
    // A turn passes through every value between the ends; where one of them is brighter than both ends
    // (the shimmer's "2 octaves", climbed further when Climb follows), the turn is allowed that much more.
    double turnedLimit = 6.0;
};

bool on(double p) { return p >= 0.5; }
int choice(double p, int last) { return (int) std::nearbyint(p * last); }
// A skewed host range as the host moves it: start + (end - start) * p^(1 / skew).
float skewed(double p, float start, float end, float skew)
{
    return start + (end - start) * (float) std::pow(p, 1.0 / skew);
}
constexpr std::uint32_t majorTriad = 0b000010010001u; // C, E, G

const Row rows[] = {
    { "glitter", [](Settings& s, double p) { s.glitter = (float) p; } },
    { "swirl", [](Settings& s, double p) { s.swirl = (float) p; } },
    { "bloom", [](Settings& s, double p) { s.bloom = (float) p; } },
    { "massive", [](Settings& s, double p) { s.massive = (float) p; } },
    { "massiveWithoutEcho", [](Settings& s, double p) { s.echo = 0.0f; s.massive = (float) p; } },
    { "mix", [](Settings& s, double p) { s.mix = (float) p; } },
    { "tail", [](Settings& s, double p) { s.tail = choice(p, 2); } },
    { "freeze", [](Settings& s, double p) { s.freeze = on(p); } },
    { "echoOn", [](Settings& s, double p) { s.echo = on(p) ? 0.3f : 0.0f; } },
    { "echo", [](Settings& s, double p) { s.echo = (float) p; } },
    { "echoTime", [](Settings& s, double p) { s.echoTime = choice(p, 7); } },
    { "echoInUnwind", [](Settings& s, double p) { s.echoTime = 7; s.echo = (float) p; } },
    { "shimmerOn", [](Settings& s, double p) { s.shimmer = on(p) ? 0.4f : 0.0f; } },
    { "shimmer", [](Settings& s, double p) { s.shimmer = (float) p; } },
    { "shimmerHeight", [](Settings& s, double p) { s.shimmer = 0.4f; s.shimmerHeight = choice(p, 2); }, false, 8.0 },
    { "deepOn", [](Settings& s, double p) { s.deep = on(p) ? 0.4f : 0.0f; } },
    { "deep", [](Settings& s, double p) { s.deep = (float) p; } },
    { "deepOnSub", [](Settings& s, double p) { s.mix = 0.08f; s.deepTail = 2; s.deep = on(p) ? 0.76f : 0.0f; } },
    { "deepTail", [](Settings& s, double p) { s.deep = 0.8f; s.deepTail = choice(p, 4); } },
    { "deepTailLongToTwoOctaves", [](Settings& s, double p) { s.deep = 0.8f; s.deepTail = on(p) ? 4 : 1; } },
    { "deepTailTwoOctavesToRumble", [](Settings& s, double p) { s.deep = 0.8f; s.deepTail = on(p) ? 3 : 4; } },
    { "ghostOn", [](Settings& s, double p) { s.ghostOn = on(p); s.ghost = s.ghostOn ? 0.45f : 0.0f; } },
    { "ghost", [](Settings& s, double p) { s.ghostOn = true; s.ghost = (float) p; } },
    { "ghostSwell", [](Settings& s, double p) { s.ghostOn = true; s.ghost = 0.45f; s.ghostSwell = choice(p, 2); } },
    { "drumsIn", [](Settings& s, double p) { s.drumsIn = on(p); } },
    { "keyAuto", [](Settings& s, double p) { s.keyScale = 1; s.keyRoot = 6; s.keyAuto = on(p); } },
    { "keyRoot", [](Settings& s, double p) { s.keyScale = 1; s.keyRoot = choice(p, 11); } },
    { "keyScale", [](Settings& s, double p) { s.keyRoot = 9; s.keyScale = choice(p, 8); } },
    { "picks", [](Settings& s, double p) { s.keyScale = 1; s.pickMask = on(p) ? (int) majorTriad : -1; } },
    { "chords", [](Settings& s, double p) { s.midiMask = majorTriad; s.chords = on(p); } },
    { "duck", [](Settings& s, double p) { s.duck = (float) p; } },
    { "tone", [](Settings& s, double p) { s.tone = (float) (2.0 * p - 1.0); } },
    { "output", [](Settings& s, double p) { s.outputGain = (float) std::pow(10.0, (-24.0 + 36.0 * p) / 20.0); } },
    { "bypass", [](Settings& s, double p) { s.bypass = on(p); } },
    { "play", [](Settings& s, double p) { s.play = on(p); }, true },
    { "position", [](Settings& s, double p) { s.position = (float) p; }, true },
    { "glide", [](Settings& s, double p) { s.glide = on(p); }, true },
    { "grainSize", [](Settings& s, double p) { s.grainSize = skewed(p, 0.25f, 4.0f, 0.43067655f); }, true },
    { "grainShape", [](Settings& s, double p) { s.grainShape = (float) p; }, true },
    { "grainReverse", [](Settings& s, double p) { s.grainReverse = (float) p; }, true },
    { "grainColour", [](Settings& s, double p) { s.grainColour = (float) p; }, true },
    { "grainDrift", [](Settings& s, double p) { s.grainDrift = (float) p; }, true },
    { "glideSpeed", [](Settings& s, double p) { s.glide = true; s.glideSpeed = (float) (4.0 * p - 2.0); }, true },
    { "noteAttack", [](Settings& s, double p) { s.noteAttack = skewed(p, 0.001f, 4.0f, 0.23101096f); }, true },
    { "noteRelease", [](Settings& s, double p) { s.noteRelease = skewed(p, 0.02f, 8.0f, 0.29807657f); }, true },
    { "programChange",
      [](Settings& s, double p) {
          if (! on(p))
              return;
          s.glitter = 0.9f; s.swirl = 0.8f; s.bloom = 0.9f; s.mix = 0.5f; s.echo = 0.3f; s.echoTime = 6;
          s.shimmer = 0.4f; s.shimmerHeight = 2; s.deep = 0.25f; s.deepTail = 1; s.massive = 0.9f;
          s.drumsIn = true; s.tone = 0.35f;
      } },
};

constexpr double settleSeconds = 2.0;
constexpr double turnSeconds = 2.5;
constexpr double gapSeconds = clicks::lateSeconds + clicks::backgroundSeconds;
constexpr int blockSize = 256;

struct Bursts
{
    double up, down, turned;
    double upAt, downAt, turnedAt; // seconds from each change to its loudest 5 ms
};

// On a sustained 220 Hz tone: the control settles at 0, jumps to 1, jumps back to 0, then turns from 0 to 1
// block by block; each change is scored over its late window. Bypass is driven as the processor drives it:
// passed through while fully bypassed, and the engine reset in the first block after it ends.
Bursts render(const Row& row, double rate)
{
    auto engine = t::preparedEngine(rate, blockSize);
    Settings base;
    base.editorOpen = false;
    base.echo = 0.3f; // the echo moon is on by default
    if (row.sampleVoices)
    {
        const auto sound = t::sine((size_t) rate, 220.0f, 0.5f, rate);
        engine->sampleStore.loadSample(sound.left.data(), (int) sound.size(), (float) rate, 57.0f);
        for (int note : { 57, 60, 64, 67, 69 })
            engine->heldVelocity[note] = 0.8f;
        base.play = true;
    }

    const double up = settleSeconds, down = up + gapSeconds, turn = down + gapSeconds;
    const double total = turn + turnSeconds + gapSeconds;
    t::Stereo signal = t::sine((size_t) (total * rate), 220.0f, 0.3f, rate);
    bool wasBypassed = false;
    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        const double time = (double) start / rate;
        const double p = time < up ? 0.0 : time < down ? 1.0 : time < turn ? 0.0 : std::min(1.0, (time - turn) / turnSeconds);
        Settings s = base;
        row.set(s, p);
        const int n = (int) std::min((size_t) blockSize, signal.size() - start);
        float* left = signal.left.data() + start;
        float* right = signal.right.data() + start;
        if (s.bypass && engine->bypassFade >= 1.0f)
        {
            engine->passBypassed(left, right, n, s.ghostOn);
            wasBypassed = true;
            continue;
        }
        if (wasBypassed)
        {
            engine->reset();
            engine->bypassFade = 1.0f;
            wasBypassed = false;
        }
        engine->process(left, right, n, s);
    }

    const clicks::HighBand band(signal.left.data(), signal.right.data(), signal.size(), rate);
    const double late = clicks::lateSeconds;
    return { band.burst(up, up), band.burst(down, down), band.burst(turn, turn + turnSeconds),
             band.loudestAt(up, up + late) - up, band.loudestAt(down, down + late) - down,
             band.loudestAt(turn, turn + turnSeconds + late) - turn };
}

class EngineClicks : public ::testing::TestWithParam<std::tuple<int, double>>
{
};
} // namespace

TEST_P(EngineClicks, ChangesStayWithinSixDecibelsOfTheBackground)
{
    const auto& row = rows[std::get<0>(GetParam())];
    const double rate = std::get<1>(GetParam());
    const auto b = render(row, rate);
    std::printf("%-28s %6.0f Hz: 0 to 1 %5.1f dB (+%.2f s), 1 to 0 %5.1f dB (+%.2f s), turned %5.1f dB (+%.2f s)\n",
                row.name, rate, b.up, b.upAt, b.down, b.downAt, b.turned, b.turnedAt);
    EXPECT_LT(b.up, 6.0) << row.name << " jumped from 0 to 1";
    EXPECT_LT(b.down, 6.0) << row.name << " jumped from 1 to 0";
    EXPECT_LT(b.turned, row.turnedLimit) << row.name << " turned from 0 to 1";
}

INSTANTIATE_TEST_SUITE_P(EveryControl, EngineClicks,
                         ::testing::Combine(::testing::Range(0, (int) std::size(rows)), ::testing::Values(48000.0, 96000.0)),
                         [](const auto& info) {
                             return std::string(rows[std::get<0>(info.param)].name) + "_"
                                    + std::to_string((int) std::get<1>(info.param) / 1000) + "kHz";
                         });
